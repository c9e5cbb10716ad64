// The reference workbook filled on a template the test writes: the blocks of the
// meter's heat systems, a hidden block, placeholders inside texts, flags, foreign text.
#include "platform/prompter.h"
#include "workstation/reports/referenceworkbook.h"
#include "workstation/reports/referenceworkbookfile.h"
#include "workstation/reports/tests/officereader.h"
#include "workstation/reports/tests/reportfixture.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

using namespace reports;
using namespace reports::testing;

namespace {

using Cells = QMap<QPair<int, int>, QString>;   // (row, column)

// Columns: A running number, B code or unit, C start (t), D second channel at the start,
// E end (u), F second channel at the end, G over the period (u + 2).
Cells templateCells()
{
    const QString v = "{знач}";
    return {{{1, 1}, "{счетчик} №{номер} за {месяц} {год}"},
            {{1, 2}, "Потребитель: {НП}"},
            {{1, 3}, "{СТР1}"},
            {{2, 3}, "Показания на {НРП}"},
            {{2, 5}, "{ОРП}"},
            {{2, 7}, "Расход"},
            // a ЦО block with both channels
            {{3, 1}, "{ПП}"}, {{3, 2}, "{ЦО}"}, {{3, 3}, v}, {{3, 5}, v}, {{3, 7}, v},
            {{4, 2}, "{м.куб.}"}, {{4, 3}, v}, {{4, 4}, v}, {{4, 5}, v}, {{4, 6}, v}, {{4, 7}, v},
            // a second ЦО block: the meter has one ЦО system only
            {{5, 1}, "{ПП}"}, {{5, 2}, "{ЦО}"}, {{5, 3}, v}, {{5, 5}, v}, {{5, 7}, v},
            {{6, 2}, "{м.куб.}"}, {{6, 3}, v}, {{6, 5}, v}, {{6, 7}, v},
            // a ГВС block in tonnes, one channel, foreign text where the heat over the period goes
            {{7, 1}, "{ПП}"}, {{7, 2}, "{ГВС}"}, {{7, 3}, v}, {{7, 5}, v}, {{7, 7}, "текст"},
            {{8, 2}, "{тонн}"}, {{8, 3}, v}, {{8, 5}, v}, {{8, 7}, v},
            {{9, 1}, "Итого {знач}"}};
}

class ReferenceWorkbook : public ReportFixture {
protected:
    ScriptedPrompter prompts;
    QStringList opened;
    ReferenceWorkbook() { setPrompter(&prompts); }
    ~ReferenceWorkbook() override { setPrompter(nullptr); }

    void writeTemplate(const Cells &cells)
    {
        QDir(dir.path()).mkpath("Program");
        ExcelBook book(1);
        book.sheet(1).Name = "Справка";
        book.sheet(1).Cells = cells;
        ASSERT_TRUE(book.saveXlsx(dir.filePath("Program/Spravka.xlsx")));
    }

    // Heat system 0 ЦО (two flows) from 01.03.15, heat system 1 ГВС from 28.02.15
    // (or, `gvsInOrder` false, with its days written backwards, as after a clock reset).
    void writeTables(bool gvsInOrder = true)
    {
        writeTable(8, 24,
                   {tableRow("01.03.15", "", {{2, "1,5/100,0"}, {8, "10,0/500,0"}, {9, "9,0/400,0"}, {22, "24"}}),
                    tableRow("02.03.15", "", {{2, "2,0/102,0"}, {8, "12,0/512,0"}, {9, "11,0/411,0"}, {22, "24"}}),
                    tableRow("03.03.15", "", {{2, "2,5/104,5"}, {8, "14,0/526,0"}, {9, "13,0/424,0"}, {22, "24"}})});
        QStringList gvs = {tableRow("28.02.15", "", {{2, "0,5/50,0"}, {3, "3,0/300,0"}, {22, "24"}}),
                           tableRow("01.03.15", "", {{2, "0,6/50,6"}, {3, "3,1/303,1"}, {22, "24"}}),
                           tableRow("02.03.15", "", {{2, "0,7/51,3"}, {3, "3,2/306,3"}, {22, "24"}})};
        gvs << tableRow("03.03.15", "", {{2, "0,8/52,1"}, {3, "3,3/309,6"}, {22, "24"}});
        if (!gvsInOrder)
            std::reverse(gvs.begin(), gvs.end());
        writeTable(9, 16, gvs);
    }

    void prepare(ReportWorkspace &w)
    {
        open(w);
        w.setControlText(control::heatSystemRadio(0), "ЦО");
        w.setControlText(control::heatSystemRadio(1), "ГВС");
        for (int row = 0; row < 8; ++row)
            w.setControlVisible(control::heatSystemPanel(row), row <= 1);
        w.grid(GridId::Reference).setCell(Cell{1, settingcolumn::Value}, "ООО Тепло");
        w.grid(GridId::Reference).setCell(Cell{6, settingcolumn::Flag}, "0");
        w.grid(GridId::Reference).setCell(Cell{6, settingcolumn::Value}, "не для справки");
        period(w, "01.03.15", "03.03.15");
    }

    // The period total of a column (before its '/') as the report run gives it.
    QString periodTotal(ReportWorkspace &w, int table, int column)
    {
        const int kept = w.tableIndex();
        w.setTableIndex(table);
        ws::ArchiveTableReadBack(state).GetStructDat(w, w.tableIndex(), w.progress());
        w.GetBegEndInd();
        w.writeTotals();
        const QString total = w.grid(GridId::Report).cell(Cell{w.grid(GridId::Report).rowCount() - 1, column}).section('/', 0, 0);
        w.setTableIndex(kept);
        ws::ArchiveTableReadBack(state).GetStructDat(w, w.tableIndex(), w.progress());
        return total;
    }

    QString run(ReportWorkspace &w)
    {
        return ReferenceWorkbookRun(w, {"ЦО", "ГВС", "ТЭ"}, [this](const QString &p) { opened << p; });
    }
};

TEST_F(ReferenceWorkbook, BlocksOfTheMetersHeatSystemsAndAHiddenBlock)
{
    writeTemplate(templateCells());
    writeTables();
    ReportWorkspace w(state, schemes);
    prepare(w);
    const QString heatTotal = periodTotal(w, 8, 2), v1Total = periodTotal(w, 8, 8);
    const QString gvsHeatTotal = periodTotal(w, 9, 2), m1Total = periodTotal(w, 9, 3);
    ASSERT_FALSE(heatTotal.isEmpty());

    const QString result = run(w);
    ASSERT_EQ(result, dir.filePath("Report/Дравел500МАРТ2015.xlsx")) << prompts.askedTexts().join('|').toStdString();
    EXPECT_EQ(opened, QStringList{result});
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    EXPECT_EQ(w.tableIndex(), 8);
    EXPECT_TRUE(w.controls().get(control::kToolBar).enabled);

    ReferenceTemplate back;
    ASSERT_TRUE(back.open(result));
    const ExcelSheetData &sheet = back.book().sheet(1);
    EXPECT_EQ(sheet.Name, "Дравел500МАРТ2015");
    // Numbers are stored as numbers: they read back with the file's decimal point.
    const auto number = [](QString text) { return text.replace(',', '.'); };
    // Three days of March are named by their dates, as their statement is.
    Cells expected = {{{1, 1}, "Дравел №500 за период с 01.03.2015 по 03.03.2015"},
                      {{1, 2}, "Потребитель: ООО Тепло"},
                      {{2, 3}, "Показания на 01.03.2015"},
                      {{2, 5}, "01.03.2015"},
                      {{2, 7}, "Расход"},
                      // first data row: each count starts at the reading the row began from,
                      // its reading less its amount, so it grows by the period's amounts
                      {{3, 1}, "1"}, {{3, 2}, "ЦО"}, {{3, 3}, "98.5"}, {{3, 5}, "104.5"}, {{3, 7}, number(heatTotal)},
                      {{4, 2}, "м.куб."}, {{4, 3}, "490.0"}, {{4, 4}, "391.0"}, {{4, 5}, "526.0"}, {{4, 6}, "424.0"},
                      {{4, 7}, "3.00"},   // V1 - V2 over the period: 36 - 33
                      {{5, 1}, "2"}, {{5, 2}, "ЦО"}, {{6, 2}, "м.куб."},
                      // no running number consumed by the hidden block; the day before the period
                      {{7, 1}, "2"}, {{7, 2}, "ГВС"}, {{7, 3}, "50.0"}, {{7, 5}, "52.1"},
                      {{8, 2}, "тонн"}, {{8, 3}, "300.0"}, {{8, 5}, "309.6"}, {{8, 7}, number(m1Total)},
                      {{9, 1}, "Итого "}};
    expected[{2, 5}] = "03.03.2015";
    EXPECT_EQ(sheet.Cells, expected);
    EXPECT_EQ(sheet.HiddenRows, (QSet<int>{5, 6}));
    EXPECT_EQ(v1Total.left(2), "36");
    EXPECT_FALSE(gvsHeatTotal.isEmpty());
}

// A damaged record just before the period (01.03.15): 02.03.15 counts the growth since
// 28.02.15. The block starts at 28.02.15's readings, as the statement's readings block
// does, never at the damaged record's, and its period's amounts are those readings'.
TEST_F(ReferenceWorkbook, ADamagedRecordJustBeforeThePeriodStartsAtTheLastGoodReading)
{
    writeTemplate(templateCells());
    writeTables();
    writeTable(8, 24,
               {tableRow("28.02.15", "", {{2, "1,5/100,0"}, {8, "10,0/500,0"}, {9, "9,0/400,0"}, {22, "24,00/100,00"}}),
                tableRow("01.03.15", "", {{2, " ----/0,00"}, {8, " ----/0,00"}, {9, " ----/0,00"}, {22, " ----/0,00"}}),
                tableRow("02.03.15", "", {{2, "4,0/104,0"}, {8, "22,0/522,0"}, {9, "20,0/420,0"}, {22, "48,00/148,00"}}),
                tableRow("03.03.15", "", {{2, "2,5/106,5"}, {8, "14,0/536,0"}, {9, "13,0/433,0"}, {22, "24,00/172,00"}})});
    ReportWorkspace w(state, schemes);
    prepare(w);
    period(w, "02.03.15", "03.03.15");
    const QString result = run(w);
    ASSERT_FALSE(result.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    ReferenceTemplate back;
    ASSERT_TRUE(back.open(result));
    const ExcelSheetData &sheet = back.book().sheet(1);
    const std::map<std::pair<int, int>, double> expected = {
        {{3, 3}, 100.0}, {{3, 5}, 106.5}, {{3, 7}, 6.5},                    // heat
        {{4, 3}, 500.0}, {{4, 4}, 400.0}, {{4, 5}, 536.0}, {{4, 6}, 433.0},  // V1, V2
        {{4, 7}, 3.0}};                                                      // V1 - V2: 36 - 33
    for (const auto &[at, value] : expected) {
        SCOPED_TRACE(std::to_string(at.first) + "," + std::to_string(at.second));
        bool ok = false;
        EXPECT_DOUBLE_EQ(sheet.Cells.value({at.first, at.second}).toDouble(&ok), value);
        EXPECT_TRUE(ok) << sheet.Cells.value({at.first, at.second}).toStdString();
    }
}

// A damaged record on the period's last day: its row shows no growth and no reading
// (" ----/0,00"); the block ends at the last good readings, those of 02.03.15.
TEST_F(ReferenceWorkbook, ADamagedLastRowEndsAtTheLastGoodReading)
{
    writeTemplate(templateCells());
    writeTables();
    writeTable(8, 24,
               {tableRow("01.03.15", "", {{2, "1,5/100,0"}, {8, "10,0/500,0"}, {9, "9,0/400,0"}, {22, "24"}}),
                tableRow("02.03.15", "", {{2, "2,0/102,0"}, {8, "12,0/512,0"}, {9, "11,0/411,0"}, {22, "24"}}),
                tableRow("03.03.15", "", {{2, " ----/0,00"}, {8, " ----/0,00"}, {9, " ----/0,00"}, {22, " ----/0,00"}})});
    ReportWorkspace w(state, schemes);
    prepare(w);
    const QString result = run(w);
    ASSERT_FALSE(result.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    ReferenceTemplate back;
    ASSERT_TRUE(back.open(result));
    const ExcelSheetData &sheet = back.book().sheet(1);
    EXPECT_EQ(sheet.Cells.value({3, 5}), "102.0");
    EXPECT_EQ(sheet.Cells.value({4, 5}), "512.0");
    EXPECT_EQ(sheet.Cells.value({4, 6}), "411.0");
}

// The sheet's XML as the package holds it: the running numbers and readings are number
// cells (<v>, no type), the codes, units and texts strings.
TEST_F(ReferenceWorkbook, NumbersAreNumberCellsAndTextsStayTexts)
{
    writeTemplate(templateCells());
    writeTables();
    ReportWorkspace w(state, schemes);
    prepare(w);
    const QString result = run(w);
    ASSERT_FALSE(result.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    const QString sheet = packagePart(result, "xl/worksheets/sheet1.xml");
    const QString styles = packagePart(result, "xl/styles.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // The number format a cell's style gives it: the built-in "0" (id 1) or one of the file's.
    const auto formatOf = [&styles](const QString &cell) {
        const int style = QRegularExpression(" s=\"(\\d+)\"").match(cell).captured(1).toInt();
        const QString xfs = styles.mid(styles.indexOf("<cellXfs"));
        QRegularExpressionMatchIterator it = QRegularExpression("<xf\\b[^>]*>").globalMatch(xfs);
        QString xf;
        for (int i = 0; i <= style && it.hasNext(); ++i)
            xf = it.next().captured(0);
        const QString id = QRegularExpression("numFmtId=\"(\\d+)\"").match(xf).captured(1);
        if (id == "1")
            return QStringLiteral("0");
        return QRegularExpression(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]*)\"").arg(id))
            .match(styles)
            .captured(1);
    };
    const auto cellXml = [&sheet](const QString &ref) {
        const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*?(?:/>|>.*?</c>)").arg(ref));
        return re.match(sheet).captured(0);
    };
    // Each shows as many decimals as the statement's text had.
    const struct {
        const char *ref, *value;   // the <v> a number cell holds
        const char *format;
    } numbers[] = {{"A3", "1", "0"},       {"C3", "98.5", "0.0"},  {"E3", "104.5", "0.0"},
                   {"D4", "391.0", "0.0"}, {"G4", "3.00", "0.00"}, {"A7", "2", "0"}};
    for (const auto &n : numbers) {
        const QString xml = cellXml(n.ref);
        SCOPED_TRACE(xml.toStdString());
        EXPECT_TRUE(xml.contains(QStringLiteral("<v>%1</v>").arg(n.value)));
        EXPECT_FALSE(xml.contains(" t=\""));
        EXPECT_EQ(formatOf(xml), n.format);
    }
    for (const char *text : {"A1", "B3", "B4", "C2", "E2"}) {
        const QString xml = cellXml(text);
        SCOPED_TRACE(xml.toStdString());
        EXPECT_TRUE(xml.contains(" t=\"inlineStr\""));
    }
}

// A period over the turn of a month names its own dates where the template names a
// month ("за {месяц} {год} г."), as a statement of such a period does; the readings are
// those of its first and last day.
TEST_F(ReferenceWorkbook, APeriodOverTwoMonthsIsTitledByItsDates)
{
    Cells cells = templateCells();
    cells[{1, 1}] = "СПРАВКА за {месяц} {год} г.";
    cells[{1, 3}] = "{месяц}";
    writeTemplate(cells);
    writeTables();
    const QStringList rows = {tableRow("30.12.14", "", {{2, "1,0/98,0"}, {8, "10,0/500,0"}, {22, "24"}}),
                              tableRow("31.12.14", "", {{2, "1,0/99,0"}, {8, "10,0/510,0"}, {22, "24"}}),
                              tableRow("01.01.15", "", {{2, "1,0/100,0"}, {8, "10,0/520,0"}, {22, "24"}}),
                              tableRow("02.01.15", "", {{2, "1,0/101,0"}, {8, "10,0/530,0"}, {22, "24"}})};
    writeTable(8, 24, rows);
    writeTable(9, 16, rows);
    ReportWorkspace w(state, schemes);
    prepare(w);
    period(w, "30.12.14", "02.01.15");
    const QString result = run(w);
    ASSERT_FALSE(result.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    ReferenceTemplate back;
    ASSERT_TRUE(back.open(result));
    const ExcelSheetData &sheet = back.book().sheet(1);
    EXPECT_EQ(sheet.Cells.value({1, 1}), "СПРАВКА за период с 30.12.2014 по 02.01.2015");
    EXPECT_EQ(sheet.Cells.value({1, 3}), "период с 30.12.2014 по 02.01.2015");
    EXPECT_EQ(sheet.Cells.value({2, 3}), "Показания на 30.12.2014");
    EXPECT_EQ(sheet.Cells.value({2, 5}), "02.01.2015");
}

// The title names the period as a daily statement of it does: by its month where it ends
// on that month's last day within the month, else by its dates (part of a month too).
TEST_F(ReferenceWorkbook, APeriodIsTitledAsItsStatementIsTitled)
{
    struct Case {
        const char *from, *to, *title;
    };
    const Case cases[] = {
        {"01.12.14", "31.12.14", "СПРАВКА за ДЕКАБРЬ 2014 г."},
        {"10.12.14", "31.12.14", "СПРАВКА за ДЕКАБРЬ 2014 г."},
        {"10.12.14", "20.12.14", "СПРАВКА за период с 10.12.2014 по 20.12.2014"},
        {"01.12.14", "30.12.14", "СПРАВКА за период с 01.12.2014 по 30.12.2014"},
        {"31.12.14", "01.01.15", "СПРАВКА за период с 31.12.2014 по 01.01.2015"},
    };
    Cells cells = templateCells();
    cells[{1, 1}] = "СПРАВКА за {месяц} {год} г.";
    writeTemplate(cells);
    writeTables();
    QStringList rows;
    for (QDate d(2014, 12, 1); d <= QDate(2015, 1, 2); d = d.addDays(1)) {
        const double n = double(QDate(2014, 12, 1).daysTo(d) + 1);
        rows << tableRow(d.toString("dd.MM.yy"), "",
                         {{2, QString("1,0/%1,0").arg(100 + n)}, {8, QString("10,0/%1,0").arg(500 + 10 * n)}, {22, "24"}});
    }
    writeTable(8, 24, rows);
    writeTable(9, 16, rows);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        ReportWorkspace w(state, schemes);
        prepare(w);
        period(w, c.from, c.to);
        const QString result = run(w);
        ASSERT_FALSE(result.isEmpty()) << prompts.askedTexts().join('|').toStdString();
        ReferenceTemplate back;
        ASSERT_TRUE(back.open(result));
        EXPECT_EQ(back.book().sheet(1).Cells.value({1, 1}), QString::fromUtf8(c.title));
        QFile::remove(result);
    }
}

TEST_F(ReferenceWorkbook, AFillThatEndsEarlyWritesNoResult)
{
    writeTemplate(templateCells());
    writeTables(false);   // ГВС's period ends above its start
    ReportWorkspace w(state, schemes);
    prepare(w);
    EXPECT_TRUE(run(w).isEmpty());
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Конечная дата должна превосходить начальную дату."});
    EXPECT_FALSE(QDir(dir.filePath("Report")).exists() && !QDir(dir.filePath("Report")).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(w.tableIndex(), 8);
}

// A collector's dump names its heat systems by their scheme codes: a template whose
// blocks name none of them gets no numbers, and the run says which heat systems have no
// block instead of saving it; with one of them matched the workbook is saved and the
// other named.
TEST_F(ReferenceWorkbook, HeatSystemsWithoutABlockAreNamed)
{
    writeTemplate(templateCells());
    writeTables();
    const struct {
        const char *first, *second;
        bool saved;
        const char *said;
    } cases[] = {{"ТС1", "ТС2", false,
                  "В шаблоне справки нет блоков для тепловых систем архива (ТС1, ТС2). Справка не сохранена."},
                 {"ЦО", "ТС2", true,
                  "В шаблоне справки нет блоков для тепловых систем архива: ТС2. В справку они не вошли."}};
    for (const auto &c : cases) {
        ReportWorkspace w(state, schemes);
        prepare(w);
        w.setControlText(control::heatSystemRadio(0), QString::fromUtf8(c.first));
        w.setControlText(control::heatSystemRadio(1), QString::fromUtf8(c.second));
        prompts.asked.clear();
        opened.clear();
        const QString result = run(w);
        EXPECT_EQ(!result.isEmpty(), c.saved) << c.first;
        EXPECT_EQ(opened.size(), c.saved ? 1 : 0) << c.first;
        EXPECT_EQ(prompts.askedTexts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_EQ(w.tableIndex(), 8);
        const QString file = dir.filePath("Report/Дравел500МАРТ2015.xlsx");
        EXPECT_EQ(QFileInfo::exists(file), c.saved) << c.first;
        QFile::remove(file);
    }
}

TEST_F(ReferenceWorkbook, NoTemplateOrNoPeriodSaysSo)
{
    writeTables();
    ReportWorkspace w(state, schemes);
    prepare(w);
    EXPECT_TRUE(run(w).isEmpty());
    period(w, "01.03.15", "");
    EXPECT_TRUE(run(w).isEmpty());
    EXPECT_EQ(prompts.askedTexts(),
              (QStringList{"Ошибка открытия книги Microsoft Excel!", "Нет данных для отображения."}));
}

TEST_F(ReferenceWorkbook, LibreOfficeOpensTheFilledWorkbook)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    writeTemplate(templateCells());
    writeTables();
    ReportWorkspace w(state, schemes);
    prepare(w);
    const QString result = run(w);
    ASSERT_FALSE(result.isEmpty());
    QString log;
    ASSERT_TRUE(officeConvert(dir.filePath("profile"), result,
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                              dir.filePath("out"), &log))
        << log.toStdString();
    QFile csv(dir.filePath("out/Дравел500МАРТ2015-Дравел500МАРТ2015.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QDir(dir.filePath("out")).entryList().join(',').toStdString();
    const QStringList lines = QString::fromUtf8(csv.readAll()).remove('\r').split('\n');
    EXPECT_EQ(csvFields(lines.value(0)).mid(0, 2), (QStringList{"Дравел №500 за период с 01.03.2015 по 03.03.2015", "Потребитель: ООО Тепло"}));
    // Numbers show as LibreOffice shows a number of the General format.
    EXPECT_EQ(csvFields(lines.value(3)).mid(2, 5), (QStringList{"490", "391", "526", "424", "3"}));
}

// A template whose sheet names cells outside any sheet (past column XFD or row 1048576,
// row 0, a column of many letters) opens with the cells it really has, and saves.
TEST(ReferenceTemplateFile, ReferencesOutsideTheSheetAreNoCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Spravka.xlsx");
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>{НП}</t></is></c>"
        "<c r=\"ZZZZZZZZZZZZ1\"><v>1</v></c><c r=\"XFE1\"><v>2</v></c><c r=\"XFD1\"><v>3</v></c>"
        "<c r=\"B0\"><v>4</v></c><c r=\"C1048577\"><v>5</v></c><c r=\"C99999999999\"><v>6</v></c>"
        "</row></sheetData></worksheet>";
    ASSERT_TRUE(zip::writeAll(
        path, {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
               {"xl/worksheets/sheet1.xml", sheet}}));
    ReferenceTemplate workbook;
    ASSERT_TRUE(workbook.open(path));
    EXPECT_EQ(workbook.book().sheet(1).Cells, (Cells{{{1, 1}, "{НП}"}, {{1, 16384}, "3"}}));
    workbook.book().toExcelCell(sheetCell("A1"), "ООО Тепло");
    const QString result = dir.filePath("result.xlsx");
    ASSERT_TRUE(workbook.save(result));
    ReferenceTemplate back;
    ASSERT_TRUE(back.open(result));
    EXPECT_EQ(back.book().sheet(1).Cells, (Cells{{{1, 1}, "ООО Тепло"}, {{1, 16384}, "3"}}));
}

} // namespace
