// Exchange-program control: starting the program with absolute paths, finding its
// window on the message bus, the watchdog, the link-state and network-adapter
// messages, fast monitoring, the serial-port list, IP-address conflicts and the
// remote console's switches.
#include "dbfixture.h"
#include "platform/testing/pumpuntil.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/serialline.h"
#include "protocol/messages.h"
#include "workstation/core/comports.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/ipconflicts.h"
#include "workstation/core/programstarts.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <memory>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace ws;

namespace {

// Answers come from plain fields that a test sets beforehand, and pause and resume are written to
// calls in the order they arrive. A recorded pause does not change running, so isRunning keeps
// answering what the test set.
struct FakeMonitoring : NoMonitoring {
    bool running = false, pass = false;
    QStringList calls;
    bool isRunning() const override { return running; }
    bool passRunning() const override { return pass; }
    void PauseMonitoring() override { calls << "pause"; }
    bool resumeMonitoring(bool repaint, bool) override
    {
        // Only the repaint argument is kept, and the bool is formatted as a number, so a resume
        // without repainting reads "resume(0)".
        calls << QStringLiteral("resume(%1)").arg(repaint);
        return true;
    }
};

// A cell that no test filled reads as an empty string, which the fast-monitoring test uses for the
// case where no object is selected.
struct FakeViews : NoViews {
    QMap<Cell, QString> cells;
    QString objectListCell(Cell at) const override { return cells.value(at); }
};

// Keeps what the control last told the main window. Text for a panel other than LinkStatusPanel is
// dropped, so status holds link messages only, and opros is both the answer to the check-box query
// and the target of its setter.
struct FakeHost : ExchangeHost {
    QString status;
    bool archiveActions = false, opros = false;
    void setStatusText(int panel, const QString &t) override
    {
        if (panel == LinkStatusPanel)
            status = t;
    }
    void enableArchiveActions() override { archiveActions = true; }
    bool isQuickPollingChecked() const override { return opros; }
    void setQuickPollingChecked(bool on) override { opros = on; }
};

// The exchange program's window, as a test endpoint on the private bus.
struct ExchangeWindow {
    // Class name and title together are how this window is recognised on the bus. The test that
    // opens its window from another thread uses the same pair, so change both places together.
    winmsg::Endpoint endpoint{QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС")};
    QList<winmsg::Message> received;
    ExchangeWindow()
    {
        // The handler captures this, so the object must stay where it was built. Constructing it
        // does not put the window on the bus: a test has to call open() itself, and destroying the
        // object takes the window away again.
        endpoint.setHandler([this](const winmsg::Message &m) {
            received << m;
            return qint64(1);
        });
    }
};

// The control is built from references to state, host, monitoring and views, and tests change
// those objects afterwards to steer it. They are declared before control, so they outlive it even
// without the explicit reset in TearDown.
struct ExchangeControlTest : DbFixture {
    QTemporaryDir bus;
    ScriptedPrompter prompts;
    std::unique_ptr<WorkstationState> state;
    FakeMonitoring monitoring;
    FakeViews views;
    FakeHost host;
    std::unique_ptr<ExchangeControl> control;

    void SetUp() override
    {
        DbFixture::SetUp();
        // Has to be set before an endpoint is opened or looked for. The directory belongs to one
        // fixture object, and each test gets a new one, so windows of different tests do not meet.
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        setPrompter(&prompts);
        const QString program = dir.filePath(QStringLiteral("Veltrano"));
        // The folder exists but stays empty until installRecorder runs. That is what separates the
        // "file not found" message from the "path not found" one.
        QDir().mkpath(program + QStringLiteral("/Program"));
        state = std::make_unique<WorkstationState>(program, program + QStringLiteral("/veltrano.INI"));
        state->connectionName = connection;
        state->DatabasePath = dbPath();
        // A relative name with a backslash. installRecorder puts its script at Program/divivororur
        // below programDir, so a start succeeds only if the control converts the separator and
        // prepends the folder.
        state->settings.names.Dis = QStringLiteral("Program\\divivororur");
        control = std::make_unique<ExchangeControl>(*state, host, monitoring, views);
        // Keeps the tests short in which no window ever appears. Tests that depend on the length
        // of the wait put DefaultWaitBoundMs back.
        control->setWaitBound(300);
    }
    void TearDown() override
    {
        // The control goes first, while the prompter, the database and the objects it refers to
        // still exist. The prompter pointer is then cleared because prompts dies with the fixture.
        control.reset();
        setPrompter(nullptr);
        DbFixture::TearDown();
    }

    // A stand-in exchange program that writes its folder and arguments down.
    QString installRecorder()
    {
        const QString path = state->programDir + QStringLiteral("/Program/divivororur");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The record holds the working folder on its first line and then one argument per line. It
        // is written under a temporary name and renamed, so calledWith, which waits for the final
        // name, cannot read a half-written record.
        f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.called.tmp\"\n"
                "mv \"$0.called.tmp\" \"$0.called\"\n");
        f.close();
        // A file created by QFile is not executable, and without this bit the script could not be
        // started.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path + QStringLiteral(".called");
    }
    QStringList calledWith(const QString &record)
    {
        // The program runs as a separate process, so its record appears some time after the start.
        // If it never does, the result is an empty list. Remove an old record before a second
        // start, or the old one is read again.
        if (!pumpUntil([&] { return QFile::exists(record); }))
            return {};
        QFile f(record);
        f.open(QIODevice::ReadOnly);
        // Skipping empty parts drops the piece after the final newline; an empty argument would
        // vanish the same way.
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void showRecords(std::initializer_list<std::pair<int, bool>> keysAndOff)
    {
        // Sets only the key and the switched-off flag, in the order given. The watchdog also looks
        // at NeedSend in the database, so the keys should come from addHeatSystem.
        state->meters.resize(int(keysAndOff.size()));
        int i = 0;
        for (const auto &[key, off] : keysAndOff) {
            state->meters.shown[size_t(i)].MeterKey = key;
            state->meters.shown[size_t(i)].SwitchedOff = off;
            ++i;
        }
    }
};

} // namespace

TEST_F(ExchangeControlTest, AMissingProgramIsReportedAndTheWindowIsNotWaitedFor)
{
    // With the fixture's 300 ms a full wait would also end within 5000 ms, and the time check
    // below would prove nothing.
    control->setWaitBound(ExchangeControl::DefaultWaitBoundMs);
    QElapsedTimer t;
    t.start();
    // True means the window was not found; false means it was. The other tests read the result the
    // same way.
    EXPECT_TRUE(control->FindExchangeWindow());
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(state->ExchangeStartedByUs);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Ошибка запуска программы обмена\n\tФайл не найден"));
    EXPECT_EQ(prompts.asked[0].icon, Prompter::Critical);

    // Here the folder itself is missing, so the second line of the message changes from file to
    // path.
    state->settings.names.Dis = QStringLiteral("NoFolder\\divivororur");
    control->startExchangeProgram();
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Ошибка запуска программы обмена\n\tПуть не найден"));

    // An empty name is a case of its own, with a different caption and text. Boxes accumulate in
    // asked, hence last().
    state->settings.names.Dis.clear();
    control->startExchangeProgram();
    EXPECT_EQ(prompts.asked.last().caption, QStringLiteral("Программа обмена"));
    EXPECT_EQ(prompts.asked.last().text, ExchangeControl::MissingModuleText);
}

TEST_F(ExchangeControlTest, TheProgramGetsAbsolutePathsAndItsWindowIsFoundOnTheBus)
{
    const QString record = installRecorder();
    control->startExchangeProgram();
    EXPECT_TRUE(state->ExchangeStartedByUs);
    // The first entry is the working folder and the second the database path, which is already
    // absolute and is passed on unchanged.
    EXPECT_EQ(calledWith(record), (QStringList{state->programDir, dbPath()}));

    // A relative database path gets the program's folder in front.
    QFile::remove(record);
    state->DatabasePath = QStringLiteral("Program\\DataBase\\ZoveZuve.db");
    control->startExchangeProgram();
    // Entry 1 is the first argument: the backslashes become slashes and programDir goes in front.
    // value(1) gives an empty string if no record came, so the check fails instead of reading out
    // of range.
    EXPECT_EQ(calledWith(record).value(1), state->programDir + QStringLiteral("/Program/DataBase/ZoveZuve.db"));

    // The started program never opens a window: the bounded wait fails.
    EXPECT_TRUE(control->FindExchangeWindow());
    ExchangeWindow window;
    ASSERT_TRUE(window.endpoint.open());
    EXPECT_FALSE(control->FindExchangeWindow());
    EXPECT_TRUE(state->ExchangeWindowFound);
    EXPECT_TRUE(control->postToExchange(protocol::WM_ARCHIVE_READ, 255, 0));
    // Posted messages arrive through the event loop, so the test has to pump before it can look at
    // them.
    ASSERT_TRUE(pumpUntil([&] { return window.received.size() == 1; }));
    EXPECT_EQ(window.received[0].wParam, 255);
}

TEST_F(ExchangeControlTest, TheWindowOfTheProgramWeStartedIsAwaitedWithoutRunningAnEventOfTheWindowThread)
{
    control->setWaitBound(ExchangeControl::DefaultWaitBoundMs);
    const QString record = installRecorder();
    // The started program's window opens in "its own process": another thread here,
    // once the program has left its record.
    QSemaphore testDone;
    // The lambda refers to locals of this test, so the thread must be finished before the test
    // returns. The endpoint lives on the thread's stack and stays open until testDone is released.
    // The 20 second deadline keeps the thread from polling for ever if the program is never
    // started.
    std::unique_ptr<QThread> program(QThread::create([&] {
        const QDeadlineTimer bound(20000);
        while (!QFile::exists(record) && !bound.hasExpired())
            QThread::msleep(5);
        winmsg::Endpoint endpoint(QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС"));
        endpoint.open();
        testDone.acquire();
    }));
    program->start();
    bool eventRan = false;
    // A zero timer fires as soon as this thread handles events. If eventRan is still false after
    // the search, the wait ran none; the pump at the end shows that the timer really was pending.
    QTimer::singleShot(0, [&] { eventRan = true; });

    EXPECT_FALSE(control->FindExchangeWindow());   // found
    EXPECT_TRUE(state->ExchangeStartedByUs);
    EXPECT_TRUE(state->ExchangeWindowFound);
    EXPECT_FALSE(eventRan);
    EXPECT_TRUE(prompts.asked.isEmpty());
    // Lets the thread close its endpoint and end; a QThread must not be destroyed while it runs.
    // The checks above are EXPECT, not ASSERT, because an early return would leave the thread
    // blocked on the semaphore.
    testDone.release();
    program->wait();
    EXPECT_TRUE(pumpUntil([&] { return eventRan; }));
}

TEST_F(ExchangeControlTest, TheWatchdogStartsTheProgramOnlyForHeatSystemsThatWaitToBeSentAndAreOn)
{
    const QString record = installRecorder();
    const int a = addHeatSystem("Ленина", "1", 1, 100, {{"NeedSend", 1}});
    const int b = addHeatSystem("Ленина", "2", 1, 101);
    // Each system meets one condition only: a waits to be sent but is switched off, b is on but
    // has nothing to send. Neither is enough for a start.
    showRecords({{a, true}, {b, false}});
    control->watchExchangeProgram();
    EXPECT_FALSE(QFile::exists(record));

    // Now b meets both conditions, so from here on only the running pass holds the start back.
    exec("UPDATE \"Сост_сч\" SET \"NeedSend\" = 1 WHERE \"код_сч\" = ?", {b});
    monitoring.pass = true;   // a pass uses the tables: the tick waits for the next one
    control->watchExchangeProgram();
    EXPECT_FALSE(QFile::exists(record));
    monitoring.pass = false;
    control->watchExchangeProgram();
    EXPECT_FALSE(calledWith(record).isEmpty());
    EXPECT_TRUE(state->ExchangeStartedByUs);

    QFile::remove(record);
    // b still waits to be sent, but with a window on the bus the tick has no reason to start a
    // second program.
    ExchangeWindow window;
    ASSERT_TRUE(window.endpoint.open());
    control->watchExchangeProgram();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(control->watchdogTimer().interval(), 60000);
}

TEST_F(ExchangeControlTest, AWatchdogTickDuringItsOwnErrorBoxDoesNotStartAgain)
{
    // The program is missing: every start shows a box; a tick arrives while it is up.
    struct ReenteringPrompter : ScriptedPrompter {
        ExchangeControl *control = nullptr;
        Answer message(const QString &c, const QString &t, Icon i, Buttons b) override
        {
            // The base class records the box before the size is checked, so only the first box
            // triggers the nested tick. If that tick started the program again, a second box would
            // be recorded, and the count of 1 below would fail.
            const Answer a = ScriptedPrompter::message(c, t, i, b);
            if (asked.size() == 1)
                control->watchExchangeProgram();
            return a;
        }
    } boxes;
    boxes.control = control.get();
    setPrompter(&boxes);
    const int a = addHeatSystem("Ленина", "1", 1, 100, {{"NeedSend", 1}});
    showRecords({{a, false}});
    control->watchExchangeProgram();
    // boxes is local to this test, so the fixture's prompter is put back before a failing ASSERT
    // can leave the function.
    setPrompter(&prompts);
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_EQ(boxes.asked[0].text, QStringLiteral("Ошибка запуска программы обмена\n\tФайл не найден"));
    control->watchExchangeProgram();   // the next tick tries again
    EXPECT_EQ(prompts.asked.size(), 1);
}

TEST_F(ExchangeControlTest, LinkStartedHandsOverFastMonitoringAndTheCredentials)
{
    ExchangeWindow window;
    ASSERT_TRUE(window.endpoint.open());
    state->settings.obmen.F_opros = true;
    state->settings.obmen.N_opros = 12345;
    state->settings.vis.login = QStringLiteral("dispatcher");
    state->settings.vis.password = QStringLiteral("s3cret");
    // The first argument is the port, the second the state code. State 1 makes the control send
    // two messages, in this order: the fast-monitoring request with the meter number, then the
    // login data.
    control->OnLinkStateMessage(0, 1);
    ASSERT_TRUE(pumpUntil([&] { return window.received.size() == 2; }));
    EXPECT_EQ(window.received[0].msg, quint32(protocol::WM_ARCHIVE_READ));
    EXPECT_EQ(window.received[0].wParam, 3);
    EXPECT_EQ(window.received[0].lParam, 12345);
    EXPECT_EQ(window.received[1].msg, winmsg::WM_COPYDATA);
    // The length is given so that the closing zero byte is compared too: 20 characters for the
    // login line, 1 for the newline, 19 for the password line and 1 for the zero make 41.
    EXPECT_EQ(window.received[1].data, QByteArray("VIS_login=dispatcher\nVIS_password=s3cret", 41));
    EXPECT_EQ(host.status, QStringLiteral("Счетчик № 12345: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ"));
}

TEST_F(ExchangeControlTest, LinkStatesSetThePanelTheLinkStateAndTheArchiveActions)
{
    control->OnLinkStateMessage(7, 2);
    // Port 7 is shown as COM7, while port 0 is shown as ETHERNET in the next step.
    EXPECT_EQ(host.status, QStringLiteral("Установка соединения: COM7"));
    control->OnLinkStateMessage(0, 3);
    EXPECT_EQ(host.status, QStringLiteral("Связь установлена: ETHERNET"));
    EXPECT_EQ(state->ExchangeLinkState, 1);
    EXPECT_TRUE(host.archiveActions);
    control->OnLinkStateMessage(0, 5);
    EXPECT_EQ(state->ExchangeLinkState, 2);
    control->OnLinkStateMessage(3, 3);   // a restarted exchange program
    EXPECT_EQ(host.status, QStringLiteral("Связь установлена: COM3"));
    EXPECT_EQ(state->ExchangeLinkState, 1);
    control->OnLinkStateMessage(0, 4);
    EXPECT_EQ(host.status, QStringLiteral("СВЯЗЬ НЕ УСТАНОВЛЕНА"));
    EXPECT_EQ(prompts.asked.last().text, ExchangeControl::NoLinkText);
    control->OnLinkStateMessage(0, 9);
    EXPECT_EQ(state->ExchangeLinkState, 1);
    // Link started without fast monitoring and without a window: nothing to send.
    control->OnLinkStateMessage(0, 1);
    // The one box is the one for state 4; the two later messages added none.
    EXPECT_EQ(prompts.asked.size(), 1);
}

TEST_F(ExchangeControlTest, AnExchangeProgramThatWasThereAndHasGoneIsAnnouncedUntilItIsBack)
{
    int gone = 0;
    QObject::connect(control.get(), &ExchangeControl::exchangeProgramGone, [&] { ++gone; });
    // Never there: nothing to announce.
    control->checkExchangePresence();
    EXPECT_EQ(gone, 0);
    EXPECT_FALSE(state->ExchangeGone);

    auto window = std::make_unique<ExchangeWindow>();
    ASSERT_TRUE(window->endpoint.open());
    // This check has to see the window once, because only a program that was seen can be reported
    // as gone.
    control->checkExchangePresence();
    // Progress text left by the lost program must not stay on the panel; the next check replaces
    // it.
    host.status = QStringLiteral("Счетчик № 1234: ЧТЕНИЕ ПОЧАСОВОГО АРХИВА 27%");
    window.reset();   // its window is gone
    control->checkExchangePresence();
    EXPECT_EQ(gone, 1);
    EXPECT_TRUE(state->ExchangeGone);
    EXPECT_FALSE(state->ExchangeWindowFound);
    EXPECT_EQ(host.status, ExchangeControl::GoneStatusText);
    EXPECT_EQ(ExchangeControl::idleStatusText(*state), ExchangeControl::GoneStatusText);
    control->checkExchangePresence();   // told once
    EXPECT_EQ(gone, 1);

    // Back (here by its first message): the announcement ends.
    window = std::make_unique<ExchangeWindow>();
    ASSERT_TRUE(window->endpoint.open());
    control->OnLinkStateMessage(0, 1);
    EXPECT_FALSE(state->ExchangeGone);
    EXPECT_EQ(host.status, QStringLiteral(" "));
    EXPECT_EQ(ExchangeControl::idleStatusText(*state), QStringLiteral(" "));
    window.reset();
    // No check ran while the second window was open. The program counted as present through its
    // message alone, and that is enough for this loss to be announced as well.
    control->checkExchangePresence();
    EXPECT_EQ(gone, 2);
}

// The exchange program switches its polling off ("Стоп!", its search panel) and on:
// the workstation keeps whether the meters are polled, and a program that has gone
// polls nothing, whatever it said before.
TEST_F(ExchangeControlTest, PollingSwitchedOffInTheExchangeProgramIsKeptUntilItPollsAgain)
{
    int changes = 0;
    QObject::connect(control.get(), &ExchangeControl::pollingShownChanged, [&] { ++changes; });
    auto window = std::make_unique<ExchangeWindow>();
    ASSERT_TRUE(window->endpoint.open());
    control->checkExchangePresence();
    // changes is the running total of signals after each step, not the number per step, so a
    // repeated stop leaves it at 1. Order matters, as each step builds on the flag the previous
    // one left.
    const struct { qint64 code; bool off; int changes; } steps[] = {
        {protocol::LinkPollingStopped, true, 1},
        {protocol::LinkPollingStopped, true, 1},   // told once
        {protocol::LinkFirstCycleDone, true, 1},   // other states leave it
        {protocol::LinkPollingStarted, false, 2},
        {protocol::LinkPollingStopped, true, 3},
        {protocol::LinkStarted, false, 4},         // a program starting polls
        {protocol::LinkPollingStopped, true, 5},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.code);
        control->OnLinkStateMessage(0, s.code);
        EXPECT_EQ(state->ExchangePollingOff, s.off);
        EXPECT_EQ(changes, s.changes);
    }
    // The last step left polling off with a total of 5. Losing the program clears the flag, which
    // is a change in its turn and gives the sixth signal.
    window.reset();
    control->checkExchangePresence();
    EXPECT_TRUE(state->ExchangeGone);
    EXPECT_FALSE(state->ExchangePollingOff);
    EXPECT_EQ(changes, 6);
}

TEST_F(ExchangeControlTest, AnAdapterAnnouncementRewritesItsRowsWithMonitoringPaused)
{
    auto row = [&](int number, int adapter) {
        // Each row starts with the same address and port, so a column that an announcement should
        // leave alone can be recognised by its old value.
        insert("Список_счетчиков", {{"Number", number}, {"ZUNETadr", adapter}, {"IPadr", "1.1.1.1"}, {"TcpPort", 1}});
    };
    row(1, 7);
    row(2, 8);
    row(3, 7);
    monitoring.running = true;
    // The highest byte comes first: 10, 0, 1 and 5 become 10.0.1.5. It goes to rows 1 and 3, which
    // have adapter 7, and their port stays 1. The port announcement then changes row 2 only.
    control->ApplyZunetAddress(7, (10u << 24) | (0u << 16) | (1u << 8) | 5u);
    control->ApplyZunetPort(8, 4001);
    QSqlQuery q(db);
    q.exec("SELECT \"Number\", \"IPadr\", \"TcpPort\" FROM \"Список_счетчиков\" ORDER BY \"Number\"");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + " " + q.value(1).toString() + " " + q.value(2).toString();
    EXPECT_EQ(rows, (QStringList{"1 10.0.1.5 1", "2 1.1.1.1 4001", "3 10.0.1.5 1"}));
    // Each announcement pauses and resumes monitoring for itself, without a repaint.
    EXPECT_EQ(monitoring.calls, (QStringList{"pause", "resume(0)", "pause", "resume(0)"}));
    EXPECT_FALSE(state->DbOperationPending);
    EXPECT_FALSE(state->BulkUpdate);

    // While another database operation runs the announcement is dropped.
    state->DbOperationPending = true;
    control->ApplyZunetPort(7, 9);
    q.exec("SELECT count(*) FROM \"Список_счетчиков\" WHERE \"TcpPort\" = 9");
    q.next();
    EXPECT_EQ(q.value(0).toInt(), 0);
    // By bytes, C0 is 192, A8 is 168, then 0 and 1.
    EXPECT_EQ(dottedAddress(0xC0A80001u), QStringLiteral("192.168.0.1"));
}

TEST_F(ExchangeControlTest, FastMonitoringNeedsASelectedObjectAndTellsTheExchangeProgram)
{
    ExchangeWindow window;
    ASSERT_TRUE(window.endpoint.open());
    state->settings.table.SlctRow = 2;
    control->toggleFastPolling();
    EXPECT_EQ(prompts.asked.last().text, ExchangeControl::NoObjectText);
    EXPECT_FALSE(host.opros);

    // The 2 matches SlctRow above; the number of the meter to poll is read from this cell.
    views.cells[{2, 6}] = QStringLiteral("4567");
    control->toggleFastPolling();
    EXPECT_TRUE(host.opros);
    EXPECT_TRUE(state->settings.obmen.F_opros);
    EXPECT_EQ(state->settings.obmen.N_opros, 4567);
    EXPECT_EQ(host.status, QStringLiteral("Счетчик № 4567: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ"));
    control->toggleFastPolling();
    EXPECT_FALSE(state->settings.obmen.F_opros);
    EXPECT_EQ(host.status, QStringLiteral(" "));
    // Two messages in all, so the toggle refused for lack of an object sent nothing. Switching on
    // goes out with wParam 3, switching off with 2, and the latter still carries the meter number.
    ASSERT_TRUE(pumpUntil([&] { return window.received.size() == 2; }));
    EXPECT_EQ(window.received[0].wParam, 3);
    EXPECT_EQ(window.received[1].wParam, 2);
    EXPECT_EQ(window.received[1].lParam, 4567);
}

TEST_F(ExchangeControlTest, OnlySerialPortsThatExistAndOpenAreListed)
{
    int master = -1, slave = -1;
    char name[256] = {0};
    // A pseudo-terminal plays the serial port: name receives the path of its slave side, which can
    // be opened like a real line.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    QFile ini(state->settingsPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ComPorts]\r\nCOM3=%1\r\nCOM4=%2\r\n")
                  .arg(QString::fromLocal8Bit(name), dir.filePath("nothing"))
                  .toLocal8Bit());
    // Closing flushes the mapping to disk before ListComPorts needs it.
    ini.close();
    control->ListComPorts();
    const QStringList ports = state->ComPortList;
    // These two choices come first whatever ports exist.
    EXPECT_EQ(ports.mid(0, 2), (QStringList{"Без обмена", "ETHERNET"}));
    EXPECT_TRUE(ports.contains("COM3"));
    EXPECT_FALSE(ports.contains("COM4"));
    EXPECT_TRUE(serialPortFree(QString::fromLocal8Bit(name)));

    // Another open that claims the line, as a program polling it does, takes it out.
    const int held = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The test holds slave open all along and the port still counts as free, so it is the claim
    // that makes it busy, not the open descriptor. Closing held gives the claim up again.
    claimSerialDevice(held);
    EXPECT_FALSE(serialPortFree(QString::fromLocal8Bit(name)));
    control->ListComPorts();
    EXPECT_FALSE(state->ComPortList.contains("COM3"));
    ::close(held);
    EXPECT_TRUE(serialPortFree(QString::fromLocal8Bit(name)));
    ::close(slave);
    ::close(master);
}

TEST(IpConflicts, TheFirstPairWithTheSameAddressBehindOtherAdaptersIsFound)
{
    // Each row is meter number, adapter number and address, in that order; the other fields keep
    // their defaults.
    const auto records = [](std::initializer_list<std::tuple<int, int, const char *>> rows) {
        std::vector<MeterState> set;
        for (const auto &[number, adapter, ip] : rows) {
            MeterState m;
            m.Number = number;
            m.ZunetAddress = adapter;
            m.IpAddress = QString::fromLatin1(ip);
            set.push_back(m);
        }
        return set;
    };
    struct Case {
        std::vector<MeterState> set;
        int i, j;   // -1: none
    } cases[] = {
        {records({{1, 3, "10.0.0.7"}, {2, 4, "10.0.0.7"}}), 0, 1},
        {records({{1, 3, "10.0.0.7"}, {2, 3, "10.0.0.7"}}), -1, -1},
        {records({{1, 3, "   "}, {2, 4, "   "}}), -1, -1},
        {records({{1, 3, "10.0.0.7"}, {2, 4, "10.0.0.7 "}}), -1, -1},
        {records({{1, 5, "10.0.0.9"}, {2, 3, "10.0.0.7"}, {3, 3, "10.0.0.7"}, {4, 6, "10.0.0.9"}, {5, 4, "10.0.0.7"}}),
         0, 3},
        {records({{1, 3, "10.0.0.7"}, {2, 3, "10.0.0.7"}, {3, 3, "10.0.0.8"}, {4, 4, "10.0.0.7"}}), 0, 3},
    };
    // A conflict needs equal, non-blank addresses on different adapters, and the comparison is
    // exact, so a trailing space makes two addresses differ. In the fifth set records 1 and 4 also
    // clash, but the search goes by the lowest first index, so 0 and 3 are reported.
    for (const Case &c : cases) {
        int i = -1, j = -1;
        EXPECT_EQ(findIpConflict(c.set, &i, &j), c.i >= 0);
        EXPECT_EQ(i, c.i);
        EXPECT_EQ(j, c.j);
    }
    const auto pair = records({{1001, 3, "10.0.0.7"}, {1002, 4, "10.0.0.7"}});
    // The later record of the pair is listed first.
    EXPECT_EQ(ipConflictText(pair[0], pair[1]),
              QStringLiteral("Обнаружен конфликт IP-адресов.\n"
                             "Счетчик № 1002,   ZUNet № 4,   IP-адрес: 10.0.0.7\n"
                             "Счетчик № 1001,   ZUNet № 3,   IP-адрес: 10.0.0.7\n"));

    ScriptedPrompter prompts;
    setPrompter(&prompts);
    WorkstationState state(QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI"));
    state.meters.shown = pair;
    CheckIpConflicts(state);
    // The prompter is global and prompts is local, so the pointer is cleared before the checks
    // that may return early.
    setPrompter(nullptr);
    EXPECT_FALSE(state.ObjectsChanged);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Вельтрано"));
    EXPECT_EQ(prompts.asked[0].icon, Prompter::Warning);
}

TEST(ConsoleArguments, NetworkMetersGetTheirAddressAndPort)
{
    MeterState m;
    m.ComPort = 0;
    m.Nk = QStringLiteral("1");
    m.Number = 1001;
    m.Modem = 0;
    m.IpAddress = QStringLiteral("10.0.0.7");
    m.TcpPort = 2001;
    // Nk "1" comes out as /k2, and /m stays bare because no telephone is set. Address and port are
    // added because ComPort is 0.
    EXPECT_EQ(consoleArguments(m).join(' '), QStringLiteral("/pCOM0 /n1001 /k2 /m /d0 /i10.0.0.7 /t2001"));
    m.ComPort = 5;
    m.Telephone = QStringLiteral("8 (495) 123");
    m.Modem = 2;
    // With a serial port the address and port are left out although m still holds them. The
    // telephone number contains spaces but must stay one argument, which is why the list is
    // compared and not the joined text.
    EXPECT_EQ(consoleArguments(m), (QStringList{"/pCOM5", "/n1001", "/k2", "/m8 (495) 123", "/d2"}));
}
