#include "workstation/reports/exportworkbook.h"

#include "platform/replacingfile.h"
#include "platform/ziparchive.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace reports {

ExcelBook::ExcelBook(int sheets)
{
    for (int n = 1; n <= std::max(1, sheets); ++n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(n), {}, {}, {}, {}});
}

ExcelSheetData &ExcelBook::sheet(int n)
{
    while (int(sheets_.size()) < n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(sheets_.size() + 1), {}, {}, {}, {}});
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
    if (at.column >= 1 && at.row >= 1 && (isStatementNumber(text) || isStatementTerm(text)))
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

// The formats of a workbook: text in the statement's font, and numbers by their decimals
// and the sign printed after them ("0.00", "0.00\" = \""), made once each; the '.' of a
// format is the reader's decimal separator.
class CellFormats {
public:
    CellFormats(lxw_workbook *book, const WorkbookPrintData &print) : book_(book), print_(print) {}
    lxw_format *text()
    {
        if (!print_.Set || print_.FontName.isEmpty())
            return nullptr;
        if (!text_)
            text_ = withFont(workbook_add_format(book_));
        return text_;
    }
    lxw_format *number(int decimals, const QString &sign)
    {
        lxw_format *&f = numbers_[{decimals, sign}];
        if (!f) {
            f = withFont(workbook_add_format(book_));
            QByteArray code = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            if (!sign.isEmpty())
                code += '"' + sign.toUtf8() + '"';
            format_set_num_format(f, code.constData());
        }
        return f;
    }

private:
    lxw_format *withFont(lxw_format *f) const
    {
        if (f && print_.Set && !print_.FontName.isEmpty()) {
            format_set_font_name(f, print_.FontName.toUtf8().constData());
            if (print_.FontSize > 0)
                format_set_font_size(f, print_.FontSize);
        }
        return f;
    }

    lxw_workbook *book_;
    const WorkbookPrintData &print_;
    lxw_format *text_ = nullptr;
    QMap<QPair<int, QString>, lxw_format *> numbers_;
};

// The number a number cell's text shows and the sign printed after it.
void numberParts(const QString &text, QString &number, QString &sign)
{
    if (!isStatementTerm(text, &number, &sign)) {
        number = text;
        sign.clear();
    }
}

lxw_error writeCell(lxw_worksheet *ws, CellFormats &formats, const QPair<int, int> &at, const QString &text,
                    bool number)
{
    const lxw_row_t row = lxw_row_t(at.first - 1);
    const lxw_col_t column = lxw_col_t(at.second - 1);
    if (number) {
        QString digits, sign;
        numberParts(text, digits, sign);
        const int comma = int(digits.indexOf(QLatin1Char(',')));
        const int decimals = comma < 0 ? 0 : int(digits.size()) - comma - 1;
        const double value = QString(digits).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        return worksheet_write_number(ws, row, column, value, formats.number(decimals, sign));
    }
    return worksheet_write_string(ws, row, column, text.toUtf8().constData(), formats.text());
}

// A number does not run over into the next cell as a text does: a column holding
// numbers is made as wide as its longest one, so none shows as "###". A sheet that
// prints as a statement's page has every column as wide as the page has it, or wider
// for its numbers.
lxw_error setColumnWidths(lxw_worksheet *ws, const ExcelSheetData &sheet, const WorkbookPrintData &print)
{
    constexpr double kDefaultWidth = 8.43;   // characters of the default font
    QMap<int, int> longest;
    for (const QPair<int, int> &at : sheet.NumberCells)
        longest[at.second] = std::max(longest.value(at.second), int(sheet.Cells.value(at).size()));
    if (print.Set) {
        // A digit of the statement's font, in pixels at 96 per inch, and a margin.
        const double digit = std::max(1, print.FontSize > 0 ? print.FontSize : 8) * 0.556 * 96 / 72;
        const int columns = std::max(int(sheet.Print.ColumnPixels.size()), longest.isEmpty() ? 0 : longest.lastKey());
        for (int c = 1; c <= columns; ++c) {
            int pixels = c <= int(sheet.Print.ColumnPixels.size()) ? sheet.Print.ColumnPixels[size_t(c - 1)] : 64;
            if (longest.contains(c))
                pixels = std::max(pixels, int(std::ceil(longest.value(c) * digit)) + 8);
            const lxw_error e = worksheet_set_column_pixels(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(pixels), nullptr);
            if (e != LXW_NO_ERROR)
                return e;
        }
        return LXW_NO_ERROR;
    }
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

// Upright A4, one page wide and as many long as it takes, the print area and the rows
// repeated on every page.
lxw_error setPrinting(lxw_worksheet *ws, const SheetPrintData &sheet, const WorkbookPrintData &print)
{
    if (!print.Set)
        return LXW_NO_ERROR;
    constexpr uint8_t kA4 = 9;
    constexpr double kMillimetresPerInch = 25.4;
    worksheet_set_paper(ws, kA4);
    worksheet_set_portrait(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_set_margins(ws, print.LeftMargin / kMillimetresPerInch, print.RightMargin / kMillimetresPerInch,
                          print.TopMargin / kMillimetresPerInch, print.BottomMargin / kMillimetresPerInch);
    if (print.RowHeight > 0)
        worksheet_set_default_row(ws, print.RowHeight, LXW_FALSE);
    lxw_error e = LXW_NO_ERROR;
    if (sheet.LastRow > 0 && sheet.LastColumn > 0)
        e = worksheet_print_area(ws, 0, 0, lxw_row_t(sheet.LastRow - 1), lxw_col_t(sheet.LastColumn - 1));
    if (e == LXW_NO_ERROR && sheet.RepeatFirst > 0 && sheet.RepeatLast >= sheet.RepeatFirst)
        e = worksheet_repeat_rows(ws, lxw_row_t(sheet.RepeatFirst - 1), lxw_row_t(sheet.RepeatLast - 1));
    return e;
}

// libxlsxwriter writes a number with 16 or 17 significant digits, so 93.68 is stored as
// 93.68000000000001. The sheets' values are written again with the fewest digits that
// give the same number, as the statement printed it.
bool shortenStoredNumbers(const QString &path)
{
    QList<zip::Entry> entries;
    if (!zip::readAll(path, entries))
        return false;
    static const QRegularExpression value(QStringLiteral("<v>([^<]*)</v>"));
    for (zip::Entry &e : entries) {
        if (!e.name.startsWith(QLatin1String("xl/worksheets/sheet")))
            continue;
        const QString xml = QString::fromUtf8(e.data);
        QString out;
        out.reserve(xml.size());
        qsizetype from = 0;
        for (auto it = value.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(xml).mid(from, m.capturedStart(1) - from);
            bool ok = false;
            const double v = m.captured(1).toDouble(&ok);
            out += ok ? QString::number(v, 'g', 15) : m.captured(1);
            from = m.capturedEnd(1);
        }
        out += QStringView(xml).mid(from);
        e.data = out.toUtf8();
    }
    return zip::writeAll(path, entries);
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

bool isStatementTerm(const QString &text, QString *number, QString *sign)
{
    for (const QLatin1String s : {QLatin1String(" = "), QLatin1String(" + ")}) {
        if (!text.endsWith(s) || !isStatementNumber(text.left(text.size() - s.size())))
            continue;
        if (number)
            *number = text.left(text.size() - s.size());
        if (sign)
            *sign = s;
        return true;
    }
    return false;
}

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
    CellFormats formats(book, Print);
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
        ok = ok && setColumnWidths(ws, sheets_[i], Print) == LXW_NO_ERROR;
        ok = ok && setPrinting(ws, sheets_[i].Print, Print) == LXW_NO_ERROR;
        lxw_row_col_options hidden{};
        hidden.hidden = 1;
        for (int r : sheets_[i].HiddenRows)
            if (ok && r >= 1)
                ok = worksheet_set_row_opt(ws, lxw_row_t(r - 1), 0, nullptr, &hidden) == LXW_NO_ERROR;
    }
    if (book)
        ok = closeQuietly(book) == LXW_NO_ERROR && ok;
    ok = ok && shortenStoredNumbers(temporary);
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
    return platform::putInPlace(partial, path);
}

QString withOfficeExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

} // namespace reports
