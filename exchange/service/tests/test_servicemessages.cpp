// The workstation's search and collector requests through the exchange engine, with
// the replies arriving at a workstation endpoint on a private message bus.
#include "exchange/engine/exchangeengine.h"
#include "exchange/service/servicecommandset.h"

#include "database/dispatcherdb.h"
#include "exchange/testsupport/enginesetup.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/collector.h"
#include "simulators/dravel.h"
#include "simulators/ptyfront.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace exchange;
using namespace protocol;

namespace {

constexpr quint32 DravelNumber = 12345678;
constexpr quint32 CollectorNumber = 700123;

// The two parameters of a reply message. What they mean depends on the message: a meter search
// answers with family and number, or with SearchFailed and a reason.
struct Reply {
    qint64 w, l;
    bool operator==(const Reply &o) const { return w == o.w && l == o.l; }
};
// Lets a failed comparison print the pairs instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Reply &r)
{
    return os << "(" << r.w << ", " << r.l << ")";
}

// Calls a hook from inside a poll, as a message taken on the window's thread meanwhile.
class HookPoller : public NoFamilyPoller {
public:
    int poll(const ObjectRow &) override
    {
        // Calling an empty std::function throws, and most tests set no hook.
        if (duringPoll)
            duringPoll();
        return PollComplete;
    }
    std::function<void()> duringPoll;
};

// Fixture that runs a real engine against simulated lines and listens as the workstation. A test
// adds its lines, calls startEngine(), hands messages to the engine with send() and reads the
// answers with replies(). Lines added after startEngine() would not be in the settings file, so
// the order matters.
class ServiceMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before the workstation endpoint opens and the engine is built, so that both meet on
        // a bus folder belonging to this test alone.
        qputenv("VELTRANO_BUS_DIR", dir.filePath(QStringLiteral("bus")).toLocal8Bit());
        clock.stepMs = 4;   // read turns leave the simulators real time to answer
        // The clock and the prompter are registered as plain pointers to members of this fixture;
        // TearDown has to withdraw them before the members are destroyed.
        setClock(&clock);
        setPrompter(&prompts);
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        workstation = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(MainWindowClass),
                                                         QString::fromUtf8(WorkstationCaption));
        ASSERT_TRUE(workstation->open()) << workstation->errorString().toStdString();
        // Keeps every message in order of arrival, whatever its kind; replies() does the sorting.
        QObject::connect(workstation.get(), &winmsg::Endpoint::messageReceived,
                         [this](const winmsg::Message &m) { received.append(m); });
    }
    void TearDown() override
    {
        // The engine goes first, while the lines, the workstation endpoint and the clock it works
        // with still exist.
        engine.reset();
        for (auto &f : fronts)
            f->stop();
        workstation.reset();
        setClock(nullptr);
        setPrompter(nullptr);
    }

    // Starts a simulated line and notes its device path under COM n. The path reaches the engine
    // only through the settings file that startEngine() writes.
    sim::PtyFront &addLine(int n, int speed, const QList<std::shared_ptr<sim::SimulatedDevice>> &devices = {})
    {
        auto front = std::make_unique<sim::PtyFront>(speed);
        for (const auto &d : devices)
            front->addDevice(d);
        // EXPECT is used because ASSERT would need a function that returns void.
        EXPECT_TRUE(front->start(nullptr));
        lines.insert(n, front->slavePath());
        fronts.push_back(std::move(front));
        // The reference stays good when further lines are added: the vector may move its pointers,
        // but not the objects they own.
        return *fronts.back();
    }

    // The settings file maps every COM port: the lines of the test, and a device that
    // is not there for all others, so no test touches the machine's own ports.
    void startEngine()
    {
        const QString program = dir.filePath(QStringLiteral("Program"));
        QDir().mkpath(program);
        IniFile ini(program + QStringLiteral("/divivororur.INI"));
        ini.writeInteger(QStringLiteral("Obmen"), QStringLiteral("ANSWER"), 3);
        for (int n = 1; n < MeterLink::PortCount; ++n)
            ini.writeString(QStringLiteral("ComPorts"), QStringLiteral("COM%1").arg(n),
                            lines.value(n, dir.filePath(QStringLiteral("absent"))));
        // The file must be on disk before the engine is built on this folder.
        ASSERT_TRUE(ini.save());
        engine = std::make_unique<ExchangeEngine>(testsupport::engineConfigIn(dir.path(), dbPath));
        // The command set works through the engine and the engine keeps a pointer back to it, so
        // it is created second and registered before start().
        services = std::make_unique<service::ServiceCommandSet>(*engine);
        engine->setServiceCommands(services.get());
        engine->setFamilyPoller(0, &dravel);
        engine->start();
        testsupport::parkPollTimer(*engine);   // only the test starts a cycle
        // Messages from start-up are dropped, so replies() shows only what the test itself caused.
        received.clear();
    }

    void send(quint32 msg, qint64 w, qint64 l) { testsupport::sendMessage(*engine, msg, w, l); }
    // The replies of one kind that reached the workstation, after waiting (bounded) for
    // `count` of them.
    QList<Reply> replies(quint32 msg, int count)
    {
        // Filters the whole of `received` on each call, so replies add up until a test clears it:
        // an expected list has to include the replies already seen.
        auto collect = [&] {
            QList<Reply> out;
            for (const winmsg::Message &m : received)
                if (m.msg == msg)
                    out.append({m.wParam, m.lParam});
            return out;
        };
        QElapsedTimer t;
        t.start();
        // Messages arrive only while events are processed. The limit is real time, not the manual
        // clock, and after it the list is returned as it stands, so a missing reply shows up as a
        // failed comparison and not as a hang. With a count of 0 the loop never runs.
        while (collect().size() < count && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return collect();
    }

    QTemporaryDir dir;
    QString dbPath;
    ManualClock clock;
    ScriptedPrompter prompts;
    std::unique_ptr<winmsg::Endpoint> workstation;
    QList<winmsg::Message> received;
    QMap<int, QString> lines;
    std::vector<std::unique_ptr<sim::PtyFront>> fronts;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<service::ServiceCommandSet> services;
    HookPoller dravel;
};

} // namespace

TEST_F(ServiceMessages, MeterSearchFindsTheDravelAt19200)
{
    addLine(1, 9600);
    addLine(2, 19200, {std::make_shared<sim::DravelMeter>(DravelNumber)});
    addLine(3, 9600);
    startEngine();
    send(WM_METER_SEARCH, 0, 0);
    // The 0 is the Dravel family, the same index under which startEngine() registers its poller.
    EXPECT_EQ(replies(WM_METER_SEARCH, 1), (QList<Reply>{Reply{0, DravelNumber}}));
    QList<Reply> connecting;
    // Other link states arrive under the same message, so only the connecting ones are kept. COM3
    // must not be among them, because the search ends on COM2.
    for (const Reply &r : replies(WM_LINK_STATE, 3))
        if (r.l == LinkConnecting)
            connecting.append(r);
    EXPECT_EQ(connecting, (QList<Reply>{{1, LinkConnecting}, {2, LinkConnecting}}));
    // Polling stays off; the link is kept for a following archive request.
    EXPECT_FALSE(testsupport::pollTimerOf(*engine).isActive());
    EXPECT_TRUE(engine->flags().LinkPreset);
}

TEST_F(ServiceMessages, MeterSearchWithNothingConnected)
{
    addLine(1, 9600);
    addLine(2, 9600);
    addLine(3, 9600);
    startEngine();
    send(WM_METER_SEARCH, 0, 0);
    EXPECT_EQ(replies(WM_METER_SEARCH, 1), (QList<Reply>{Reply{SearchFailed, SearchNothingFound}}));
    // Unlike after a successful search, there is no link to keep for a following request.
    EXPECT_TRUE(testsupport::pollTimerOf(*engine).isActive());   // polling goes on after the search
}

// Every COM port is mapped to a device that does not exist, so none opens. The reason given is
// SearchNoPort, distinct from SearchNothingFound, which means that ports opened but no meter
// answered.
TEST_F(ServiceMessages, MeterSearchWithoutAnyPort)
{
    startEngine();
    send(WM_METER_SEARCH, 0, 0);
    EXPECT_EQ(replies(WM_METER_SEARCH, 1), (QList<Reply>{Reply{SearchFailed, SearchNoPort}}));
}

// A search or a collector command asked for while a cycle holds the link is answered
// busy once the cycle has returned, and polling stays off; one asked for between cycles
// runs.
TEST_F(ServiceMessages, ServiceCommandsDuringACycleAreAnsweredBusy)
{
    {
        ASSERT_TRUE(dispatcherdb::open(dbPath, QStringLiteral("rows")).ok);
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("rows")));
        // The cycle needs at least one meter of the Dravel type to reach HookPoller. The type code
        // is looked up by name, and HookPoller itself uses no line, so nothing has to listen at
        // the address.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\", \"IPadr\", \"TcpPort\","
            " \"IpProtocol\") SELECT 5, '0', \"Код\", 0, '127.0.0.1', 5999, 1 FROM \"Тип прибора\""
            " WHERE \"Тип прибора\" = 'Дравел'")));
    }
    // Closed outside the block, once the query is gone, because a connection should not be dropped
    // while a query still uses it.
    dispatcherdb::close(QStringLiteral("rows"));
    startEngine();
    const struct {
        quint32 msg;
        qint64 wParam;
        Reply busy;
    } cases[] = {{WM_METER_SEARCH, 0, Reply{SearchFailed, SearchBusy}},
                 {WM_COLLECTOR, CollectorReadList, Reply{ReplyBusy, SearchBusy}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.msg);
        // The busy reply of the previous case left polling off. startOrStop() is a toggle, so it
        // is called only when the timer is inactive; the timer is then parked again so that no
        // cycle starts by itself.
        if (!testsupport::pollTimerOf(*engine).isActive()) {
            engine->startOrStop();
            testsupport::parkPollTimer(*engine);
        }
        ASSERT_TRUE(testsupport::pollTimerOf(*engine).isActive());
        std::function<void()> command;
        // The hook holds references to the locals of this round, so it must not be called after
        // the round ends; it is replaced in the next round and cleared after the loop.
        dravel.duringPoll = [&] {
            winmsg::Message m;
            m.msg = c.msg;
            m.wParam = c.wParam;
            // takeMessage() hands back the work as a function. Keeping it instead of calling it
            // puts the message inside the cycle and its execution after it.
            command = engine->takeMessage(m);
        };
        engine->runPollingCycle();
        EXPECT_TRUE(replies(c.msg, 0).isEmpty());
        // Also proves that the cycle reached the poller, since only the hook assigns the command.
        ASSERT_TRUE(command);
        command();
        EXPECT_EQ(replies(c.msg, 1), (QList<Reply>{c.busy}));
        EXPECT_FALSE(testsupport::pollTimerOf(*engine).isActive());   // polling stays off after a busy reply
        received.clear();
    }
    // Between cycles the search runs: no port here.
    dravel.duringPoll = nullptr;
    winmsg::Message m;
    m.msg = WM_METER_SEARCH;
    // Taken and run at once with no cycle in between, so the search really runs and reports its
    // own result instead of busy.
    engine->takeMessage(m)();
    EXPECT_EQ(replies(WM_METER_SEARCH, 1), (QList<Reply>{Reply{SearchFailed, SearchNoPort}}));
}

TEST_F(ServiceMessages, CollectorDialogue)
{
    auto collector = std::make_shared<sim::Us2Collector>(CollectorNumber);
    collector->setUnits({12345, 777});
    collector->storeMeter(12345, {QStringLiteral("ARHIV.DAT")});
    collector->storeMeter(777, {QStringLiteral("ARHIV.DAT")});
    // A line with no device on it, which the collector search has to get past before COM2.
    addLine(1, 9600);
    addLine(2, 57600, {collector});
    startEngine();

    send(WM_COLLECTOR, CollectorReadList, 0);
    EXPECT_EQ(replies(WM_COLLECTOR, 1), (QList<Reply>{Reply{ReplyUnitCount, 2}}));
    // Number and addresses are answered from what the list read left behind. Addresses count from
    // 1, so with two units both 0 and 3 give -1.
    send(WM_COLLECTOR, CollectorOwnNumber, 0);
    send(WM_COLLECTOR, CollectorUnitAddress, 1);
    send(WM_COLLECTOR, CollectorUnitAddress, 2);
    send(WM_COLLECTOR, CollectorUnitAddress, 0);
    send(WM_COLLECTOR, CollectorUnitAddress, 3);
    send(WM_COLLECTOR, CollectorDeleteMeter, 12345);
    send(WM_COLLECTOR, CollectorDeleteMeter, 4444);   // no such folder
    // Eight replies: the count from before and the seven just asked for. The missing folder is
    // reported as -1 here, while deleteMeterArchive() itself returns 1.
    EXPECT_EQ(replies(WM_COLLECTOR, 8),
              (QList<Reply>{{ReplyUnitCount, 2},
                            {ReplyOwnNumber, CollectorNumber},
                            {ReplyUnitAddress, 12345},
                            {ReplyUnitAddress, 777},
                            {ReplyUnitAddress, -1},
                            {ReplyUnitAddress, -1},
                            {ReplyMeterDeleted, 0},
                            {ReplyMeterDeleted, -1}}));
    EXPECT_EQ(collector->folders(), (QStringList{"/", "/DRAVEL", "/DRAVEL/00000777"}));

    send(WM_COLLECTOR, CollectorClearFlash, 0);
    // The ninth reply in all, as nothing has been cleared since the start.
    EXPECT_EQ(replies(WM_COLLECTOR, 9).last(), (Reply{ReplyFlashCleared, 0}));
    EXPECT_TRUE(collector->flashCleared());
    EXPECT_EQ(collector->folders(), (QStringList{"/", "/DRAVEL"}));
}

// A count of -1 tells the workstation that no collector was found, as opposed to 0 for one without
// units. The clear fails too, having no collector to address.
TEST_F(ServiceMessages, CollectorNotFound)
{
    addLine(1, 9600);
    startEngine();
    send(WM_COLLECTOR, CollectorReadList, 0);
    send(WM_COLLECTOR, CollectorClearFlash, 0);
    EXPECT_EQ(replies(WM_COLLECTOR, 2),
              (QList<Reply>{{ReplyUnitCount, -1}, {ReplyFlashCleared, -1}}));
}
