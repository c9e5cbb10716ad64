#include "workstation/reports/exportstatement.h"

#include "platform/programlauncher.h"
#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/reportworkspace.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Labels are placed in pixels of the statement page.
constexpr int kPixelsPerTab = 60;             // a document line: one tab per whole 60 px of gap
constexpr int kRightAlignedColumnWidth = 80;  // a right-aligned label's column, whatever ColumnWidth is
constexpr int kRowsAfterHeader = 2;           // the header's last row and one blank row
constexpr int kNarrowestCellStart = 1024;     // wider than any framed cell

// Columns advanced by a label of `width` in units of `unit`: at least one.
int columnsOf(int width, int unit)
{
    return std::max(1, width / unit);
}

struct ExcelCursor {
    int sheet = 1, column = 1, row = 1, unit = 1, prevLeft = 0, prevTop = 0;
    int lastWritten = 0;   // the column of the row's last text; 0 before its first
    int columnWidth = 1;   // pixels of a sheet column
    int textEnd = 0;       // pixels from the row's start to where its last text ends
    int tallest = 0;       // pixels of the row's highest label
};

void startRow(ExcelCursor &at, int rows = 1)
{
    at.column = 1;
    at.row += rows;
    at.lastWritten = 0;
    at.textEnd = 0;
    at.tallest = 0;
}

// The first column that begins at or right of `pixels` from the row's start: a text
// there is not cut off by the one before it.
int columnFrom(const ExcelCursor &at, int pixels)
{
    return (pixels + at.columnWidth - 1) / at.columnWidth + 1;
}

enum class CellKind { Text, Number, Date };

// What a caption is as a cell: a date "dd.mm.yy", a number as the statement prints it
// (balance terms "744,00 = " included), or text.
CellKind kindOf(const QString &text)
{
    static const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d$"));
    if (date.match(text).hasMatch())
        return CellKind::Date;
    return isStatementNumber(text) || isStatementTerm(text) ? CellKind::Number : CellKind::Text;
}

// A text into `column` of the current row, or right of the row's last text when
// that cell is taken: texts the layout maps to one cell each keep a cell of their
// own, in the order of the page. An empty label holds no text and takes no cell.
void putText(ExcelBook &book, ExcelCursor &at, int column, const QString &text, CellKind kind = CellKind::Text)
{
    at.column = std::max(column, at.lastWritten + 1);
    if (text.isEmpty())
        return;
    const Cell cell{at.row, at.column};
    switch (kind) {
    case CellKind::Number: book.toExcelNumberCell(cell, text); break;
    case CellKind::Date: book.toExcelDateCell(cell, text); break;
    case CellKind::Text: book.toExcelCell(cell, text); break;
    }
    at.lastWritten = at.column;
}

// Pixels `part` of the label's caption takes on one line: the label's measured width
// (an auto-sized label is as wide as its caption) shared out by the widths of the
// report font's characters.
int textPixels(const StatementLabel &label, const QString &part)
{
    constexpr int kTwipsPerPixel = 1440 / StatementDocument::PixelsPerInch;   // 15 at 96 per inch
    const int twips = lineTwips(part, label.Font.Size, label.Font.Bold);
    const double whole = label.CaptionWidth >= 0 ? label.CaptionWidth : label.AutoSize ? label.Width : -1;
    if (whole < 0 || part.size() == label.Caption.size())
        return whole < 0 ? (twips + kTwipsPerPixel - 1) / kTwipsPerPixel : int(std::ceil(whole));
    const int all = std::max(1, lineTwips(label.Caption, label.Font.Size, label.Font.Bold));
    return int(std::ceil(whole * twips / all));
}

// Where a text written in the row's last cell ends, in pixels from the row's start.
void noteTextEnd(ExcelCursor &at, const StatementLabel &label, const QString &part)
{
    at.textEnd = (at.column - 1) * at.columnWidth + textPixels(label, part);
}

// A text that reads left to right from its cell, right of where the row's last text
// ends, so that none is cut off by the next. A number or a date keeps to the left of
// its cell, beside its caption, as the page prints it.
void putReadingText(ExcelBook &book, ExcelCursor &at, int column, const QString &text, const StatementLabel &label)
{
    const CellKind kind = kindOf(text);
    putText(book, at, std::max(column, columnFrom(at, at.textEnd)), text, kind);
    if (text.isEmpty())
        return;
    ExcelCellLook look;
    look.Bold = label.Font.Bold;
    look.LeftAligned = kind != CellKind::Text;
    book.setExcelCellLook(Cell{at.row, at.column}, look);
    noteTextEnd(at, label, text);
}

// A caption of blanks underlined is a line to be signed on: a cell with its bottom
// edge drawn, over the columns the line is long, right of the row's last text.
void putLine(ExcelBook &book, ExcelCursor &at, int column, int width)
{
    at.column = std::max({column, at.lastWritten + 1, columnFrom(at, at.textEnd)});
    ExcelCellLook look;
    look.Borders = ExcelCellLook::Bottom;
    look.Columns = std::max(1, (width + at.columnWidth / 2) / at.columnWidth);
    book.setExcelCellLook(Cell{at.row, at.column}, look);
    at.lastWritten = at.column + look.Columns - 1;
    at.textEnd = at.lastWritten * at.columnWidth;
}

bool isSigningLine(const StatementLabel &label)
{
    return label.Font.Underline && !label.Caption.isEmpty() && label.Caption.trimmed().isEmpty() && !label.Frame.any();
}

// A line that gives figures after their captions ("Максимальный часовой расход (т/ч):
// 9,6379   (м3/ч): 10,0725") in its parts: each number that follows a ':' or '=' on its
// own, the texts between them trimmed.
QStringList captionParts(const QString &caption)
{
    static const QRegularExpression figure(QStringLiteral("(?<=[:=])\\s+(-?\\d+(?:,\\d+)?)(?=\\s|$)"));
    QStringList parts;
    qsizetype from = 0;
    for (auto it = figure.globalMatch(caption); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        parts << caption.mid(from, m.capturedStart(1) - from).trimmed() << m.captured(1);
        from = m.capturedEnd(1);
    }
    if (parts.isEmpty())
        return {caption};
    const QString rest = caption.mid(from).trimmed();
    if (!rest.isEmpty())
        parts << rest;
    parts.removeAll(QString());
    return parts;
}

// The cell drawn as the page draws the label: its frame's sides, bold, centred, a
// heading wrapped and drawn smaller as the page fits it into its cell, and a caption
// over several columns (a group heading such as "Масса, Тонн") merged over them.
ExcelCellLook lookOf(const StatementLabel &label, int columns, bool higherThanTheLine)
{
    ExcelCellLook look;
    look.Borders = quint8((label.Frame.DrawLeft ? ExcelCellLook::Left : 0) | (label.Frame.DrawTop ? ExcelCellLook::Top : 0)
                          | (label.Frame.DrawRight ? ExcelCellLook::Right : 0)
                          | (label.Frame.DrawBottom ? ExcelCellLook::Bottom : 0));
    look.Bold = label.Font.Bold;
    look.Centred = label.Alignment == LabelAlignment::Center && label.Frame.any();
    look.Wrapped = label.Frame.any() && label.WordWrap && higherThanTheLine && kindOf(label.Caption) == CellKind::Text;
    look.FontScale = label.Frame.any() ? label.FontScale : 1;
    look.Columns = label.Frame.any() ? std::max(1, columns) : 1;
    return look;
}

void writeWorkbookHeader(StatementDocument &doc, int headerRows, ExcelBook &book, ExcelCursor &at)
{
    for (int j = 1; j <= headerRows; ++j) {
        if (!doc.FindLabelPair(j))
            continue;
        const StatementLabel &n = *doc.CaptionLabel();
        const StatementLabel &v = *doc.ValueLabel();
        if (n.Left < at.prevLeft)
            startRow(at);
        putText(book, at, std::max(n.AutoSize ? n.Left / at.columnWidth + 1 : at.column, columnFrom(at, at.textEnd)),
                n.Caption);
        if (!n.Caption.isEmpty())
            noteTextEnd(at, n, n.Caption);
        at.column += columnsOf(n.Width, at.unit);
        // The value right of its caption's end.
        const int valueColumn = v.AutoSize ? v.Left / at.columnWidth + 1 : at.column + 1;
        if (isSigningLine(v)) {
            putLine(book, at, valueColumn, v.Width);
        } else if (v.Caption.contains(QLatin1Char(',')) || kindOf(v.Caption) == CellKind::Date) {
            // A limit ("0,250") is a number a reader can reckon with, the date a date;
            // another value (a subscriber's number, a version) stays the text it is.
            putReadingText(book, at, valueColumn, v.Caption, v);
        } else {
            putText(book, at, std::max(valueColumn, columnFrom(at, at.textEnd)), v.Caption);
            if (!v.Caption.isEmpty())
                noteTextEnd(at, v, v.Caption);
        }
        at.prevLeft = v.Left;
        at.column += columnsOf(v.Width, at.unit);
    }
    startRow(at, kRowsAfterHeader);
}

QString pageSheetName(int n)
{
    return QStringLiteral("Стр. ") + QString::number(n);
}

// `missingProgram` names the program no desktop may have: "книг Excel", "документов Word".
QString saveAndOpen(bool saved, const QString &name, const QString &error, const OfficeExportContext &context,
                    const QString &missingProgram)
{
    if (!saved) {
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
        return QString();
    }
    if (context.openFile && !context.openFile(name))
        prompter().message(ws::kApplicationTitle,
                           QStringLiteral("Ведомость сохранена в файл:\n%1\nПрограмма для открытия %2 не найдена.")
                               .arg(QDir::toNativeSeparators(name), missingProgram),
                           Prompter::Information);
    return name;
}

struct WordCursor {
    QString text;
    bool inTable = false;
    int prevLeft = 0, prevTop = 0;
    int column = 1, row = 1, merged = 0;
    int columns = 0, rows = 0, narrowest = 1;
    size_t paragraph = 0;   // block index of WordParagraph
    size_t table = 0;       // block index of WordTable
};

WordParagraphData &paragraphAt(WordDocumentData &d, size_t at)
{
    return d.Blocks[at].Paragraph;
}

size_t addParagraph(WordDocumentData &d)
{
    d.addParagraph();
    return d.Blocks.size() - 1;
}

void setParagraphText(WordDocumentData &d, size_t at, const QString &text, bool bold)
{
    WordParagraphData &p = paragraphAt(d, at);
    p.Text = text;
    p.Bold = bold;
}

// One framed label into the current table cell; false when the table has no such cell.
bool writeTableCell(WordDocumentData &d, WordCursor &at, const StatementLabel &label)
{
    WordTableData &table = d.Blocks[at.table].Table;
    if (!table.cell(Cell{at.row, at.column}))
        return false;
    if (at.narrowest < label.Width && label.Frame.DrawLeft)
        for (int n = 1; n < label.Width / at.narrowest; ++n) {
            ++at.merged;
            table.mergeRight(Cell{at.row, at.column});
        }
    WordCellData *cell = table.cell(Cell{at.row, at.column});
    cell->Text = label.Caption;
    if (label.Font.Bold)
        cell->Bold = true;
    if (at.column >= at.columns - at.merged) {
        at.column = 1;
        at.merged = 0;
        ++at.row;
    } else {
        ++at.column;
    }
    if (at.row > at.rows)
        at.inTable = false;
    return true;
}

void writeLineText(WordDocumentData &d, WordCursor &at, const std::vector<StatementLabel> &labels, size_t i)
{
    const StatementLabel &label = labels[i];
    const bool last = i + 1 == labels.size();
    at.text += label.Caption;
    if (!last) {
        const StatementLabel &next = labels[i + 1];
        const int gap = next.Left - label.Left - label.Width;
        if (next.Top == label.Top && gap > 0)
            at.text += QString(gap / kPixelsPerTab, QLatin1Char('\t'));
    }
    if (!last && labels[i + 1].Top == label.Top)
        return;
    paragraphAt(d, at.paragraph).PageBreakBefore = false;
    at.paragraph = addParagraph(d);
    at.paragraph = addParagraph(d);
    setParagraphText(d, at.paragraph, at.text, label.Font.Bold);
    at.text.clear();
    // The next label begins a new page: its first paragraph starts on a new sheet.
    if (!last && labels[i + 1].Top < label.Top) {
        at.paragraph = addParagraph(d);
        paragraphAt(d, at.paragraph).PageBreakBefore = true;
    }
}

// The labels in the order a flowing document writes them: a legend that stands right
// of a table follows the table, each of its lines a paragraph of its own. Its lines
// take the places just below the table's last row, above whatever comes next.
std::vector<StatementLabel> flowingOrder(const std::vector<StatementLabel> &labels)
{
    std::vector<StatementLabel> out, legend;
    out.reserve(labels.size());
    bool tableSeen = false;
    const auto placeLegend = [&] {
        int top = out.empty() ? 0 : out.back().Top;
        for (StatementLabel &l : legend) {
            l.Top = ++top;
            l.Left = 0;
            out.push_back(l);
        }
        legend.clear();
        tableSeen = false;
    };
    for (const StatementLabel &l : labels) {
        if (l.BesideTable) {
            legend.push_back(l);
            continue;
        }
        if (!legend.empty() && !out.empty() && ((tableSeen && !l.Frame.DrawLeft) || l.Band != out.back().Band))
            placeLegend();
        if (!legend.empty() && l.Frame.DrawLeft)
            tableSeen = true;
        out.push_back(l);
    }
    placeLegend();
    return out;
}

} // namespace

OfficeExportContext officeExportContext(const ReportWorkspace &workspace)
{
    OfficeExportContext context;
    context.headerRows = std::max(0, workspace.grid(GridId::Header).rowCount() - 1);
    context.fontName = workspace.state().settings.form.OtchetFont;
    context.fontSize = workspace.state().settings.form.OtchetSize;
    context.openFile = [](const QString &path) { return launcher::showDocument(path); };
    return context;
}

namespace {

// The rows a sheet repeats on every printed page: those of the table's column
// captions, the framed cells before the first date or time of the page's table.
struct HeadingRows {
    int first = 0, last = 0;
    bool bodySeen = false;
    void add(const StatementLabel &label, int row)
    {
        if (bodySeen || !label.Frame.DrawLeft)
            return;
        if (label.DateOrTime) {
            bodySeen = true;
            return;
        }
        if (first == 0)
            first = row;
        last = row;
    }
};

// A sheet prints as its page: columns of the table's width across the page's width (or
// as far as its cells go), rows down to its last cell.
void setSheetPrinting(ExcelSheetData &sheet, const StatementDocument &doc, int columnWidth, const HeadingRows &heading)
{
    int lastRow = 0, lastColumn = (doc.printableWidth() + columnWidth - 1) / columnWidth;
    for (auto it = sheet.Cells.cbegin(); it != sheet.Cells.cend(); ++it) {
        lastRow = std::max(lastRow, it.key().first);
        lastColumn = std::max(lastColumn, it.key().second);
    }
    for (auto it = sheet.Looks.cbegin(); it != sheet.Looks.cend(); ++it) {
        lastRow = std::max(lastRow, it.key().first);
        lastColumn = std::max(lastColumn, it.key().second + it.value().Columns - 1);
    }
    sheet.Print.ColumnPixels.assign(size_t(lastColumn), columnWidth);
    sheet.Print.LastRow = lastRow;
    sheet.Print.LastColumn = lastColumn;
    sheet.Print.RepeatFirst = heading.first;
    sheet.Print.RepeatLast = heading.last;
}

// The statement's page and font (that of its table's first cell, or of the passport's
// first caption), and its line height: the height most of its table's cells have (a
// caption of two lines is higher).
WorkbookPrintData statementPrinting(const StatementDocument &doc)
{
    WorkbookPrintData print;
    print.Set = true;
    print.LeftMargin = doc.Page.LeftMargin;
    print.TopMargin = doc.Page.TopMargin;
    print.RightMargin = doc.Page.RightMargin;
    print.BottomMargin = doc.Page.BottomMargin;
    const StatementLabel *model = &doc.passportCaption(1);
    QMap<int, int> heights;
    for (const StatementLabel &l : doc.LabelSlots) {
        if (!l.Frame.DrawLeft)
            continue;
        if (model == &doc.passportCaption(1))
            model = &l;
        ++heights[l.Height];
    }
    print.FontName = model->Font.Name;
    print.FontSize = model->Font.Size;
    int line = 0, most = 0;
    for (auto it = heights.cbegin(); it != heights.cend(); ++it)
        if (it.key() > 0 && it.value() > most) {
            line = it.key();
            most = it.value();
        }
    constexpr double kPointsPerPixel = 72.0 / StatementDocument::PixelsPerInch;
    print.RowHeight = line * kPointsPerPixel;
    return print;
}

} // namespace

ExcelBook statementWorkbook(StatementDocument &doc, int headerRows)
{
    ExcelBook book(doc.BandCount());
    book.Print = statementPrinting(doc);
    const int columnWidth = std::max(1, doc.ColumnWidth);
    // A row as high as its highest label, when that is higher than the sheet's line.
    const int linePixels = int(std::lround(book.Print.RowHeight * StatementDocument::PixelsPerInch / 72.0));
    const auto keepRowHeight = [&book, linePixels](const ExcelCursor &at) {
        if (at.tallest > linePixels)
            book.current().RowHeights[at.row] = at.tallest * 72.0 / StatementDocument::PixelsPerInch;
    };
    ExcelCursor at;
    at.unit = at.columnWidth = columnWidth;
    HeadingRows heading;
    book.select(1);
    book.current().Name = pageSheetName(1);
    for (const StatementLabel &label : doc.LabelSlots) {
        if (label.Top < at.prevTop) {
            keepRowHeight(at);
            setSheetPrinting(book.current(), doc, columnWidth, heading);
            heading = HeadingRows{};
            at = ExcelCursor{at.sheet + 1, 1, 1, columnWidth, 0, 0, 0, columnWidth, 0, 0};
            book.select(at.sheet);
            book.current().Name = pageSheetName(at.sheet);
        } else if (label.Left < at.prevLeft || (label.Top > at.prevTop && at.lastWritten > 0)) {
            // A line lower on the page is a row of its own, wherever it starts.
            keepRowHeight(at);
            startRow(at);
        }
        if (at.prevLeft == 0 && at.prevTop == 0)
            writeWorkbookHeader(doc, headerRows, book, at);
        int column = at.column;
        if (label.AutoSize)
            column = label.Alignment == LabelAlignment::Right
                         ? (label.Left + label.Width) / kRightAlignedColumnWidth + 1
                         : label.Left / columnWidth + 1;
        // A label of width 0 must not bring the unit to 0.
        if (label.Width < at.unit)
            at.unit = std::max(1, label.Width);
        if (isSigningLine(label)) {
            // Where the page draws it, not where the columns of a table would put it.
            putLine(book, at, label.Left / columnWidth + 1, label.Width);
        } else if (!label.Frame.any() && label.Alignment == LabelAlignment::Left) {
            for (const QString &part : captionParts(label.Caption))
                putReadingText(book, at, column, part, label);
        } else {
            putText(book, at, column, label.Caption, label.DateOrTime || kindOf(label.Caption) == CellKind::Date
                                                         ? CellKind::Date
                                                         : CellKind::Number);
            if (!label.Caption.isEmpty())
                at.textEnd = at.column * columnWidth;
            book.setExcelCellLook(Cell{at.row, at.column},
                                  lookOf(label, label.Width / at.unit, label.Height > linePixels));
        }
        heading.add(label, at.row);
        at.tallest = std::max(at.tallest, label.Height);
        at.prevLeft = label.Left;
        at.prevTop = label.Top;
        at.column += label.Width / at.unit;
    }
    keepRowHeight(at);
    setSheetPrinting(book.current(), doc, columnWidth, heading);
    return book;
}

WordDocumentData statementWordDocument(StatementDocument &page, const OfficeExportContext &context)
{
    StatementDocument doc = page;
    doc.LabelSlots = flowingOrder(page.LabelSlots);
    WordDocumentData d;
    d.LeftMargin = doc.Page.LeftMargin;
    d.TopMargin = doc.Page.TopMargin;
    d.RightMargin = doc.Page.RightMargin;
    d.BottomMargin = doc.Page.BottomMargin;
    d.FontName = context.fontName;
    d.FontSize = context.fontSize;
    addParagraph(d);
    WordCursor at;
    at.paragraph = addParagraph(d);
    int shown = -1;
    const std::vector<StatementLabel> &labels = doc.LabelSlots;
    for (size_t i = 0; i < labels.size(); ++i) {
        const StatementLabel &label = labels[i];
        const int percent = int(i * 100 / labels.size());
        if (percent != shown && context.progress)
            context.progress(percent);
        shown = percent;
        if (label.Top < at.prevTop)
            at.prevLeft = at.prevTop = 0;
        if (at.prevLeft == 0 && at.prevTop == 0) {
            // The header opens a paragraph of its own; on a later page, a new sheet.
            if (at.paragraph + 1 != d.Blocks.size() || !paragraphAt(d, at.paragraph).Text.isEmpty()) {
                at.paragraph = addParagraph(d);
                paragraphAt(d, at.paragraph).PageBreakBefore = true;
            }
            for (int j = 1; j <= context.headerRows; ++j)
                if (doc.FindLabelPair(j))
                    at.text += doc.CaptionLabel()->Caption + QLatin1Char(' ') + doc.ValueLabel()->Caption
                               + QLatin1Char(' ');
            setParagraphText(d, at.paragraph, at.text, false);
            at.text.clear();
        }
        if (!at.inTable && MeasureReportTable(doc, int(i), at.columns, at.narrowest, at.rows)) {
            at.inTable = true;
            at.column = at.row = 1;
            at.merged = 0;
            d.addTable(at.rows, at.columns);
            at.table = d.Blocks.size() - 1;
        }
        if (!(at.inTable && writeTableCell(d, at, label))) {
            at.inTable = false;
            writeLineText(d, at, labels, i);
        }
        at.prevLeft = label.Left;
        at.prevTop = label.Top;
    }
    if (context.progress)
        context.progress(-1);
    return d;
}

QString ExportReportToExcel(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context)
{
    const QString name = withOfficeExtension(fileName, QStringLiteral(".xlsx"));
    QString error;
    const bool saved = statementWorkbook(doc, context.headerRows).saveXlsx(name, &error);
    return saveAndOpen(saved, name, error, context, QStringLiteral("книг Excel"));
}

QString ExportReportToWord(StatementDocument &doc, const QString &fileName, const OfficeExportContext &context)
{
    const QString name = withOfficeExtension(fileName, QStringLiteral(".docx"));
    QString error;
    const bool saved = statementWordDocument(doc, context).saveDocx(name, &error);
    return saveAndOpen(saved, name, error, context, QStringLiteral("документов Word"));
}

QString exportFileName(const QString &meterNumber, const QString &from, const QString &to, const QString &extension)
{
    // A period box holds a date, for the hourly kind followed by a time.
    const auto day = [](const QString &boxText) { return boxText.trimmed().section(QLatin1Char(' '), 0, 0); };
    QString period = day(from);
    if (day(to) != period && !day(to).isEmpty())
        period += QLatin1Char('-') + day(to);
    QString name = meterNumber.trimmed() + QLatin1Char('_') + period;
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            c = QLatin1Char('_');
    return name + QLatin1Char('.') + extension;
}

bool MeasureReportTable(const StatementDocument &doc, int i, int &columns, int &narrowest, int &rows)
{
    const std::vector<StatementLabel> &labels = doc.LabelSlots;
    if (i < 0 || i >= int(labels.size()) || !labels[size_t(i)].Frame.DrawLeft)
        return false;
    columns = 0;
    rows = 0;
    narrowest = kNarrowestCellStart;
    int cells = 0, prevLeft = -1;
    for (size_t j = size_t(i) + 1; j < labels.size(); ++j) {
        const StatementLabel &l = labels[j];
        if (l.Width < narrowest && l.Frame.DrawLeft)
            narrowest = l.Width;
        if (l.Left > prevLeft) {
            prevLeft = l.Left;
            ++cells;
        } else {
            prevLeft = -1;
            ++rows;
            columns = std::max(columns, cells);
            cells = 1;
        }
        if (!l.Frame.DrawLeft && prevLeft == -1)
            break;
    }
    // A framed cell of width 0 would make every merge count divide by zero.
    narrowest = std::max(1, narrowest);
    return true;
}

double TextToFloat(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128)
            kept += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            kept += QLatin1Char('.');
    }
    bool ok = false;
    const double value = kept.toDouble(&ok);
    return ok ? value : 0;
}

} // namespace reports
