// The start-up in its fixed order and the close, with a recording window and views.
#include "database/dispatcherdb.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/backupfileset.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/shutdownsequence.h"
#include "workstation/core/startupsequence.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ws;

namespace {

// One object plays the host of both the start and the close. Apart from closeRequested, each
// override appends its name to the log, which is the same list that the recording views and the
// recording exchange write to. Calls made to different collaborators therefore land in one
// sequence, and a test can compare the order across them with a single list. The log is held by
// reference and must outlive the host.
class RecordingHost : public StartupHost, public ShutdownHost {
public:
    QStringList &log;
    explicit RecordingHost(QStringList &l) : log(l) {}
    // Each prompt takes one answer from the front, so the list shrinks as prompts are shown.
    QStringList typed;                 // answers of the password prompt; empty: closed
    // The result tells the start whether the module page was accepted. Tests replace it to change
    // files between rounds, as an operator would.
    std::function<bool()> moduleDialog = [] { return false; };
    // The tab mask as it was while the dialog was open; -1 means the dialog never ran or no state
    // was attached. It has to be caught at that moment, because the start puts the mask back to
    // 0xFFFF afterwards.
    int moduleTabMaskSeen = -1;
    // Attached in SetUp, because the host is constructed before the state exists.
    WorkstationState *state = nullptr;

    void applySettings(const WorkstationState &) override { log << "applySettings"; }
    // The comparison belongs to the caller and arrives as check. With no typed answer left, check
    // is not called and the result is false, which is how a closed prompt looks to the start.
    bool promptPassword(const std::function<bool(const QString &)> &check) override
    {
        log << "promptPassword";
        return !typed.isEmpty() && check(typed.takeFirst());
    }
    void buildAboutBoxUnseen() override { log << "aboutUnseen"; }
    void bringToFront() override { log << "front"; }
    bool runModuleSettings() override
    {
        log << "moduleSettings";
        moduleTabMaskSeen = state ? state->OptionsTabMask : -1;
        return moduleDialog();
    }
    bool closeRequested() const override { return false; }
    void setUpGrids() override { log << "grids"; }
    void applyGroupViewAndTabs() override { log << "groupViewAndTabs"; }
    void createProgressGauge() override { log << "gauge"; }
    void storeWindowSettings(WorkstationState &s) override
    {
        log << "storeWindow";
        // A mark to be found again: the close test reads View=2 back from the settings file, which
        // works only if the window values are stored before the settings are written.
        s.settings.table.View = 2;
    }
    void releaseWindowResources() override { log << "release"; }
};

// Only the calls whose order or arguments matter here are overridden; the rest stay as NoViews has
// them. Arguments go into the log text, with a bool written as 0 or 1, so BuildObjectList(1, true)
// becomes "BuildObjectList 1 1".
class RecordingViews : public NoViews {
public:
    QStringList &log;
    explicit RecordingViews(QStringList &l) : log(l) {}
    void LoadMap(const QString &cmd) override { log << "LoadMap " + cmd; }
    void BuildObjectList(int row, bool keep) override { log << QStringLiteral("BuildObjectList %1 %2").arg(row).arg(keep); }
    void FillFilterCombos(bool keep) override { log << QStringLiteral("FillFilterCombos %1").arg(keep); }
    void RestoreTabCaptions() override { log << "RestoreTabCaptions"; }
    void showTableView() override { log << "TblShow"; }
    void showMapView() override { log << "MapShow"; }
    void showSchemesView() override { log << "ShmShow"; }
    void releaseMap() override { log << "releaseMap"; }
};

class RecordingExchange : public NoExchangeProgram {
public:
    QStringList &log;
    explicit RecordingExchange(QStringList &l) : log(l) {}
    void ListComPorts() override { log << "ListComPorts"; }
};

// Pausing and resuming flip the running flag as well as counting. The counters let a test tell
// monitoring that was paused and brought back from monitoring that was never touched, since the
// flag ends up the same in both cases.
class FakeMonitoring : public NoMonitoring {
public:
    bool running = false;
    int paused = 0, resumed = 0;
    bool isRunning() const override { return running; }
    void PauseMonitoring() override { ++paused; running = false; }
    void resumeTimers() override { ++resumed; running = true; }
};

// Member order matters. The log comes before the host, views and exchange that keep references to
// it, and the state comes last, so it is destroyed first, while the tables, the prompter and the
// temporary folders still exist.
struct StartupTest : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir busDir;
    ScriptedPrompter prompts;
    GlobalTables tables;
    QStringList log;
    RecordingHost host{log};
    RecordingViews views{log};
    RecordingExchange exchange{log};
    FakeMonitoring monitoring;
    std::unique_ptr<WorkstationState> state;

    QString path(const QString &relative) const { return QDir(dir.path()).filePath(relative); }
    QString iniPath() const { return path("veltrano.INI"); }
    QString dbPath() const { return path("Program/DataBase/ZoveZuve.db"); }
    QString cfgPath() const { return path("Program/DataBase/ZoveZuve.cfg"); }

    // Leaves an empty file, creating its parent folders first; an existing file is truncated. A
    // failed ASSERT in a helper like this returns only from the helper, and the calling test goes
    // on.
    void touch(const QString &relative)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Builds a complete installation in which a start succeeds, so that a test has to break just
    // the one thing it is about. No settings file is written: without writeIni a test runs on the
    // default settings.
    void SetUp() override
    {
        qputenv("VELTRANO_BUS_DIR", busDir.path().toLocal8Bit());
        setPrompter(&prompts);
        InitMainTables(tables);
        QDir(dir.path()).mkpath("Program/DataBase");
        QDir(dir.path()).mkpath("Arhiv");
        ASSERT_TRUE(dispatcherdb::create(dbPath()).ok);
        // Empty files are enough for these modules, as the start succeeds with them; tests remove
        // one of them to make it missing.
        touch("Map/Karta/Karta.dir");
        touch("Program/divivororur");
        touch("Program/sklavor");
        touch("Program/tarvimonel");
        state = std::make_unique<WorkstationState>(dir.path(), iniPath(), tables);
        // Qt keeps connection names for the whole process, so the fixture's address is worked into
        // the name to keep it apart from other connections.
        state->connectionName = QStringLiteral("startup-%1").arg(quintptr(this));
        host.state = state.get();
    }
    // The connection is closed here while the database folder still exists. This also runs after
    // tests where the start never reached the database or the close has already dropped the
    // connection, so closing an absent name has to be harmless. The prompter is unset because it
    // is a member of the fixture about to be destroyed.
    void TearDown() override
    {
        dispatcherdb::close(state->connectionName);
        setPrompter(nullptr);
    }

    // Replaces the whole file, so sections from an earlier call do not linger. The state already
    // exists by then, so a test relies on the start itself reading the settings.
    void writeIni(const QByteArray &text)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Each call makes a new sequence over the same state and recorders. Whatever carries over
    // between two starts in one test is therefore held by those, and a test that starts twice has
    // to clear the log itself.
    StartupResult start()
    {
        return StartupSequence(*state, host, views, exchange).run();
    }

    // Inserts n meters through a connection of its own, before the start opens the database.
    // Streets run up the alphabet while house and number rise with i: for n = 3 the numbers are
    // 1000, 1001 and 1002 on streets а, б and в. Rows can thus be matched to their index after
    // loading.
    void addRows(int n)
    {
        ASSERT_TRUE(dispatcherdb::open(dbPath(), "fill").ok);
        {
            // The database handle and the queries live in this inner block so that they are gone
            // before the connection is closed; Qt warns about a connection removed while still in
            // use, and its queries stop working.
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            for (int i = 0; i < n; ++i) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\") VALUES (?, ?, 1, ?)");
                q.addBindValue(QStringLiteral("Улица %1").arg(QChar(0x0430 + i)));
                q.addBindValue(QString::number(i));
                q.addBindValue(1000 + i);
                ASSERT_TRUE(q.exec());
            }
        }
        dispatcherdb::close("fill");
    }
};

} // namespace

TEST_F(StartupTest, FullStartInItsFixedOrder)
{
    addRows(3);
    const StartupResult r = start();
    ASSERT_EQ(r.outcome, StartupOutcome::Running) << r.error.toStdString();
    // The object list is built three times: once with keep set, before the filter combos are
    // filled, then again after them and after the tabs. The map command comes last.
    EXPECT_EQ(log, (QStringList{"applySettings", "aboutUnseen", "grids", "BuildObjectList 1 1",
                                "FillFilterCombos 0", "BuildObjectList 1 0", "groupViewAndTabs",
                                "RestoreTabCaptions", "BuildObjectList 1 0", "gauge", "TblShow",
                                "ListComPorts", "LoadMap Map\\Karta\\Karta.dir"}));
    // Three rows and all modules present leave nothing to ask about; an empty list would already
    // add a prompt.
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(state->StartupComplete);
    // The stored path stays relative with backslashes, while the mask path is a full path in the
    // form the file system takes.
    EXPECT_EQ(state->DatabasePath, "Program\\DataBase\\ZoveZuve.db");
    EXPECT_EQ(state->controlMaskPath, cfgPath());
    EXPECT_EQ(state->meters.meterCount(), 3);
    EXPECT_EQ(state->meters.work.size(), 3u);
    EXPECT_EQ(state->meters.masks.size(), 3u);
    // The shown rows and the masks are parallel arrays: the same index must mean the same meter.
    // With no mask file present, each mask starts at 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state->meters.shown[i].RowIndex, i);
        EXPECT_EQ(state->meters.shown[i].Number, 1000 + i);
        EXPECT_EQ(state->meters.masks[i].key, state->meters.shown[i].MeterKey);
        EXPECT_EQ(state->meters.masks[i].mask, 1);
    }
    EXPECT_EQ(tables.SchemeSeedRows[0].code, QStringLiteral("\u041C[3\u0437\u0432]"));
    EXPECT_EQ(tables.SchemeSeedRows[3].digital, 16);
}

// Working files of a run that was killed while it wrote are removed at the next start,
// in every folder the workstation writes to; a live writer's working file (the
// exchange program's), files of other names and other folders stay.
TEST_F(StartupTest, LeftoversOfAKilledRunAreRemovedAtTheNextStart)
{
    QTemporaryDir cache;
    // Set before the backup folder is asked for and unset only after the start, so that the test
    // and the start work out the same folder.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    const QString backup = QDir(privateBackupFolder(dir.path())).filePath("Table2.9c.tmp");
    // A working file is named after its target, then a hexadecimal part, then .tmp: 3fa2, 1a,
    // beef, c0ffee and 5 all fit.
    const QStringList leftovers = {"Program/DataBase/ZoveZuve.cfg.3fa2.tmp", "Arhiv/00012345.dvz.1a.tmp",
                                   "Temp/Table7.beef.tmp", "Report/Отчет.html.c0ffee.tmp", "veltrano.INI.5.tmp"};
    // Each name stays for its own reason: the first is locked below, the second is a finished
    // file, notes.tmp has no hexadecimal part, xyz is not hexadecimal, and the last fits the
    // pattern but lies in the map folder.
    const QStringList kept = {"Arhiv/00054321.dvz.77.tmp", "Arhiv/00012345.dvz", "Arhiv/notes.tmp",
                              "Arhiv/00012345.dvz.xyz.tmp", "Map/Karta/Karta.dir.1.tmp"};
    for (const QString &name : leftovers + kept)
        touch(name);
    QFile backupLeftover(backup);
    // QFile creates no folders, so this open relies on the backup folder already existing once its
    // path has been returned.
    ASSERT_TRUE(backupLeftover.open(QIODevice::WriteOnly));
    backupLeftover.close();
    // The exchange program still writes this one: it holds its lock.
    const int live = ::open(QFile::encodeName(path("Arhiv/00054321.dvz.77.tmp")).constData(), O_RDONLY);
    ASSERT_GE(live, 0);
    // A flock lock belongs to the open file description, not to the process, so the start meets it
    // as a foreign lock even though both run in this one process. It has to be held until the
    // start returns.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    const StartupResult r = start();
    ::close(live);
    qunsetenv("XDG_CACHE_HOME");
    ASSERT_EQ(r.outcome, StartupOutcome::Running) << r.error.toStdString();
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(backup));
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
}

// A settings file saved by an editor with a byte-order mark keeps its first section;
// one with a second [ComPorts] appended by hand is said at start, naming the section
// and the file, and the start goes on.
TEST_F(StartupTest, TheSettingsFilesFirstSectionIsReadAndARepeatedOneIsSaid)
{
    // One row keeps the message about an empty list away, so the only prompt left is the one about
    // the repeated section.
    addRows(1);
    // If the three mark bytes were taken as part of the first line, [Table] would be lost and the
    // default table view would open instead of the map.
    writeIni("\xEF\xBB\xBF[Table]\r\nView=0\r\n[ComPorts]\r\nCOM1=/dev/pts/1\r\n[ComPorts]\r\nCOM3=/dev/ttyUSB0\r\n");
    const StartupResult r = start();
    ASSERT_EQ(r.outcome, StartupOutcome::Running) << r.error.toStdString();
    EXPECT_TRUE(log.contains("MapShow")) << log.join(' ').toStdString();   // [Table] View=0: the map
    ASSERT_EQ(prompts.asked.size(), 1) << prompts.askedTexts().join(" | ").toStdString();
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("В файле настроек %1 раздел [ComPorts] повторяется: читается только "
                                                    "первый, строки следующих не учитываются. Перенесите их в первый "
                                                    "раздел [ComPorts].")
                                         .arg(iniPath()));
}

TEST_F(StartupTest, FirstViewAndMapCommandFollowTheSettings)
{
    struct Case { QByteArray ini; QString view; QString map; };
    // View 0 opens the map and 2 the schemes; 7 matches no view, so none is opened and the start
    // still succeeds. F_obmen=1 adds /d to the map command.
    const Case cases[] = {
        {"[Table]\r\nView=0\r\n[Obmen]\r\nF_obmen=1\r\n", "MapShow", "LoadMap Map\\Karta\\Karta.dir /d"},
        {"[Table]\r\nView=2\r\n", "ShmShow", "LoadMap Map\\Karta\\Karta.dir"},
        {"[Table]\r\nView=7\r\n", QString(), "LoadMap Map\\Karta\\Karta.dir"},
    };
    for (const Case &c : cases) {
        log.clear();
        writeIni(c.ini);
        ASSERT_EQ(start().outcome, StartupOutcome::Running);
        // The three bools add up to the number of different views shown, so this also catches a
        // second view opened beside the expected one.
        EXPECT_EQ(log.contains("MapShow") + log.contains("ShmShow") + log.contains("TblShow"), c.view.isEmpty() ? 0 : 1);
        if (!c.view.isEmpty()) {
            EXPECT_TRUE(log.contains(c.view)) << c.view.toStdString();
        }
        EXPECT_EQ(log.last(), c.map);
        // The next pass starts again on the same state and so under the same connection name,
        // which has to be free by then.
        dispatcherdb::close(state->connectionName);
    }
}

TEST_F(StartupTest, WrongOrCancelledPasswordEndsTheStartBeforeAnythingElse)
{
    writeIni("[SN]\r\nIdentificator=" + hashStartupPassword("Пароль").toUtf8() + "\r\n");
    // The first entry differs from the password only in the case of its first letter, so the
    // comparison must be case-sensitive. The empty list is a closed prompt. Both get the same
    // message and the same outcome.
    for (const QStringList &typed : {QStringList{"пароль"}, QStringList{}}) {
        log.clear();
        prompts.asked.clear();
        host.typed = typed;
        const StartupResult r = start();
        EXPECT_EQ(r.outcome, StartupOutcome::Declined);
        EXPECT_EQ(log, (QStringList{"applySettings", "promptPassword"}));
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].text, "Введен неправильный пароль");
        EXPECT_EQ(prompts.asked[0].caption, "Вельтрано");
        EXPECT_EQ(prompts.asked[0].icon, Prompter::Critical);
        EXPECT_FALSE(state->StartupComplete);
        EXPECT_FALSE(state->PasswordAccepted);
        // The prompt mode must not stay on after a refused password.
        EXPECT_FALSE(state->PasswordPromptMode);
    }
    // Nothing was written: the settings file is as it was, and no mask file exists.
    EXPECT_FALSE(QFile::exists(cfgPath()));
}

TEST_F(StartupTest, RightPasswordGoesOn)
{
    writeIni("[SN]\r\nIdentificator=" + hashStartupPassword("Пароль").toUtf8() + "\r\n");
    host.typed = {"Пароль"};
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    // The about box is missing from this sequence: it is built unseen only when no password is
    // set, and the prompt takes its place otherwise.
    EXPECT_EQ(log.mid(0, 3), (QStringList{"applySettings", "promptPassword", "grids"}));
    EXPECT_TRUE(state->PasswordAccepted);
}

TEST_F(StartupTest, MissingModulesAskUntilGivenOrDeclined)
{
    QFile::remove(path("Program/sklavor"));
    prompts.answers = {Prompter::No};
    EXPECT_EQ(start().outcome, StartupOutcome::Declined);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, StartupSequence::ModulesMissingText);
    EXPECT_TRUE(prompts.asked[0].text.startsWith("   Для работы"));
    EXPECT_EQ(prompts.asked[0].buttons, Prompter::YesNo);
    // Each missing module has its own bit; this one is 32, and ModuleRules shows 2 for the map and
    // 64 for the archive folder.
    EXPECT_EQ(state->MissingModulesMask, 32u);
    EXPECT_FALSE(state->StartupComplete);

    // Yes: the module page; the operator gives the reader on the second round.
    log.clear();
    prompts.asked.clear();
    prompts.answers = {Prompter::Yes, Prompter::Yes};
    int rounds = 0;
    // The first round accepts the page without supplying the file, so the start has to check the
    // modules again and ask a second time. Accepting the dialog alone is not enough to go on.
    host.moduleDialog = [&] {
        if (++rounds == 2)
            touch("Program/sklavor");
        return true;
    };
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    EXPECT_EQ(rounds, 2);
    // During the dialog only the module page is enabled; the full mask has to be back afterwards,
    // or later openings would be limited to that page.
    EXPECT_EQ(host.moduleTabMaskSeen, 2);
    EXPECT_EQ(state->OptionsTabMask, 0xFFFF);
    // Only the question and the dialog repeat. Settings are applied once, so the loop runs inside
    // a single start.
    EXPECT_EQ(log.mid(0, 7), (QStringList{"applySettings", "aboutUnseen", "front", "moduleSettings", "front",
                                          "moduleSettings", "grids"}));
}

TEST_F(StartupTest, WithNoSettingsDialogTheStartEndsInsteadOfAskingForever)
{
    QFile::remove(path("Map/Karta/Karta.dir"));
    host.moduleDialog = [] { return false; };
    EXPECT_EQ(start().outcome, StartupOutcome::Declined);
    // The map never appears in this test, so a start that kept asking would not return at all.
    EXPECT_EQ(prompts.asked.size(), 1);
}

TEST_F(StartupTest, ModuleRules)
{
    // An empty console path passes at start; an empty map or a missing archive folder does not.
    writeIni("[Names]\r\nPdu=\r\nMap=\r\nDvz=NoArchive\\\r\n");
    prompts.answers = {Prompter::No};
    EXPECT_EQ(start().outcome, StartupOutcome::Declined);
    // Exact equality matters: 2 + 64 = 66 is the map and the archive folder, and the empty console
    // path must add no bit of its own.
    EXPECT_EQ(state->MissingModulesMask, 2u | 64u);
}

TEST_F(StartupTest, EmptyObjectListSaysNoRecordsAndGoesOn)
{
    // No rows were added, so the list is empty. That is reported with a plain OK and is not a
    // reason to stop.
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, "dfads");
    EXPECT_EQ(prompts.asked[0].text, "Нет записей");
    EXPECT_EQ(prompts.asked[0].buttons, Prompter::OkOnly);
    EXPECT_EQ(state->meters.meterCount(), 0);
}

TEST_F(StartupTest, MasksComeFromTheFileWhenItsCountMatches)
{
    addRows(2);
    std::vector<int> keys = {1, 2};
    // Two entries for two meters, the mask first and the key second in each pair.
    ASSERT_TRUE(ControlMaskFile::write(cfgPath(), {{0x100, 1}, {0x200, 2}}).isEmpty());
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    EXPECT_EQ(state->meters.masks[0].mask, 0x100);
    EXPECT_EQ(state->meters.masks[1].mask, 0x200);
    // The mask is also carried into the shown row, so both places must agree after loading.
    EXPECT_EQ(state->meters.shown[1].ControlMask, 0x200);
}

TEST_F(StartupTest, UnreadableMaskFileIsShownAndAllMasksStartAtOne)
{
    addRows(1);
    // A folder in place of the file exists but cannot be read as one. Unlike removed read
    // permission, this also fails when the tests run as root.
    ASSERT_TRUE(QDir().mkpath(cfgPath()));
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, "Вельтрано 3.0");
    EXPECT_EQ(state->meters.masks[0].mask, 1);
}

TEST_F(StartupTest, DatabaseThatIsNotOneFailsTheStart)
{
    // The inner block closes the file, so its text is on disk before the start opens it.
    QFile::remove(dbPath());
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database at all, just text");
    }
    const StartupResult r = start();
    // Failed differs from Declined: the operator refused nothing, and the reason is given in the
    // error text. The start stops before the grids are set up.
    EXPECT_EQ(r.outcome, StartupOutcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(log.contains("grids"));
}

TEST_F(StartupTest, StartSeedsTheDatabase)
{
    ASSERT_TRUE(dispatcherdb::open(dbPath(), "strip").ok);
    // With codes from 4 up deleted, rows 4, 5 and 6 can only be there later if the start inserted
    // them. The query and its handle are temporaries that end with this statement, so the close on
    // the next line finds nothing in use.
    QSqlQuery(QSqlDatabase::database("strip", false)).exec("DELETE FROM \"Тип прибора\" WHERE \"Код\" >= 4");
    dispatcherdb::close("strip");
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    QSqlQuery q(QSqlDatabase::database(state->connectionName, false));
    ASSERT_TRUE(q.exec("SELECT count(*) FROM \"Тип прибора\" WHERE \"Код\" IN (4, 5, 6)"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
}

// ---- close ----

TEST_F(StartupTest, CloseQuestions)
{
    // The questions need no finished start; they work from the state and the monitoring alone.
    ShutdownSequence close(*state, host, views, monitoring);
    monitoring.running = true;
    prompts.answers = {Prompter::No};
    EXPECT_FALSE(close.closeQuery());
    EXPECT_EQ(prompts.asked.last().text, "Завершить работу программы ?");
    EXPECT_EQ(prompts.asked.last().icon, Prompter::Question);
    EXPECT_EQ(monitoring.paused, 1);
    EXPECT_EQ(monitoring.resumed, 1);   // monitoring back as it was

    monitoring.running = false;
    prompts.answers = {Prompter::No};
    EXPECT_FALSE(close.closeQuery());
    EXPECT_EQ(monitoring.resumed, 1);   // it was off: stays off

    state->DbOperationPending = true;
    prompts.asked.clear();
    prompts.answers = {Prompter::Yes};
    // Yes here means to wait, so the close is refused, the question about ending the program is
    // not reached, and the operation stays pending.
    EXPECT_FALSE(close.closeQuery());   // wait for the operation
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].text.endsWith("Дождаться завершения ?"));
    EXPECT_EQ(prompts.asked[0].icon, Prompter::Warning);
    EXPECT_TRUE(state->DbOperationPending);

    // No declines to wait and Yes then confirms the end. Only this pair lets the close through,
    // and it clears the pending flag and marks both passes as done so that nothing is waited for
    // any more.
    prompts.answers = {Prompter::No, Prompter::Yes};
    EXPECT_TRUE(close.closeQuery());
    EXPECT_FALSE(state->DbOperationPending);
    EXPECT_TRUE(state->DbPostDone);
    EXPECT_TRUE(state->MonitorPassDone);
}

TEST_F(StartupTest, CloseWritesSettingsAndMasksAndAsksOurExchangeProgramToQuit)
{
    addRows(2);
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    // A bit far above the lowest byte shows that the whole mask survives being written and read.
    state->meters.masks[1].mask = 0x01000000;
    state->settings.vis.password = "секрет";

    // Stands in for the exchange program's main window: the close finds it by this class and
    // caption, so it has to be open before the close runs.
    winmsg::Endpoint exchangeWindow(QString::fromUtf8(protocol::MainWindowClass),
                                    QString::fromUtf8(protocol::ExchangeWindowCaption));
    ASSERT_TRUE(exchangeWindow.open());
    QList<winmsg::Message> got;
    QObject::connect(&exchangeWindow, &winmsg::Endpoint::messageReceived,
                     [&](const winmsg::Message &m) { got << m; });

    state->ExchangeStartedByUs = true;
    log.clear();
    ShutdownSequence(*state, host, views, monitoring).close();
    // Window settings are taken while the window still has its resources; the map is released
    // last.
    EXPECT_EQ(log, (QStringList{"storeWindow", "release", "releaseMap"}));
    // The message arrives through the event loop, so events are processed in short turns until it
    // comes, for at most five seconds.
    QDeadlineTimer deadline(5000);
    while (got.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].msg, 1127u);
    EXPECT_EQ(got[0].wParam, 255);
    EXPECT_EQ(got[0].lParam, 255);
    EXPECT_TRUE(state->ExchangeWindowFound);

    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("Table", "View", -1), 2);
    EXPECT_FALSE(ini.readString("VIS", "password").isEmpty());
    // The password is stored in a changed form: present in the file, but not as plain text.
    EXPECT_NE(ini.readString("VIS", "password"), "секрет");
    // The keys are passed in the order of the meters, so the masks read back line up with them by
    // index.
    const ControlMaskArray masks = ControlMaskFile::read(cfgPath(), {state->meters.masks[0].key,
                                                                     state->meters.masks[1].key});
    EXPECT_EQ(masks[0].mask, 1);
    EXPECT_EQ(masks[1].mask, 0x01000000);
    // The connection name must be gone altogether, not merely closed, even though the state that
    // holds the name is still alive.
    EXPECT_FALSE(QSqlDatabase::contains(state->connectionName));
}

TEST_F(StartupTest, AnExchangeProgramWeDidNotStartIsLeftRunning)
{
    // The flag saying that we started the exchange program is left unset here; that is the
    // difference from the test above.
    ASSERT_EQ(start().outcome, StartupOutcome::Running);
    winmsg::Endpoint exchangeWindow(QString::fromUtf8(protocol::MainWindowClass),
                                    QString::fromUtf8(protocol::ExchangeWindowCaption));
    ASSERT_TRUE(exchangeWindow.open());
    int got = 0;
    QObject::connect(&exchangeWindow, &winmsg::Endpoint::messageReceived, [&](const winmsg::Message &) { ++got; });
    ShutdownSequence(*state, host, views, monitoring).close();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(got, 0);
    // The window was open and could have been found, so this shows that the close did not even
    // look for it.
    EXPECT_FALSE(state->ExchangeWindowFound);
}

TEST_F(StartupTest, CloseAfterAnUnfinishedStartWritesNothing)
{
    // One missing module and a No leave the start incomplete. SetUp writes neither of the two
    // files checked below, so their presence would mean that the close had saved settings or masks
    // that were never fully loaded.
    QFile::remove(path("Program/divivororur"));
    prompts.answers = {Prompter::No};
    ASSERT_EQ(start().outcome, StartupOutcome::Declined);
    ShutdownSequence(*state, host, views, monitoring).close();
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_FALSE(QFile::exists(cfgPath()));
}
