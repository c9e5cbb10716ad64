// End to end: the simulated Dravel meter with its default model letter "A" and
// version 06.54 is read by the real exchange program into a dump, which dumptool
// decodes as an SA-94 dump. Its configuration block is the meter's pseudo-random
// EEPROM, so channel bytes beyond the flow table must read 0.
#include "database/dispatcherdb.h"
#include "exchangerun.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/dumprepair.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUdpSocket>

namespace {

constexpr uint32_t kMeter = 24680135;

const char *const kScenario = R"(
[device]
kind = adapter
number = 9000002
transport = udp
address = 127.0.0.63
port = %1

[device]
kind = dravel
number = 24680135
transport = udp
address = 127.0.0.63
port = %1
archive.clock = 14.03.24 10:15:00
archive.hourly = 30/60
archive.daily = 3/10
archive.monthly = 2/5
archive.yearly = 1/3
archive.events = 4/8
)";

class Sa94EndToEnd : public ExchangeRun {
protected:
    void SetUp() override
    {
        ExchangeRun::SetUp();
        writeProgramIni("[Obmen]\r\nPERIOD=60\r\n");
        quint16 port = 0;
        {
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.63")), 0));
            port = probe.localPort();
        }
        startDevices(QString::fromLatin1(kScenario).arg(port));
        addMeter(port);
    }

    void addMeter(quint16 port)
    {
        ASSERT_TRUE(dispatcherdb::create(dbPath()).ok);
        ASSERT_TRUE(dispatcherdb::open(dbPath(), QStringLiteral("sa94e2e")).ok);
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("sa94e2e"), false));
            q.prepare(QStringLiteral(
                "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ComPort\","
                " \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\")"
                " VALUES ('Лесная', '4', ?, '0', 1, 0, 0, '127.0.0.63', ?, 0, 9000002, 0)"));
            q.addBindValue(kMeter);
            q.addBindValue(port);
            ASSERT_TRUE(q.exec());
            ASSERT_TRUE(q.exec(QStringLiteral(
                "INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\"")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") "
                                              "SELECT \"Код_сч\", 2 FROM \"Список_счетчиков\"")));
        }
        dispatcherdb::close(QStringLiteral("sa94e2e"));
    }

    // The meter's archive read by the exchange program: the dump's path, empty when
    // the reading failed.
    QString readMetersDump()
    {
        using namespace protocol::ArchiveRequestBits;
        qint64 result = -1;
        readArchive(Hourly | Events, kMeter, &result);
        EXPECT_EQ(result, 0);
        return result == 0 ? root + QStringLiteral("/Arhiv/%1.dvz").arg(kMeter) : QString();
    }
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Sa94EndToEnd, TheSimulatedMeterReadByTheExchangeProgramDecodesAsAnSa94Dump)
{
    const QString dump = readMetersDump();
    ASSERT_FALSE(dump.isEmpty());
    const QByteArray bytes = fileBytes(dump);
    ASSERT_GE(bytes.size(), 512);
    ASSERT_EQ(bytes.mid(0, 8), QByteArray("DRAVL A\0", 8));
    ASSERT_EQ(bytes.mid(16, 5), QByteArray("06.54"));

    QString err;
    ASSERT_EQ(decode(dump, &err), 0) << qPrintable(err);
    EXPECT_TRUE(err.isEmpty()) << qPrintable(err);

    const QString folder = root + QStringLiteral("/Temp/SA-94%1/").arg(kMeter);
    const QString base = folder + QStringLiteral("SA-94%1").arg(kMeter);
    const QStringList events = lines(base + QStringLiteral("События.txt"));
    ASSERT_EQ(events.size(), 8);
    // The meter is listed as a Дравел, so no SA-94 address is found for it.
    EXPECT_EQ(events[0], QStringLiteral("* Счетчик: %1 # ").arg(kMeter));
    EXPECT_EQ(events[1], QStringLiteral("* Архив: DRAVL A"));
    EXPECT_EQ(events[5], QStringLiteral("* Дата чтения: 14.03.2024 10:15:00"));

    // Header byte 31, here the high byte of the meter's flash date, is above 0: the
    // configuration is present; a channel byte beyond the flow table reads 0.
    const QStringList config = lines(base + QStringLiteral("Конфигурация.txt"));
    ASSERT_GT(int8_t(bytes[31]), 0);
    ASSERT_EQ(config.size(), 4);
    EXPECT_TRUE(config[0].startsWith(QStringLiteral("Модель: SA-94")));
    int beyond = 0;
    for (int i = 0; i < 2; ++i) {
        const uint8_t du = uint8_t(bytes[256 + 36 + 8 * i]), range = uint8_t(bytes[256 + 37 + 8 * i]);
        SCOPED_TRACE(QStringLiteral("channel %1: %2, %3").arg(i + 1).arg(du).arg(range).toStdString());
        const QString zeros = QStringLiteral("Ду%1: 0 Gmin: 0 Gmax: 0").arg(i + 1);
        if (du > 10 || range > 10) {
            ++beyond;
            EXPECT_EQ(config[2 + i], zeros);
        } else {
            EXPECT_NE(config[2 + i], zeros);
        }
    }
    EXPECT_GT(beyond, 0);   // the meter's EEPROM does put a channel beyond the table
    if (uint8_t(bytes[12]) < 63) {
        const QStringList hourly = lines(base + QStringLiteral("1Часовая.txt"));
        ASSERT_GE(hourly.size(), 8);
        EXPECT_TRUE(hourly[7].startsWith(QStringLiteral("Дата;Время;Q;")));
        for (int i = 8; i < hourly.size(); ++i)
            EXPECT_EQ(hourly[i].count(QLatin1Char(';')), hourly[i].contains(QStringLiteral("Итого")) ? 37 : 30) << i;
    }
}

// The exchange program stores the model-A dump newest first, as it stores every
// Dravel dump: a repair follows that order and leaves out only the records without a
// time (hour byte 0, which the decoder skips too), and a merge with a copy of itself
// keeps just what the repair keeps.
TEST_F(Sa94EndToEnd, ARepairAndASelfMergeOfTheMetersDumpFollowItsStoredOrder)
{
    const QString dump = readMetersDump();
    ASSERT_FALSE(dump.isEmpty());
    const QByteArray bytes = fileBytes(dump);
    const auto u32 = [](const QByteArray &b, int at) {
        return protocol::le::getU32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
    };
    const uint32_t hourly = u32(bytes, 36), at = u32(bytes, 32);
    ASSERT_GT(hourly, 1u);
    uint32_t timed = 0;
    for (uint32_t i = 0; i < hourly; ++i) {
        const uint8_t hour = uint8_t(bytes[int(at + 512 * i + 3)]);
        timed += hour >= 1 && hour <= 24 ? 1 : 0;
    }

    const QString repaired = root + QStringLiteral("/repaired.dvz");
    ASSERT_TRUE(archives::RepairArchiveDump(dump, nullptr, repaired).written);
    EXPECT_EQ(u32(fileBytes(repaired), 36), timed);

    const QString copy = root + QStringLiteral("/copy.dvz"), merged = root + QStringLiteral("/merged.dvz");
    ASSERT_TRUE(QFile::copy(dump, copy));
    ASSERT_TRUE(ws::MergeArchiveDumps({copy, dump}, false, [](const QString &) {}, merged).written);
    const QByteArray mergedBytes = fileBytes(merged), repairedBytes = fileBytes(repaired);
    ASSERT_EQ(u32(mergedBytes, 36), timed);
    EXPECT_EQ(mergedBytes.mid(int(u32(mergedBytes, 32)), int(timed) * 512),
              repairedBytes.mid(int(u32(repairedBytes, 32)), int(timed) * 512));
}
