#include "workstation/reports/exportworkbook.h"

#include "platform/replacingfile.h"
#include "platform/ziparchive.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace reports {

ExcelBook::ExcelBook(int sheets)
{
    for (int n = 1; n <= std::max(1, sheets); ++n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(n), {}, {}, {}, {}, {}, {}, {}});
}

ExcelSheetData &ExcelBook::sheet(int n)
{
    while (int(sheets_.size()) < n)
        sheets_.push_back({QStringLiteral("Лист%1").arg(sheets_.size() + 1), {}, {}, {}, {}, {}, {}, {}});
    return sheets_[size_t(n - 1)];
}

void ExcelBook::toExcelCell(Cell at, const QString &text)
{
    if (at.column < 1 || at.row < 1)
        return;
    ExcelSheetData &sheet = current();
    sheet.NumberCells.remove({at.row, at.column});
    sheet.DateCells.remove({at.row, at.column});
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

namespace {

// The date a "dd.mm.yy" text names (years 2000 + yy); invalid for any other text.
QDate statementDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d$"));
    if (!form.match(text).hasMatch())
        return QDate();
    return QDate(2000 + text.mid(6, 2).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
}

} // namespace

void ExcelBook::toExcelDateCell(Cell at, const QString &text)
{
    toExcelCell(at, text);
    if (at.column >= 1 && at.row >= 1 && statementDate(text).isValid())
        current().DateCells.insert({at.row, at.column});
}

void ExcelBook::setExcelCellLook(Cell at, const ExcelCellLook &look)
{
    if (at.column < 1 || at.row < 1)
        return;
    if (!(look == ExcelCellLook{}))
        current().Looks[{at.row, at.column}] = look;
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

// The formats of a workbook: text in the statement's font, numbers by their decimals
// and the sign printed after them ("0.00", "0.00\" = \""), dates "dd.mm.yy", each with
// the look of its cell, made once each; the '.' of a format is the reader's decimal
// separator.
class CellFormats {
public:
    enum Kind { Text, Number, Date };
    CellFormats(lxw_workbook *book, const WorkbookPrintData &print) : book_(book), print_(print) {}
    lxw_format *format(Kind kind, const ExcelCellLook &look, int decimals = 0, const QString &sign = QString())
    {
        const bool plain = look.Borders == 0 && !look.Bold && !look.Centred && !look.LeftAligned && !look.Wrapped
                           && look.FontScale == 1 && look.Columns <= 1;
        if (kind == Text && plain && (!print_.Set || print_.FontName.isEmpty()))
            return nullptr;
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                                .arg(kind)
                                .arg(decimals)
                                .arg(sign)
                                .arg(look.Borders)
                                .arg(look.Bold)
                                .arg(look.Centred || look.Columns > 1)
                                .arg(plain)
                                .arg(QStringLiteral("%1%2").arg(look.LeftAligned).arg(look.Wrapped))
                                .arg(fontSize(look));
        lxw_format *&f = formats_[key];
        if (!f) {
            f = withLook(withFont(workbook_add_format(book_), look), look);
            if (kind == Number)
                format_set_num_format(f, numberCode(decimals, sign).constData());
            else if (kind == Date)
                format_set_num_format(f, "dd.mm.yy");
        }
        return f;
    }

private:
    static QByteArray numberCode(int decimals, const QString &sign)
    {
        QByteArray code = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
        if (!sign.isEmpty())
            code += '"' + sign.toUtf8() + '"';
        return code;
    }
    // The sheet's font size, or the smaller one a cell's caption is drawn in to fit (to
    // the half point); 0: the reader's.
    double fontSize(const ExcelCellLook &look) const
    {
        const int size = print_.Set && print_.FontSize > 0 ? print_.FontSize : 0;
        if (size == 0 || look.FontScale >= 1)
            return size;
        return std::max(1.0, std::floor(size * look.FontScale * 2) / 2);
    }
    lxw_format *withFont(lxw_format *f, const ExcelCellLook &look) const
    {
        if (f && print_.Set && !print_.FontName.isEmpty()) {
            format_set_font_name(f, print_.FontName.toUtf8().constData());
            if (fontSize(look) > 0)
                format_set_font_size(f, fontSize(look));
        }
        return f;
    }
    static lxw_format *withLook(lxw_format *f, const ExcelCellLook &look)
    {
        if (!f)
            return f;
        if (look.Borders & ExcelCellLook::Left)
            format_set_left(f, LXW_BORDER_THIN);
        if (look.Borders & ExcelCellLook::Top)
            format_set_top(f, LXW_BORDER_THIN);
        if (look.Borders & ExcelCellLook::Right)
            format_set_right(f, LXW_BORDER_THIN);
        if (look.Borders & ExcelCellLook::Bottom)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (look.Bold)
            format_set_bold(f);
        if (look.Centred || look.Columns > 1) {
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        } else if (look.LeftAligned) {
            format_set_align(f, LXW_ALIGN_LEFT);
        }
        if (look.Wrapped) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        }
        return f;
    }

    lxw_workbook *book_;
    const WorkbookPrintData &print_;
    QMap<QString, lxw_format *> formats_;
};

// The number a number cell's text shows and the sign printed after it.
void numberParts(const QString &text, QString &number, QString &sign)
{
    if (!isStatementTerm(text, &number, &sign)) {
        number = text;
        sign.clear();
    }
}

lxw_error writeCell(lxw_worksheet *ws, CellFormats &formats, const ExcelSheetData &sheet, const QPair<int, int> &at)
{
    const lxw_row_t row = lxw_row_t(at.first - 1);
    const lxw_col_t column = lxw_col_t(at.second - 1);
    const ExcelCellLook look = sheet.Looks.value(at);
    const auto text = sheet.Cells.constFind(at);
    if (text == sheet.Cells.constEnd())
        return worksheet_write_blank(ws, row, column, formats.format(CellFormats::Text, look));
    if (sheet.NumberCells.contains(at)) {
        QString digits, sign;
        numberParts(*text, digits, sign);
        const int comma = int(digits.indexOf(QLatin1Char(',')));
        const int decimals = comma < 0 ? 0 : int(digits.size()) - comma - 1;
        const double value = QString(digits).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        return worksheet_write_number(ws, row, column, value, formats.format(CellFormats::Number, look, decimals, sign));
    }
    if (sheet.DateCells.contains(at)) {
        const QDate d = statementDate(*text);
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
        return worksheet_write_datetime(ws, row, column, &when, formats.format(CellFormats::Date, look));
    }
    return worksheet_write_string(ws, row, column, text->toUtf8().constData(), formats.format(CellFormats::Text, look));
}

// The cells a sheet writes: those with a text and those with a look alone.
QList<QPair<int, int>> writtenCells(const ExcelSheetData &sheet)
{
    QSet<QPair<int, int>> all(sheet.Cells.keyBegin(), sheet.Cells.keyEnd());
    for (auto it = sheet.Looks.keyBegin(); it != sheet.Looks.keyEnd(); ++it)
        all.insert(*it);
    QList<QPair<int, int>> out(all.begin(), all.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Merges each cell that stands over several columns with the cells right of it, when
// none of them holds a text or lies in another merge; the cells are written after.
lxw_error mergeRanges(lxw_worksheet *ws, CellFormats &formats, const ExcelSheetData &sheet)
{
    QSet<QPair<int, int>> covered;
    for (auto it = sheet.Looks.cbegin(); it != sheet.Looks.cend(); ++it) {
        const int row = it.key().first, first = it.key().second, last = first + it.value().Columns - 1;
        bool free = last > first && !covered.contains(it.key());
        for (int c = first + 1; free && c <= last; ++c)
            free = !sheet.Cells.contains({row, c}) && !covered.contains({row, c});
        if (!free)
            continue;
        const lxw_error e = worksheet_merge_range(ws, lxw_row_t(row - 1), lxw_col_t(first - 1), lxw_row_t(row - 1),
                                                  lxw_col_t(last - 1), "", formats.format(CellFormats::Text, it.value()));
        if (e != LXW_NO_ERROR)
            return e;
        for (int c = first; c <= last; ++c)
            covered.insert({row, c});
    }
    return LXW_NO_ERROR;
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
    for (const QPair<int, int> &at : sheet.DateCells)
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

// Rows higher than the book's line (a heading of two lines) get their height; hidden
// rows none.
lxw_error setRowHeights(lxw_worksheet *ws, const ExcelSheetData &sheet)
{
    lxw_row_col_options hidden{};
    hidden.hidden = 1;
    for (auto it = sheet.RowHeights.cbegin(); it != sheet.RowHeights.cend(); ++it) {
        if (it.key() < 1 || sheet.HiddenRows.contains(it.key()))
            continue;
        const lxw_error e = worksheet_set_row(ws, lxw_row_t(it.key() - 1), it.value(), nullptr);
        if (e != LXW_NO_ERROR)
            return e;
    }
    for (int r : sheet.HiddenRows) {
        if (r < 1)
            continue;
        const lxw_error e = worksheet_set_row_opt(ws, lxw_row_t(r - 1), 0, nullptr, &hidden);
        if (e != LXW_NO_ERROR)
            return e;
    }
    return LXW_NO_ERROR;
}

// libxlsxwriter writes a number with 16 or 17 significant digits, so 93.68 is stored as
// 93.68000000000001. The sheets' values are written again with the fewest digits that
// give the same number, as the statement printed it. The shortened workbook `written`
// goes to `target` through the one writer; `written` is the library's package.
bool shortenStoredNumbers(const QString &written, const QString &target, QString *error)
{
    QList<zip::Entry> entries;
    if (!zip::readAll(written, entries)) {
        *error = platform::fileWriteFailedText(target, QStringLiteral("книга не составлена"));
        return false;
    }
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
    return zip::writeAll(target, entries, error);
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

namespace {

// Why the workbook library could not make its package: a file step that failed (its
// own working files, the memory file) in the system's words turned Russian, anything
// else the library's own text in parentheses.
QString libraryFailure(lxw_error e, int systemError)
{
    switch (systemError) {
    case ENOSPC: case EDQUOT: case EFBIG: case EIO: case EACCES: case EPERM: case EROFS: case EMFILE: case ENFILE:
        return platform::fileErrorReason(systemError);
    default:
        return QStringLiteral("книга не составлена (%1)").arg(QString::fromUtf8(lxw_strerror(e)));
    }
}

// The sheets into `book`; false at the first failure.
bool addSheets(lxw_workbook *book, const std::vector<ExcelSheetData> &sheets, CellFormats &formats,
               const WorkbookPrintData &print)
{
    QSet<QString> used;
    bool ok = true;
    for (size_t i = 0; ok && i < sheets.size(); ++i) {
        QString name = workbookSheetName(sheets[i].Name);
        if (name.isEmpty() || used.contains(name.toLower()))
            name = QStringLiteral("Лист%1").arg(i + 1);
        used.insert(name.toLower());
        lxw_worksheet *ws = workbook_add_worksheet(book, name.toUtf8().constData());
        ok = ws != nullptr;
        ok = ok && mergeRanges(ws, formats, sheets[i]) == LXW_NO_ERROR;
        for (const QPair<int, int> &at : writtenCells(sheets[i]))
            ok = ok && writeCell(ws, formats, sheets[i], at) == LXW_NO_ERROR;
        ok = ok && setColumnWidths(ws, sheets[i], print) == LXW_NO_ERROR;
        ok = ok && setPrinting(ws, sheets[i].Print, print) == LXW_NO_ERROR;
        ok = ok && setRowHeights(ws, sheets[i]) == LXW_NO_ERROR;
    }
    return ok;
}

} // namespace

bool ExcelBook::saveXlsx(const QString &path, QString *error) const
{
    // The library writes its package into a file in memory, never beside the target: the
    // one writer alone puts the workbook on disk, and says why when it cannot.
    QString why;
    const int memory = ::memfd_create("workbook", MFD_CLOEXEC);
    if (memory < 0) {
        why = platform::fileWriteFailedText(path, platform::fileErrorReason(errno));
    } else {
        const QString package = QStringLiteral("/proc/self/fd/%1").arg(memory);
        lxw_workbook *book = workbook_new(QFile::encodeName(package).constData());
        lxw_error failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
        int systemError = book ? 0 : errno;
        if (book) {
            CellFormats formats(book, Print);
            const bool added = addSheets(book, sheets_, formats, Print);
            errno = 0;
            failure = closeQuietly(book);
            systemError = errno;
            if (failure == LXW_NO_ERROR && !added)
                failure = LXW_ERROR_PARAMETER_VALIDATION;
        }
        if (failure != LXW_NO_ERROR)
            why = platform::fileWriteFailedText(path, libraryFailure(failure, systemError));
        else
            shortenStoredNumbers(package, path, &why);
        ::close(memory);
    }
    if (!why.isEmpty() && error)
        *error = QStringLiteral("Не удалось записать книгу:\n") + why;
    return why.isEmpty();
}

QString workbookSheetName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    return out.left(31);
}

QString withOfficeExtension(const QString &name, const QString &extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
}

} // namespace reports
