// Monitoring: passes on the monitoring thread against a real database that a second
// connection changes between passes, the take-over on the GUI thread, failing passes,
// pausing during a slow pass, and the refresh tick.
#include "dbfixture.h"
#include "platform/prompter.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/monitoring.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <functional>
#include <atomic>

using namespace ws;

namespace {

using Toggle = MonitoringHost::Toggle;

// Stands in for the main window: it keeps what monitoring sends it, and isChecked answers from the
// list a test fills, so an empty list means every toggle is off.
struct RecordingHost : MonitoringHost {
    QList<Toggle> checked;
    QList<bool> images;
    QMap<int, QString> status;
    bool monitoringChecked = false;
    void setPassImage(bool running) override { images << running; }
    void setMonitoringChecked(bool on) override { monitoringChecked = on; }
    void setStatusText(int panel, const QString &text) override { status[panel] = text; }
    bool isChecked(Toggle toggle) const override { return checked.contains(toggle); }
};

// Logs view calls in the order they arrive. A bool argument is written as a digit, so
// BuildObjectList(3, false) is logged as "BuildObjectList(3,0)", and the tests compare with that
// form.
struct RecordingViews : NoViews {
    QStringList calls;
    // Runs inside BuildObjectList, so a test can act in the middle of a refresh, for example by
    // sending a second tick.
    std::function<void()> onBuild;
    void BuildObjectList(int row, bool keep) override
    {
        calls << QStringLiteral("BuildObjectList(%1,%2)").arg(row).arg(keep);
        // Most tests set no onBuild, and calling an empty std::function would throw.
        if (onBuild)
            onBuild();
    }
    void FillFilterCombos(bool keep) override { calls << QStringLiteral("FillFilterCombos(%1)").arg(keep); }
    void FillRvlTable() override { calls << "FillRvlTable"; }
    void RefreshObjectListTexts() override { calls << "RefreshObjectListTexts"; }
    void RefreshObjectListValues() override { calls << "RefreshObjectListValues"; }
    void DrawMapObjects() override { calls << "DrawMapObjects"; }
    void RefreshGroupsAndErrors() override { calls << "RefreshGroupsAndErrors"; }
    void UpdateSchemeCaptions() override { calls << "UpdateSchemeCaptions"; }
    void ShowCurrentObject(int v, int row, int kind) override
    {
        calls << QStringLiteral("ShowCurrentObject(%1,%2,%3)").arg(v).arg(row).arg(kind);
    }
    void repaintMap() override { calls << "repaintMap"; }
};

struct RecordingNotices : NoNoticeWindow {
    int fills = 0;
    void FillAlarmTable() override { ++fills; }
};

// Runs a real Monitoring on a temporary database, with recorders for the window, the views and the
// notice window. Changes are written over a second connection, then pass() runs one pass and the
// test looks at state->meters and the pass counters.
struct MonitoringTest : DbFixture {
    ScriptedPrompter prompts;
    std::unique_ptr<WorkstationState> state;
    RecordingHost host;
    RecordingViews views;
    RecordingNotices notices;
    std::unique_ptr<Monitoring> monitoring;
    // Qt keeps SQL connections under names shared by the whole process, so the fixture's address
    // is made part of the name to keep it apart from others.
    QString writer = QStringLiteral("writer-%1").arg(quintptr(this));

    void SetUp() override
    {
        // The base set-up comes first because the lines below already use the database path.
        DbFixture::SetUp();
        setPrompter(&prompts);
        state = std::make_unique<WorkstationState>(dir.path(), dir.filePath("veltrano.INI"));
        state->settings.names.Baz = dbPath();
        state->DatabasePath = dbPath();
        monitoring = std::make_unique<Monitoring>(*state, host, views, notices);
        ASSERT_TRUE(dispatcherdb::open(dbPath(), writer).ok);
    }
    void TearDown() override
    {
        // Monitoring goes first, while the state it was built on, the prompter and the database
        // are still there.
        monitoring.reset();
        dispatcherdb::close(writer);
        setPrompter(nullptr);
        DbFixture::TearDown();
    }

    // Another program's connection, as the exchange program writes.
    void writeOther(const QString &sql, const QVariantList &values = {})
    {
        // The false keeps Qt from opening the connection here; it must be open since SetUp. The
        // query is local, so its statement is released before the next write.
        QSqlQuery q(QSqlDatabase::database(writer, false));
        ASSERT_TRUE(q.prepare(sql));
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // Adds one heat system with its rows in all three tables and returns its key. A failed ASSERT
    // in writeOther leaves only writeOther: the test is marked as failed, but this function still
    // runs on.
    int addOther(const QString &street, int number, bool noAnswer = false)
    {
        writeOther("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\")"
                   " VALUES (?, '1', 1, ?, '0')",
                   {street, number});
        QSqlQuery q(QSqlDatabase::database(writer, false));
        // The highest key is taken for that of the row just inserted, which relies on the database
        // giving out rising keys.
        q.exec("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"");
        q.next();
        const int key = q.value(0).toInt();
        // As the exchange program's writer leaves a polled meter: its flag word and the mark.
        writeOther("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"сбои_обмена\") VALUES (?, ?, 0)", {key, noAnswer});
        // Index 1 is only a starting scheme; the leak tests later point this row at the scheme
        // they insert.
        writeOther("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)", {key});
        return key;
    }

    // One pass as Timer1 starts it, waited for as the other parts wait.
    void pass()
    {
        monitoring->scheduleTick();
        // Checked at once, so that a tick that started nothing is not mistaken for a pass that has
        // been waited for.
        ASSERT_TRUE(monitoring->PassRunning);
        // True means that the pass has ended, not that it succeeded: the test of the failing pass
        // comes through here as well and looks at passesFailed afterwards.
        ASSERT_TRUE(monitoring->WaitForMonitorPass());
    }
    // Gives -1 when the key has no entry, which none of the masks expected in these tests equals.
    int maskOf(int key)
    {
        QMutexLocker l(&state->meters.lock);
        for (const ControlMaskEntry &e : state->meters.masks)
            if (e.key == key)
                return e.mask;
        return -1;
    }
    // Changes the entry under the lock, as the GUI thread would. An unknown key changes nothing
    // and is not reported.
    void setMask(int key, int mask)
    {
        QMutexLocker l(&state->meters.lock);
        for (ControlMaskEntry &e : state->meters.masks)
            if (e.key == key)
                e.mask = mask;
    }
    // The keys in the order shown, so a comparison checks the sorting as well as the contents.
    std::vector<int> shownKeys()
    {
        std::vector<int> keys;
        for (const MeterState &m : state->meters.shown)
            keys.push_back(m.MeterKey);
        return keys;
    }
};

} // namespace

// Masks belong to keys, not to rows. The list sorts by street, so the new system takes index 1 and
// pushes d to index 2; a mask carried over by index would give c the mask of d.
TEST_F(MonitoringTest, ARowAddedByAnotherProgramAppearsAtTheNextTakeOverAndMasksStayWithTheirKeys)
{
    const int b = addOther("Березовая", 200);
    const int d = addOther("Дачная", 400);
    pass();
    ASSERT_EQ(state->meters.meterCount(), 2);
    // Two different masks, so that a mix-up between the rows cannot go unnoticed.
    setMask(b, 0x01000100);
    setMask(d, 0x00010000);

    // Between two passes the other connection adds a heat system that sorts between them.
    const int c = addOther("Вишневая", 300, /*noAnswer=*/true);
    pass();

    EXPECT_EQ(monitoring->passesTakenOver, 2);
    EXPECT_EQ(shownKeys(), (std::vector<int>{b, c, d}));
    EXPECT_EQ(maskOf(b), 0x01000100);
    EXPECT_EQ(maskOf(d), 0x00010000);
    // A key seen for the first time gets mask 1, while the two known keys keep what was set by
    // hand.
    EXPECT_EQ(maskOf(c), 1);
    // The shown records carry the mask too, and it must agree with the entry of the same key.
    EXPECT_EQ(state->meters.shown[0].ControlMask, 0x01000100);
    EXPECT_EQ(state->meters.shown[1].ControlMask, 1);
    EXPECT_EQ(state->meters.shown[1].StateText, StateWords::NoLink);
    // Only c was added with noAnswer, so it alone counts as an alarm.
    EXPECT_EQ(state->AlarmStateCount, 1);
    EXPECT_EQ(int(state->meters.masks.size()), 3);
    EXPECT_TRUE(state->MonitorPassDone);
    EXPECT_FALSE(monitoring->FirstPassPending);
}

TEST_F(MonitoringTest, AFailingPassLeavesTheShownSetTheMasksAndTheAlarmCountAsTheyWere)
{
    // Starts with one alarm, because a count wrongly reset to 0 could not be told from an
    // unchanged one if it were 0 already.
    const int a = addOther("Абрикосовая", 100, /*noAnswer=*/true);
    addOther("Березовая", 200);
    pass();
    setMask(a, 0x100);
    const std::vector<int> before = shownKeys();
    const int alarms = state->AlarmStateCount;
    ASSERT_EQ(alarms, 1);

    // The state table is gone for a moment: the pass cannot read.
    writeOther("ALTER TABLE \"Сост_сч\" RENAME TO \"Сост_сч_old\"");
    // A new row in the list, which can still be read, would turn up as a third key if a half-read
    // result were taken over.
    writeOther("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Number\") VALUES ('Вишневая', 300)");
    pass();

    EXPECT_EQ(monitoring->passesFailed, 1);
    EXPECT_EQ(shownKeys(), before);
    EXPECT_EQ(maskOf(a), 0x100);
    EXPECT_EQ(state->AlarmStateCount, alarms);
    // A failed pass still counts as done, and PassRunning is cleared, so the next tick can start
    // another.
    EXPECT_TRUE(state->MonitorPassDone);
    EXPECT_FALSE(monitoring->PassRunning);
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Error ReadDataBD"));

    // Once the table is back the next pass is taken over as usual.
    writeOther("ALTER TABLE \"Сост_сч_old\" RENAME TO \"Сост_сч\"");
    pass();
    // The third system is the one added while the state table was away; it appears even though it
    // has no state row.
    EXPECT_EQ(state->meters.meterCount(), 3);
}

TEST_F(MonitoringTest, PauseDuringASlowPassReturnsOnlyAfterItsResultWasTakenOver)
{
    addOther("Абрикосовая", 100);
    std::atomic_bool passEnded{false};
    QSemaphore entered;
    PassHooks hooks;
    // The hook runs during the pass, after its read. It reports that the pass has got there, then
    // holds it for 300 ms so that the pause below has something to wait for.
    hooks.afterRead = [&] {
        entered.release();
        QThread::msleep(300);
        // Set only after the sleep, so finding it true after PauseMonitoring proves that the pause
        // did not return early.
        passEnded = true;
    };
    monitoring->setPassHooks(hooks);
    // Switches monitoring on so that both timers run; otherwise finding them stopped at the end
    // would prove nothing.
    monitoring->switchOnOrOff();
    ASSERT_TRUE(monitoring->isRunning());
    monitoring->scheduleTick();
    // Makes sure the pass is under way before the second tick and the pause. The 10 s limit turns
    // a pass that never starts into a failure instead of a hang.
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    // A tick during the pass starts nothing.
    monitoring->scheduleTick();

    monitoring->PauseMonitoring();

    EXPECT_TRUE(passEnded);
    EXPECT_FALSE(monitoring->PassRunning);
    // One, not two: the tick sent during the pass neither started a pass nor left one waiting.
    EXPECT_EQ(monitoring->passesTakenOver, 1);
    EXPECT_EQ(state->meters.meterCount(), 1);
    EXPECT_FALSE(monitoring->passTimer().isActive());
    EXPECT_FALSE(monitoring->refreshTimer().isActive());
    // The lock is free again: the GUI thread takes it at once.
    EXPECT_TRUE(state->meters.lock.tryLock());
    state->meters.lock.unlock();
}

TEST_F(MonitoringTest, AWaitTakesThePassOverWithoutRunningAnEventAndTheLateFinishedMessageDoesNothing)
{
    addOther("Абрикосовая", 100);
    int finished = 0;
    // Called from within the take-over itself, so the count has already risen when the wait
    // returns.
    QObject::connect(monitoring.get(), &Monitoring::passFinished, [&](bool takenOver) {
        EXPECT_TRUE(takenOver);
        ++finished;
    });
    // Each way of waiting goes through the same checks. resumeMonitoring starts a pass of its own,
    // so the loop sends no tick before it.
    struct Case { const char *what; bool startsItsOwnPass; std::function<bool()> wait; };
    const Case cases[] = {
        {"WaitForMonitorPass", false, [&] { return monitoring->WaitForMonitorPass(); }},
        {"PauseMonitoring", false, [&] { monitoring->PauseMonitoring(); return !monitoring->PassRunning; }},
        {"resumeMonitoring", true, [&] { return monitoring->resumeMonitoring(false); }},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool eventRan = false;
        // A zero timer fires as soon as events are processed. If it has not fired after the wait,
        // the wait blocked without running an event loop, and no other GUI code could slip in.
        QTimer::singleShot(0, [&] { eventRan = true; });
        if (!c.startsItsOwnPass) {
            monitoring->scheduleTick();
            ASSERT_TRUE(monitoring->PassRunning);
        }
        ASSERT_TRUE(c.wait());
        ++expected;
        EXPECT_FALSE(eventRan);
        EXPECT_FALSE(monitoring->PassRunning);
        EXPECT_EQ(monitoring->passesTakenOver, expected);
        EXPECT_EQ(finished, expected);
        // The same single system is read three times over and must not pile up.
        EXPECT_EQ(state->meters.meterCount(), 1);
        // The finished message queued by the pass comes later and finds it taken over.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(eventRan);
        // Both counts stand still once the queued message is delivered: a pass already taken over
        // by a wait is not taken over again.
        EXPECT_EQ(monitoring->passesTakenOver, expected);
        EXPECT_EQ(finished, expected);
    }
}

// The pass reads before the mask is changed and is taken over after it, so its result is older
// than the change and must not overwrite it.
TEST_F(MonitoringTest, AMaskChangedWhileAPassRunsIsKeptAtTheTakeOver)
{
    const int a = addOther("Абрикосовая", 100);
    pass();
    QSemaphore entered, goOn;
    PassHooks hooks;
    // Two semaphores fix the order: entered says that the read is done, goOn lets the pass
    // continue. The time limit on goOn keeps the monitoring thread from hanging if the test stops
    // early.
    hooks.afterRead = [&] {
        entered.release();
        goOn.tryAcquire(1, 10000);
    };
    monitoring->setPassHooks(hooks);
    // With a second system the take-over has to deal with a changed set of rows, the harder case
    // for keeping masks.
    addOther("Березовая", 200);
    monitoring->scheduleTick();
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    // The GUI thread is never kept waiting by the pass for its own writes.
    ASSERT_TRUE(state->meters.lock.tryLock());
    // Written directly, because setMask would take the lock that this thread already holds.
    for (ControlMaskEntry &e : state->meters.masks)
        if (e.key == a)
            e.mask = 0x0F000000;
    state->meters.lock.unlock();
    goOn.release();
    ASSERT_TRUE(monitoring->WaitForMonitorPass());
    EXPECT_EQ(state->meters.meterCount(), 2);
    EXPECT_EQ(maskOf(a), 0x0F000000);
}

// An acknowledgement made during a pass outlives its take-over as long as the alarm lasts, and is
// dropped once a pass finds the heat system normal.
TEST_F(MonitoringTest, AnAlarmAcknowledgedDuringAPassStaysUntilAPassCalmsIt)
{
    const int a = addOther("Абрикосовая", 100, /*noAnswer=*/true);
    pass();
    ASSERT_EQ(state->meters.shown[0].StateText, StateWords::NoLink);
    QSemaphore entered, goOn;
    PassHooks hooks;
    hooks.afterRead = [&] {
        entered.release();
        goOn.tryAcquire(1, 10000);
    };
    monitoring->setPassHooks(hooks);
    monitoring->scheduleTick();
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    {
        QMutexLocker l(&state->meters.lock);   // "Нет" of the notice window
        state->meters.shown[0].AlarmAcknowledged = true;
    }
    goOn.release();
    ASSERT_TRUE(monitoring->WaitForMonitorPass());
    EXPECT_TRUE(state->meters.shown[0].AlarmAcknowledged);
    EXPECT_EQ(state->meters.shown[0].StateText, StateWords::NoLink);

    // Takes the blocking hook away; otherwise the next pass would stop in it until its 10 s limit
    // ran out.
    monitoring->setPassHooks({});
    // Clearing the flag word ends "no link", and only this change of state clears the
    // acknowledgement.
    writeOther("UPDATE \"Сост_сч\" SET \"ошибки\" = 0 WHERE \"код_сч\" = ?", {a});
    pass();
    EXPECT_EQ(state->meters.shown[0].StateText, StateWords::Normal);
    EXPECT_FALSE(state->meters.shown[0].AlarmAcknowledged);
}

TEST_F(MonitoringTest, AWordTheRulesKeepIsTakenFromTheShownSetAtTheTakeOver)
{
    // A leak alone keeps the previous word while monitoring.
    writeOther("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\") VALUES (?, 60, 0)",
               {SchemeCodes::LeakScheme});
    const int a = addOther("Абрикосовая", 100);
    // The scheme's index is looked up, since the database assigned it when the row was inserted.
    writeOther("UPDATE \"Счетчики\" SET \"индекс\" = (SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"Цифровое\" = 60)"
               " WHERE \"код_счетчика\" = ?", {a});
    // Equal flows, 10 and 10, are no leak, so the first pass sets the normal word that is to be
    // kept.
    writeOther("UPDATE \"Сост_сч\" SET \"G1\" = 10, \"G2\" = 10 WHERE \"код_сч\" = ?", {a});
    pass();
    ASSERT_EQ(state->meters.shown[0].StateText, StateWords::Normal);
    const int normalColour = state->meters.shown[0].StateColour;
    // Now 10 goes in and 5 comes back. The leak bit rises in AlarmMask, but the word and colour
    // stay as they were.
    writeOther("UPDATE \"Сост_сч\" SET \"G2\" = 5 WHERE \"код_сч\" = ?", {a});
    pass();
    EXPECT_NE(state->meters.shown[0].AlarmMask & (1 << AlarmBits::Leak), 0);
    EXPECT_EQ(state->meters.shown[0].StateText, StateWords::Normal);
    EXPECT_EQ(state->meters.shown[0].StateColour, normalColour);
    pass();   // and again, from the set the last take-over showed
    EXPECT_EQ(state->meters.shown[0].StateText, StateWords::Normal);
}

// A leak the monitoring rules can no longer judge alone (they keep the word before)
// stays "УТЕЧКА" whenever the rows change: the records rebuilt after an object was
// added or deleted here, or a pass that finds rows another program added. A heat
// system the sets never knew with a leak alone shows "УТЕЧКА" as at start-up.
TEST_F(MonitoringTest, ALeakStaysWhenTheRowsChange)
{
    writeOther("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\") VALUES (?, 60, 0)",
               {SchemeCodes::LeakScheme});
    const int leaking = addOther("Липовая", 100);
    writeOther("UPDATE \"Счетчики\" SET \"индекс\" = (SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"Цифровое\" = 60)"
               " WHERE \"код_счетчика\" = ?", {leaking});
    // The leak is there before the first pass, so no earlier word exists to be kept and the leak
    // word itself is shown.
    writeOther("UPDATE \"Сост_сч\" SET \"G1\" = 10, \"G2\" = 5 WHERE \"код_сч\" = ?", {leaking});
    // Looks the system up by key because its index moves during the test, and checks the colour as
    // well as the word.
    const auto leakShown = [&] {
        const int i = state->meters.indexOfKey(leaking);
        return i >= 0 && state->meters.shown[size_t(i)].StateText == StateWords::Leak
               && state->meters.shown[size_t(i)].StateColour == state->settings.map.SchColor[4];
    };
    // Rebuilds the records from the current list of keys without a pass, so what is shown next can
    // only have been carried over from the old records.
    const auto rebuild = [&] {
        std::vector<int> keys;
        ASSERT_TRUE(MeterStateReader(QSqlDatabase::database(writer, false)).readObjectKeys(keys));
        RebuildMeterStates(state->meters, keys);
    };
    pass();
    ASSERT_TRUE(leakShown());
    ASSERT_EQ(state->meters.indexOfKey(leaking), 0);

    const int before = addOther("Абрикосовая", 101);   // first in the list: the leak moves on
    rebuild();
    EXPECT_TRUE(leakShown()) << "rebuilt, before a pass";
    pass();
    EXPECT_TRUE(leakShown()) << "added here";
    // "Абрикосовая" sorts before "Липовая", so the leak moves from index 0 to 1 and its word has
    // to move with it.
    EXPECT_EQ(state->meters.indexOfKey(leaking), 1);

    writeOther("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?", {before});
    rebuild();
    pass();
    EXPECT_TRUE(leakShown()) << "deleted here";
    EXPECT_EQ(state->meters.indexOfKey(leaking), 0);

    // No rebuild this time: the pass itself meets a row that the shown set does not have.
    addOther("Абрикосовая", 102);   // by another program: the pass finds other rows
    pass();
    EXPECT_TRUE(leakShown()) << "added by another program";
    pass();
    EXPECT_TRUE(leakShown()) << "and from the set that take-over showed";
}

// A heat system back from "Нет связи" or "Отключен" shows what its answer says, not
// the link word for good: with nothing of its values known (a TEM-106 polls only its
// link) no word; with a leak alone "УТЕЧКА", counted as an alarm, as at start-up (a leak
// alone keeps only a word that spoke of values).
TEST_F(MonitoringTest, AHeatSystemBackFromALinkWordShowsWhatItsAnswerSays)
{
    // The two ways of losing the link. Each has a statement that brings it about and one that
    // undoes it, and both take the key as their only value.
    const struct {
        const char *name;
        const char *before;   // how the heat system stood in the first pass
        const char *after;    // what changed in the database before the second
        const char *beforeWord;
    } links[] = {
        {"back from no answer", "UPDATE \"Сост_сч\" SET \"ошибки\" = 1 WHERE \"код_сч\" = ?",
         "UPDATE \"Сост_сч\" SET \"ошибки\" = 0 WHERE \"код_сч\" = ?", "Нет связи"},
        {"switched on again", "UPDATE \"Список_счетчиков\" SET \"отключен\" = 1 WHERE \"Код_сч\" = ?",
         "UPDATE \"Список_счетчиков\" SET \"отключен\" = 0 WHERE \"Код_сч\" = ?", "Отключен"},
    };
    const struct {
        const char *name;
        // Handed to addOther as its number, so it is stored in the "Number" column.
        int model;
        const char *values;   // what the poll wrote
        bool valuesRead;
        QString word;
        int alarms;
    } answers[] = {
        // Only the answer mark, as the TEM-106 poll writes it: no flag word, no value.
        {"no values", 106, "UPDATE \"Сост_сч\" SET \"сбои_обмена\" = NULL WHERE \"код_сч\" = ?", false, QString(), 0},
        {"a leak alone", 100, "UPDATE \"Сост_сч\" SET \"G1\" = 10, \"G2\" = 5 WHERE \"код_сч\" = ?", true,
         StateWords::Leak, 1},
    };
    writeOther("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\") VALUES (?, 60, 0)",
               {SchemeCodes::LeakScheme});
    int street = 0;
    for (const auto &answer : answers) {
        // Two answers times two links give four runs, each starting from emptied tables so that
        // exactly one system is shown.
        for (const auto &link : links) {
            SCOPED_TRACE(std::string(answer.name) + ", " + link.name);
            writeOther("DELETE FROM \"Сост_сч\"");
            writeOther("DELETE FROM \"Счетчики\"");
            writeOther("DELETE FROM \"Список_счетчиков\"");
            const int key = addOther(QStringLiteral("Липовая %1").arg(++street), answer.model);
            writeOther("UPDATE \"Счетчики\" SET \"индекс\" = (SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"Цифровое\" = 60)"
                       " WHERE \"код_счетчика\" = ?", {key});
            // The answer is written before the link is cut, so undoing the cut alone brings it
            // into view; nothing is polled in between.
            writeOther(QString::fromUtf8(answer.values), {key});
            writeOther(QString::fromUtf8(link.before), {key});
            pass();
            ASSERT_EQ(state->meters.shown.size(), 1u);
            ASSERT_EQ(state->meters.shown[0].StateText, QString::fromUtf8(link.beforeWord));
            const int linkColour = state->meters.shown[0].StateColour;
            writeOther(QString::fromUtf8(link.after), {key});
            pass();
            EXPECT_EQ(state->meters.shown[0].ValuesRead, answer.valuesRead);
            EXPECT_EQ(state->meters.shown[0].StateText, answer.word);
            // With no word expected, the colour is left unchecked.
            if (!answer.word.isEmpty()) {
                EXPECT_NE(state->meters.shown[0].StateColour, linkColour);
            }
            EXPECT_EQ(state->AlarmStateCount, answer.alarms);
            // The second pass starts from the new word instead of the link word, and must come to
            // the same result.
            pass();   // and from the set that take-over showed
            EXPECT_EQ(state->meters.shown[0].StateText, answer.word);
        }
    }
}

TEST_F(MonitoringTest, AWaitThatReachesItsBoundGivesThePassUpAndItsResultIsNotTakenOver)
{
    addOther("Абрикосовая", 100);
    pass();
    // The second system exists only in the result that is given up, so a count still at 1 at the
    // end shows that the result was dropped.
    addOther("Березовая", 200);
    QSemaphore entered, goOn;
    PassHooks hooks;
    hooks.afterRead = [&] {
        entered.release();
        goOn.tryAcquire(1, 10000);
    };
    monitoring->setPassHooks(hooks);
    // The hook holds the pass far longer than these 100 ms, so the wait is sure to reach its
    // bound.
    monitoring->setWaitBound(100);
    monitoring->scheduleTick();
    ASSERT_TRUE(entered.tryAcquire(1, 10000));
    EXPECT_FALSE(monitoring->WaitForMonitorPass());
    EXPECT_EQ(host.status.value(2), QStringLiteral("Мониторинг: опрос базы данных прерван"));

    goOn.release();
    monitoring->setWaitBound(Monitoring::DefaultWaitBoundMs);
    // The pass has now been let go, and this wait sees it end. It returns true, yet the late
    // result is counted as failed and not shown.
    ASSERT_TRUE(monitoring->WaitForMonitorPass());
    EXPECT_EQ(state->meters.meterCount(), 1);
    EXPECT_EQ(monitoring->passesFailed, 1);
    EXPECT_TRUE(prompts.asked.isEmpty());   // said once, on the status bar
}

TEST_F(MonitoringTest, SwitchingTwiceLeavesMonitoringAsItWasAndWaitsForAPassStartedInBetween)
{
    addOther("Абрикосовая", 100);
    monitoring->switchOnOrOff();
    EXPECT_TRUE(monitoring->isRunning());
    EXPECT_TRUE(monitoring->refreshTimer().isActive());
    EXPECT_TRUE(host.monitoringChecked);
    // Leaves a pass running when monitoring is switched off, so the switch has to wait for it and
    // take it over.
    monitoring->scheduleTick();   // a tick in between
    monitoring->switchOnOrOff();
    EXPECT_FALSE(monitoring->PassRunning);
    EXPECT_EQ(monitoring->passesTakenOver, 1);
    EXPECT_FALSE(monitoring->isRunning());
    EXPECT_FALSE(host.monitoringChecked);
    // One repaint for switching on and one for switching off.
    EXPECT_EQ(views.calls.count("repaintMap"), 2);
}

TEST_F(MonitoringTest, ResumeRunsOnePassAtOnceThenTheRefreshWithTheFiltersRefilled)
{
    addOther("Абрикосовая", 100);
    monitoring->switchOnOrOff();
    // Pausing stops the work without switching monitoring off, so resuming can start it again.
    monitoring->PauseMonitoring();
    EXPECT_TRUE(monitoring->resumeMonitoring(false));
    EXPECT_EQ(monitoring->passesTakenOver, 1);
    EXPECT_TRUE(state->RefilterRequest);
    EXPECT_EQ(monitoring->passTimer().interval(), 5000);   // restored by the pass start
    // An interval of 1 ms brings the refresh on almost as soon as events run again; the refresh
    // tick then sets the interval back to 5000.
    EXPECT_EQ(monitoring->refreshTimer().interval(), 1);
    EXPECT_TRUE(monitoring->refreshTimer().isActive());
    // The one repaint allowed is that of switching on; pausing and resuming add none.
    EXPECT_FALSE(views.calls.contains("repaintMap") && views.calls.count("repaintMap") > 1);
}

TEST_F(MonitoringTest, RefreshTickCallsTheViewsInOrderAndRebuildsTheListUntilTheFirstPass)
{
    host.checked = {Toggle::TableView, Toggle::Groups, Toggle::SchemeView};
    // The request makes this refresh refill the filter combos before it rebuilds the list.
    state->RefilterRequest = true;
    // A row number other than 0, so that it can be recognised in the BuildObjectList and
    // ShowCurrentObject calls below.
    state->settings.table.SlctRow = 3;
    state->settings.form.F_SaveMon = true;
    int logs = 0, checks = 0;
    monitoring->setInstantValuesLog([&] { ++logs; });
    // The check clears ObjectsChanged itself. With the flag down the second tick leaves the check
    // out, so checks stays at 1.
    monitoring->setIpConflictCheck([&] { ++checks; state->ObjectsChanged = false; });

    monitoring->refreshTick();
    // The whole list is compared, so an extra call or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(views.calls, (QStringList{"FillRvlTable", "FillFilterCombos(1)", "BuildObjectList(3,0)",
                                        "RefreshObjectListValues", "RefreshGroupsAndErrors",
                                        "UpdateSchemeCaptions", "ShowCurrentObject(1,3,0)"}));
    EXPECT_EQ(notices.fills, 1);
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(monitoring->refreshTimer().interval(), 5000);
    // Before the first take-over every tick rebuilds the list.
    views.calls.clear();
    monitoring->refreshTick();
    EXPECT_TRUE(views.calls.contains("BuildObjectList(3,0)"));
    EXPECT_EQ(checks, 1);

    addOther("Абрикосовая", 100);
    pass();
    // This tick still has the request to deal with; the one after it is the plain case, where only
    // the texts are refreshed.
    monitoring->refreshTick();   // consumes the request
    views.calls.clear();
    monitoring->refreshTick();
    EXPECT_TRUE(views.calls.contains("RefreshObjectListTexts"));
    EXPECT_FALSE(views.calls.contains("BuildObjectList(3,0)"));
}

TEST_F(MonitoringTest, ATickArrivingDuringAModalBoxOfTheRefreshOrTheScheduleDoesNotReenter)
{
    int builds = 0;
    // Sends a tick from inside the rebuild of the first. Without a guard each rebuild would start
    // another without end; with it the inner tick returns at once and builds stays at 1.
    views.onBuild = [&] {
        ++builds;
        monitoring->refreshTick();   // as a timer firing inside a modal box's loop
    };
    monitoring->refreshTick();
    EXPECT_EQ(builds, 1);
    // The guard must be down again after the outer tick, or no later refresh would run.
    EXPECT_FALSE(monitoring->Timer2Running);

    int asked = 0;
    // The same trap for the schedule: the inner scheduleTick must return before it asks again, so
    // asked stays at 1.
    monitoring->setAutoDownloadCheck([&] {
        ++asked;
        monitoring->scheduleTick();
        return true;   // the schedule started a download: no pass in this tick
    });
    monitoring->scheduleTick();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(monitoring->PassRunning);
}

TEST_F(MonitoringTest, StatusTextOfTheTakeOverFollowsLinkArchiveReadAndFastMonitoring)
{
    // The state is changed step by step without being reset, so each line also shows which
    // condition wins over those set before it.
    EXPECT_EQ(monitoring->objectListStatusText(), QStringLiteral("СВЯЗЬ НЕ УСТАНОВЛЕНА"));
    host.checked = {Toggle::ArchiveAll};
    EXPECT_EQ(monitoring->objectListStatusText(), QString());
    state->ExchangeLinkState = 1;
    // With the link up the text is a single space, not an empty string, although ArchiveAll is
    // still checked.
    EXPECT_EQ(monitoring->objectListStatusText(), QStringLiteral(" "));
    state->settings.obmen.F_opros = true;
    state->settings.obmen.N_opros = 12345;
    EXPECT_EQ(monitoring->objectListStatusText(), QStringLiteral("Счетчик № 12345: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ"));
    // Reading the archive wins over fast monitoring, which is still switched on here, and leaves
    // the text empty.
    state->ArchiveReadActive = true;
    EXPECT_EQ(monitoring->objectListStatusText(), QString());
}
