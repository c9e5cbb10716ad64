// Two serial lines of one exchange program: a Dravel on COM7 behind an RS-CAN adapter,
// a KM-5 on COM8. COM8's device is lost in the middle of a poll and plugged back in the
// middle of the Dravel's poll; every frame the program writes on either line from the
// start is its own meter's, and both meters answer again afterwards.
#include "exchange/dravel/dravelfamily.h"
#include "exchange/km5/km5family.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/testdatabase.h"
#include "exchange/testsupport/watchedclock.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/requestframe.h"
#include "simulators/ptyfront.h"
#include "simulators/scenario.h"
#include "simulators/simulateddevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

using namespace exchange;

// Runs the real engine against two recorded lines, then cuts each recording into frames and reads
// the meter number out of each, so a frame sent down the wrong line shows up as a foreign number.
// Losing and restoring COM8 is triggered from the clock's callback by the number of requests a
// meter has heard, which places both events inside a poll. The lines start before the engine,
// because the ini file needs their link paths. They keep recording over a stop and start, so the
// final check covers the whole run.
constexpr qint32 DravelMeter = 11111111;   // COM7
constexpr qint32 Km5Meter = 12345678;      // COM8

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
ts0.limits1 = 1.5 20 2 18 40 150 45 140 0x0F 0xFF 0xF0 0

[device]
kind = km5
number = 12345678
transport = pty
version = 02.10
flags = 4
scheme = 3
instant = 12.5, 11.25, 0.5, 95.5, 60.25, 5.5, 70, 6.5, 4.25, 0.75, 0.125
totals = 1234.5, 567.25, 89.75, 4, 5, 7, 8
)";

// A line that keeps every byte the program wrote on it.
class TappedLine : public sim::PtyFront {
public:
    TappedLine() : PtyFront(9600) {}
    // Stops the front while mutex_ and heard_ still exist. By the time the base destructor runs
    // they are gone, and a late takeBytes would write into destroyed members.
    ~TappedLine() override { stop(); }
    QByteArray heard() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heard_;
    }

protected:
    void takeBytes(const QByteArray &bytes) override
    {
        {
            // The lock covers only the append and is released before the base class handles the
            // bytes, so heard() need not wait for that work.
            std::lock_guard<std::mutex> lock(mutex_);
            heard_ += bytes;
        }
        PtyFront::takeBytes(bytes);
    }

private:
    mutable std::mutex mutex_;
    QByteArray heard_;
};

using testsupport::WatchedClock;

// The frames on a line, cut at the frame size from the start (every request of both
// families is one frame), each as its meter number.
QList<quint32> frameNumbers(const QByteArray &heard)
{
    QList<quint32> numbers;
    // There is no resynchronising: one stray or missing byte shifts every later frame and spoils
    // its number. A trailing partial frame is dropped here, so callers check the remainder
    // themselves.
    for (qsizetype at = 0; at + protocol::RequestFrameSize <= heard.size(); at += protocol::RequestFrameSize)
        numbers << protocol::decodeBcdNumber(reinterpret_cast<const uint8_t *>(heard.constData() + at));
    return numbers;
}

class LinesBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.path().toLocal8Bit());
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("linesback"), this));
        clock.setNow(QDateTime::currentDateTime());
        clock.stepMs = 1;
        setClock(&clock);
        setPrompter(&prompts);

        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(Scenario), specs, &error)) << error.toStdString();
        // The fronts are built by hand in this fixture, so the echo is switched on here to match
        // echo = yes in the scenario.
        com7.setEcho(true);
        for (const sim::DeviceSpec &spec : specs) {
            std::shared_ptr<sim::SimulatedDevice> device = sim::makeDevice(spec, &error);
            ASSERT_TRUE(device) << error.toStdString();
            devices[qint32(spec.number)] = device;
            (spec.number == quint32(DravelMeter) ? com7 : com8).addDevice(device);
        }
        // The ini file names these links, so COM8 is found under the same path after its line has
        // been stopped and started again.
        com7.addLink(dir.filePath(QStringLiteral("COM7.line")));
        com8.addLink(dir.filePath(QStringLiteral("COM8.line")));
        ASSERT_TRUE(com7.start(&error)) << error.toStdString();
        ASSERT_TRUE(com8.start(&error)) << error.toStdString();

        // The scheme rows match the scenario: the Dravel reports scheme 49, and the KM-5's scheme
        // 3 stands for code 33.
        exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\","
                            " \"число температур\", \"число давлений\") VALUES ('T49', 49, 1, 2, 1)"));
        exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\") VALUES ('S33', 33)"));
        dravelRow = addRow(DravelMeter, "0", 1, 7, 0);
        km5Row = addRow(Km5Meter, "1", 2, 8, 1);
    }
    void TearDown() override
    {
        // The families were built on the engine and go before it. The engine goes before the
        // lines, clock and database it works with.
        dravelFamily.reset();
        km5Family.reset();
        engine.reset();
        com7.stop();
        com8.stop();
        setClock(nullptr);
        setPrompter(nullptr);
        database.close();
    }

    void exec(const QString &sql, const QVariantList &values = {}) { database.exec(sql, values); }
    QVariant state(int code, const char *field) { return database.state(code, QString::fromUtf8(field)); }
    // A heat system of a meter; type 1 Dravel (RS-CAN), 2 KM-5.
    int addRow(qint32 number, const char *nk, int type, int comPort, int protocol)
    {
        const int code = database
                             .exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\","
                                                  " \"ComPort\", \"Protocol\") VALUES (?, ?, ?, ?, ?)"),
                                   {number, QString::fromLatin1(nk), type, comPort, protocol})
                             .lastInsertId()
                             .toInt();
        // ошибки starts at 1, so a 0 after a cycle proves that the meter answered.
        exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 1)"), {code});
        exec(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)"), {code});
        return code;
    }
    void startEngine()
    {
        EngineConfig c = testsupport::engineConfigIn(dir.path(), dbPath);
        QFile ini(c.iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Obmen]\r\nANSWER=10\r\n[ComPorts]\r\nCOM7=%1\r\nCOM8=%2\r\n")
                      .arg(com7.links().constFirst(), com8.links().constFirst())
                      .toLatin1());
        ini.close();
        engine = std::make_unique<ExchangeEngine>(c);
        // Both families are attached before start(), so the engine knows them by its first cycle.
        dravelFamily = std::make_unique<dravel::DravelFamily>(*engine);
        km5Family = std::make_unique<km5::Km5Family>(*engine);
        engine->start();
        testsupport::pollTimerOf(*engine).start(3600000);  // cycles only when the test runs one
    }
    void cycle()
    {
        engine->runPollingCycle();
        // Parks the timer again after each cycle, so that no cycle begins on its own between the
        // test's steps.
        testsupport::parkPollTimer(*engine);
    }
    // The number must be one from the scenario; any other gives a null device.
    qsizetype requestsOf(qint32 number) const { return devices.value(number)->requests().size(); }

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    WatchedClock clock;
    ScriptedPrompter prompts;
    TappedLine com7;
    TappedLine com8;
    QMap<qint32, std::shared_ptr<sim::SimulatedDevice>> devices;
    int dravelRow = 0;
    int km5Row = 0;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<dravel::DravelFamily> dravelFamily;
    std::unique_ptr<km5::Km5Family> km5Family;
};

// COM8 goes in the middle of a meter's poll (the KM-5's own, or the Dravel's while COM8
// stands open and idle), stays away a whole cycle and comes back in the middle of the
// Dravel's poll of the cycle after it.
struct LineLoss {
    const char *name;
    // The meter whose request count triggers the loss. The line that goes away is COM8 in both
    // cases.
    qint32 lostDuring;
};

class LinesBackMidPoll : public LinesBack, public ::testing::WithParamInterface<LineLoss> {};

TEST_P(LinesBackMidPoll, CarriesOnlyItsOwnMetersFramesOnBothLines)
{
    const LineLoss loss = GetParam();
    startEngine();
    cycle();
    // Both meters must answer before anything is lost, or the later marks would prove nothing.
    ASSERT_EQ(state(dravelRow, "ошибки").toInt(), 0);
    ASSERT_EQ(state(km5Row, "ошибки").toInt(), 0);

    // The loss comes at this meter's third request of the next cycle. A threshold of -1 means not
    // armed.
    qsizetype loseAfter = requestsOf(loss.lostDuring) + 3;
    qsizetype restoreAfter = -1;
    bool restored = false;
    QString error;
    clock.watch = [&] {
        // Compares with >= because several requests may arrive between two calls. The threshold is
        // cleared before the line is touched, so each event happens once.
        if (loseAfter >= 0 && requestsOf(loss.lostDuring) >= loseAfter) {
            loseAfter = -1;
            com8.stop();
        }
        if (restoreAfter >= 0 && requestsOf(DravelMeter) >= restoreAfter) {
            restoreAfter = -1;
            restored = com8.start(&error);
        }
    };
    cycle();
    // Confirms that the loss took place within that cycle.
    ASSERT_EQ(loseAfter, -1);
    cycle();   // still away: no link
    EXPECT_EQ(state(km5Row, "ошибки").toInt(), 1);
    // Armed only after the cycle without COM8, so the count runs from the start of the next one.
    restoreAfter = requestsOf(DravelMeter) + 3;
    cycle();
    // restored stays false both when the trigger never fired and when the line failed to start.
    ASSERT_TRUE(restored) << error.toStdString();
    // The callback holds references to this test's locals, so it is removed once both events are
    // over.
    clock.watch = nullptr;
    for (int k = 0; k < 3; ++k)
        cycle();

    EXPECT_EQ(state(dravelRow, "ошибки").toInt(), 0);
    EXPECT_EQ(state(km5Row, "ошибки").toInt(), 0);
    const QList<quint32> on7 = frameNumbers(com7.heard());
    const QList<quint32> on8 = frameNumbers(com8.heard());
    // No remainder means that not even the lost line recorded a cut frame.
    EXPECT_EQ(com7.heard().size() % protocol::RequestFrameSize, 0);
    EXPECT_EQ(com8.heard().size() % protocol::RequestFrameSize, 0);
    // An empty list would pass the count comparison below as 0 == 0.
    ASSERT_FALSE(on7.isEmpty());
    ASSERT_FALSE(on8.isEmpty());
    EXPECT_EQ(on7.count(quint32(DravelMeter)), on7.size()) << com7.heard().toHex(' ').toStdString();
    EXPECT_EQ(on8.count(quint32(Km5Meter)), on8.size()) << com8.heard().toHex(' ').toStdString();
    // Losing a port must not put a question to the operator.
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// Meters are polled in number order, 11111111 before 12345678, so the second case takes COM8 away
// before the KM-5's turn in that cycle.
INSTANTIATE_TEST_SUITE_P(Lines, LinesBackMidPoll,
                         ::testing::Values(LineLoss{"LostInItsOwnPoll", Km5Meter}, LineLoss{"LostWhileIdle", DravelMeter}),
                         [](const ::testing::TestParamInfo<LineLoss> &info) { return std::string(info.param.name); });

} // namespace
