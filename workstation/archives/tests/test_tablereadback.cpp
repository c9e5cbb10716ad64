// Decoded tables read back: the tables here are written by hand in the table format
// (six header lines, an empty line, the column line, data rows, code page 1251).
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "platform/workprogress.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tests/fakearchiveform.h"
#include "workstation/core/meterlookups.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Each field, the last one included, is closed by its own semicolon. The tests rely on this: text
// with no semicolon after it does not load as a field.
const QString kColumns = QStringLiteral("Дата;Время;Q;");
const QString kEventColumns = QStringLiteral("Дата;Время;Код;Возникновение;Код события;Наименование;Тип;Объект;");

// Builds the eight lines that stand before the data, so the first data row has zero-based line
// index 8. The defaults describe a table that counts as current under the fixture's state: version
// 3.0.1 and, while F_Seven is off, the digit mark 0. A test replaces only the part it is about.
QStringList header(const QString &seven = QStringLiteral("# 0"), const QString &version = QStringLiteral("# 3.0.1"),
                   const QString &scheme = QStringLiteral("М[3зв] # 12"), const QString &columns = kColumns)
{
    return {"* Счетчик: 1234 Садовая 1", "* Архив: Часовой", "* Модель: Дравел " + seven,
            "* Версия ПО: 06.55 " + version, "* Схема: " + scheme, "* Дата чтения: 05.03.24 10:11:12", "", columns};
}

// Members are built in declaration order, and readBack takes state in its constructor, so state
// must stay declared before it. The tests change settings and paths through state after that, and
// readBack sees those changes.
struct TableReadBackTest : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    ArchiveTableReadBack readBack{state};
    FakeTableTarget form;
    int index = 0;          // the table read into the grid
    WorkProgress progress;
    // Raised by the breather set in SetUp, so a test can tell how often a load let the program
    // breathe.
    int breaths = 0;

    void SetUp() override
    {
        // The prompter is set globally while prompts belongs to this fixture, so TearDown must
        // unset it before the fixture is destroyed.
        setPrompter(&prompts);
        progress.setBreather([this] { ++breaths; });
        state.ProgramVersionText = QStringLiteral("3.0.1");
        // Every table starts with an empty path, which reads as a table without rows and raises no
        // message. Tests that name no file for an index depend on this.
        state.tables.ArchiveTablePaths = {};
    }
    void TearDown() override { setPrompter(nullptr); }

    // Writes the lines as table number index and names the file in the shared paths. Writing the
    // same index again replaces the file's contents, which several tests use to change a table
    // between two reads. The parameter hides the fixture's member of the same name.
    void write(int index, const QStringList &lines)
    {
        const QString path = dir.filePath(QStringLiteral("t%1.txt").arg(index));
        QFile f(path);
        // A failed ASSERT leaves only this helper, so the test goes on with the path of this index
        // unchanged.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &line : lines)
            f.write(codepage::toCp1251(line) + '\n');
        state.tables.ArchiveTablePaths[size_t(index)] = path;
    }
    // Collects one column from row 3 down, past the three fixed rows. Where the load adds a totals
    // row, its cell comes last, so daily tables give one more, empty, string than they have data
    // rows.
    QStringList gridColumn(int column) const
    {
        QStringList out;
        for (int r = 3; r < form.gridRows; ++r)
            out << form.cell(Cell{r, column});
        return out;
    }
};

// Numbers the events from 1, so event i stands at zero-based file line i + 7 once the eight header
// lines are put before it.
QStringList eventRows(int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("01.02.24;10:00:00;%1;Н;5;Сбой;ТС1;1;").arg(i);
    return rows;
}

} // namespace

TEST_F(TableReadBackTest, TheQuestionsOfTheDecoderAboutATable)
{
    // The count starts from the lines after the header, and total rows and empty records are then
    // taken off. Three rows with one " ----" record and one total give 1. In the next case a row
    // without a slash ends the walk, so only one of the two totals goes and 2 remain. Two lines in
    // all give 2 - 8 = -6. A scheme code is cut to a byte, 300 - 256 = 44, and a missing or
    // non-numeric code gives 63.
    const struct {
        const char *name;
        QStringList lines;
        bool seven;
        bool current;
        int count;
        int scheme;
        const char *date;
    } cases[] = {
        {"no rows", header(), false, true, 0, 12, "05.03.24 10:11:12"},
        {"rows, a total row and an empty record",
         header() + QStringList{"01.02.24;01:00;1,5/10;", "01.02.24;02:00; ----/10;", "01.02.24;Итого;1,5/10;"}, false,
         true, 1, 12, "05.03.24 10:11:12"},
        {"the walk stops at a row without a reading mark",
         header() + QStringList{"01.02.24;Итого;1,5/10;", "01.02.24;02:00;1,5;", "01.02.24;Итого;1,5/10;"}, false,
         true, 2, 12, "05.03.24 10:11:12"},
        {"another program version", header("# 0", "# 3.0.0"), false, false, 0, 12, "05.03.24 10:11:12"},
        {"written with seven digits", header("# 1"), false, false, 0, 12, "05.03.24 10:11:12"},
        {"seven digits now", header("# 1"), true, true, 0, 12, "05.03.24 10:11:12"},
        {"a model line without # counts as 0", header(""), false, true, 0, 12, "05.03.24 10:11:12"},
        {"a scheme code above a byte", header("# 0", "# 3.0.1", "X # 300"), false, true, 0, 44, "05.03.24 10:11:12"},
        {"no scheme code", header("# 0", "# 3.0.1", "X"), false, true, 0, 63, "05.03.24 10:11:12"},
        {"a scheme code that is no number", header("# 0", "# 3.0.1", "X # 1a"), false, true, 0, 63,
         "05.03.24 10:11:12"},
        {"a short file", {"* Счетчик: 1", "* Архив: Часовой"}, false, false, -6, 63, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Whether a table is current depends on this setting too: the same "# 1" file is not
        // current with it off and current with it on.
        state.settings.form.F_Seven = c.seven;
        write(0, c.lines);
        EXPECT_EQ(readBack.IsTableCurrent(0), c.current);
        EXPECT_EQ(readBack.TableRecordCount(0), c.count);
        EXPECT_EQ(readBack.GetTableSchemeCode(0), c.scheme);
        EXPECT_EQ(readBack.TableReadingDate(0), QString::fromUtf8(c.date));
    }
    // No file: false, the count reached (0), 63, no text; nothing is shown.
    state.tables.ArchiveTablePaths[5] = dir.filePath("missing.txt");
    EXPECT_FALSE(readBack.IsTableCurrent(5));
    EXPECT_EQ(readBack.TableRecordCount(5), 0);
    EXPECT_EQ(readBack.GetTableSchemeCode(5), 63);
    EXPECT_EQ(readBack.TableReadingDate(5), QString());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// A window keeps reading the tables of the decoding that filled it when a later
// decoding names its own tables in the shared paths.
TEST_F(TableReadBackTest, KeptPathsOutliveALaterDecoding)
{
    write(8, header() + QStringList{"01.11.25;24:00;10/110;"});
    // The paths are copied here, so the change to the shared entry below cannot reach this object.
    // The empty second argument means no typed rows are kept, and the table is read from its file.
    readBack.keepDecoding(state.tables.ArchiveTablePaths, {});
    write(9, header() + QStringList{"01.12.25;24:00;30/230;", "02.12.25;24:00;30/260;"});
    // From here shared index 8 leads to the file written for index 9, while the kept path still
    // leads to the first file.
    state.tables.ArchiveTablePaths[8] = state.tables.ArchiveTablePaths[9];
    index = 8;
    readBack.GetStructDat(form, index, progress);
    // The empty last string is the date cell of the totals row.
    EXPECT_EQ(gridColumn(0), (QStringList{"01.11.25", ""}));
    EXPECT_EQ(gridColumn(2), (QStringList{"10/110", ""}));
    // A read-back that keeps nothing reads the shared paths.
    ArchiveTableReadBack(state).GetStructDat(form, index, progress);
    EXPECT_EQ(gridColumn(0), (QStringList{"01.12.25", "02.12.25", ""}));
}

TEST_F(TableReadBackTest, TheEventsCountIsTheRunningNumberOfTheLastRow)
{
    // Two rows numbered 7 and 9 give 9, not 2: the number in the last row is taken, not the number
    // of lines.
    write(32, header("# 0", "# 3.0.1", "X", kEventColumns) + QStringList{"01.02.24;10:00:00;7;Н;5;Сбой;ТС1;1;",
                                                                        "01.02.24;10:00:01;9;К;5;Сбой;ТС1;1;"});
    EXPECT_EQ(readBack.TableRecordCount(32), 9);
    // The only row has no number field, and the result is then 1.
    write(32, header("# 0", "# 3.0.1", "X", kEventColumns) + QStringList{"01.02.24;10:00:00;"});
    EXPECT_EQ(readBack.TableRecordCount(32), 1);
}

TEST_F(TableReadBackTest, DateLabelsOfEachKindTakeTheFirstAndLastDates)
{
    // Pairs a table index with the kind of date labels it belongs to. Index 33, checked at the
    // end, belongs to none and gives -1.
    const struct {
        int index;
        int kind;
    } kinds[] = {{3, 0}, {9, 1}, {17, 2}, {24, 3}, {32, 4}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.index);
        // The last row is a total row, yet its date still counts as the last date.
        write(k.index, header() + QStringList{"01.02.24;01:00;1/1;", "02.02.24;01:00;1/1;", "03.02.24;Итого;1/1;"});
        TableDates dates = readBack.GetBegEndDate(k.index);
        EXPECT_EQ(dates.kind, k.kind);
        EXPECT_EQ(dates.first, QStringLiteral("01.02.24"));
        EXPECT_EQ(dates.last, QStringLiteral("03.02.24"));
        // Exactly 8 lines: both emptied, no message.
        write(k.index, header());
        dates = readBack.GetBegEndDate(k.index);
        EXPECT_EQ(dates.first, QString());
        EXPECT_EQ(dates.last, QString());
    }
    // A row without a field names no date: the one shown stays.
    write(3, header() + QStringList{"01.02.24", "02.02.24;01:00;1/1;"});
    // An unset value differs from an empty string: unset leaves the shown label alone, empty
    // clears it.
    EXPECT_EQ(readBack.GetBegEndDate(3).first, std::nullopt);
    EXPECT_EQ(readBack.GetBegEndDate(3).last, QStringLiteral("02.02.24"));
    // An empty path is a table without rows; a named file that is missing is an error.
    EXPECT_EQ(readBack.GetBegEndDate(1).first, QString());
    EXPECT_TRUE(prompts.asked.isEmpty());
    state.tables.ArchiveTablePaths[8] = dir.filePath("missing.txt");
    const TableDates missing = readBack.GetBegEndDate(8);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Error: GetBegEndDate()"});
    // The kind is still given when the file cannot be read, together with empty dates, so the
    // labels of that kind get cleared.
    EXPECT_EQ(missing.kind, 1);
    EXPECT_EQ(missing.first, QString());
    EXPECT_EQ(missing.last, QString());
    EXPECT_EQ(readBack.GetBegEndDate(33).kind, -1);   // no kind's dates
}

TEST_F(TableReadBackTest, AnHourlyTableLoadsIntoTheGridWithOneDateItemPerRunOfDates)
{
    // The third row's last field has no closing semicolon, so its cell stays empty. The fourth row
    // goes back to the first date to show that the date items follow runs: 01.02, 02.02, 01.02
    // make three items, with no merging of equal dates that lie apart.
    write(0, header() + QStringList{"01.02.24;01:00;1,5/10;", "01.02.24;02:00;2,5/12,5;", "02.02.24;01:00;short",
                                    "01.02.24;03:00;3/15;"});
    index = 0;
    // One column more than the rows have fields, so column 3 must come out empty.
    form.columns = 4;
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(form.gridRows, 7);   // three fixed rows and four data rows, no totals row
    EXPECT_EQ(gridColumn(0), (QStringList{"01.02.24", "01.02.24", "02.02.24", "01.02.24"}));
    EXPECT_EQ(gridColumn(2), (QStringList{"1,5/10", "2,5/12,5", "", "3/15"}));
    EXPECT_EQ(gridColumn(3), (QStringList{"", "", "", ""}));
    EXPECT_EQ(form.boxes[TableBox::PeriodFrom], (QStringList{"01.02.24", "02.02.24", "01.02.24"}));
    EXPECT_EQ(form.boxes[TableBox::PeriodTo], form.boxes[TableBox::PeriodFrom]);
    EXPECT_EQ(form.boxIndex[TableBox::PeriodFrom], 2);   // nothing chosen before: the last item
    EXPECT_EQ(form.loads, 1);   // the grid may show its cells once, when all are written
    // One breath for each of the four data rows.
    EXPECT_EQ(breaths, 4);
    // The range runs from the 8 header lines to the 12 lines of the file, and after the load the
    // position stands at the minimum again.
    EXPECT_EQ(progress.position(), 8);
    EXPECT_EQ(progress.minimum(), 8);
    EXPECT_EQ(progress.maximum(), 12);
}

// A record table the decoding shown wrote comes as its typed rows, texts and values
// alike, whatever its file says by now; one it did not write is its file, its values
// read from the text. No value stands beside a text it does not read as.
TEST_F(TableReadBackTest, ARecordTableComesFromTheDecodingThatWroteItElseFromItsFile)
{
    write(8, header() + QStringList{"01.02.24;;1/1;", "02.02.24;;2/3;"});
    // Values are cleared before each load so that a value checked afterwards can only come from
    // that load.
    const auto load = [&] {
        form.values.clear();
        readBack.GetStructDat(form, 8, progress);
    };
    load();
    // Grid row 4 is the second data row, since data starts at row 3.
    EXPECT_EQ(form.cells.value(Cell{4, 2}), QStringLiteral("2/3"));
    EXPECT_EQ(form.values.value(Cell{4, 2}).amount, 2.0) << "no decoding kept: the file's numbers";
    EXPECT_EQ(form.values.value(Cell{4, 2}).reading, 3.0);

    // The decoding's rows: 7,50/70,00 and " ----/70,00" on the same dates.
    auto typed = std::make_shared<archives::TypedTable>(4);
    // The table hands back a small handle for a number form, and cells refer to it. With two
    // decimals 7.5 is shown as "7,50".
    const uint8_t two = typed->form(archives::NumberForm::decimals(2));
    for (int day : {1, 2}) {
        archives::TypedCell *row = typed->appendRow();
        archives::typed::date(row[0], QDate(2024, 2, day));
        archives::typed::text(row[1], archives::TextForm::Marks, 0);
        if (day == 1)
            archives::typed::growth(row[2], two, 7.5, two, 70.0);
        else
            archives::typed::noGrowth(row[2], two, 70.0);
    }
    archives::DecodedRows rows;
    rows.tables[8] = typed;
    // The paths are the same as before and the file still says 1/1 and 2/3, so any change in the
    // grid comes from the typed rows.
    readBack.keepDecoding(state.tables.ArchiveTablePaths, rows);
    load();
    EXPECT_EQ(form.cells.value(Cell{3, 2}), QStringLiteral("7,50/70,00"));
    EXPECT_EQ(form.cells.value(Cell{4, 2}), QStringLiteral(" ----/70,00"));
    EXPECT_EQ(form.values.value(Cell{3, 2}).amount, 7.5);
    EXPECT_EQ(form.values.value(Cell{4, 2}).kind, archives::CellValue::Kind::NoGrowth);
    EXPECT_EQ(form.values.value(Cell{4, 2}).reading, 70.0);
    EXPECT_FALSE(form.values.contains(Cell{5, 0})) << "the totals row the grid adds is no row of the table";
    EXPECT_EQ(form.boxes[TableBox::PeriodFrom], (QStringList{"01.02.24", "02.02.24"}));

    // Another table of the same decoding, one it did not write: its file.
    write(9, header() + QStringList{"01.02.24;;4/5;"});
    // Table 9 got its path after the last keepDecoding, so the paths must be kept again for it to
    // be found. The rows hold nothing for index 9, which sends the load to the file.
    readBack.keepDecoding(state.tables.ArchiveTablePaths, rows);
    form.values.clear();
    readBack.GetStructDat(form, 9, progress);
    EXPECT_EQ(form.cells.value(Cell{3, 2}), QStringLiteral("4/5"));
    EXPECT_EQ(form.values.value(Cell{3, 2}).amount, 4.0);
}

TEST_F(TableReadBackTest, ADailyTableGetsATotalsRowAndKeepsAChosenDateOnlyWhenItIsThere)
{
    write(8, header() + QStringList{"01.02.24;;1/1;", "02.02.24;;1/1;", "03.02.24;;1/1;"});
    write(16, header() + QStringList{"01.01.24;;1/1;", "01.02.24;;1/1;", "01.03.24;;1/1;"});
    index = 8;
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(form.gridRows, 3 + 3 + 1);
    EXPECT_EQ(form.cell(Cell{6, archives::tablecolumn::Date}), QString());
    // The choice is carried over by its text, not its position. "01.02.24" is item 0 now and item
    // 1 in the monthly table, while "02.02.24" does not occur there.
    form.boxIndex[TableBox::PeriodFrom] = 0;   // "01.02.24"
    form.boxIndex[TableBox::PeriodTo] = 1;     // "02.02.24"
    index = 16;
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(form.boxText(TableBox::PeriodFrom), QStringLiteral("01.02.24"));
    EXPECT_EQ(form.boxText(TableBox::PeriodTo), QStringLiteral("01.03.24"));   // not there: the last item
}

TEST_F(TableReadBackTest, EventsShowTheLastMaxCntErrRowsAndTheirCodesInNumericOrder)
{
    write(32, header("# 0", "# 3.0.1", "X", kEventColumns) + eventRows(1000));
    index = 32;
    // With 1000 events and a limit of 500, events 501 to 1000 are shown in grid rows 3 to 502.
    // Event tables get no totals row, so the grid has 3 + 500 rows.
    state.settings.arhiv.MaxCntErr = 500;
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(form.gridRows, 503);
    EXPECT_EQ(form.cell(Cell{3, archives::eventcolumn::Number}), QStringLiteral("501")); // file line 508
    EXPECT_EQ(form.cell(Cell{502, archives::eventcolumn::Number}), QStringLiteral("1000"));
    // A limit equal to the number of events drops none of them.
    state.settings.arhiv.MaxCntErr = 1000;
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(form.gridRows, 1003);
    EXPECT_EQ(form.cell(Cell{3, archives::eventcolumn::Number}), QStringLiteral("1"));

    write(32, header("# 0", "# 3.0.1", "X", kEventColumns)
                  + QStringList{"01.02.24;10:00:00;1;Н;122;Пуск;ИБ;3;", "01.02.24;10:00:00;2;Н;5;Сбой;ТС1;2;",
                                "01.02.24;10:00:00;3;Н;98;Питание;ИБ;4;", "01.02.24;10:00:00;4;Н;5;Сбой;ТС1;1;",
                                "01.02.24;10:00:00;5;Н;122;Пуск;ИБ;7;", "01.02.24;10:00:00;6;Н;10;Ошибка;ТС2;3;",
                                "01.02.24;10:00:00;7;К;5;Сбой;ТС1;1;"});
    readBack.GetStructDat(form, index, progress);
    // Each code and object pair is listed once, ordered by number: as text, "10" would come before
    // "5". Codes 98 and 122 are listed without their object, so the two 122 events with objects 3
    // and 7 share one item, which keeps its trailing space.
    EXPECT_EQ(form.boxes[TableBox::EventCodes], (QStringList{"5 1", "5 2", "10 3", "98 ", "122 "}));
}

TEST_F(TableReadBackTest, AnUnreadableTableIsReportedAndAnEmptyPathLoadsNothing)
{
    index = 2;
    readBack.GetStructDat(form, index, progress);
    // Only the three fixed rows remain.
    EXPECT_EQ(form.gridRows, 3);
    EXPECT_TRUE(prompts.asked.isEmpty());
    state.tables.ArchiveTablePaths[2] = dir.filePath("missing.txt");
    readBack.GetStructDat(form, index, progress);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Error function GetStructDat()"});
    // A failed load leaves the progress at zero with an empty range.
    EXPECT_EQ(progress.position(), 0);
    EXPECT_EQ(progress.maximum(), 0);
}

TEST_F(TableReadBackTest, LookUpsTakeTheFirstEntryOfNumberHeatSystemAndType)
{
    // Rows 1 and 3 share number, heat system and type, so a look-up that did not stop at the first
    // match would return "ГВС второй". Nk is kept as text but looked up by an integer.
    std::vector<MeterState> meters(4);
    const struct {
        int number;
        const char *nk, *type, *comment, *subscriber;
    } rows[] = {{11, "0", "Дравел", "Отопление", "ЖЭУ-1"},
                {11, "1", "Дравел", "ГВС", "ЖЭУ-2"},
                {22, "0", "КМ-5", "Котельная", "Школа"},
                {11, "1", "Дравел", "ГВС второй", "ЖЭУ-3"}};
    for (int i = 0; i < 4; ++i) {
        meters[size_t(i)].RowIndex = i;
        meters[size_t(i)].Number = rows[i].number;
        meters[size_t(i)].Nk = QString::fromUtf8(rows[i].nk);
        meters[size_t(i)].DeviceTypeName = QString::fromUtf8(rows[i].type);
        meters[size_t(i)].Comment = QString::fromUtf8(rows[i].comment);
        meters[size_t(i)].Subscriber = QString::fromUtf8(rows[i].subscriber);
    }
    EXPECT_EQ(FindSystemName(meters, 11, 1, "Дравел"), QStringLiteral("ГВС"));
    EXPECT_EQ(FindMeterKey(meters, 11, 1, "Дравел"), 1);
    EXPECT_EQ(FindMeterKey(meters, 22, 0, "Дравел"), -1);   // only with another type
    EXPECT_EQ(FindSystemName(meters, 11, 2, "Дравел"), QString());
    // This look-up takes no heat system and returns the Subscriber field, not Comment, of the
    // first meter with that number and type.
    EXPECT_EQ(FindMeterComment(meters, 11, "Дравел"), QStringLiteral("ЖЭУ-1"));
    EXPECT_EQ(FindMeterComment(meters, 22, "Дравел"), QString());
    // An empty list gives the same -1 as a meter that is not found.
    EXPECT_EQ(FindMeterKey({}, 11, 0, "Дравел"), -1);
}
