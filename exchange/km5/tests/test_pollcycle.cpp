// One polling cycle of the real engine with the KM-5 and TEM-106 families plugged in,
// against meters from a scenario file on pseudo-terminals; what the cycle wrote is
// read back with SQL. Then an archive request for the KM-5 meter as the workstation
// sends it.
#include "exchange/km5/km5family.h"
#include "exchange/tem106/tem106family.h"

#include "exchange/testsupport/enginesetup.h"
#include "exchange/testsupport/posted.h"
#include "exchange/testsupport/testdatabase.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/km5.h"
#include "simulators/ptyfront.h"
#include "simulators/scenario.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace exchange;

constexpr qint32 Km5Meter = 12345678;        // COM7
constexpr qint32 TemMeter = 1234;            // COM8
constexpr qint32 SilentKm5Meter = 87654321;  // COM9

const char *const Scenario = R"(
[device]
kind = km5
number = 12345678
transport = pty
version = 02.10
flags = 4
scheme = 3
instant = 12.5, 11.25, 0.5, 95.5, 60.25, 5.5, 70, 6.5, 4.25, 0.75, 0.125
totals = 1234.5, 567.25, 89.75, 4, 5, 7, 8
param.33 = 2.5
param.75 = 30
hourly = 130/100
events = 12/10

[device]
kind = tem106
number = 1234
transport = pty

[device]
kind = km5
number = 87654321
transport = pty
faults = silence
)";

class Km5TemCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VELTRANO_BUS_DIR", dir.path().toLocal8Bit());
        dbPath = dir.filePath(QStringLiteral("Program/DataBase/ZoveZuve.db"));
        QDir(dir.path()).mkpath(QStringLiteral("Program/DataBase"));
        QDir(dir.path()).mkpath(QStringLiteral("Arhiv"));
        ASSERT_TRUE(database.create(dbPath, QStringLiteral("km5cycle"), this));
        clock.setNow(QDateTime::currentDateTime());
        // Small steps: a read turn's real-time window stays wide enough for an answer
        // on a loaded machine (the silent meter's tries then cost about 1.5 s).
        clock.stepMs = 1;
        setClock(&clock);
        setPrompter(&prompts);

        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(Scenario), specs, &error)) << error.toStdString();
        ASSERT_TRUE(meters.start(specs, &error)) << error.toStdString();
        km5 = std::dynamic_pointer_cast<sim::Km5Meter>(meters.device(Km5Meter));
        ASSERT_TRUE(km5);

        scheme33 = addScheme(33);
        km5Row = addRow(Km5Meter, 2, 7);
        temRow = addRow(TemMeter, 3, 8);
        silentRow = addRow(SilentKm5Meter, 2, 9);
    }
    void TearDown() override
    {
        km5Family.reset();
        temFamily.reset();
        engine.reset();
        meters.stop();
        setClock(nullptr);
        setPrompter(nullptr);
        database.close();
    }

    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) { return database.exec(sql, values); }
    QVariant value(const QString &sql, const QVariantList &values) { return database.value(sql, values); }
    QVariant state(int code, const char *field) { return database.state(code, QString::fromUtf8(field)); }
    int addScheme(int digital)
    {
        return exec(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\") VALUES (?, ?)"),
                    {QStringLiteral("S%1").arg(digital), digital})
            .lastInsertId()
            .toInt();
    }
    // A heat system as the object editor makes it: the object row, its state row with
    // `ошибки` set, its channel row. Type 2 КМ-5, 3 ТЭМ-106.
    int addRow(qint32 number, int type, int comPort)
    {
        const int code = exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\","
                                              " \"ComPort\", \"Protocol\") VALUES (?, '1', ?, ?, 1)"),
                              {number, type, comPort})
                             .lastInsertId()
                             .toInt();
        exec(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 1)"), {code});
        exec(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)"), {code});
        return code;
    }

    void startEngine()
    {
        EngineConfig c = testsupport::engineConfigIn(dir.path(), dbPath);
        QFile ini(c.iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("[Obmen]\r\nANSWER=0\r\n[ComPorts]\r\n");
        const QList<QPair<int, qint32>> ports = {{7, Km5Meter}, {8, TemMeter}, {9, SilentKm5Meter}};
        for (const auto &p : ports) {
            auto *front = dynamic_cast<sim::PtyFront *>(meters.frontOf(quint32(p.second)));
            ASSERT_TRUE(front);
            text += QStringLiteral("COM%1=%2\r\n").arg(p.first).arg(front->slavePath());
        }
        ini.write(text.toLatin1());
        ini.close();
        c.poster = [this](quint32 m, qint64 w, qint64 l) { posted.append({m, w, l}); };
        engine = std::make_unique<ExchangeEngine>(c);
        km5Family = std::make_unique<km5::Km5Family>(*engine);
        temFamily = std::make_unique<tem106::Tem106Family>(*engine);
        engine->start();
        testsupport::pollTimerOf(*engine).start(3600000);  // cycles only when the test runs one
    }
    void cycle()
    {
        engine->runPollingCycle();
        testsupport::parkPollTimer(*engine);
    }
    int requestsTo(qint32 number, int command) const
    {
        int n = 0;
        for (const QByteArray &r : meters.device(quint32(number))->requests())
            n += quint8(r.at(4)) == command ? 1 : 0;
        return n;
    }

    using Posted = testsupport::Posted;

    QTemporaryDir dir;
    QString dbPath;
    testsupport::TestDatabase database;
    ManualClock clock;
    ScriptedPrompter prompts;
    sim::Simulation meters;
    std::shared_ptr<sim::Km5Meter> km5;
    int scheme33 = 0, km5Row = 0, temRow = 0, silentRow = 0;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<km5::Km5Family> km5Family;
    std::unique_ptr<tem106::Tem106Family> temFamily;
    QList<Posted> posted;
};

TEST_F(Km5TemCycle, OneCycleWritesTheKm5ValuesAndTheLinkStateOfEveryMeter)
{
    startEngine();
    cycle();

    const struct {
        const char *field;
        double expected;
    } values[] = {
        {"G1", 12.5},  {"G2", 11.25}, {"G3", 0.5},    {"t1", 95.5},   {"t2", 60.25},
        {"t3", 5.5},   {"t4", 70},    {"P1", 6.5},    {"P2", 4.25},   {"P3", 0.75},
        {"W", 0.125},  {"P1dn", 2.5}, {"P1dv", 8.5},  {"P4max", 23.5}, {"t1dn", 13.5},
        {"t4max", 22}, {"G1max", 17.5}, {"G2max", 30}, {"G2dn", 17.75}, {"Q", 1234.5},
        {"M1", 567.25}, {"M2", 89.75},
    };
    for (const auto &v : values)
        EXPECT_DOUBLE_EQ(state(km5Row, v.field).toDouble(), v.expected) << v.field;
    EXPECT_TRUE(state(km5Row, "M3").isNull());
    EXPECT_EQ(state(km5Row, "сбои_обмена").toInt(), 128);
    EXPECT_EQ(state(km5Row, "ошибки").toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT \"индекс\" FROM \"Счетчики\" WHERE \"код_счетчика\" = ?"), {km5Row}).toInt(),
              scheme33);

    // The TEM-106 meter answered: its no-link mark is cleared.
    EXPECT_EQ(state(temRow, "ошибки").toInt(), 0);
    EXPECT_EQ(meters.device(quint32(TemMeter))->requests().size(), 2);

    // The silent KM-5 meter: five version requests, then marked without link.
    EXPECT_EQ(meters.device(quint32(SilentKm5Meter))->requests().size(), 5);
    EXPECT_EQ(requestsTo(SilentKm5Meter, 9), 5);
    EXPECT_EQ(state(silentRow, "ошибки").toInt(), 1);

    EXPECT_EQ(requestsTo(Km5Meter, 14), 40);
    // The first meter to answer is the TEM-106 one (meters go in number order); the
    // link is reported once.
    EXPECT_TRUE(posted.contains({protocol::WM_LINK_STATE, 8, protocol::LinkFirstAnswer}));
    EXPECT_FALSE(posted.contains({protocol::WM_LINK_STATE, 7, protocol::LinkFirstAnswer}));
    EXPECT_TRUE(posted.contains({protocol::WM_LINK_STATE, 0, protocol::LinkFirstCycleDone}));
    // Tree icons (meters in number order): 12 + the poll result.
    const QVector<TreeNode> &tree = engine->objectCache().tree();
    ASSERT_EQ(tree.size(), 6);
    EXPECT_EQ(tree.at(0).image, 12 + PollPartial);    // TEM-106 1234 (answered)
    EXPECT_EQ(tree.at(2).image, 12 + PollComplete);   // KM-5 12345678
    EXPECT_EQ(tree.at(4).image, 12 + PollNoAnswer);   // KM-5 87654321
}

TEST_F(Km5TemCycle, SwitchingPollingOffDuringTheLimitsWritesNothing)
{
    startEngine();
    // Start is pressed while the meter answers its limit requests: as the window does
    // it, the running work is cancelled at once (here from the meter's own thread, at
    // its third limit request) and the Start runs once the cycle has returned.
    std::atomic<int> limitRequests{0};
    std::atomic<quint64> pressedDuring{0};
    ExchangeEngine *running = engine.get();
    meters.device(quint32(Km5Meter))->setRequestObserver([&, running](const QByteArray &request) {
        if (request.size() > 4 && quint8(request.at(4)) == 14 && ++limitRequests == 3)
            pressedDuring = running->cancelRunningWork();
    });
    const QVariant before = state(km5Row, "P1dn");
    cycle();
    meters.device(quint32(Km5Meter))->setRequestObserver({});
    ASSERT_EQ(limitRequests, 3);
    engine->startByOperator(pressedDuring);

    EXPECT_FALSE(engine->pollingEnabled());
    EXPECT_EQ(requestsTo(Km5Meter, 14), 3);
    EXPECT_TRUE(state(km5Row, "G1").isNull());
    EXPECT_EQ(state(km5Row, "P1dn"), before);
    EXPECT_EQ(state(km5Row, "ошибки").toInt(), 1);
    // The pass ends there: the meter after it is not asked, and the stopped meter's
    // icon stays as built (the cache is rebuilt when polling stops).
    EXPECT_EQ(meters.device(quint32(TemMeter))->requests().size(), 2);
    EXPECT_TRUE(meters.device(quint32(SilentKm5Meter))->requests().isEmpty());
    EXPECT_EQ(engine->objectCache().tree().at(2).image, 14);
}

TEST_F(Km5TemCycle, ArchiveRequestFromTheWorkstationWritesTheMetersImage)
{
    startEngine();
    winmsg::Message m;
    m.msg = protocol::WM_ARCHIVE_READ;
    m.wParam = protocol::makeArchiveRequest(FamilyKm5, false, false, false, true, true, false);
    m.lParam = Km5Meter;
    engine->dispatchMessage(m);

    const QString dump = dir.filePath(QStringLiteral("Arhiv/12345678.km5"));
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), km5->expectedDump({}));
    EXPECT_TRUE(posted.contains({protocol::WM_ARCHIVE_READ, protocol::ArchiveRead, protocol::SectionFinal}));
    EXPECT_TRUE(posted.contains({protocol::WM_ARCHIVE_READ, 100, protocol::SectionHourly}));
    // Polling goes on after the read.
    EXPECT_TRUE(engine->pollingEnabled());
}

} // namespace
