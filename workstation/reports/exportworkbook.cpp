#include "workstation/reports/exportworkbook.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace reports {

ExcelBook::ExcelBook(int sheets)
{
    for (int n = 1; n <= std::max(1, sheets); ++n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(n), {}, {}, {}});
}

ExcelSheetData &ExcelBook::sheet(int n)
{
    while (int(sheets_.size()) < n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(sheets_.size() + 1), {}, {}, {}});
    return sheets_[size_t(n - 1)];
}

void ExcelBook::toExcelCell(Cell at, const QString &text)
{
    if (at.column < 1 || at.row < 1)
        return;
    ExcelSheetData &sheet = current();
    sheet.NumberCells.remove({at.row, at.column});
    if (text.isEmpty())
        sheet.Cells.remove({at.row, at.column});
    else
        sheet.Cells[{at.row, at.column}] = text;
}

void ExcelBook::toExcelNumberCell(Cell at, const QString &text)
{
    toExcelCell(at, text);
    if (at.column >= 1 && at.row >= 1 && isStatementNumber(text))
        current().NumberCells.insert({at.row, at.column});
}

QString ExcelBook::fromExcelCell(Cell at) const
{
    return sheets_[size_t(current_ - 1)].Cells.value({at.row, at.column});
}

void ExcelBook::hideExcelRows(int first, int last)
{
    for (int r = first; r <= last; ++r)
        current().HiddenRows.insert(r);
}

namespace {

// The number formats of a workbook by their decimals ("0", "0.0", "0.00"...), made
// once each: the '.' of a format is the reader's decimal separator.
class NumberFormats {
public:
    explicit NumberFormats(lxw_workbook *book) : book_(book) {}
    lxw_format *forDecimals(int decimals)
    {
        lxw_format *&f = formats_[decimals];
        if (!f) {
            f = workbook_add_format(book_);
            const QByteArray code = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            format_set_num_format(f, code.constData());
        }
        return f;
    }

private:
    lxw_workbook *book_;
    QMap<int, lxw_format *> formats_;
};

lxw_error writeCell(lxw_worksheet *ws, NumberFormats &formats, const QPair<int, int> &at, const QString &text,
                    bool number)
{
    const lxw_row_t row = lxw_row_t(at.first - 1);
    const lxw_col_t column = lxw_col_t(at.second - 1);
    if (number) {
        const int comma = int(text.indexOf(QLatin1Char(',')));
        const int decimals = comma < 0 ? 0 : int(text.size()) - comma - 1;
        const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        return worksheet_write_number(ws, row, column, value, formats.forDecimals(decimals));
    }
    return worksheet_write_string(ws, row, column, text.toUtf8().constData(), nullptr);
}

// A number does not run over into the next cell as a text does: a column holding
// numbers is made as wide as its longest one, so none shows as "###".
lxw_error widenNumberColumns(lxw_worksheet *ws, const ExcelSheetData &sheet)
{
    constexpr double kDefaultWidth = 8.43;   // characters of the default font
    QMap<int, int> longest;
    for (const QPair<int, int> &at : sheet.NumberCells)
        longest[at.second] = std::max(longest.value(at.second), int(sheet.Cells.value(at).size()));
    for (auto it = longest.begin(); it != longest.end(); ++it) {
        const double width = std::max(kDefaultWidth, it.value() + 1.0);
        if (width > kDefaultWidth) {
            const lxw_error e = worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), width, nullptr);
            if (e != LXW_NO_ERROR)
                return e;
        }
    }
    return LXW_NO_ERROR;
}

// libxlsxwriter prints its own failures on stderr ("[ERROR] workbook_close(): ...");
// ours is the one message the caller gets. While an instance lives, the process's
// stderr goes nowhere: keep it to the library call that may print.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved_ = -1;
};

lxw_error closeQuietly(lxw_workbook *book)
{
    const QuietStandardError quiet;
    return workbook_close(book);
}

} // namespace

bool isStatementNumber(const QString &text)
{
    int i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const int digitsFrom = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i == digitsFrom)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != QLatin1Char(',') || ++i == text.size())
        return false;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    return i == text.size();
}

bool ExcelBook::saveXlsx(const QString &path, QString *error) const
{
    const QString temporary = partialPath(path);
    lxw_workbook *book = workbook_new(QFile::encodeName(temporary).constData());
    bool ok = book != nullptr;
    QSet<QString> used;
    NumberFormats formats(book);
    for (size_t i = 0; ok && i < sheets_.size(); ++i) {
        QString name = workbookSheetName(sheets_[i].Name);
        if (name.isEmpty() || used.contains(name.toLower()))
            name = QStringLiteral("Лист%1").arg(i + 1);
        used.insert(name.toLower());
        lxw_worksheet *ws = workbook_add_worksheet(book, name.toUtf8().constData());
        ok = ws != nullptr;
        for (auto it = sheets_[i].Cells.begin(); ok && it != sheets_[i].Cells.end(); ++it)
            ok = writeCell(ws, formats, it.key(), it.value(), sheets_[i].NumberCells.contains(it.key()))
                 == LXW_NO_ERROR;
        ok = ok && widenNumberColumns(ws, sheets_[i]) == LXW_NO_ERROR;
        lxw_row_col_options hidden{};
        hidden.hidden = 1;
        for (int r : sheets_[i].HiddenRows)
            if (ok && r >= 1)
                ok = worksheet_set_row_opt(ws, lxw_row_t(r - 1), 0, nullptr, &hidden) == LXW_NO_ERROR;
    }
    if (book)
        ok = closeQuietly(book) == LXW_NO_ERROR && ok;
    ok = ok && commitPartial(temporary, path);
    if (!ok) {
        QFile::remove(temporary);
        if (error)
            *error = QStringLiteral("Не удалось записать книгу:\n") + path;
    }
    return ok;
}

QString workbookSheetName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    return out.left(31);
}

QString partialPath(const QString &path)
{
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
}

bool commitPartial(const QString &partial, const QString &path)
{
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(partial);
    return false;
}

QString withOfficeExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

} // namespace reports
