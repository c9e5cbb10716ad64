// The processing window's logic without widgets: heat-system rows, report kinds, the
// grids' edits, the column chooser, the chart button's checks and "Загрузить архив...".
#include "platform/prompter.h"
#include "workstation/reports/tests/reportfixture.h"

using namespace reports;
using namespace reports::testing;

namespace {

constexpr int kDaily0 = 8, kDaily1 = 9, kHourly0 = 0, kEvents = 32;

// The answers (chosen, reloadResult, picked) are set before the action and the records read after
// it. Calls not overridden here fall through to NoReportWindow. The workspace is given a plain
// pointer with setHost, so the host has to be attached before the action under test.
struct RecordingHost : NoReportWindow {
    QString chosen;
    QStringList reloads;
    // Zero counts as a successful reload; the loading test uses 5 for a failed one.
    int reloadResult = 0;
    int closed = 0;
    // Starts at -1, so finding 120 here proves that the chooser was really placed.
    int placedAt = -1;
    std::optional<QDate> picked;
    QStringList pickRanges;
    QString chooseDumpFile(const QString &) override { return chosen; }
    int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector) override
    {
        // Only the file name is kept, which makes the record independent of the temporary folder.
        // The bool prints as 0 or 1, giving for example "123.KM5|123|КМ-5|1".
        reloads << QStringLiteral("%1|%2|%3|%4").arg(QFileInfo(path).fileName(), number, model).arg(collector);
        return reloadResult;
    }
    void closeWindow() override { ++closed; }
    void placeColumnChooser(int x) override { placedAt = x; }
    std::optional<QDate> pickDate(BoxId box, const QDate &first, const QDate &last, const QDate &date) override
    {
        // The box comes first as its number, then the range offered and the date preselected: "1
        // 01.03.24 02.03.24 02.03.24" is box 1, limited to 1 and 2 March, standing on 2 March.
        pickRanges << QStringLiteral("%1 %2 %3 %4")
                          .arg(int(box))
                          .arg(first.toString("dd.MM.yy"), last.toString("dd.MM.yy"), date.toString("dd.MM.yy"));
        return picked;
    }
};

// Table and chart calls go into one list, so a test can also check how they interleave. The tests
// leave visible at false, so the workspace is told that no chart is open.
struct RecordingCharts : NoCharts {
    QStringList calls;
    bool visible = false;
    bool chartVisible() const override { return visible; }
    void drawValueChart(ReportWorkspace &) override { calls << "value"; }
    void drawEventChart(ReportWorkspace &) override { calls << "events"; }
    void showEventTable(ReportWorkspace &, bool all) override { calls << QStringLiteral("table %1").arg(all); }
    void setEventTableRow(int row) override { calls << QStringLiteral("row %1").arg(row); }
    void closeEventTable() override { calls << "close table"; }
};

class ReportWorkspaceTest : public ReportFixture {
protected:
    ReportWorkspaceTest()
    {
        // Both daily tables share these two days. They set the limits that the period, calendar
        // and dump tests expect, so changing a date here changes the expected texts there.
        const QStringList rows = {tableRow("01.03.24", "", {}), tableRow("02.03.24", "", {})};
        writeTable(kHourly0, 24, {tableRow("01.03.24", "00:00", {{23, " 0"}})});
        writeTable(kDaily0, 24, rows);
        writeTable(kDaily1, 16, rows);
        writeTable(kEvents, 24, {"01.03.24;10:00:00;1;Н;5;Обрыв;ТС1;1;"});
        setPrompter(&prompts);
    }
    // The prompter is registered by plain pointer. Members are destroyed after this body has run,
    // so the pointer is cleared while prompts still exists.
    ~ReportWorkspaceTest() override { setPrompter(nullptr); }
    ScriptedPrompter prompts;
};

TEST_F(ReportWorkspaceTest, OnlyTheHeatSystemsOfTheMeterAreShown)
{
    ReportWorkspace w(state, schemes);
    // The radios are set before open, so opening has to correct a choice that points to a hidden
    // row: row 4 is checked, only rows 0 and 1 are shown, and the check ends up on row 0 with
    // table 8.
    w.setControlChecked(control::heatSystemRadio(0), false);
    w.setControlChecked(control::heatSystemRadio(4), true);   // heat system 5, which the meter lacks
    open(w);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(w.isHeatSystemShown(row), row < 2) << row;
    EXPECT_EQ(w.checkedHeatSystem(), 0);
    EXPECT_EQ(w.selectedHeatSystem(), 0);
    EXPECT_EQ(w.tableIndex(), kDaily0);
    EXPECT_EQ(w.formulaText(1), "Q=M1*(h1-hx)");
    EXPECT_EQ(w.formulaText(4), "");
    // Cell (0, 0) names the kind; the data rows are folded away until asked for.
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{0, tablecolumn::Date}), "Дата");
    EXPECT_EQ(w.grid(GridId::Report).rowCount(), 6);
    // Together with the next check this pins the fold boundary: row 3 is folded, row 2 above it
    // stays visible.
    EXPECT_TRUE(w.grid(GridId::Report).isRowHidden(3));
    EXPECT_FALSE(w.grid(GridId::Report).isRowHidden(2));
    w.expandDataRows();
    EXPECT_FALSE(w.grid(GridId::Report).isRowHidden(3));
    // A reload that hides the checked row checks the first shown one.
    w.selectHeatSystem(1);
    // The scheme text decides whether a row is shown, and ShowHeatSystems is what applies it. With
    // row 1 checked and then hidden, the check has to fall back to row 0.
    w.setControlText(control::heatSystemScheme(1), QStringLiteral("Нет"));
    w.ShowHeatSystems(true);
    EXPECT_EQ(w.checkedHeatSystem(), 0);
}

// Changing the kind takes two calls: setKind marks the choice and loadReportKind brings in its
// table and updates the buttons. Daily enables the three buttons checked, events none of them, and
// hourly leaves only the reference button disabled.
TEST_F(ReportWorkspaceTest, TheEventsKindDisablesBothStatementButtons)
{
    ReportWorkspace w(state, schemes);
    open(w);
    // Looks the control up again on each call, so it reports the state after the latest load
    // rather than a value remembered from before.
    const auto enabled = [&](ControlId id) { return w.controls().get(id).enabled; };
    const ControlId standard = control::kStandardStatementButton, supplier = control::kSupplierStatementButton,
                    reference = control::kReferenceButton;
    EXPECT_TRUE(enabled(standard) && enabled(supplier) && enabled(reference));
    w.setKind(ReportKind::Events);
    w.loadReportKind();
    EXPECT_EQ(w.tableIndex(), kEvents);
    EXPECT_EQ(w.kind(), ReportKind::Events);
    EXPECT_FALSE(enabled(standard));
    EXPECT_FALSE(enabled(supplier));
    EXPECT_FALSE(enabled(reference));
    // The kinds exclude one another: choosing events must also have cleared the daily radio.
    EXPECT_FALSE(w.isChecked(control::kindRadio(ReportKind::Daily)));
    w.setKind(ReportKind::Hourly);
    w.loadReportKind();
    EXPECT_EQ(w.tableIndex(), kHourly0);
    EXPECT_TRUE(enabled(standard));
    EXPECT_FALSE(enabled(reference));   // the reference workbook is a daily one
}

// A caption edit belongs to the table it was made in. Leaving for the hourly table shows that
// table's own "Имя2" and clears the change mark; coming back must bring "Тепло" again, so the edit
// has to be kept when the kind is switched.
TEST_F(ReportWorkspaceTest, AnEditedCaptionSurvivesAKindSwitchAndBack)
{
    ReportWorkspace w(state, schemes);
    open(w);
    prompts.inputs = {QStringLiteral("Тепло")};
    // The third argument tells whether the right button was pressed; the last is the horizontal
    // position used to place the column chooser, which a left press here does not need.
    w.gridPress(GridId::Report, Cell{1, tablecolumn::Q}, false, 0);
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::Q}), "Тепло");
    EXPECT_TRUE(w.configChanged());
    w.setKind(ReportKind::Hourly);
    w.loadReportKind();
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::Q}), "Имя2");
    EXPECT_FALSE(w.configChanged());
    w.setKind(ReportKind::Daily);
    w.loadReportKind();
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::Q}), "Тепло");
    // The same for a change of heat system.
    w.gridPress(GridId::Report, Cell{2, tablecolumn::M1}, false, 0);
    // The flag is read after the press instead of being written out, so the comparison holds
    // whichever value the press produced.
    const QString flag = w.grid(GridId::Report).cell(Cell{2, tablecolumn::M1});
    // Selecting a heat system switches tables by itself; no loadReportKind call is needed in
    // between.
    w.selectHeatSystem(1);
    w.selectHeatSystem(0);
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{2, tablecolumn::M1}), flag);
}

TEST_F(ReportWorkspaceTest, AnArrowCaptionRevertsBeforeTheInputBox)
{
    ReportWorkspace w(state, schemes);
    open(w);
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M2}, QStringLiteral("->Масса"));
    QString seen;
    // Notes the value the input box opens with before the base class can replace it, since value
    // is both the proposal and the result. Passing the call on keeps the base's record in asked.
    struct Peek : ScriptedPrompter {
        QString *seen;
        bool inputQuery(const QString &c, const QString &p, QString &value, bool pw) override
        {
            *seen = value;
            return ScriptedPrompter::inputQuery(c, p, value, pw);
        }
    } peek;
    peek.seen = &seen;
    // Peek gets no scripted inputs, so the query ends as cancelled. The cell must then show the
    // reverted "Имя4", not the arrow text, because the revert happens before the question.
    setPrompter(&peek);
    w.gridPress(GridId::Report, Cell{1, tablecolumn::M2}, false, 0); // cancelled
    EXPECT_EQ(seen, "Имя4");
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M2}), "Имя4");
    EXPECT_EQ(peek.asked.size(), 1);
    EXPECT_EQ(peek.asked[0].caption, "Изменить параметр");
    EXPECT_EQ(peek.asked[0].text, "Укажите название:");
    // The right button reverts too, and opens the column chooser instead.
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M3}, QStringLiteral("->x"));
    // Column M2 already reads "Имя4" after the revert above. This second column with the same
    // caption makes the later count of 1 prove that duplicates are dropped from the chooser.
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M1MinusM2}, QStringLiteral("Имя4"));
    RecordingHost host;
    w.setHost(&host);
    w.gridPress(GridId::Report, Cell{1, tablecolumn::M3}, true, 120);
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M3}), "Имя5");
    // Still one question: the right press opened the chooser without asking for a name.
    EXPECT_EQ(peek.asked.size(), 1);
    EXPECT_TRUE(w.box(BoxId::ColumnChooser).visible);
    EXPECT_EQ(host.placedAt, 120);
    EXPECT_EQ(w.box(BoxId::ColumnChooser).items.count(QStringLiteral("Имя4")), 1);   // distinct captions
    EXPECT_EQ(w.box(BoxId::ColumnChooser).text(), "Имя5");
    // The entry is found by its text, so the test does not depend on the order of the list.
    // Choosing writes the caption into the column that was pressed, hides the chooser and marks
    // the configuration as changed.
    w.chooseColumnCaption(int(w.box(BoxId::ColumnChooser).items.indexOf("Имя0")));
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M3}), "Имя0");
    EXPECT_FALSE(w.box(BoxId::ColumnChooser).visible);
    EXPECT_TRUE(w.configChanged());
}

TEST_F(ReportWorkspaceTest, HeaderFlagsCycleAndFixedRowsStay)
{
    ReportWorkspace w(state, schemes);
    open(w);
    ReportGrid &h = w.grid(GridId::Header);
    // Flags toggle in two separate pairs, 0 with 1 and 3 with 4, while 2 is fixed and must not
    // mark the configuration as changed.
    const struct {
        const char *flag, *next;
        bool changed;
    } cases[] = {{"0", "1", true}, {"1", "0", true}, {"2", "2", false}, {"3", "4", true}, {"4", "3", true}};
    for (const auto &c : cases) {
        // Cleared for each case, so that the mark checked below comes from this press alone.
        w.setConfigChanged(false);
        h.setCell(Cell{12, settingcolumn::Flag}, QString::fromLatin1(c.flag));
        w.gridPress(GridId::Header, Cell{12, settingcolumn::Flag}, false, 0);
        EXPECT_EQ(h.cell(Cell{12, settingcolumn::Flag}), QString::fromLatin1(c.next)) << c.flag;
        EXPECT_EQ(w.configChanged(), c.changed) << c.flag;
    }
    // Generated rows keep their name; editable rows ask name, then value.
    prompts.inputs = {QStringLiteral("Исполнитель:"), QStringLiteral("Иванов")};
    // The inputs are already waiting, yet asked stays empty, so both answers are still there for
    // the editable row below.
    w.gridPress(GridId::Header, Cell{8, settingcolumn::Name}, false, 0); // the formula row, flag "2"
    EXPECT_TRUE(prompts.asked.isEmpty());
    // The last loop case turned "4" into "3", so the flag is set to a known editable value before
    // the press.
    h.setCell(Cell{12, settingcolumn::Flag}, QStringLiteral("1"));
    // Although the value column is pressed, the name is asked first: the first input lands in the
    // name cell and the second in the value cell.
    w.gridPress(GridId::Header, Cell{12, settingcolumn::Value}, false, 0);
    EXPECT_EQ(h.cell(Cell{12, settingcolumn::Name}), "Исполнитель:");
    EXPECT_EQ(h.cell(Cell{12, settingcolumn::Value}), "Иванов");
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[1].text, "Укажите значение:");
}

// The period is checked before anything is drawn. A start after the end and a start with no item
// selected each give their own message, and neither may reach the charts.
TEST_F(ReportWorkspaceTest, TheChartButtonChecksThePeriodFirst)
{
    RecordingCharts charts;
    ReportWorkspace w(state, schemes);
    w.setCharts(&charts);
    open(w);
    period(w, "02.03.24", "01.03.24");
    w.showChartOrEvents();
    // An index of -1 means that no item is selected in the box.
    w.box(BoxId::PeriodFrom).index = -1;
    w.showChartOrEvents();
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Конечная дата должна превосходить начальную дату.",
                                                 "Нет данных для отображения."}));
    EXPECT_TRUE(charts.calls.isEmpty());
    period(w, "01.03.24", "02.03.24");
    w.showChartOrEvents();
    // The event table is closed before the value chart is drawn, even though none was opened in
    // this test.
    EXPECT_EQ(charts.calls, (QStringList{"close table", "value"}));
    charts.calls.clear();
    w.setKind(ReportKind::Events);
    w.loadReportKind();
    w.setControlText(control::kServiceCode, QStringLiteral("KVLM"));
    w.showChartOrEvents();
    // For events the table comes first, with all passed as true, then the chart, and only then the
    // rows are set, 2 before 3.
    EXPECT_EQ(charts.calls, (QStringList{"table 1", "events", "row 2", "row 3"}));
    EXPECT_TRUE(w.controls().get(control::kToolBar).enabled);
}

TEST_F(ReportWorkspaceTest, TheCalendarButtonsOfThePeriod)
{
    RecordingHost host;
    ReportWorkspace w(state, schemes);
    w.setHost(&host);
    open(w);
    // Lies after both dates of the period on purpose, so the two boxes have to resolve it
    // differently.
    host.picked = QDate(2024, 3, 5);
    w.pickPeriodDate(BoxId::PeriodFrom);
    w.pickPeriodDate(BoxId::PeriodTo);
    // Both calls offer the whole range of the table. The second still preselects 02.03.24, because
    // clearing the start box leaves the end box untouched.
    EXPECT_EQ(host.pickRanges, (QStringList{"1 01.03.24 02.03.24 02.03.24", "2 01.03.24 02.03.24 02.03.24"}));
    // The date chosen selects the nearest item inside the period: from it on for the
    // start (none after 05.03.24), up to it for the end.
    EXPECT_EQ(w.box(BoxId::PeriodFrom).text(), "");
    EXPECT_EQ(w.box(BoxId::PeriodTo).text(), "02.03.24");
    // The start box was left without a selection by the first pick, so this one ends in the
    // message.
    w.pickPeriodDate(BoxId::PeriodFrom);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Нет данных для отображения."});
}

// The expected records show what is derived from the path: the model from the extension, also in
// capitals, and the meter number from the base name without leading zeros, so 000123.dvz gives
// 123.
TEST_F(ReportWorkspaceTest, LoadingAnotherDumpTakesTypeFromTheExtension)
{
    RecordingHost host;
    ReportWorkspace w(state, schemes);
    w.setHost(&host);
    open(w);
    w.noteWindowShown();
    const struct {
        const char *file;
        const char *reload;   // "" nothing reloaded
    } cases[] = {{"Arhiv/000123.dvz", "000123.dvz|123|Дравел|0"},
                 {"Arhiv/Sklavor/123.KM5", "123.KM5|123|КМ-5|1"},
                 {"Arhiv/7.tem", "7.tem|7|ТЭМ-106|0"},
                 {"Arhiv/123.txt", ""}};
    for (const auto &c : cases) {
        // Both lists grow with each call, so they are emptied to leave only this case's entries.
        host.reloads.clear();
        prompts.asked.clear();
        // A marker value: an unknown extension must leave it as it is.
        state.ArchiveModelName = QStringLiteral("before");
        host.chosen = dir.filePath(QString::fromUtf8(c.file));
        w.loadAnotherDump();
        if (*c.reload) {
            EXPECT_EQ(host.reloads, QStringList{QString::fromUtf8(c.reload)});
            EXPECT_TRUE(state.ArchiveReloaded);
            EXPECT_TRUE(prompts.asked.isEmpty());
        } else {
            EXPECT_TRUE(host.reloads.isEmpty());
            EXPECT_EQ(prompts.askedTexts(), QStringList{"Неизвестный тип счетчика"});
            EXPECT_EQ(state.ArchiveModelName, "before");
        }
        // Reset, so that a true in the next case can only come from that case's own load.
        state.ArchiveReloaded = false;
    }
    EXPECT_EQ(host.closed, 0);
    // A dump the decoder cannot convert leaves the window on the dump it had, with its
    // configuration at hand for the next change.
    host.reloadResult = 5;
    state.ArchiveModelName = QStringLiteral("before");
    // The file chosen next would give number 9. Finding "500" and "before" afterwards shows that a
    // failed reload leaves the previous identity in place.
    state.ArchiveMeterNumber = QStringLiteral("500");
    host.chosen = dir.filePath(QStringLiteral("Arhiv/9.dvz"));
    w.loadAnotherDump();
    EXPECT_EQ(host.closed, 0);
    EXPECT_TRUE(w.windowShown());
    EXPECT_FALSE(state.ArchiveReloaded);
    EXPECT_EQ(state.ArchiveModelName, "before");
    EXPECT_EQ(state.ArchiveMeterNumber, "500");
    EXPECT_NE(w.configLines(), nullptr);
    EXPECT_TRUE(w.controls().get(reports::control::kToolBar).enabled);
}

// The two schemes passed to open go to heat systems 0 and 1. Selecting a system must refresh the
// button for that system's scheme, so it is visible for the first and gone for the second.
TEST_F(ReportWorkspaceTest, TheWorkingTimeButtonFollowsTheHeatSystemsScheme)
{
    ReportWorkspace w(state, schemes);
    open(w, QStringLiteral("М[2oк]"), QStringLiteral("М[1з]"));
    w.selectHeatSystem(0);
    EXPECT_TRUE(w.scheme2okSelected());
    EXPECT_TRUE(w.workingTimeButtonVisible());
    EXPECT_EQ(w.workingTimeButtonHint(), "Время работы ВУ при t1 < 40 °С");
    w.selectHeatSystem(1);
    EXPECT_FALSE(w.scheme2okSelected());
    EXPECT_FALSE(w.workingTimeButtonVisible());
}

TEST_F(ReportWorkspaceTest, TheConfigurationFileIsOneNameInTheTempFolder)
{
    ReportWorkspace w(state, schemes);
    // Folder parts in the names must not move the file. Joined as it stands, "../../etc/x500.vlx"
    // would climb two levels out of Temp.
    w.setReportIdentity(QStringLiteral("../../etc/x500.vlx"), QStringLiteral("../../etc/x"), QStringLiteral("500"));
    EXPECT_EQ(QFileInfo(w.configFilePath()).absolutePath(), QFileInfo(dir.filePath("Temp")).absoluteFilePath());
}

} // namespace

// What the archive opening hands over is shown as the window shows it: the texts
// placed, each kind's dates from its table of the heat system chosen, the monthly and
// yearly kinds hidden unless offered, the daily table loaded, and the open hot-water
// scheme of the first heat system offering its working time.
TEST_F(ReportWorkspaceTest, ADumpsFactsAreShownAndItsChosenTableLoaded)
{
    ReportWorkspace w(state, schemes);
    RecordingHost host;
    w.setHost(&host);
    ws::ArchiveWindowFacts f;
    f.tables = tables_.ArchiveTablePaths;
    f.meterNumber = QStringLiteral("500");
    f.modelName = QStringLiteral("Дравел");
    f.meterType = QStringLiteral("Дравел");
    f.softwareVersion = QStringLiteral("06.55");
    f.readDate = QStringLiteral("14.03.24");
    // "Нет" hides a row, so of these eight entries only rows 0 and 1 are shown.
    f.schemes = {"М[2oк]", "М[1з]", "Нет", "Нет", "Нет", "Нет", "Нет", "Нет"};
    f.heatSystemCaptions = {"ЦО", "ГВС", "", ""};
    f.heatSystemNames = {"Котельная", "", "", ""};
    // Adds the " !" to the hourly caption checked below; the daily caption stays plain.
    f.hourlyCut = true;
    // The count texts expected below repeat the numbers set here, while the first and last dates
    // are not set and have to come from the table rows.
    f.hourlyRecords = 24;
    f.dailyRecords = 2;
    f.eventRecords = 1;
    f.monthlyRecords = 7;
    f.configuration = QStringList{"Конфигурация тепловых систем"};
    w.showDump(f);

    EXPECT_EQ(w.caption(), QStringLiteral("Обработка архива счетчика № 500 (Дравел)"));
    EXPECT_TRUE(w.configFilePath().endsWith(QStringLiteral("/Temp/Дравел500.vlx"))) << w.configFilePath().toStdString();
    EXPECT_EQ(w.text(control::kMeterType), QStringLiteral("Дравел"));
    EXPECT_EQ(w.text(control::kSoftwareVersion), QStringLiteral("06.55"));
    EXPECT_EQ(w.text(control::kReadDate), QStringLiteral("14.03.24"));
    EXPECT_EQ(w.text(control::kindRadio(ReportKind::Hourly)), QStringLiteral("Часовой !"));
    EXPECT_EQ(w.text(control::kindRadio(ReportKind::Daily)), QStringLiteral("Суточный"));
    EXPECT_EQ(w.heatSystemCaption(1), QStringLiteral("ГВС"));
    EXPECT_EQ(w.text(control::heatSystemName(0)), QStringLiteral(" - Котельная"));
    // The " - " prefix is there even when the name is empty.
    EXPECT_EQ(w.text(control::heatSystemName(1)), QStringLiteral(" - "));
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(w.isHeatSystemShown(row), row < 2) << row;
    const struct {
        ReportKind kind;
        const char *first, *last, *count;
    } kinds[] = {{ReportKind::Hourly, "01.03.24", "01.03.24", "24"},
                 {ReportKind::Daily, "01.03.24", "02.03.24", "2"},
                 {ReportKind::Monthly, "", "", "7"},   // no table decoded: the header's count stays
                 {ReportKind::Events, "01.03.24", "01.03.24", "1"}};
    for (const auto &k : kinds) {
        // Adds the kind's number to a failure message, since the checks in the loop look alike.
        SCOPED_TRACE(int(k.kind));
        EXPECT_EQ(w.text(control::kindFirstDate(k.kind)), QString::fromUtf8(k.first));
        EXPECT_EQ(w.text(control::kindLastDate(k.kind)), QString::fromUtf8(k.last));
        EXPECT_EQ(w.text(control::kindRecordCount(k.kind)), QString::fromUtf8(k.count));
    }
    // Seven monthly records are not enough to show the kind; monthsShown, set only for the second
    // dump, is what offers it.
    EXPECT_FALSE(w.isShown(control::kindRadio(ReportKind::Monthly)));
    EXPECT_FALSE(w.isShown(control::kindRecordCount(ReportKind::Yearly)));
    EXPECT_TRUE(w.isShown(control::kindRadio(ReportKind::Hourly)));
    EXPECT_EQ(w.memoLines(), QStringList{"Конфигурация тепловых систем"});
    EXPECT_EQ(w.tableIndex(), kDaily0);
    EXPECT_EQ(w.periodFromText(), QStringLiteral("02.03.24"));   // nothing chosen before: the last date
    EXPECT_TRUE(w.scheme2okSelected());
    EXPECT_TRUE(w.workingTimeButtonVisible());
    EXPECT_EQ(w.workingTimeButtonHint(), QStringLiteral("Время работы ВУ при t1 < 40 °С"));

    // A batch's dump: its header's model, the daily kind and an SA-94 dump's mode.
    w.setKind(ReportKind::Hourly);
    // The same facts are reused and only four fields change, so the rest still applies to the
    // second dump.
    f.batch = true;
    f.model = QStringLiteral("A");
    f.monthsShown = true;
    // Takes the place of the caption "ЦО" given for the first heat system.
    f.firstHeatSystemMode = QStringLiteral("Закрытая");
    w.showDump(f);
    EXPECT_EQ(w.text(control::kModel), QStringLiteral("A"));
    EXPECT_EQ(w.kind(), ReportKind::Daily);
    EXPECT_EQ(w.heatSystemCaption(0), QStringLiteral("Закрытая"));
    EXPECT_TRUE(w.isShown(control::kindRadio(ReportKind::Monthly)));
}
