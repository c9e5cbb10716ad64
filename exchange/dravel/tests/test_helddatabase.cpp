// Another program holds the dispatcher database's write lock for ten seconds while the
// real engine polls a simulated Dravel on a pseudo-terminal every second: the window's
// thread never waits for the lock (messages sent to the program over the bus are
// answered at once all along), the log tells of the lock once, and once the lock ends
// the database holds what the meter said during it.
#include "exchange/dravel/dravelfamily.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "simulators/ptyfront.h"
#include "simulators/scenario.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

using namespace exchange;
using namespace exchange::dravel;

constexpr qint32 Meter = 11111111;
constexpr int HoldMs = 10000;
// A window blocked on the lock would answer no message for the whole hold; one that
// stays free answers hundreds. The bound is far from both, so a busy machine's pauses
// do not decide the test.
constexpr int TripsWhileHeldAtLeast = 10;

const char *const Scenario = R"(
[device]
kind = dravel
number = 11111111
transport = pty
echo = yes
version = 06.54
flash = 24.05.16
ts0.values = 65.5 12.25 11.75 0 95.5 60.25 5 0 6.5 3.5 0 12.5 11.5 0 7
ts0.scheme = 49
)";

quint32 floatBits(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Sends a message to the exchange program's window over and over from a thread of its
// own, as the workstation would, and counts the round trips.
class RoundTrips {
public:
    void start()
    {
        thread_.reset(QThread::create([this] {
            while (!stop_.load()) {
                const winmsg::Delivery d = winmsg::sendMessage(
                    QString::fromUtf8(protocol::MainWindowClass), QString::fromUtf8(protocol::ExchangeWindowCaption),
                    winmsg::WM_USER + 999, 0, 0, nullptr, 5000);
                if (d != winmsg::Delivery::Delivered)
                    ++failed_;
                ++count_;
                QThread::msleep(20);
            }
        }));
        thread_->start();
    }
    // The trip under way when the sender is stopped is answered by this thread's
    // endpoint: its events run until the sender has its answer and ends, or the wait
    // itself would time that trip out.
    void stop()
    {
        stop_ = true;
        while (thread_ && !thread_->wait(QDeadlineTimer(10)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~RoundTrips() { stop(); }
    int count() const { return count_; }
    int failed() const { return failed_; }

private:
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::atomic<int> failed_{0};
};

class HeldDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.filePath(QStringLiteral("bus")).toUtf8());
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("held"), this));
        setPrompter(&prompts);
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(Scenario), specs, &error)) << error.toStdString();
        meter = std::dynamic_pointer_cast<sim::DravelMeter>(sim::makeDevice(specs.first(), &error));
        ASSERT_TRUE(meter) << error.toStdString();
        pty = std::make_unique<sim::PtyFront>(9600);
        pty->setEcho(true);
        pty->addDevice(meter);
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        database.exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\") VALUES ('T49', 49)"));
        code = database.addObjectRow({Meter, QStringLiteral("0"), 1, 0, 7, 0, 0, QString(), 0, 0, 0, 0, QString()});
    }
    void TearDown() override
    {
        endpoint.reset();
        family.reset();
        engine.reset();
        if (pty)
            pty->stop();
        setPrompter(nullptr);
        database.close();
        qunsetenv("VELTRANO_BUS_DIR");
    }

    // The engine polling every second, reached over the bus as its window is.
    void startExchangeProgram()
    {
        EngineConfig c = testsupport::engineConfigIn(dir.path(), dbPath);
        QFile ini(c.iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Obmen]\r\nPERIOD=1\r\n[ComPorts]\r\nCOM7=%1\r\n").arg(pty->slavePath()).toLatin1());
        ini.close();
        c.poster = [](quint32, qint64, qint64) {};
        engine = std::make_unique<ExchangeEngine>(c);
        memo = std::make_unique<testsupport::MemoLines>(*engine);
        // Counted as logged: the memo keeps only its last lines, and a hold of ten polls
        // all but scrolls the line that told of the lock out of it.
        QObject::connect(
            engine.get(), &ExchangeEngine::logLineAdded, engine.get(),
            [this](const QString &line) {
                if (line.contains(QStringLiteral("база данных занята другой программой")))
                    ++lockLinesLogged;
            },
            Qt::DirectConnection);
        family = std::make_unique<DravelFamily>(*engine);
        endpoint = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                      QString::fromUtf8(protocol::ExchangeWindowCaption));
        endpoint->setHandler([this](const winmsg::Message &m) { return engine->handleMessage(m); });
        ASSERT_TRUE(endpoint->open());
        engine->start();
    }

    double storedW() const { return database.state(code, QStringLiteral("W")).toDouble(); }
    int lockLines() const { return lockLinesLogged; }

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter;
    std::unique_ptr<sim::PtyFront> pty;
    int code = 0;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<testsupport::MemoLines> memo;  // the log memo's lines, as it shows them
    int lockLinesLogged = 0;
    std::unique_ptr<DravelFamily> family;
    std::unique_ptr<winmsg::Endpoint> endpoint;
};

} // namespace

TEST_F(HeldDatabase, TheProgramStaysResponsiveTellsOfTheLockOnceAndWritesWhenItEnds)
{
    startExchangeProgram();
    ASSERT_TRUE(testsupport::waitFor([this] { return storedW() == 65.5; }, 30000))
        << qPrintable(memo->lines().join('\n'));

    RoundTrips trips;
    trips.start();
    // Another program's write transaction; the meter's heat now reads another value.
    database.exec(QStringLiteral("BEGIN IMMEDIATE"));
    sim::DravelHeatSystem heat = meter->heatSystem(0);
    heat.instant[0] = floatBits(77.25f);
    meter->setHeatSystem(0, heat);
    QElapsedTimer held;
    held.start();
    const int tripsBeforeHold = trips.count();
    // Held for the whole time, and at least until a poll has met the lock.
    const QDeadlineTimer bound(HoldMs + 30000);
    while ((held.elapsed() < HoldMs || lockLines() == 0) && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(lockLines(), 1) << qPrintable(memo->lines().join('\n'));
    EXPECT_EQ(storedW(), 65.5);   // what this connection sees of its own transaction
    const int tripsWhileHeld = trips.count() - tripsBeforeHold;
    database.exec(QStringLiteral("COMMIT"));

    EXPECT_TRUE(testsupport::waitFor([this] { return storedW() == 77.25; }, 15000))
        << qPrintable(memo->lines().join('\n'));
    trips.stop();
    EXPECT_EQ(lockLines(), 1) << qPrintable(memo->lines().join('\n'));
    EXPECT_EQ(trips.failed(), 0);
    EXPECT_GE(tripsWhileHeld, TripsWhileHeldAtLeast);
}
