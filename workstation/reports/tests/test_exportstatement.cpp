// The statement's workbook and document exports: the cell map and the paragraphs and
// tables from the layout rules, then the saved files read back by LibreOffice.
#include "platform/prompter.h"
#include "platform/testing/fulldisk.h"
#include "platform/ziparchive.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/tests/officereader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace reports {
namespace {

using testing::csvFields;
using testing::officeConvert;
using testing::officeProgram;

StatementLabel label(const QString &caption, int left, int top, int width, bool autoSize = true,
                     LabelAlignment alignment = LabelAlignment::Left)
{
    StatementLabel l;
    l.Caption = caption;
    l.Left = left;
    l.Top = top;
    l.Width = width;
    l.Height = 15;
    l.AutoSize = autoSize;
    l.Alignment = alignment;
    return l;
}

StatementLabel cell(const QString &caption, int left, int top, int width, bool bold = false)
{
    StatementLabel l = label(caption, left, top, width, false);
    l.Frame.DrawLeft = l.Frame.DrawTop = l.Frame.DrawRight = l.Frame.DrawBottom = true;
    l.Font.Bold = bold;
    return l;
}

void setPair(StatementDocument &doc, int row, const QString &caption, int captionLeft, int captionWidth,
             const QString &value, int valueLeft, int valueWidth)
{
    doc.passportCaption(row) = label(caption, captionLeft, row * 16, captionWidth);
    doc.passportValue(row) = label(value, valueLeft, row * 16, valueWidth);
}

// Three header pairs (the first two on one line), then two pages.
StatementDocument twoPageStatement()
{
    StatementDocument doc;
    doc.ColumnWidth = 50;
    setPair(doc, 1, "Организация:", 8, 80, "ООО Тепло", 100, 50);
    setPair(doc, 2, "Адрес:", 152, 40, "ул. Мира 5", 200, 60);
    setPair(doc, 3, "Счетчик:", 8, 80, "КМ-5 1234", 100, 90);
    doc.AddSubDetailBand(false);
    doc.addLabel(label("ВЕДОМОСТЬ", 100, 0, 200));
    doc.addLabel(label("Дата", 0, 30, 40));
    doc.addLabel(label("1234,5", 300, 30, 100, true, LabelAlignment::Right));
    doc.AddSubDetailBand(true);
    doc.addLabel(label("Вторая страница", 20, 10, 120));
    return doc;
}

using Cells = QMap<QPair<int, int>, QString>;   // (row, column)

Cells headerCells(int firstRow)
{
    return {{{firstRow, 1}, "Организация:"}, {{firstRow, 3}, "ООО Тепло"}, {{firstRow, 4}, "Адрес:"},
            {{firstRow, 5}, "ул. Мира 5"},   {{firstRow + 1, 1}, "Счетчик:"}, {{firstRow + 1, 3}, "КМ-5 1234"}};
}

Cells expectedPage1()
{
    Cells c = headerCells(1);
    c[{4, 3}] = "ВЕДОМОСТЬ";   // two rows below the last header row
    c[{5, 1}] = "Дата";
    c[{5, 6}] = "1234,5";      // (300 + 100) / 80 + 1, whatever the column width
    return c;
}

Cells expectedPage2()
{
    Cells c = headerCells(1);
    c[{4, 1}] = "Вторая страница";
    return c;
}

TEST(WorkbookExport, CellsOfHeaderLinesAndPages)
{
    StatementDocument doc = twoPageStatement();
    const ExcelBook book = statementWorkbook(doc, 3);
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheet(1).Name, "Стр. 1");
    EXPECT_EQ(book.sheet(2).Name, "Стр. 2");
    EXPECT_EQ(book.sheet(1).Cells, expectedPage1());
    EXPECT_EQ(book.sheet(2).Cells, expectedPage2());
}

TEST(WorkbookExport, ALabelOfWidthZeroKeepsTheUnitPositive)
{
    StatementDocument doc;
    doc.ColumnWidth = 50;
    doc.AddSubDetailBand(false);
    doc.addLabel(label("x", 10, 10, 30, false));
    doc.addLabel(label("z", 45, 10, 0, false));
    doc.addLabel(label("y", 200, 10, 30));
    doc.addLabel(label("w", 260, 10, 30, false));
    const ExcelBook book = statementWorkbook(doc, 0);
    // The unit falls to 1, not 0: "y" advances by 30 columns.
    EXPECT_EQ(book.sheet(1).Cells, (Cells{{{3, 1}, "x"}, {{3, 2}, "z"}, {{3, 5}, "y"}, {{3, 35}, "w"}}));
}

TEST(WorkbookExport, TextsThatMapToOneCellKeepACellEachInPageOrder)
{
    // Columns of 100 px: "Адрес:" and its value, and the heat system's value, fall
    // into cells already written; the signature line starts right of the line above
    // it; an empty label falls on the signature's cell.
    StatementDocument doc;
    doc.ColumnWidth = 100;
    setPair(doc, 1, "Адрес:", 0, 35, "ул. Мира 5", 40, 60);
    setPair(doc, 2, "Тепловая система 1:", 120, 90, "Отопление", 215, 60);
    doc.AddSubDetailBand(false);
    doc.addLabel(label("Время отсутствия теплоносителя:", 10, 100, 180));
    doc.addLabel(label("2,0000", 200, 100, 40));
    doc.addLabel(label("час.", 245, 100, 20));
    doc.addLabel(label("Подпись:", 300, 130, 50));
    doc.addLabel(label("", 350, 130, 0));
    const ExcelBook book = statementWorkbook(doc, 2);
    EXPECT_EQ(book.sheet(1).Cells, (Cells{{{1, 1}, "Адрес:"},
                                          {{1, 2}, "ул. Мира 5"},            // 40 / 100 + 1 = 1 is taken
                                          {{1, 3}, "Тепловая система 1:"},   // 2 is taken
                                          {{1, 4}, "Отопление"},             // 3 is taken
                                          {{3, 1}, "Время отсутствия теплоносителя:"},
                                          {{3, 3}, "2,0000"},
                                          {{3, 4}, "час."},                  // 3 is taken
                                          {{4, 4}, "Подпись:"}}));           // a lower line: a new row
}

TEST(WorkbookExport, NumbersAsAStatementPrintsThem)
{
    const struct {
        const char *text;
        bool number;
    } cases[] = {{"12,340", true},  {"-0,5", true},     {"24", true},       {"0", true},         {"-12", true},
                 {" ----", false},  {"", false},        {"-", false},       {"1,2,3", false},    {"1,", false},
                 {",5", false},     {"01.03.24", false}, {"12:00", false},  {"П", false},        {"1 234,5", false},
                 {"1.5", false},    {"+5", false},      {"1E5", false},     {"Итого", false},    {"12,5/340", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isStatementNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(WorkbookExport, StatementNumbersBecomeNumberCellsDatesAndMarksStayText)
{
    StatementDocument doc;
    doc.ColumnWidth = 50;
    doc.AddSubDetailBand(false);
    StatementLabel year = cell("23", 0, 10, 50);   // a yearly statement's date
    year.DateOrTime = true;
    doc.addLabel(year);
    doc.addLabel(cell("12,50", 50, 10, 50));
    doc.addLabel(cell(" ----", 100, 10, 50));
    doc.addLabel(cell("П", 150, 10, 50));
    doc.addLabel(cell("-3", 200, 10, 50));
    const ExcelBook book = statementWorkbook(doc, 0);
    EXPECT_EQ(book.sheet(1).NumberCells, (QSet<QPair<int, int>>{{3, 2}, {3, 5}}));
    EXPECT_EQ(book.sheet(1).Cells.value({3, 1}), "23");
}

TEST(WorkbookExport, ANumberCellIsSavedAsANumberShowingItsDecimals)
{
    QTemporaryDir dir;
    ExcelBook book;
    book.toExcelNumberCell(testing::sheetCell("B3"), "12,50");
    book.toExcelNumberCell(testing::sheetCell("C3"), "-7");
    book.toExcelNumberCell(testing::sheetCell("D3"), "01.03.24");     // not a number: stays text
    book.toExcelCell(testing::sheetCell("E3"), "8,25");               // asked as text: stays text
    book.toExcelNumberCell(testing::sheetCell("F4"), "1234567,8901"); // wider than a column: the column widens
    const QString path = dir.filePath("n.xlsx");
    ASSERT_TRUE(book.saveXlsx(path));
    const QString sheet = testing::packagePart(path, "xl/worksheets/sheet1.xml");
    const QString styles = testing::packagePart(path, "xl/styles.xml");
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"B3\" s=\"\\d+\"><v>12.5</v></c>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"C3\" s=\"\\d+\"><v>-7</v></c>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"D3\" t=\"s\">"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"E3\" t=\"s\">"))) << sheet.toStdString();
    EXPECT_TRUE(styles.contains("formatCode=\"0.00\"")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("formatCode=\"0.0000\"")) << styles.toStdString();
    // Column F: 12 characters and one to spare; the others keep the default width.
    EXPECT_TRUE(sheet.contains(QRegularExpression("<col min=\"6\" max=\"6\" width=\"13(\\.\\d+)?\""))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<col min=\"2\"")) << sheet.toStdString();
}

// A table as the daily statement draws it: a group heading over three columns, their
// captions, a date row. Every cell framed.
StatementDocument groupedTable()
{
    StatementDocument doc;
    doc.ColumnWidth = 50;
    doc.AddSubDetailBand(false);
    doc.addLabel(cell("Дата", 0, 10, 50, true));
    StatementLabel mass = cell("Масса, Тонн", 50, 10, 150, true);
    mass.Alignment = LabelAlignment::Center;
    doc.addLabel(mass);
    doc.addLabel(cell("", 0, 25, 50));
    doc.addLabel(cell("M1", 50, 25, 50));
    doc.addLabel(cell("M2", 100, 25, 50));
    doc.addLabel(cell("M1-M2", 150, 25, 50));
    StatementLabel date = cell("01.12.25", 0, 40, 50);
    date.DateOrTime = true;
    doc.addLabel(date);
    doc.addLabel(cell("12,50", 50, 40, 50));
    doc.addLabel(cell("11,00", 100, 40, 50));
    doc.addLabel(cell("1,50", 150, 40, 50));
    return doc;
}

// The <xf> of a cell's style index and the <border> it names, from styles.xml.
struct CellStyle {
    QString xf, border;
};
CellStyle styleOf(const QString &sheet, const QString &styles, const QString &cellName)
{
    const QRegularExpressionMatch c =
        QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"(\\d+)\"").arg(cellName)).match(sheet);
    if (!c.hasMatch())
        return {};
    const auto nth = [](const QString &xml, const QString &list, const QString &item, int n) {
        const QRegularExpressionMatch block =
            QRegularExpression(QStringLiteral("<%1[^>]*>(.*)</%1>").arg(list),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(xml);
        const QString items = block.captured(1);
        // An item closes itself ("<xf .../>") or holds others ("<border><left .../></border>").
        QRegularExpression one(QStringLiteral("<%1\\b(?:[^>]*/>|[^>]*>.*?</%1>)").arg(item),
                               QRegularExpression::DotMatchesEverythingOption);
        auto it = one.globalMatch(items);
        for (int i = 0; it.hasNext(); ++i) {
            const QString found = it.next().captured(0);
            if (i == n)
                return found;
        }
        return QString();
    };
    CellStyle s;
    s.xf = nth(styles, QStringLiteral("cellXfs"), QStringLiteral("xf"), c.captured(1).toInt());
    const int border = QRegularExpression(QStringLiteral("borderId=\"(\\d+)\"")).match(s.xf).captured(1).toInt();
    s.border = nth(styles, QStringLiteral("borders"), QStringLiteral("border"), border);
    return s;
}

TEST(WorkbookExport, FramedCellsHaveBordersAGroupHeadingIsMergedAndDatesAreDateCells)
{
    StatementDocument doc = groupedTable();
    const ExcelBook book = statementWorkbook(doc, 0);
    // Two rows below the (empty) header: the heading on row 3, captions 4, the day 5.
    EXPECT_EQ(book.sheet(1).Looks.value({3, 2}).Columns, 3);
    EXPECT_EQ(book.sheet(1).DateCells, (QSet<QPair<int, int>>{{5, 1}}));
    QTemporaryDir dir;
    const QString path = dir.filePath("t.xlsx");
    ASSERT_TRUE(book.saveXlsx(path));
    const QString sheet = testing::packagePart(path, "xl/worksheets/sheet1.xml");
    const QString styles = testing::packagePart(path, "xl/styles.xml");
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"B3:D3\"/>")) << sheet.toStdString();
    EXPECT_EQ(sheet.count("<mergeCell "), 1) << sheet.toStdString();
    // 01.12.2025 is day 45992 of the spreadsheet calendar (day 1 = 01.01.1900, 1900 counted as a leap year).
    EXPECT_TRUE(sheet.contains(QRegularExpression("<c r=\"A5\" s=\"\\d+\"><v>45992</v></c>"))) << sheet.toStdString();
    const CellStyle date = styleOf(sheet, styles, "A5");
    const QString dateFormat = QRegularExpression("numFmtId=\"(\\d+)\"").match(date.xf).captured(1);
    EXPECT_TRUE(styles.contains(QStringLiteral("numFmtId=\"%1\" formatCode=\"dd.mm.yy\"").arg(dateFormat)))
        << date.xf.toStdString() << styles.toStdString();
    // Every cell of the table framed on four sides, the empty one under "Дата" too; the
    // heading bold and centred.
    for (const char *name : {"A3", "B3", "A4", "B4", "D4", "A5", "C5"}) {
        const CellStyle st = styleOf(sheet, styles, name);
        for (const char *side : {"left", "right", "top", "bottom"})
            EXPECT_TRUE(st.border.contains(QStringLiteral("<%1 style=\"thin\"").arg(side)))
                << name << " " << side << ": " << st.border.toStdString();
    }
    const CellStyle heading = styleOf(sheet, styles, "B3");
    EXPECT_TRUE(heading.xf.contains("horizontal=\"center\"")) << heading.xf.toStdString();
    const QRegularExpression font("fontId=\"(\\d+)\"");
    EXPECT_NE(font.match(heading.xf).captured(1), font.match(styleOf(sheet, styles, "B4").xf).captured(1));
}

// A page as a statement prints it, in columns of 50 pixels: the passport's date and a
// limit, a heading of two lines drawn smaller, a day's values, a date of the readings
// block, the maximum flow line with its figures after their captions, the signing line.
StatementDocument printedPage()
{
    StatementDocument doc;
    doc.ColumnWidth = 50;
    setPair(doc, 1, "Дата:", 8, 30, "20.01.26", 42, 45);
    setPair(doc, 2, "G1min (м3/ч):", 100, 75, "1,000", 180, 30);
    doc.AddSubDetailBand(false);
    StatementLabel hours = cell("Наработка, час", 0, 10, 50);
    hours.Height = 32;
    hours.FontScale = 0.85;
    doc.addLabel(hours);
    StatementLabel tp = cell("Tp", 0, 42, 50);
    tp.Height = 16;
    doc.addLabel(tp);
    StatementLabel day = cell("24,00", 0, 58, 50);
    day.Height = 16;
    doc.addLabel(day);
    StatementLabel reading = cell("31.12.25", 0, 90, 50);   // the readings block's date: no DateOrTime mark
    reading.Height = 16;
    doc.addLabel(reading);
    doc.addLabel(label("Максимальный часовой расход (т/ч): 9,6379   (м3/ч): 10,0725", 0, 110, 310));
    doc.addLabel(label("Представитель абонента:", 0, 140, 131));
    StatementLabel line = label(QString(70, ' '), 142, 140, 149, false);
    line.Font.Underline = true;
    doc.addLabel(line);
    doc.addLabel(label("Представитель организации:", 321, 140, 148));
    return doc;
}

// The passport's two pairs share the first row, each value right of its caption's end
// (the date 42 / 50 + 1 = 1 is taken; the limit's caption ends at 100 + 75 = 175, so its
// value goes to the first column from there, 5), the date a date and the limit a number,
// both at the left of their cells. Two rows lower, the heading (row 3) wraps in its
// smaller font and makes its row 32 pixels (24 points) high; the date of the readings
// block (row 6) is a date. The maximum flow line (row 7, 310 pixels wide) is shared out
// by the advances of the report font: its caption 2941 of its 4707 twips, 194 pixels,
// so 9,6379 goes to column 5; that number 33 pixels, ending at 233, so "(м3/ч):" goes to
// column 6, 32 pixels, ending at 282, and 10,0725 to column 7. The signing line (row 8)
// starts right of its caption's 131 pixels, in column 4, and runs over 149 pixels:
// three columns; the next caption (321 / 50 + 1 = 7) stays right of it.
TEST(WorkbookExport, APageLaidOutAsItPrints)
{
    StatementDocument doc = printedPage();
    const ExcelBook book = statementWorkbook(doc, 2);
    const ExcelSheetData &sheet = book.sheet(1);
    EXPECT_EQ(sheet.Cells, (Cells{{{1, 1}, "Дата:"},
                                  {{1, 2}, "20.01.26"},
                                  {{1, 3}, "G1min (м3/ч):"},
                                  {{1, 5}, "1,000"},
                                  {{3, 1}, "Наработка, час"},
                                  {{4, 1}, "Tp"},
                                  {{5, 1}, "24,00"},
                                  {{6, 1}, "31.12.25"},
                                  {{7, 1}, "Максимальный часовой расход (т/ч):"},
                                  {{7, 5}, "9,6379"},
                                  {{7, 6}, "(м3/ч):"},
                                  {{7, 7}, "10,0725"},
                                  {{8, 1}, "Представитель абонента:"},
                                  {{8, 7}, "Представитель организации:"}}));
    EXPECT_EQ(sheet.DateCells, (QSet<QPair<int, int>>{{1, 2}, {6, 1}}));
    EXPECT_EQ(sheet.NumberCells, (QSet<QPair<int, int>>{{1, 5}, {5, 1}, {7, 5}, {7, 7}}));
    for (const QPair<int, int> &at : {QPair<int, int>{1, 2}, {1, 5}, {7, 5}, {7, 7}})
        EXPECT_TRUE(sheet.Looks.value(at).LeftAligned) << at.first << "," << at.second;
    EXPECT_FALSE(sheet.Looks.value({5, 1}).LeftAligned);   // a table's number stays where the table has it
    const ExcelCellLook heading = sheet.Looks.value({3, 1});
    EXPECT_TRUE(heading.Wrapped);
    EXPECT_DOUBLE_EQ(heading.FontScale, 0.85);
    EXPECT_FALSE(sheet.Looks.value({4, 1}).Wrapped);
    EXPECT_EQ(sheet.RowHeights, (QMap<int, double>{{3, 24.0}}));
    const ExcelCellLook line = sheet.Looks.value({8, 4});
    EXPECT_EQ(line.Borders, ExcelCellLook::Bottom);
    EXPECT_EQ(line.Columns, 3);
}

// Saved, the heading wraps in 6.5 points (8 × 0.85, to the half point) in a row of 24
// points, and the signing line is one bottom edge over its three columns.
TEST(WorkbookExport, TheSavedPageWrapsItsHeadingAndDrawsTheSigningLine)
{
    StatementDocument doc = printedPage();
    ExcelBook book = statementWorkbook(doc, 2);
    book.Print.Set = true;
    book.Print.FontName = QStringLiteral("Arial");
    book.Print.FontSize = 8;
    QTemporaryDir dir;
    const QString path = dir.filePath("page.xlsx");
    ASSERT_TRUE(book.saveXlsx(path));
    const QString sheet = testing::packagePart(path, "xl/worksheets/sheet1.xml");
    const QString styles = testing::packagePart(path, "xl/styles.xml");
    EXPECT_TRUE(sheet.contains(QRegularExpression("<row r=\"3\"[^>]* ht=\"24\" customHeight=\"1\""))) << sheet.toStdString();
    const CellStyle heading = styleOf(sheet, styles, "A3");
    EXPECT_TRUE(heading.xf.contains("wrapText=\"1\"")) << heading.xf.toStdString();
    const int font = QRegularExpression("fontId=\"(\\d+)\"").match(heading.xf).captured(1).toInt();
    QStringList fonts;
    for (auto it = QRegularExpression("<font>.*?</font>", QRegularExpression::DotMatchesEverythingOption).globalMatch(styles);
         it.hasNext();)
        fonts << it.next().captured(0);
    EXPECT_TRUE(fonts.value(font).contains("<sz val=\"6.5\"/>")) << fonts.value(font).toStdString();
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"D8:F8\"/>")) << sheet.toStdString();
    const CellStyle line = styleOf(sheet, styles, "D8");
    EXPECT_TRUE(line.border.contains("<bottom style=\"thin\"")) << line.border.toStdString();
    EXPECT_FALSE(line.border.contains("<top style=")) << line.border.toStdString();
}

TEST(WorkbookExport, EmptyStatementGivesOneEmptySheet)
{
    StatementDocument doc;
    const ExcelBook book = statementWorkbook(doc, 3);
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.sheet(1).Name, "Стр. 1");
    EXPECT_TRUE(book.sheet(1).Cells.isEmpty());
}

TEST(OfficeExport, ExtensionAndSheetNames)
{
    const struct {
        const char *in, *ext, *out;
    } cases[] = {{"rep", ".xlsx", "rep.xlsx"},           {"rep.XLSX", ".xlsx", "rep.XLSX"},
                 {"rep.xls", ".xlsx", "rep.xls.xlsx"},   {"rep.xlsx.bak", ".xlsx", "rep.xlsx.bak.xlsx"},
                 {"rep", ".docx", "rep.docx"},           {"rep.DocX", ".docx", "rep.DocX"}};
    for (const auto &c : cases)
        EXPECT_EQ(withOfficeExtension(c.in, c.ext), c.out) << c.in;
    EXPECT_EQ(workbookSheetName("a[b]c:d*e?f/g\\h"), "a_b_c_d_e_f_g_h");
    EXPECT_EQ(workbookSheetName(QString(40, 'x')).size(), 31);
}

// A line of two labels with a gap of 130 pixels, a line with a gap of 59, a table of
// framed cells (the first row's second cell twice as wide, bold), a last line.
StatementDocument documentStatement()
{
    StatementDocument doc;
    doc.Page.LeftMargin = 20;
    doc.ColumnWidth = 60;
    setPair(doc, 1, "Организация:", 8, 80, "ООО Тепло", 100, 120);
    doc.AddSubDetailBand(false);
    doc.addLabel(label("Левый", 10, 0, 50, false));
    doc.addLabel(label("Правый", 190, 0, 50, false));   // 190 - 10 - 50 = 130
    doc.addLabel(label("Близко", 10, 20, 50, false));
    doc.addLabel(label("Рядом", 119, 20, 50, false));    // 119 - 10 - 50 = 59
    doc.addLabel(cell("Дата", 10, 40, 60));
    doc.addLabel(cell("Широкая", 70, 40, 120, true));
    doc.addLabel(cell("Q", 190, 40, 60));
    doc.addLabel(cell("01.03", 10, 55, 60));
    doc.addLabel(cell("1", 70, 55, 60));
    doc.addLabel(cell("2", 130, 55, 60));
    doc.addLabel(cell("3", 190, 55, 60));
    doc.addLabel(label("Подпись", 10, 80, 80, false));
    return doc;
}

TEST(DocumentExport, MeasureReportTableCountsFromTheLabelAfterIt)
{
    StatementDocument doc = documentStatement();
    int columns = 0, narrowest = 0, rows = 0;
    EXPECT_FALSE(MeasureReportTable(doc, 0, columns, narrowest, rows));
    ASSERT_TRUE(MeasureReportTable(doc, 4, columns, narrowest, rows));
    // First row: two cells after label 4; second row four; the unframed "Подпись" ends it.
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(narrowest, 60);
    EXPECT_EQ(rows, 2);
}

TEST(DocumentExport, ParagraphsTabsAndTheMergedTable)
{
    StatementDocument doc = documentStatement();
    OfficeExportContext context;
    context.headerRows = 1;
    context.fontName = "Liberation Serif";
    context.fontSize = 9;
    QList<int> progress;
    context.progress = [&](int p) { progress << p; };
    const WordDocumentData d = statementWordDocument(doc, context);
    EXPECT_EQ(d.LeftMargin, 20);
    EXPECT_EQ(d.FontName, "Liberation Serif");
    QStringList texts;
    const WordTableData *table = nullptr;
    for (const WordBlock &b : d.Blocks) {
        if (b.IsTable)
            table = &b.Table;
        else if (!b.Paragraph.Text.isEmpty())
            texts << b.Paragraph.Text;
    }
    EXPECT_EQ(texts, (QStringList{"Организация: ООО Тепло ", "Левый\t\tПравый", "БлизкоРядом", "Подпись"}));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Rows.size(), 2U);
    EXPECT_EQ(table->Columns, 4);
    // The wide cell took the cell on its right: the first row wraps one cell earlier.
    ASSERT_EQ(table->Rows[0].size(), 3U);
    EXPECT_EQ(table->Rows[0][1].Text, "Широкая");
    EXPECT_EQ(table->Rows[0][1].Span, 2);
    EXPECT_TRUE(table->Rows[0][1].Bold);
    EXPECT_EQ(table->Rows[0][2].Text, "Q");
    ASSERT_EQ(table->Rows[1].size(), 4U);
    EXPECT_EQ(table->Rows[1][3].Text, "3");
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), -1);
}

TEST(DocumentExport, ColumnsAsWideAsTheirWidestCellAndAWideTableTurnsThePage)
{
    WordDocumentData d;   // 8 points: an em is 160 twips
    WordTableData &t = d.addTable(2, 3);
    const QStringList cells = {"Дата", "Q", "Наработка, час", "01.02.24", "12345,6789", "24,00"};
    for (int i = 0; i < 6; ++i)
        t.cell(Cell{i / 3 + 1, i % 3 + 1})->Text = cells[i];
    // Widths by hand (thousandths of an em: digits 556, '.' and ',' 278, a capital 722,
    // other letters 600), then 2 x 40 twips of margin and 40 of slack:
    // "01.02.24" 3892 -> 623; "12345,6789" 5282 -> 846; "Наработка," (a caption wraps
    // between its words) 5800 -> 928.
    EXPECT_EQ(tableColumnTwips(t, 8), (std::vector<int>{743, 966, 1048}));
    EXPECT_FALSE(d.landscape());
    // A merged cell wider than the columns it covers widens them alike.
    WordTableData merged;
    merged.Columns = 2;
    merged.Rows = {{WordCellData{"1,5", false, 1}, WordCellData{"2,5", false, 1}}, {WordCellData{"1234567890123", false, 2}}};
    // "1,5" 1390 -> 223 + 120 = 343 a column; "1234567890123" 7228 -> 1157 + 120 = 1277
    // over two: 591 more, 296 each.
    EXPECT_EQ(tableColumnTwips(merged, 8), (std::vector<int>{343 + 296, 343 + 296}));
    // Twelve columns of "12345,6789" (966 each) need more than the portrait 10772 twips
    // (11906 less two margins of 10 mm), eleven do not.
    WordTableData &wide = d.addTable(1, 11);
    for (int c = 1; c <= 11; ++c)
        wide.cell(Cell{1, c})->Text = "12345,6789";
    EXPECT_FALSE(d.landscape());
    WordTableData &wider = d.addTable(1, 12);
    for (int c = 1; c <= 12; ++c)
        wider.cell(Cell{1, c})->Text = "12345,6789";
    EXPECT_TRUE(d.landscape());
}

TEST(DocumentExport, VersionTexts)
{
    EXPECT_EQ(TextToFloat("11.0"), 11);
    EXPECT_EQ(TextToFloat("9,0"), 9);
    EXPECT_EQ(TextToFloat("v9.0"), 9);
    EXPECT_EQ(TextToFloat(""), 0);
    EXPECT_EQ(TextToFloat("abc"), 0);
}

struct SavedExports : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    QStringList opened;
    bool opensFiles = true;   // whether the desktop has a program for the file
    OfficeExportContext context;
    SavedExports()
    {
        setPrompter(&prompts);
        context.headerRows = 3;
        context.openFile = [this](const QString &path) {
            opened << path;
            return opensFiles;
        };
    }
    ~SavedExports() override { setPrompter(nullptr); }
};

TEST_F(SavedExports, SavedUnderTheExtendedNameAndOpened)
{
    StatementDocument doc = twoPageStatement();
    const QString xlsx = ExportReportToExcel(doc, dir.filePath("rep"), context);
    EXPECT_EQ(xlsx, dir.filePath("rep.xlsx"));
    const QString docx = ExportReportToWord(doc, dir.filePath("rep.DOCX"), context);
    EXPECT_EQ(docx, dir.filePath("rep.DOCX"));
    EXPECT_EQ(opened, (QStringList{xlsx, docx}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"rep.DOCX", "rep.xlsx"}));
    QList<zip::Entry> entries;
    ASSERT_TRUE(zip::readAll(docx, entries));
    EXPECT_EQ(entries.size(), 5);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// With no program for the file, the user learns where it was saved and why it is not shown.
TEST_F(SavedExports, ASavedFileNoProgramOpensIsSaidWithItsPlace)
{
    opensFiles = false;
    StatementDocument doc = twoPageStatement();
    const QString xlsx = ExportReportToExcel(doc, dir.filePath("rep"), context);
    const QString docx = ExportReportToWord(doc, dir.filePath("rep"), context);
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Ведомость сохранена в файл:\n" + xlsx + "\nПрограмма для открытия книг Excel не найдена.",
                           "Ведомость сохранена в файл:\n" + docx + "\nПрограмма для открытия документов Word не найдена."}));
    // A caller that shows nothing (dumptool) hears nothing.
    prompts.asked.clear();
    context.openFile = nullptr;
    EXPECT_FALSE(ExportReportToExcel(doc, dir.filePath("rep2"), context).isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST(OfficeExport, TheProposedNameIsTheMeterAndThePeriod)
{
    const struct {
        const char *meter, *from, *to, *ext, *name;
    } cases[] = {
        {"11111111", "01.12.25", "31.12.25", "xlsx", "11111111_01.12.25-31.12.25.xlsx"},
        {"11111111", "01.12.25 01:00", "02.12.25 00:00", "docx", "11111111_01.12.25-02.12.25.docx"},   // hourly boxes
        {"106", "01.12.25", "01.12.25", "xlsx", "106_01.12.25.xlsx"},
        {"12/3", "01.25", "03.25", "docx", "12_3_01.25-03.25.docx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exportFileName(c.meter, c.from, c.to, c.ext), QString::fromUtf8(c.name)) << c.name;
}

TEST_F(SavedExports, AFileThatCannotBeWrittenIsSaidAndNotOpened)
{
    StatementDocument doc = twoPageStatement();
    EXPECT_TRUE(ExportReportToExcel(doc, dir.filePath("missing/rep"), context).isEmpty());
    EXPECT_TRUE(ExportReportToWord(doc, dir.filePath("missing/rep"), context).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_TRUE(prompts.asked[0].text.contains("missing/rep.xlsx"));
    EXPECT_TRUE(prompts.asked[1].text.contains("missing/rep.docx"));
}

// A full disk: the workbook and the document saved before stay byte for byte, no
// working file is left, and the reason is said in Russian; nothing is opened.
TEST_F(SavedExports, AFullDiskKeepsTheEarlierFilesAndSaysWhy)
{
    StatementDocument doc = twoPageStatement();
    const QString xlsx = ExportReportToExcel(doc, dir.filePath("rep"), context);
    const QString docx = ExportReportToWord(doc, dir.filePath("rep"), context);
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_FALSE(docx.isEmpty());
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray earlierBook = bytesOf(xlsx), earlierDocument = bytesOf(docx);
    opened.clear();
    {
        fulldisk::SimulatedFullDisk full(0);
        EXPECT_TRUE(ExportReportToExcel(doc, dir.filePath("rep"), context).isEmpty());
        EXPECT_TRUE(ExportReportToWord(doc, dir.filePath("rep"), context).isEmpty());
    }
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Не удалось записать книгу:\nОшибка записи файла " + xlsx + ": нет места на диске",
                           "Не удалось записать документ:\nОшибка записи файла " + docx + ": нет места на диске"}));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(bytesOf(xlsx), earlierBook);
    EXPECT_EQ(bytesOf(docx), earlierDocument);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"rep.docx", "rep.xlsx"}));
}

Cells csvCells(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    Cells cells;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList fields = csvFields(QString(lines[r]).remove('\r'));
        for (int c = 0; c < fields.size(); ++c)
            if (!fields[c].isEmpty())
                cells[{r + 1, c + 1}] = fields[c];
    }
    return cells;
}

TEST_F(SavedExports, LibreOfficeReadsEverySheetOfTheWorkbook)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    StatementDocument doc = twoPageStatement();
    const QString xlsx = ExportReportToExcel(doc, dir.filePath("rep"), context);
    ASSERT_FALSE(xlsx.isEmpty());
    QString log;
    ASSERT_TRUE(officeConvert(dir.filePath("profile"), xlsx,
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                              dir.filePath("out"), &log))
        << log.toStdString();
    // The right-aligned "1234,5" is a number: LibreOffice writes it as it stores it.
    Cells page1 = expectedPage1();
    page1[{5, 6}] = "1234.5";
    EXPECT_EQ(csvCells(dir.filePath("out/rep-Стр. 1.csv")), page1);
    EXPECT_EQ(csvCells(dir.filePath("out/rep-Стр. 2.csv")), expectedPage2());
}

// LibreOffice shows (the CSV "as shown") the date cell as the statement printed it, the
// heading once over its merged columns, the numbers with their decimals (its decimal
// point is its locale's).
TEST_F(SavedExports, LibreOfficeShowsTheDateAsPrintedAndTheMergedHeading)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    StatementDocument doc = groupedTable();
    context.headerRows = 0;
    const QString xlsx = ExportReportToExcel(doc, dir.filePath("grouped"), context);
    ASSERT_FALSE(xlsx.isEmpty());
    QString log;
    ASSERT_TRUE(officeConvert(dir.filePath("profile"), xlsx,
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                              dir.filePath("out"), &log))
        << log.toStdString();
    const Cells cells = csvCells(dir.filePath("out/grouped-Стр. 1.csv"));
    EXPECT_EQ(cells, (Cells{{{3, 1}, "Дата"}, {{3, 2}, "Масса, Тонн"}, {{4, 2}, "M1"}, {{4, 3}, "M2"},
                            {{4, 4}, "M1-M2"}, {{5, 1}, "01.12.25"}, {{5, 2}, "12.50"}, {{5, 3}, "11.00"},
                            {{5, 4}, "1.50"}}));
}

TEST_F(SavedExports, LibreOfficeReadsTheDocumentTextAndItsMergedCell)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    StatementDocument doc = documentStatement();
    context.headerRows = 1;
    const QString docx = ExportReportToWord(doc, dir.filePath("rep"), context);
    ASSERT_FALSE(docx.isEmpty());
    QString log;
    ASSERT_TRUE(officeConvert(dir.filePath("profile"), docx, "txt:Text (encoded):UTF8", dir.filePath("out"), &log))
        << log.toStdString();
    QFile text(dir.filePath("out/rep.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(text.readAll()).remove(QChar(0xFEFF)).remove('\r').split('\n');
    lines.removeAll(QString());
    EXPECT_EQ(lines, (QStringList{"Организация: ООО Тепло ", "Левый\t\tПравый", "БлизкоРядом", "Дата", "Широкая",
                                  "Q", "01.03", "1", "2", "3", "Подпись"}));
    ASSERT_TRUE(officeConvert(dir.filePath("profile"), docx, "html", dir.filePath("out"), &log)) << log.toStdString();
    QFile html(dir.filePath("out/rep.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(QRegularExpression("colspan=\"?2\"?[^>]*>.*Широкая",
                                                 QRegularExpression::DotMatchesEverythingOption)))
        << page.toStdString();
}

} // namespace
} // namespace reports
