// One polling cycle of the real engine with the Dravel family plugged in, against
// meters from a scenario file: one on a pseudo-terminal behind an RS-CAN adapter, two
// behind a simulated UDP network adapter. What the cycle wrote is read back with SQL.
#include "exchange/dravel/dravelfamily.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/posted.h"
#include "exchange/testsupport/testdatabase.h"
#include "exchange/testsupport/watchedclock.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/hayesmodem.h"
#include "simulators/netadapter.h"
#include "simulators/ptyfront.h"
#include "simulators/scenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace exchange;
using namespace exchange::dravel;

constexpr qint32 MeterA = 11111111;   // COM7, RS-CAN, version 6.54, Flash 24.05.16
constexpr qint32 MeterB = 22222222;   // UDP adapter, version 6.54, Flash 25.05.16
constexpr qint32 MeterC = 33333333;   // UDP adapter, version 6.22
constexpr qint32 Adapter = 9000001;
constexpr int ComPort = 7;
// The adapter listens on its own loopback address, so the program's UDP socket may
// take the same port number on its side.
const QString AdapterHost = QStringLiteral("127.0.0.2");

const char *const Scenario = R"(
# Three Dravel meters; values per heat system.
[device]
kind = dravel
number = 11111111
transport = pty
echo = yes
version = 06.54
flash = 24.05.16
inputs = 2
ts0.flags = 0x01 0 0 0 0 0
ts0.values = 65.5 12.25 11.75 0 95.5 60.25 5 0 6.5 3.5 0 12.5 11.5 0 7
ts0.scheme = 49
ts0.sources = 0x01 0 0 0x12 0x22 0 0 0x03 0 0 0xC8
ts0.limits1 = 1.5 20 2 18 40 150 45 140 0x0F 0xFF 0xF0 0
ts0.t4limits = -10 3
ts0.integrators = 1000:0.25 10 11 12 20 21 22
ts1.values = 1.25 0 0 0 0 0 0 0 0 0 0 0 0 0 0
ts1.scheme = 7
block.1 = 1001 50 0
block.2 = 1002 0 0x10000001
block.3 = 1003 0 0x10000000

[device]
kind = dravel
number = 22222222
transport = udp
version = 06.54
flash = 25.05.16
ts0.values = 30.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0
ts0.scheme = 49
ts0.limits1 = 0 0 0 0 0 0 0 0 0x0F 0xFF 0xF0 0
ts1.values = 31.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0
block.5 = 0 0 0x10000000

[device]
kind = dravel
number = 33333333
transport = udp
version = 06.22
ts0.values = 40.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0
ts0.limits1 = 0 0 0 0 0 0 0 0 0x0F 0 0 0
ts0.integrators = 1 2 3 4 5 6 7
)";

// A clock at whose moment stopAt `stop` runs, from the engine's own wait.
struct StopAtClock : ManualClock {
    bool sleepMs(int ms, const std::function<bool()> &until) override
    {
        return ManualClock::sleepMs(ms, [&] {
            if (stop && tickMs() >= stopAt) {
                stop();
                stop = nullptr;
            }
            return until && until();
        });
    }
    qint64 stopAt = 0;
    std::function<void()> stop;
};

class PollCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("cycle"), this));
        clock.stepMs = 10;
        setClock(&clock);
        setPrompter(&prompts);
        startMeters();
        scheme49 = addScheme(49, 1, 2, 1);
    }
    void TearDown() override
    {
        family.reset();
        engine.reset();
        if (pty)
            pty->stop();
        if (udp)
            udp->stop();
        setClock(nullptr);
        setPrompter(nullptr);
        database.close();
    }

    // The scenario file's meters, on the fronts they name.
    void startMeters()
    {
        const QString path = dir.filePath(QStringLiteral("meters.scn"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Scenario);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(file.readAll()), specs, &error)) << error.toStdString();

        pty = std::make_unique<sim::PtyFront>(9600);
        pty->setEcho(true);
        udp = std::make_unique<sim::AdapterUdpFront>(AdapterHost);
        adapter = std::make_shared<sim::NetworkAdapter>(Adapter);
        udp->addDevice(adapter);
        for (const sim::DeviceSpec &spec : specs) {
            auto device = std::dynamic_pointer_cast<sim::DravelMeter>(sim::makeDevice(spec, &error));
            ASSERT_TRUE(device) << error.toStdString();
            meters[qint32(spec.number)] = device;
            if (spec.transport == QLatin1String("pty"))
                pty->addDevice(device);
            else
                udp->addDevice(device);
        }
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
        ASSERT_TRUE(udp->start(&error)) << error.toStdString();
    }

    QSqlDatabase db() const { return database.db(); }
    void exec(const QString &sql, const QVariantList &values = {}) { database.exec(sql, values); }
    QVariant value(const QString &sql, const QVariantList &values = {}) const { return database.value(sql, values); }
    QVariant state(int code, const char *field) const { return database.state(code, QString::fromUtf8(field)); }
    QVariant channel(int code, const char *field) const { return database.channel(code, QString::fromUtf8(field)); }
    int addScheme(int code, int flows, int temperatures, int pressures)
    {
        exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\","
                            " \"число температур\", \"число давлений\") VALUES (?, ?, ?, ?, ?)"),
             {QStringLiteral("T%1").arg(code), code, flows, temperatures, pressures});
        return value(QStringLiteral("SELECT max(\"индекс\") FROM \"КодыСхем\"")).toInt();
    }
    // A Dravel heat system of the object list; serial rows are on COM7 (RS-CAN).
    int addRow(qint32 number, int nk, bool serial)
    {
        exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\","
                            " \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\")"
                            " VALUES (?, ?, 1, ?, 0, ?, ?, 0, ?)"),
             {number, QString::number(nk), serial ? ComPort : 0, serial ? QString() : AdapterHost,
              serial ? 0 : int(udp->port()), serial ? 0 : Adapter});
        return value(QStringLiteral("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"")).toInt();
    }

    // COM7 is mapped to a link to meter A's line, which the line makes again when it
    // starts again.
    void reachLineThroughLink()
    {
        linkedLine = dir.filePath(QStringLiteral("COM7.line"));
        QString error;
        pty->stop();
        pty->addLink(linkedLine);
        ASSERT_TRUE(pty->start(&error)) << error.toStdString();
    }

    void startEngine()
    {
        EngineConfig c = testsupport::engineConfigIn(dir.path(), dbPath);
        QFile ini(c.iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        const QString line7 = linkedLine.isEmpty() ? pty->slavePath() : linkedLine;
        ini.write(QStringLiteral("[Obmen]\r\nANSWER=10\r\n%1[ComPorts]\r\nCOM7=%2\r\n").arg(extraSettings, line7).toLatin1()
                  + extraPorts.toLatin1());
        ini.close();
        c.poster = [this](quint32 m, qint64 w, qint64 l) { posted.append({m, w, l}); };
        engine = std::make_unique<ExchangeEngine>(c);
        memo = std::make_unique<testsupport::MemoLines>(*engine);
        family = std::make_unique<DravelFamily>(*engine);
        engine->start();
        testsupport::pollTimerOf(*engine).start(3600000);  // cycles only when the test runs one
    }
    void cycle()
    {
        engine->runPollingCycle();
        testsupport::pollTimerOf(*engine).start(3600000);
    }

    using Posted = testsupport::Posted;

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    ManualClock clock;
    ScriptedPrompter prompts;
    std::unique_ptr<sim::PtyFront> pty;
    std::unique_ptr<sim::AdapterUdpFront> udp;
    std::shared_ptr<sim::NetworkAdapter> adapter;
    QMap<qint32, std::shared_ptr<sim::DravelMeter>> meters;
    int scheme49 = 0;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<testsupport::MemoLines> memo;  // the log memo since the start
    std::unique_ptr<DravelFamily> family;
    QList<Posted> posted;
    QString extraPorts;   // more [ComPorts] lines for the program's INI
    QString extraSettings;   // more [Obmen] lines
    QString linkedLine;   // COM7 by this link to the line rather than the line itself
};

TEST_F(PollCycleTest, OneCycleWritesWhatTheMetersSentAndASilentMeterIsMarkedAlone)
{
    const int a0 = addRow(MeterA, 0, true);
    const int a1 = addRow(MeterA, 1, true);
    const int b0 = addRow(MeterB, 0, false);
    const int b1 = addRow(MeterB, 1, false);
    const int c0 = addRow(MeterC, 0, false);
    startEngine();
    cycle();

    // Meter A, heat system 0: everything the scenario gives.
    const struct {
        const char *field;
        double expected;
    } a0State[] = {
        {"W", 65.5},    {"G1", 12.25},   {"G2", 11.75}, {"G3", 0},      {"t1", 95.5},   {"t2", 60.25},
        {"t3", 5},      {"t4", 0},       {"P1", 6.5},   {"P2", 3.5},    {"P3", 0},      {"Gm1", 12.5},
        {"Gm2", 11.5},  {"Gm3", 0},      {"t4dv", 7},   {"G1min", 1.5}, {"G1max", 20},  {"G1dn", 2},
        {"G1dv", 18},   {"t1min", 40},   {"t1max", 150}, {"t1dn", 45},  {"t1dv", 140},  {"P1min", 15},
        {"P1max", -0.1}, {"P1dn", -16},  {"P1dv", 0},   {"t4min", -10}, {"t4dn", 3},    {"Q", 1000.25},
        {"M1", 10},     {"M2", 11},      {"M3", 12},    {"V1", 20},     {"V2", 21},     {"V3", 22},
    };
    for (const auto &f : a0State)
        EXPECT_DOUBLE_EQ(state(a0, f.field).toDouble(), f.expected) << f.field;
    EXPECT_EQ(state(a0, "ошибки").toInt(), 0);
    EXPECT_EQ(state(a0, "сбои_обмена").toInt(), 1);
    // Blocks 2 (t1, t2: bits 0 and 28) and 3 (P1: bit 28); flag byte C8: bits 28-30.
    EXPECT_EQ(state(a0, "ErrorIB").toInt(), 0x70980018);
    const struct {
        const char *field;
        QVariant expected;
    } a0Channels[] = {
        {"индекс", scheme49}, {"тип_G1", QStringLiteral("э")}, {"I_ind1", 1},   {"G1", 1001},
        {"Ду_G1", 50},        {"тип_G2", QStringLiteral(" ")}, {"I_ind2", 0},   {"канал_t1", 1},
        {"канал_t2", 2},      {"ист_t1", 1002},                {"ист_t2", 1002}, {"P1", 1003},
        {"канал_P1", 0},
    };
    for (const auto &f : a0Channels)
        EXPECT_EQ(channel(a0, f.field).toString(), f.expected.toString()) << f.field;
    EXPECT_TRUE(channel(a0, "канал_t3").isNull());

    // Heat system 1 of meter A: a scheme code outside the table gives no channels.
    EXPECT_DOUBLE_EQ(state(a1, "W").toDouble(), 1.25);
    EXPECT_EQ(state(a1, "ошибки").toInt(), 0);
    EXPECT_EQ(channel(a1, "тип_G1").toString(), QStringLiteral(" "));
    EXPECT_TRUE(channel(a1, "канал_t1").isNull());

    // Meter B: the later Flash date gives pressure limits in tenths.
    EXPECT_DOUBLE_EQ(state(b0, "W").toDouble(), 30.5);
    EXPECT_DOUBLE_EQ(state(b0, "P1min").toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(state(b0, "P1max").toDouble(), -0.1);
    EXPECT_DOUBLE_EQ(state(b0, "P1dn").toDouble(), 24);
    EXPECT_DOUBLE_EQ(state(b1, "W").toDouble(), 31.5);

    // Meter C, version 6.22: no Flash date (whole units), no third volume request.
    EXPECT_DOUBLE_EQ(state(c0, "W").toDouble(), 40.5);
    EXPECT_DOUBLE_EQ(state(c0, "P1min").toDouble(), 15);
    EXPECT_DOUBLE_EQ(state(c0, "V2").toDouble(), 6);
    EXPECT_TRUE(state(c0, "V3").isNull());
    const QStringList cLog = meters[MeterC]->requestLog();
    EXPECT_FALSE(cLog.contains(QStringLiteral("flash")));
    EXPECT_FALSE(cLog.contains(QStringLiteral("integrator/0/21")));
    EXPECT_EQ(adapter->mode(), 0);

    // Next cycle with meter B silent: only B's heat systems are marked.
    meters[MeterB]->setFaults(sim::Faults{true});
    meters[MeterA]->setHeatSystem(1, [&] {
        sim::DravelHeatSystem s = meters[MeterA]->heatSystem(1);
        s.instant[0] = sim::floatBits(2.5f);
        return s;
    }());
    cycle();
    for (int code : {b0, b1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 1) << code;
    EXPECT_DOUBLE_EQ(state(b0, "W").toDouble(), 30.5);
    EXPECT_DOUBLE_EQ(state(b0, "P1min").toDouble(), 1.5);
    for (int code : {a0, a1, c0})
        EXPECT_EQ(state(code, "ошибки").toInt(), 0) << code;
    EXPECT_DOUBLE_EQ(state(a1, "W").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(state(a0, "W").toDouble(), 65.5);
    EXPECT_DOUBLE_EQ(state(c0, "W").toDouble(), 40.5);
}

// The RS-CAN adapter in front of meter A is unplugged during polling (its line closes)
// and plugged in again as a new line behind the same link: the next cycle polls it
// again without the dispatcher stopping and starting the exchange.
TEST_F(PollCycleTest, ALineWhoseDeviceWentAwayIsPolledAgainWhenItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(reachLineThroughLink());
    QString error;
    const int a0 = addRow(MeterA, 0, true);
    const int a1 = addRow(MeterA, 1, true);
    startEngine();
    cycle();
    ASSERT_DOUBLE_EQ(state(a0, "W").toDouble(), 65.5);
    ASSERT_EQ(state(a0, "ошибки").toInt(), 0);

    pty->stop();
    ASSERT_FALSE(QFileInfo::exists(linkedLine));
    cycle();
    // Both heat systems show no link, as with a meter that keeps silent.
    for (int code : {a0, a1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 1) << code;
    cycle();   // still away

    meters[MeterA]->setHeatSystem(0, [&] {
        sim::DravelHeatSystem s = meters[MeterA]->heatSystem(0);
        s.instant[0] = sim::floatBits(70.25f);
        return s;
    }());
    ASSERT_TRUE(pty->start(&error)) << error.toStdString();
    cycle();
    EXPECT_DOUBLE_EQ(state(a0, "W").toDouble(), 70.25);
    for (int code : {a0, a1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 0) << code;

    const QStringList memoLines = memo->lines();
    auto count = [&](const QString &start) {
        return std::count_if(memoLines.begin(), memoLines.end(), [&](const QString &l) { return l.startsWith(start); });
    };
    EXPECT_EQ(count(QStringLiteral("COM7: связь с устройством потеряна (устройство отключено)")), 1);
    EXPECT_EQ(count(QStringLiteral("COM7: связь с устройством восстановлена")), 1);
    // Not a line per exchange with the line gone, and no message box.
    for (const char *text : {"Error1: Read_PageDV()", "WriteFile failed", "ReadFile failed", "Ошибка инициализации порта"})
        EXPECT_EQ(count(QString::fromUtf8(text)), 0) << text;
    EXPECT_TRUE(prompts.asked.isEmpty());
}

using testsupport::WatchedClock;

// The workstation asks for meter A's archive while the cycle waits on a dead network
// meter: the read gets under way within that one exchange, not after the dead meter's
// remaining tries (about 30 s of mode requests).
TEST_F(PollCycleTest, AReadAskedWhileANetworkMeterIsDeadGetsUnderWayWithinOneExchange)
{
    addRow(MeterB, 0, false);   // polled first; its adapter answers nothing
    addRow(MeterA, 0, true);
    startEngine();
    adapter->setFaults([] { sim::Faults f; f.silence = true; return f; }());

    WatchedClock watched;
    watched.stepMs = clock.stepMs;
    setClock(&watched);
    std::function<void()> queued;
    qint64 askedAt = -1;
    qint64 heardAt = -1;
    qsizetype heardBefore = -1;   // meter A's requests when the worker took the read up
    watched.watch = [&] {
        if (askedAt < 0 && watched.tickMs() >= 500) {
            askedAt = watched.tickMs();
            winmsg::Message m;
            m.msg = protocol::WM_ARCHIVE_READ;
            m.wParam = protocol::makeArchiveRequest(protocol::FamilyDravel, false, false, false, true, true, false);
            m.lParam = MeterA;
            queued = engine->takeMessage(m);   // as the window takes it from the bus
        }
        if (heardBefore >= 0 && heardAt < 0 && meters[MeterA]->requests().size() > heardBefore)
            heardAt = watched.tickMs();
    };
    cycle();
    ASSERT_GE(askedAt, 0);
    ASSERT_TRUE(queued);
    heardBefore = meters[MeterA]->requests().size();
    queued();   // the worker's loop, once the cycle has returned to it
    setClock(&clock);

    ASSERT_GE(heardAt, 0);
    // One mode request to the dead adapter (its wait, its late-answer window) at most.
    EXPECT_LE(heardAt - askedAt, 4000);
    EXPECT_EQ(quint8(meters[MeterA]->requests().at(heardBefore).at(4)), protocol::CMD_VERSION);
    EXPECT_TRUE(engine->flags().ExchangeRunning);   // polling on again after the read
    EXPECT_FALSE(engine->flags().StopRequested);
}

// The adapter is unplugged while polling is stopped (its ports closed): after "Старт!"
// the first cycle marks its heat systems as not answering, so the workstation shows no
// link. The line lost and the line back are logged once each, in the memo and in the
// trace file.
TEST_F(PollCycleTest, ALineGoneWhileStoppedShowsNoLinkInTheFirstCycleAfterStart)
{
    extraSettings = QStringLiteral("DBG=2\r\n");
    ASSERT_NO_FATAL_FAILURE(reachLineThroughLink());
    QString error;
    const int a0 = addRow(MeterA, 0, true);
    const int a1 = addRow(MeterA, 1, true);
    // The computing unit's impulse inputs, watched on the same line.
    exec(QStringLiteral("INSERT INTO \"Список_ИБ\" (\"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\","
                        " \"Ду\", \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\","
                        " \"Значение\") VALUES (1, 1, ?, 16777216, 35, 0, ?, 0, 0, '127.0.0.1', 0, 0, 7)"),
         {MeterA, ComPort});
    auto head = [&] {
        return value(QStringLiteral("SELECT \"Значение\" FROM \"Список_ИБ\" WHERE \"Код\" = 1")).toInt();
    };
    startEngine();
    cycle();
    for (int code : {a0, a1})
        ASSERT_EQ(state(code, "ошибки").toInt(), 0) << code;
    ASSERT_EQ(head(), 2);

    engine->startOrStop();   // "Стоп!": the ports are closed
    pty->stop();
    ASSERT_FALSE(QFileInfo::exists(linkedLine));
    engine->startOrStop();   // "Старт!"
    cycle();
    for (int code : {a0, a1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 1) << code;
    EXPECT_EQ(head(), -1);
    cycle();   // still away
    for (int code : {a0, a1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 1) << code;

    ASSERT_TRUE(pty->start(&error)) << error.toStdString();
    cycle();
    for (int code : {a0, a1})
        EXPECT_EQ(state(code, "ошибки").toInt(), 0) << code;

    const QString lost = QStringLiteral("Ошибка инициализации порта COM7");
    const QString back = QStringLiteral("COM7: связь с устройством восстановлена");
    const QStringList memoLines = memo->lines();
    EXPECT_EQ(memoLines.count(lost), 1);
    EXPECT_EQ(memoLines.count(back), 1);
    QFile traceFile(testsupport::engineConfigIn(dir.path(), dbPath).traceFilePath);
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
    const QString trace = codepage::fromCp1251(traceFile.readAll());
    EXPECT_EQ(trace.count(lost), 1);
    EXPECT_EQ(trace.count(back), 1);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// "Стоп!" with a line whose device has gone closes it without a message box.
TEST_F(PollCycleTest, StopWithALineWhoseDeviceWentAwayShowsNoMessage)
{
    addRow(MeterA, 0, true);
    startEngine();
    cycle();
    pty->stop();
    engine->startOrStop();   // "Стоп!"
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join(QLatin1Char('|')).toStdString();
    const QStringList memoLines = memo->lines();
    EXPECT_EQ(memoLines.filter(QStringLiteral("COM7: связь с устройством потеряна")).size(), 1);
    EXPECT_TRUE(memoLines.contains(QStringLiteral("Obmen: Close COM-ports")));
}

TEST_F(PollCycleTest, ImpulseHeadsGetTheirStateBeforeTheRowIsPolled)
{
    addRow(MeterA, 0, true);
    const QString heads = QStringLiteral(
        "INSERT INTO \"Список_ИБ\" (\"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\", \"Ду\","
        " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"Значение\")"
        " VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, 0, 7)");
    const QString local = QStringLiteral("127.0.0.1");
    // A computing-unit head on COM7 (inputs 2), a measuring-block head behind the
    // adapter (block 5 flags bit 28), a head nobody answers, one not watched and one
    // watched without an address.
    exec(heads, {1, 1, MeterA, 0x01000000, 0x23, 0, ComPort, local, 0});
    exec(heads, {2, 1, MeterB, 4660, 5, Adapter, 0, AdapterHost, int(udp->port())});
    exec(heads, {3, 1, 44444444, 0x02000000, 1, 0, ComPort, local, 0});
    exec(heads, {4, 0, MeterA, 0x01000000, 1, 0, ComPort, local, 0});
    exec(heads, {5, 1, MeterA, 0x01000000, 1, 0, ComPort, QString(), 0});
    startEngine();
    cycle();

    auto valueOf = [&](int head) {
        return value(QStringLiteral("SELECT \"Значение\" FROM \"Список_ИБ\" WHERE \"Код\" = ?"), {head}).toInt();
    };
    EXPECT_EQ(valueOf(1), 2);
    EXPECT_EQ(valueOf(2), 1);
    EXPECT_EQ(valueOf(3), -1);
    EXPECT_EQ(valueOf(4), 7);
    EXPECT_EQ(valueOf(5), 7);
    EXPECT_EQ(meters[MeterA]->requestLog().first(), QStringLiteral("mode/128"));
    EXPECT_TRUE(meters[MeterB]->requestLog().contains(QStringLiteral("ibflags/5")));
    const QStringList memoLines = memo->lines();
    EXPECT_TRUE(memoLines.contains(QStringLiteral("Контроль импульсных входов ВУ3:")));
    EXPECT_TRUE(memoLines.contains(QStringLiteral("Контроль импульсных входов ИБ5:")));
    EXPECT_EQ(adapter->mode(), 0);
}

TEST_F(PollCycleTest, HeadsThatAreNotWatchedAreNotAskedUntilOneIsSwitchedOn)
{
    addRow(MeterA, 0, true);
    const QString heads = QStringLiteral(
        "INSERT INTO \"Список_ИБ\" (\"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\", \"Ду\","
        " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"Значение\")"
        " VALUES (?, ?, ?, 16777216, 35, 0, ?, 0, 0, '127.0.0.1', 0, 0, 7)");
    exec(heads, {1, 0, MeterA, ComPort});
    exec(heads, {2, QVariant(), MeterA, ComPort});
    startEngine();
    cycle();
    auto valueOf = [&](int head) {
        return value(QStringLiteral("SELECT \"Значение\" FROM \"Список_ИБ\" WHERE \"Код\" = ?"), {head}).toInt();
    };
    EXPECT_EQ(valueOf(1), 7);
    EXPECT_EQ(valueOf(2), 7);
    EXPECT_FALSE(meters[MeterA]->requestLog().contains(QStringLiteral("mode/128")));

    // Switched on between two cycles: the next cycle asks it.
    exec(QStringLiteral("UPDATE \"Список_ИБ\" SET \"Контроль\" = 1 WHERE \"Код\" = 2"));
    cycle();
    EXPECT_EQ(valueOf(1), 7);
    EXPECT_EQ(valueOf(2), 2);
    EXPECT_TRUE(meters[MeterA]->requestLog().contains(QStringLiteral("mode/128")));
}

// A stop that ends a modem's initialisation leaves the meter behind it unmarked and
// logs nothing more: the meter was not asked. The same initialisation failing on its
// own marks the meter as not answering. The modem hears nothing: it listens at another
// speed than the 9600 of a modem line.
TEST_F(PollCycleTest, AStopDuringAModemsInitialisationMarksNoMeter)
{
    constexpr int callPort = 8;
    sim::HayesModemFront modem(19200);
    QString error;
    ASSERT_TRUE(modem.start(&error)) << error.toStdString();
    extraPorts = QStringLiteral("COM%1=%2\r\n").arg(callPort).arg(modem.slavePath());
    exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\", \"Protocol\","
                        " \"Modem\", \"Telephon\") VALUES (?, '0', 1, ?, 1, 1, '5551234')"),
         {MeterA, callPort});
    const int code = value(QStringLiteral("SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"")).toInt();
    // Its state as an earlier cycle left it: answering.
    exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 0)"), {code});
    startEngine();

    struct Case {
        const char *what;
        bool stopped;
        int marked;   // "ошибки" of the meter's heat system after the cycle
        const char *lastLine;
    };
    const Case cases[] = {
        {"stopped 100 ms into it", true, 0, nullptr},
        {"failing on its own", false, 1, "Ошибка инициализации модема через порт COM8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StopAtClock stopAt;
        setClock(&stopAt);
        qsizetype loggedAtStop = -1;
        quint64 stoppedRun = 0;
        if (c.stopped) {
            stopAt.stopAt = 100;
            stopAt.stop = [&] {
                loggedAtStop = memo->lines().size();
                stoppedRun = engine->cancelRunningWork();   // "Стоп!"
            };
        }
        cycle();
        setClock(&clock);
        EXPECT_EQ(state(code, "ошибки").toInt(), c.marked);
        if (c.stopped) {
            EXPECT_EQ(memo->lines().size(), loggedAtStop) << qPrintable(memo->lines().join('\n'));
            // The Start action queued behind the stop switches polling off; on again for
            // the next case.
            engine->startByOperator(stoppedRun);
            engine->startOrStop();
        } else {
            EXPECT_EQ(memo->lines().last(), QString::fromUtf8(c.lastLine));
        }
    }
}

// As for a meter: a stop that ends the initialisation of the modem in front of an
// impulse head leaves the head's value as it was; the initialisation failing on its own
// marks the head as not answering (-1).
TEST_F(PollCycleTest, AStopDuringTheInitialisationOfAHeadsModemLeavesTheHeadsValue)
{
    constexpr int callPort = 8;
    sim::HayesModemFront modem(19200);   // deaf at the 9600 of a modem line
    QString error;
    ASSERT_TRUE(modem.start(&error)) << error.toStdString();
    extraPorts = QStringLiteral("COM%1=%2\r\n").arg(callPort).arg(modem.slavePath());
    addRow(MeterB, 0, false);
    exec(QStringLiteral("INSERT INTO \"Список_ИБ\" (\"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\","
                        " \"Ду\", \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\","
                        " \"Telephon\", \"Значение\") VALUES (1, 1, 55555555, 16777216, 1, 0, ?, 1, 1, '127.0.0.1',"
                        " 0, 0, '5551234', 7)"),
         {callPort});
    startEngine();

    struct Case {
        const char *what;
        bool stopped;
        int value;   // the head's "Значение" after the cycle
    };
    for (const Case &c : {Case{"stopped 100 ms into it", true, 7}, Case{"failing on its own", false, -1}}) {
        SCOPED_TRACE(c.what);
        StopAtClock stopAt;
        setClock(&stopAt);
        quint64 stoppedRun = 0;
        if (c.stopped) {
            stopAt.stopAt = 100;
            stopAt.stop = [&] { stoppedRun = engine->cancelRunningWork(); };   // "Стоп!"
        }
        cycle();
        setClock(&clock);
        EXPECT_EQ(value(QStringLiteral("SELECT \"Значение\" FROM \"Список_ИБ\" WHERE \"Код\" = 1")).toInt(), c.value);
        if (c.stopped) {
            engine->startByOperator(stoppedRun);   // the Start action queued behind the stop
            engine->startOrStop();                 // polling on again for the next case
        }
    }
}

// Heads reached by telephone: two on one number share one call, a head on another
// number hangs it up and dials again, and a dial that fails ends the walk.
TEST_F(PollCycleTest, ImpulseHeadsBehindAModemShareACallAndAFailedDialEndsTheWalk)
{
    constexpr qint32 Unit = 55555555;
    constexpr int callPort = 8;
    sim::HayesModemFront modem(9600);
    auto unit = std::make_shared<sim::DravelMeter>(Unit);
    unit->setInputs(1);
    modem.addDevice(unit);
    modem.setPhoneNumber(QStringLiteral("5551234"));   // any other number gets NO CARRIER
    QString error;
    ASSERT_TRUE(modem.start(&error)) << error.toStdString();
    extraPorts = QStringLiteral("COM%1=%2\r\n").arg(callPort).arg(modem.slavePath());

    addRow(MeterB, 0, false);
    const QString heads = QStringLiteral(
        "INSERT INTO \"Список_ИБ\" (\"Код\", \"Контроль\", \"Number\", \"Номер_головы\", \"Индекс\", \"Ду\","
        " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"Telephon\", \"Значение\")"
        " VALUES (?, 1, ?, 16777216, 1, 0, ?, 1, 1, '127.0.0.1', 0, 0, ?, 7)");
    exec(heads, {1, Unit, callPort, QStringLiteral("555-12-34")});
    exec(heads, {2, Unit, callPort, QStringLiteral("555-12-34")});
    exec(heads, {3, Unit, callPort, QStringLiteral("555-99-99")});
    exec(heads, {4, Unit, callPort, QStringLiteral("555-12-34")});
    startEngine();
    cycle();
    modem.stop();

    auto valueOf = [&](int head) {
        return value(QStringLiteral("SELECT \"Значение\" FROM \"Список_ИБ\" WHERE \"Код\" = ?"), {head}).toInt();
    };
    EXPECT_EQ(valueOf(1), 1);
    EXPECT_EQ(valueOf(2), 1);
    EXPECT_EQ(valueOf(3), 7);
    EXPECT_EQ(valueOf(4), 7);
    EXPECT_EQ(unit->requestLog().count(QStringLiteral("mode/128")), 2);
    const QStringList commands = modem.log();
    EXPECT_EQ(commands.count(QStringLiteral("ATD5551234")), 1);
    EXPECT_TRUE(commands.contains(QStringLiteral("ATD5559999")));
    const auto hangUp = std::find(commands.begin(), commands.end(), QStringLiteral("ATH"));
    const auto otherDial = std::find(commands.begin(), commands.end(), QStringLiteral("ATD5559999"));
    EXPECT_LT(hangUp - commands.begin(), otherDial - commands.begin());
    // The row was still polled after the walk ended.
    EXPECT_FALSE(meters[MeterB]->requestLog().isEmpty());
}

} // namespace
