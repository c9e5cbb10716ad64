// The settings dialog's rules without its widgets: OK checks and what OK stores, the
// password page, download times, module paths, the report column order, the bands,
// the autostart entry and what happens after the dialog.
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/autostart.h"
#include "workstation/core/dhwtemperaturebands.h"
#include "workstation/core/optionsrunner.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/settingsdialogmodel.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Exercises SettingsDialogModel and the OptionsRunner around it by editing the form as the widgets
// would. accept() checks the texts, then stores into state->settings; the runner opens the dialog
// through its host and, after an OK, passes what changed to the exchange program, monitoring,
// notices and views, whose fakes record the calls. Questions and messages go to a scripted
// prompter that the fixture installs globally and must withdraw before it dies. Report columns,
// hot-water bands and the autostart file are tested directly on their own classes.
struct NoAutostart : AutostartSwitch {
    // What setAutostart returns: empty means success, any text is the failure message shown to the
    // user.
    QString error;
    QList<bool> calls;
    QString setAutostart(const QString &, bool on) override
    {
        // Recorded before the result is known, so failed attempts are counted too.
        calls << on;
        return error;
    }
};

struct SettingsTest : ::testing::Test {
    // Declared first, so the folder outlives the state that was built on its path.
    QTemporaryDir dir;
    GlobalTables tables;
    std::unique_ptr<WorkstationState> state;
    ScriptedPrompter prompts;
    NoAutostart autostart;

    void SetUp() override
    {
        InitMainTables(tables);
        state = std::make_unique<WorkstationState>(dir.path(), dir.filePath("veltrano.INI"), tables);
        // The prompter is a global pointer to a member of this fixture; TearDown resets it so that
        // it never points to a destroyed object.
        setPrompter(&prompts);
    }
    void TearDown() override { setPrompter(nullptr); }
};

struct OkCase {
    const char *name;
    std::function<void(OptionsForm &)> change;
    int tab;                 // -1: accepted
    const char *message;
    // Looks at the settings after accept(), for refused cases too; null means there is nothing to
    // look at.
    std::function<bool(const WorkstationSettings &)> stored;
};

} // namespace

TEST_F(SettingsTest, OkChecksTheNumbersAndStoresTheRest)
{
    // Digits outside the range are mostly pulled into it (period 0 to 1, config 1 to 3, leak 150
    // to 100), while an empty text, a sign or a letter is refused with the tab to open. A period
    // of 3000000 is refused as well: as seconds it makes 3000000000 ms, above the 2147483647 an
    // int timer interval can hold. Column 3 of the form is entry 5 of the stored list, two further
    // on.
    const OkCase cases[] = {
        {"defaults accepted", [](OptionsForm &) {}, -1, "", [](const WorkstationSettings &s) { return s.timer.Period == 5; }},
        {"empty period", [](OptionsForm &f) { f.periodText = ""; }, TabTimer, "Проверьте параметры таймера", nullptr},
        {"period not a number", [](OptionsForm &f) { f.periodText = "5с"; }, TabTimer, "Проверьте параметры таймера", nullptr},
        {"negative config", [](OptionsForm &f) { f.configText = "-5"; }, TabTimer, "Проверьте параметры таймера", nullptr},
        {"period beyond a timer", [](OptionsForm &f) { f.periodText = "3000000"; }, TabTimer, "Проверьте параметры таймера", nullptr},
        {"period 0 becomes 1", [](OptionsForm &f) { f.periodText = "0"; }, -1, "",
         [](const WorkstationSettings &s) { return s.timer.Period == 1; }},
        {"config 1 becomes 3", [](OptionsForm &f) { f.configText = "1"; }, -1, "",
         [](const WorkstationSettings &s) { return s.timer.Config == 3; }},
        {"errmes 0 becomes 1", [](OptionsForm &f) { f.errmesText = "0"; }, -1, "",
         [](const WorkstationSettings &s) { return s.timer.Errmes == 1; }},
        {"fast monitoring with an empty meter", [](OptionsForm &f) { f.fastMonitor = true; f.fastMonitorMeter = ""; },
         TabExchange, "Проверьте номер счетчика", nullptr},
        {"fast monitoring with a negative meter", [](OptionsForm &f) { f.fastMonitor = true; f.fastMonitorMeter = "-7"; },
         TabExchange, "Проверьте номер счетчика", nullptr},
        {"meter text ignored without fast monitoring", [](OptionsForm &f) { f.fastMonitorMeter = "abc"; }, -1, "", nullptr},
        {"leak 1 becomes 2", [](OptionsForm &f) { f.leakText = "1"; }, -1, "",
         [](const WorkstationSettings &s) { return s.error.Utechk == 2; }},
        {"leak 150 becomes 100", [](OptionsForm &f) { f.leakText = "150"; }, -1, "",
         [](const WorkstationSettings &s) { return s.error.Utechk == 100; }},
        {"negative leak refused", [](OptionsForm &f) { f.leakText = "-5"; }, TabErrors, "Проверьте параметры ошибок",
         [](const WorkstationSettings &s) { return s.error.Utechk == 2; }},
        {"seven digits never stays on", [](OptionsForm &f) { f.sevenDigits = true; }, -1, "",
         [](const WorkstationSettings &s) { return !s.form.F_Seven; }},
        {"leak and mix options", [](OptionsForm &f) { f.leakMix2 = true; f.m2EqM1Of1 = true; }, -1, "",
         [](const WorkstationSettings &s) { return s.form.UtchPodm == 2 && s.form.M2EqM1 == 1; }},
        {"removed exchange module", [](OptionsForm &f) { f.modulePaths[ModuleExchange] = ""; f.startExchange = false; },
         -1, "", [](const WorkstationSettings &s) { return s.names.Dis.isEmpty() && !s.obmen.F_obmen; }},
        {"hidden object-list column", [](OptionsForm &f) { f.objectListColumns[3] = false; }, -1, "",
         [](const WorkstationSettings &s) { return !s.splitters.objectList[5].visible && s.splitters.objectList[4].visible; }},
        {"mass flow and volume integrators", [](OptionsForm &f) { f.flowKind = 1; f.integratorKind = 0; }, -1, "",
         [](const WorkstationSettings &s) { return s.obmen.F_rashod && !s.obmen.F_integr; }},
        {"VIS credentials", [](OptionsForm &f) { f.visLogin = "op"; f.visPassword = "s3cret"; }, -1, "",
         [](const WorkstationSettings &s) { return s.vis.login == "op" && s.vis.password == "s3cret"; }},
    };
    for (const OkCase &c : cases) {
        // Called by hand to give each case a fresh state with default settings; otherwise one
        // case's stored values would reach the next. The model is created after it, because SetUp
        // replaces the state the model refers to.
        SetUp();
        SettingsDialogModel model(*state);
        c.change(model.form);
        const SettingsDialogModel::AcceptResult r = model.accept(autostart, "/opt/veltrano");
        EXPECT_EQ(r.accepted, c.tab < 0) << c.name;
        EXPECT_EQ(r.tab, c.tab) << c.name;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.name;
        if (c.stored) {
            EXPECT_TRUE(c.stored(state->settings)) << c.name;
        }
    }
}

TEST_F(SettingsTest, RefusedOkStoresNothingAndAutostartFailureKeepsTheDialogOpen)
{
    SettingsDialogModel model(*state);
    // Set to the opposite of the stored value, so that storing it would be noticed.
    model.form.noticesOn = !state->settings.timer.F_errmes;
    model.form.leakText = "x";
    EXPECT_FALSE(model.accept(autostart, "/opt/v").accepted);
    // The notice flag itself is valid, yet it is not stored: the bad leak text is found before
    // anything is written.
    EXPECT_NE(state->settings.timer.F_errmes, model.form.noticesOn);

    model.form.leakText = "5";
    model.form.autostart = true;
    autostart.error = "Permission denied";
    const auto refused = model.accept(autostart, "/opt/v");
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.message, "Permission denied");
    // The flag keeps its old value when the entry could not be written, so the next OK sees a
    // difference and tries again.
    EXPECT_FALSE(state->settings.obmen.F_autorun);
    EXPECT_EQ(state->settings.error.Utechk, 5);   // what came before the autostart step stays

    autostart.error.clear();
    EXPECT_TRUE(model.accept(autostart, "/opt/v").accepted);
    EXPECT_TRUE(state->settings.obmen.F_autorun);
    // The failed attempt and the repeated one.
    EXPECT_EQ(autostart.calls, (QList<bool>{true, true}));
    EXPECT_TRUE(model.accept(autostart, "/opt/v").accepted);   // unchanged: not written again
    EXPECT_EQ(autostart.calls.size(), 2);
}

TEST_F(SettingsTest, TabMasks)
{
    EXPECT_EQ(optionsTabCaptions().size(), kOptionsTabCount);
    for (int tab = 0; tab < kOptionsTabCount; ++tab) {
        EXPECT_TRUE(optionsTabShown(kAllOptionsTabs, tab));
        // The module mask shows one tab and the report mask two; each tab is asked for, so a stray
        // bit would be found.
        EXPECT_EQ(optionsTabShown(kModuleOptionsTab, tab), tab == TabModules) << tab;
        EXPECT_EQ(optionsTabShown(kReportOptionsTabs, tab), tab == TabReport || tab == TabReportTable) << tab;
    }
}

TEST_F(SettingsTest, PasswordChanges)
{
    SettingsDialogModel model(*state);
    const struct {
        const char *oldPassword, *newPassword, *confirm;
        PasswordChange result;
        const char *afterwards;   // the password that is right afterwards
    } steps[] = {
        {"x", "a", "a", PasswordChange::WrongPassword, ""},   // none set: only an empty old one is right
        {"", "Secret", "secret", PasswordChange::Mismatch, ""},
        {"", "Secret", "Secret", PasswordChange::Changed, "Secret"},
        {"secret", "b", "b", PasswordChange::WrongPassword, "Secret"},   // case counts
        {"Secret", "", "", PasswordChange::Changed, ""},                 // empty: no password at start
    };
    // The steps run on one model and build on each other: each old password is judged against what
    // the step before left stored.
    for (const auto &s : steps) {
        EXPECT_EQ(model.changePassword(s.oldPassword, s.newPassword, s.confirm), s.result) << s.oldPassword;
        const QString stored = state->settings.sn.Identificator;
        if (QString(s.afterwards).isEmpty()) {
            // An empty password is stored as an empty text, not in hashed or otherwise converted
            // form, which is how "no password" is recognised.
            EXPECT_TRUE(stored.isEmpty());
        } else {
            EXPECT_NE(stored, QString(s.afterwards));   // never kept in clear
            EXPECT_TRUE(verifyStartupPassword(stored, s.afterwards));
        }
    }
    EXPECT_EQ(SettingsDialogModel::passwordChangeText(PasswordChange::Mismatch),
              "Введенные оригинал и подтверждение пароля несовпадают. Повторите ввод.");
}

TEST_F(SettingsTest, DownloadTimesTakeEffectAtOnce)
{
    SettingsDialogModel model(*state);
    EXPECT_EQ(model.form.hourlyCaption, "Ежечасная автодокачка архивов в ЧЧ:10");
    // The prompter hands these out in turn. Blank input is asked again without a message, while
    // "ab" and 75 each bring a refusal first, which puts the first refusal at asked[2].
    prompts.inputs = {"  ", "ab", "75", "5"};
    model.editHourlyMinute();
    EXPECT_EQ(state->settings.obmen.TH_min, 5);
    EXPECT_EQ(model.form.hourlyCaption, "Ежечасная автодокачка архивов в ЧЧ:5");
    EXPECT_EQ(prompts.asked.size(), 6);   // four inputs and two refusals
    EXPECT_EQ(prompts.asked[2].text, "Неверное значение времени.");

    // Cleared so that the list compared below holds the daily questions alone.
    prompts.asked.clear();
    // One input per rule: two digits are needed for the hour, then the hour and the minute are
    // checked separately, each with its own message. The question is repeated until 07:30 passes.
    prompts.inputs = {"7:30", "25:00", "07:60", "07:30"};
    model.editDailyTime();
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Укажите время в формате ЧЧ:MM", "Неверное значение времени.",
                                  "Укажите время в формате ЧЧ:MM", "Неверное значение времени (ЧЧ).",
                                  "Укажите время в формате ЧЧ:MM", "Неверное значение времени (ММ).",
                                  "Укажите время в формате ЧЧ:MM"}));
    EXPECT_EQ(state->settings.obmen.TD_hr, 7);
    EXPECT_EQ(state->settings.obmen.TD_min, 30);
    EXPECT_EQ(model.form.dailyCaption, "Ежедневная автодокачка архивов в 07:30");

    // An empty script acts as the operator cancelling, and the stored time must survive it.
    prompts.inputs.clear();   // cancel
    model.editDailyTime();
    EXPECT_EQ(state->settings.obmen.TD_hr, 7);
}

TEST_F(SettingsTest, ModulePathsLoseOnlyALeadingProgramFolder)
{
    SettingsDialogModel model(*state);
    const QString program = dir.path();
    // Inside the program folder, so the path is kept relative to it.
    model.chooseModulePath(ModuleExchange, program + "/Program/divivororur");
    EXPECT_EQ(model.form.modulePaths[ModuleExchange], "Program/divivororur");
    // The program folder's text deeper in a path stays.
    model.chooseModulePath(ModuleConsole, "/mnt/copy" + program + "/tarvimonel");
    EXPECT_EQ(model.form.modulePaths[ModuleConsole], "/mnt/copy" + program + "/tarvimonel");
    // A folder that only begins like the program folder is not inside it.
    model.chooseModulePath(ModuleMap, program + "x/Karta.dvp");
    EXPECT_EQ(model.form.modulePaths[ModuleMap], program + "x/Karta.dvp");
    // Set by choosing a path; the runner's restart notice depends on such a change.
    EXPECT_TRUE(model.moduleChanged);

    // Removing the exchange module also unticks and disables its automatic start, since there is
    // nothing left to start.
    model.clearModulePath(ModuleExchange);
    EXPECT_TRUE(model.form.modulePaths[ModuleExchange].isEmpty());
    EXPECT_FALSE(model.form.startExchange);
    EXPECT_FALSE(model.form.startExchangeEnabled);
    // The mask has one bit per module, at the module's number.
    EXPECT_TRUE(model.missingModulesMask() & (1u << ModuleExchange));
    // With no path chosen the file dialog opens in the program folder.
    EXPECT_EQ(model.moduleDialogFolder(ModuleExchange), dir.path());
}

TEST_F(SettingsTest, InstantValuesFolder)
{
    // An empty setting makes the check fall back to a Temp folder in the program folder, create it
    // and store its path.
    state->settings.names.Mon.clear();
    SettingsDialogModel model(*state);
    // An empty text means no error.
    EXPECT_TRUE(model.instantValuesChecked().isEmpty());
    EXPECT_EQ(state->settings.names.Mon, dir.filePath("Temp"));
    EXPECT_TRUE(QDir(dir.filePath("Temp")).exists());
    EXPECT_EQ(model.form.instantValuesCaption, "Сохранять мгновенные значения в " + dir.filePath("Temp"));
    model.setInstantValuesFolder("/data/mon");
    // A folder chosen by the operator is stored with a slash added at its end; the default above
    // has none.
    EXPECT_EQ(state->settings.names.Mon, "/data/mon/");
}

TEST_F(SettingsTest, ReportColumnOrder)
{
    ReportColumnOrder order;
    // Each column gets a name with its own number, so that a row's name tells which column it came
    // from.
    for (int c = 0; c < 24; ++c)
        state->settings.report.FieldNam[size_t(c)] = QStringLiteral("имя%1").arg(c);
    order.fill(state->settings.report, tables);
    EXPECT_EQ(order.row(2).name, tables.ArchiveColumnNames[2]);
    // Rows 0, 1 and 23 hold columns without decimals, so the grid leaves their cell blank.
    for (int r : {0, 1, 23}) {
        EXPECT_FALSE(order.offersDecimals(r)) << r;
        EXPECT_TRUE(order.decimalsText(r, tables).isEmpty()) << r;
    }
    EXPECT_EQ(order.decimalsText(2, tables), QString::number(tables.ColumnDecimals[2]));

    // Both moves return the row where the column now stands; at the edges that is the same row.
    EXPECT_EQ(order.moveUp(0), 0);
    EXPECT_EQ(order.moveDown(23), 23);
    EXPECT_EQ(order.moveDown(2), 3);   // columns 2 and 3 trade places
    EXPECT_EQ(order.row(3).column, 2);
    EXPECT_EQ(order.row(2).column, 3);
    // Decimals stay with their column.
    order.setDecimals(3, 6, tables);
    EXPECT_EQ(tables.ColumnDecimals[2], 6);
    EXPECT_EQ(order.decimalsText(3, tables), "6");
    order.setDecimals(0, 5, tables);   // date: no decimals
    EXPECT_EQ(tables.ColumnDecimals[0], builtinColumnDecimals()[0]);

    // The name list offers only names in the grid; picking one renames the row.
    order.setUserName(5, "имя2");
    QStringList choices = order.nameChoices();
    EXPECT_EQ(choices.count("имя2"), 1);
    EXPECT_FALSE(choices.contains("имя5"));
    // A blank name is left out of the choices.
    order.setUserName(6, "");
    EXPECT_FALSE(order.nameChoices().contains(""));

    // A copy: state->settings keeps the old names and order, which the restore further down reads
    // back.
    ReportSection stored = state->settings.report;
    order.storeInto(stored);
    EXPECT_EQ(stored.OrderCol[2], 3);
    EXPECT_EQ(stored.OrderCol[3], 2);
    EXPECT_EQ(stored.FieldNam[5], "имя2");

    // "Восстановить": default order, names as the main window holds them.
    order.restoreDefaultOrder(state->settings.report, tables);
    for (int r = 0; r < 24; ++r) {
        EXPECT_EQ(order.row(r).column, r);
        EXPECT_EQ(order.row(r).userName, QStringLiteral("имя%1").arg(r));
    }
    // Decimals live in the tables, not in the order, so the restore leaves the 6 in place.
    EXPECT_EQ(order.decimalsText(2, tables), "6");
    // Heights are held between 8 and 32.
    EXPECT_EQ(clampRowHeight(40), 32);
    EXPECT_EQ(clampRowHeight(5), 8);
}

TEST(HotWaterBands, TableFromTheDefaults)
{
    DhwBandTable table;
    table.fill(DhwTemperatureBands{});
    // The table runs against the arrays: row r shows band 6 - r, so row 1 is band 5 and row 6 is
    // band 0. A threshold of 0 marks an unused band and appears blank, as for night band 1. Band 0
    // shows a text in place of its 100 percent.
    const QStringList expected[7] = {
        {"ДЕНЬ 6:00-23:00, град.", "% СНЯТИЯ", "НОЧЬ 23:00-6:00, град."},
        {"<54", "10", "<52"}, {"<51", "20", "<49"}, {"<48", "30", "<46"},
        {"<45", "40", "<43"}, {"<42", "50", ""}, {"<40", "ПО ТАРИФУ ХВС", "<40"},
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(table.cell(Cell{r, c}), expected[r][c]) << r << "," << c;
    // The heading row and the percent of the last row are fixed; the other percents can be edited.
    EXPECT_FALSE(DhwBandTable::isEditable(Cell{6, 1}));
    EXPECT_FALSE(DhwBandTable::isEditable(Cell{0, 0}));
    EXPECT_TRUE(DhwBandTable::isEditable(Cell{5, 1}));
}

TEST(HotWaterBands, SynchronousShiftMovesEveryOtherThreshold)
{
    DhwBandTable table;
    table.fill(DhwTemperatureBands{});
    // Band 2 (row 4) day threshold 45 -> 47.
    const int old = table.threshold(Cell{4, 0});
    table.setCell(Cell{4, 0}, "<47");
    // Adds 2 to the other thresholds of day and night and leaves the edited cell at 47, not 49.
    table.shiftThresholds(Cell{4, 0}, 47 - old);
    DhwTemperatureBands bands;
    table.storeInto(bands);
    EXPECT_EQ(bands.day, (std::array<int, 6>{42, 44, 47, 50, 53, 56}));
    // The 0 of night band 1 stays 0: an unused band is not shifted, as that would turn it into a
    // real threshold of 2.
    EXPECT_EQ(bands.night, (std::array<int, 6>{42, 0, 45, 48, 51, 54}));
    EXPECT_EQ(bands.percent[0], 100.0f);

    table.setCell(Cell{1, 2}, "");   // an emptied threshold: the band is no longer used
    // The comma is read as the decimal separator.
    table.setCell(Cell{1, 1}, "12,5");
    table.storeInto(bands);
    EXPECT_EQ(bands.night[5], 0);
    EXPECT_FLOAT_EQ(bands.percent[5], 12.5f);
}

TEST(HotWaterBands, PercentBoundsAndLookup)
{
    bool notNumber = false;
    EXPECT_DOUBLE_EQ(*parseBandPercent("12.5", &notNumber), 12.5);
    EXPECT_DOUBLE_EQ(*parseBandPercent(" 12,5 ", &notNumber), 12.5);
    EXPECT_DOUBLE_EQ(*parseBandPercent("100", &notNumber), 100);
    EXPECT_FALSE(parseBandPercent("150", &notNumber));
    // A number out of range gives no value but leaves the flag false, so the caller can tell 150
    // from text that is no number.
    EXPECT_FALSE(notNumber);
    EXPECT_FALSE(parseBandPercent("-1", &notNumber));
    EXPECT_FALSE(parseBandPercent("abc", &notNumber));
    EXPECT_TRUE(notNumber);
    EXPECT_EQ(bandPercentCellText(" 12.5 "), "12,5");
    EXPECT_EQ(*parseBandThreshold(" 47 "), 47);
    EXPECT_FALSE(parseBandThreshold("4.5"));

    const DhwTemperatureBands bands;
    // The lowest threshold above the temperature wins: 44 is not below 42 but is below 45, so band
    // 2 gives 40. At 39 the limit of 40 applies and gives 100; at 60 no threshold is reached and
    // nothing is taken off.
    EXPECT_FLOAT_EQ(bands.percentFor(44.0, true), 40);
    EXPECT_FLOAT_EQ(bands.percentFor(39.0, true), 100);
    EXPECT_FLOAT_EQ(bands.percentFor(60.0, true), 0);
    EXPECT_FLOAT_EQ(bands.percentFor(41.0, false), 40);   // night band 1 is unused
}

TEST(Autostart, EntryIsWrittenAndRemoved)
{
    QTemporaryDir config;
    // A temporary folder takes the place of the user's configuration, so running the test leaves
    // no real autostart entry.
    XdgAutostart autostart(config.path());
    EXPECT_TRUE(autostart.setAutostart("/opt/Вельтрано 3/veltrano", true).isEmpty());
    QFile f(autostart.entryPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // The program path has a space and must be quoted in Exec, while Path takes it as it is.
    EXPECT_TRUE(text.contains("Exec=\"/opt/Вельтрано 3/veltrano\"\n"));
    EXPECT_TRUE(text.contains("Path=/opt/Вельтрано 3\n"));
    f.close();
    // Exec is the fourth line, hence section 3. The dollar sign gets a backslash for the quoting,
    // doubled again by the rules for string values, and a percent sign is doubled so that it is
    // not read as a field code.
    EXPECT_EQ(XdgAutostart::entryText("/a/$b%c").section('\n', 3, 3), "Exec=\"/a/\\\\$b%%c\"");
    // Removing the entry needs no program path.
    EXPECT_TRUE(autostart.setAutostart(QString(), false).isEmpty());
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
}

// ---- after the dialog ----

namespace {

struct FakeHost : SettingsDialogHost {
    // Stands for the whole dialog: edits the model and returns true for OK, false for cancel. It
    // must be set before the runner is started, since calling an empty std::function throws.
    std::function<bool(SettingsDialogModel &)> show;
    QStringList calls;
    bool groupView = false, mapView = false;
    bool showSettingsDialog(SettingsDialogModel &model) override { return show(model); }
    void applyAcceptedSettings() override { calls << "apply"; }
    bool groupViewShown() const override { return groupView; }
    bool mapViewShown() const override { return mapView; }
    void repaintMap() override { calls << "repaintMap"; }
    void setStatusText(int panel, const QString &text) override { calls << QStringLiteral("status%1:%2").arg(panel).arg(text); }
};

struct FakeExchange : NoExchangeProgram {
    // FindExchangeWindow returns this value as it is, so true there means that the program was not
    // found.
    bool missing = false;
    QStringList calls;
    bool FindExchangeWindow() override { calls << "find"; return missing; }
    bool postToExchange(quint32 msg, qint64 w, qint64 l) override
    {
        calls << QStringLiteral("post %1 %2 %3").arg(msg).arg(w).arg(l);
        return true;
    }
    void sendVisCredentials() override { calls << "vis"; }
};

struct FakeMonitoring : NoMonitoring {
    QStringList calls;
    void applyTimerSettings() override { calls << "timers"; }
    void refreshSoon() override { calls << "refresh"; }
};

struct FakeNotices : NoticeControl {
    // Holds hold, release and restart calls; the row and close events are ignored, as the runner
    // tests look at the order of the other three.
    QStringList calls;
    void signalRowChanged(int) override {}
    void noticeClosed() override {}
    void setHeld(bool held) override { calls << (held ? "hold" : "release"); }
    void restart() override { calls << "restart"; }
};

struct FakeViews : NoViews {
    // Counts rebuilds of the object list, whatever the arguments.
    int builds = 0;
    void BuildObjectList(int, bool) override { ++builds; }
};

struct RunnerTest : SettingsTest {
    FakeHost host;
    FakeExchange exchange;
    FakeMonitoring monitoring;
    FakeNotices notices;
    FakeViews views;
    std::unique_ptr<OptionsRunner> runner;
    void SetUp() override
    {
        SettingsTest::SetUp();
        // With start-up incomplete an OK hands nothing over, so the tests for the running program
        // need this set.
        state->StartupComplete = true;
        runner = std::make_unique<OptionsRunner>(*state, host, views, monitoring, exchange);
        runner->setNoticeControl(&notices);
    }
    // The dialog: `edit` on the form, then OK.
    void runOk(const std::function<void(SettingsDialogModel &)> &edit)
    {
        // The lambda refers to edit by reference and is valid only during this call. Each runOk
        // sets it anew before the runner uses it.
        host.show = [&](SettingsDialogModel &m) {
            edit(m);
            // A local switch that always succeeds, so no case here can fail on autostart or touch
            // a real entry.
            NoAutostart none;
            return m.accept(none, "/opt/v").accepted;
        };
        runner->runSettingsDialog();
    }
};

} // namespace

TEST_F(RunnerTest, FastMonitoringIsHandedOverAfterOk)
{
    runOk([](SettingsDialogModel &m) {
        m.form.fastMonitor = true;
        m.form.fastMonitorMeter = "1234";
    });
    const QString post = QStringLiteral("post %1 ").arg(protocol::WM_ARCHIVE_READ);
    // The window is looked up before anything is posted. wParam 3 switches fast monitoring on, and
    // lParam carries the meter number.
    EXPECT_EQ(exchange.calls, (QStringList{"find", post + "3 1234"}));
    EXPECT_TRUE(host.calls.contains("status2:Счетчик № 1234: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ"));
    EXPECT_TRUE(state->settings.obmen.F_opros);
    EXPECT_EQ(state->settings.obmen.N_opros, 1234);
    // Notices are held before the dialog opens and restarted before the release, which comes last.
    EXPECT_EQ(notices.calls, (QStringList{"hold", "restart", "release"}));
    EXPECT_EQ(monitoring.calls, (QStringList{"timers", "refresh"}));

    // Unchanged: nothing is sent again. Off: wParam 2 with the last accepted number.
    exchange.calls.clear();
    runOk([](SettingsDialogModel &) {});
    EXPECT_TRUE(exchange.calls.isEmpty());
    // The "x" does not stop the OK, because the meter text is not checked with fast monitoring
    // off; the stored 1234 is sent instead.
    runOk([](SettingsDialogModel &m) { m.form.fastMonitor = false; m.form.fastMonitorMeter = "x"; });
    EXPECT_EQ(exchange.calls, (QStringList{"find", post + "2 1234"}));
    // A single space overwrites the earlier text in the status panel.
    EXPECT_TRUE(host.calls.contains("status2: "));

    // No exchange program: said so; the new state is kept.
    exchange.calls.clear();
    exchange.missing = true;
    runOk([](SettingsDialogModel &m) { m.form.fastMonitor = true; m.form.fastMonitorMeter = "77"; });
    EXPECT_EQ(exchange.calls, QStringList{"find"});
    EXPECT_EQ(prompts.asked.last().text, "Программа обмена с ТС не найдена!");
    // Settings are stored by accept() before the hand-over, so a missing program does not undo
    // them.
    EXPECT_EQ(state->settings.obmen.N_opros, 77);
}

TEST_F(RunnerTest, CredentialsRestartNoticeAndCancel)
{
    // Cancel after a changed password: nothing sent, nothing stored.
    host.show = [](SettingsDialogModel &m) {
        m.form.visPassword = "new";
        return false;
    };
    runner->runSettingsDialog();
    EXPECT_TRUE(exchange.calls.isEmpty());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(state->settings.vis.password.isEmpty());

    // The state still has no password after the cancel, so this OK counts as a change and sends
    // the credentials once, with no restart notice.
    runOk([](SettingsDialogModel &m) { m.form.visPassword = "new"; });
    EXPECT_EQ(exchange.calls, QStringList{"vis"});
    EXPECT_TRUE(prompts.asked.isEmpty());

    // A module path changed: the restart notice now and after every later OK.
    runOk([this](SettingsDialogModel &m) { m.chooseModulePath(ModuleMap, dir.filePath("Map/a.dvp")); });
    runOk([](SettingsDialogModel &) {});
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[0].text, "Изменения вступят в силу после перезагрузки приложения");
    // The chosen file lies in the program folder and is therefore stored relative to it.
    EXPECT_EQ(state->settings.names.Map, "Map/a.dvp");

    // At start-up (module page) OK gives neither notice nor hand-over.
    state->StartupComplete = false;
    // Cleared so that the checks below see this OK alone; the changed module path would otherwise
    // have left its earlier notices in the list.
    prompts.asked.clear();
    exchange.calls.clear();
    runOk([](SettingsDialogModel &m) { m.form.fastMonitor = true; m.form.fastMonitorMeter = "5"; });
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(exchange.calls.isEmpty());
}

TEST_F(RunnerTest, ColoursAfterOkAndTheGroupView)
{
    // With the group view shown, an OK rebuilds the object list once so that the new group colours
    // appear.
    host.groupView = true;
    runOk([](SettingsDialogModel &m) {
        m.form.stateColours[0] = 0x123456;
        m.form.bigMarks[0] = true;
        m.form.groupColours[2] = 0x00FF00;
    });
    EXPECT_EQ(state->settings.map.SchColor[0], 0x123456);
    // A ticked big mark is stored as size 1.
    EXPECT_EQ(state->settings.map.SchSize[0], 1);
    EXPECT_EQ(state->settings.table.GrpColor[2], 0x00FF00);
    EXPECT_EQ(views.builds, 1);
    EXPECT_TRUE(host.calls.contains("apply"));
    // The map is not on screen yet, so it is not repainted.
    EXPECT_FALSE(host.calls.contains("repaintMap"));

    // The map shown: its marks are repainted in the new colours.
    host.mapView = true;
    // Cleared so that the repaint found below belongs to the second OK.
    host.calls.clear();
    runOk([](SettingsDialogModel &m) { m.form.stateColours[0] = 0x654321; });
    EXPECT_TRUE(host.calls.contains("repaintMap"));
}
