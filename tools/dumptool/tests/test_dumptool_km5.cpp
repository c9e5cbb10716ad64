// End to end: the simulated KM-5 meter with a metering story, on a serial line, is
// read by the real exchange program into Arhiv/<number>.km5, which dumptool decodes
// into the КМ5М<number> tables with the amounts and running values of the story.
#include "database/dispatcherdb.h"
#include "exchangerun.h"
#include "km5story.h"
#include "simulators/ptyfront.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/testsupport/fakeschemes.h"
#include "workstation/core/globaltables.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

constexpr uint32_t kMeter = 123;
constexpr int kComPort = 7;

class Km5EndToEnd : public ExchangeRun {
protected:
    void SetUp() override
    {
        ExchangeRun::SetUp();
        startDevices(QStringLiteral("[device]\nkind = km5\nnumber = %1\ntransport = pty\n").arg(kMeter)
                     + Km5StoryScenarioLines());
        auto *front = dynamic_cast<sim::PtyFront *>(simulation.frontOf(kMeter));
        ASSERT_TRUE(front);
        writeProgramIni(QStringLiteral("[Obmen]\r\nPERIOD=60\r\n[ComPorts]\r\nCOM%1=%2\r\n")
                            .arg(kComPort)
                            .arg(front->slavePath())
                            .toLatin1());
        addMeter();
    }

    // A КМ-5 heat system (device type 2) on the serial port.
    void addMeter()
    {
        ASSERT_TRUE(dispatcherdb::create(dbPath()).ok);
        ASSERT_TRUE(dispatcherdb::open(dbPath(), QStringLiteral("km5e2e")).ok);
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("km5e2e"), false));
            q.prepare(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\","
                                     " \"ComPort\", \"Protocol\") VALUES ('Лесная', '4', ?, '1', 2, ?, 1)"));
            q.addBindValue(kMeter);
            q.addBindValue(kComPort);
            ASSERT_TRUE(q.exec());
            ASSERT_TRUE(q.exec(QStringLiteral(
                "INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\"")));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") "
                                              "SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\"")));
        }
        dispatcherdb::close(QStringLiteral("km5e2e"));
    }
};

} // namespace

TEST_F(Km5EndToEnd, TheStoryMeterReadByTheExchangeProgramDecodesIntoItsAmountsAndRunningValues)
{
    qint64 result = -1;
    readArchive(protocol::makeArchiveRequest(protocol::FamilyKm5, false, false, false, true, true, false), kMeter,
                &result);
    ASSERT_EQ(result, protocol::ArchiveRead);
    const QString dump = root + QStringLiteral("/Arhiv/%1.km5").arg(kMeter);
    ASSERT_TRUE(QFile::exists(dump));

    QString err;
    ASSERT_EQ(decode(dump, &err), 0) << qPrintable(err);
    EXPECT_TRUE(err.isEmpty()) << qPrintable(err);
    // The KM-5 model's folder and names.
    const QString base = root + QStringLiteral("/Temp/КМ5М%1/КМ5М%1").arg(kMeter);
    ExpectKm5StoryHourlyTable(base + QStringLiteral("1Часовая.txt"));

    // The model is "КМ-5": the state record of that type gives the table its address.
    // The model line shows header bytes 6 up to the first zero ('1'), then F_Seven.
    QFile table(base + QStringLiteral("1Часовая.txt"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QStringList lines = codepage::fromCp1251(table.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("* Счетчик: 123 # Лесная 4"));
    EXPECT_EQ(lines[2], QStringLiteral("* Модель: 1 # 0"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Temp/КМ5М%1").arg(kMeter)).isDir());

    // The decoded archive's model name, as the archive window gets it.
    ws::GlobalTables tables;
    ws::InitMainTables(tables);
    archives::testing::FakeSchemes schemes;
    archives::ArchiveDecodeState state;
    archives::ArchiveDecodeContext context(tables, schemes);
    QTemporaryDir out;
    ASSERT_TRUE(archives::ConvertArchiveDump(state, context, dump, out.path()).ok());
    EXPECT_EQ(state.ArchiveModelName, QStringLiteral("КМ-5"));
    EXPECT_TRUE(QFileInfo(out.filePath(QStringLiteral("КМ5М%1").arg(kMeter))).isDir());
}
