// A meter's archive read through the data collector: the collector's list is read,
// then the workstation asks for a collector read of one stored meter, which the
// exchange program reads over the collector's line at 57600 into Arhiv/Sklavor/.
#include "exchange/dravel/dravelfamily.h"
#include "exchange/engine/exchangeengine.h"
#include "exchange/service/servicecommandsplugin.h"

#include "database/dispatcherdb.h"
#include "exchange/testsupport/enginesetup.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/collector.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/ptyfront.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exchange;
using namespace protocol;

namespace {

constexpr quint32 CollectorNumber = 700123;
constexpr quint32 StoredMeter = 12345;

// Runs a whole engine against two pseudo-terminals: COM1 has no device on it, and COM2 carries the
// collector at 57600 with one stored meter behind it. Messages sent to the engine produce replies
// that the poster collects for the test to compare.
class CollectorArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before the engine is built, and pointing into this test's own temporary directory.
        qputenv("VELTRANO_BUS_DIR", dir.filePath(QStringLiteral("bus")).toLocal8Bit());
        clock.stepMs = 4;   // read turns leave the simulators real time to answer
        setClock(&clock);
        setPrompter(&prompts);

        meter = std::make_shared<sim::DravelMeter>(StoredMeter);
        archive = std::make_shared<sim::DravelArchive>(5);
        meter->setArchive(archive);
        meter->setVersion("06.54");
        meter->setFlashDate(25, 5, 16);
        archive->setClock(QDateTime(QDate(2024, 3, 15), QTime(12, 30, 7)));
        archive->setRing(HourlySection, 6, 9);
        archive->setRing(DailySection, 12, 9);   // wrapped
        archive->setRing(MonthlySection, 2, 9);
        archive->setRing(YearlySection, 1, 9);
        archive->setRing(EventSection, 5, 15);
        collector = std::make_shared<sim::Us2Collector>(CollectorNumber);
        // The unit list and the stored archive are given separately: the first is what the list
        // request returns, the second what the archive read reaches. Both must name the same
        // meter.
        collector->setUnits({StoredMeter});
        collector->storeMeter(StoredMeter, {QStringLiteral("ARHIV.DAT")}, meter);

        // With no devices added this line opens normally but never answers, so the collector
        // search has to get past it to COM2.
        silent = std::make_unique<sim::PtyFront>(9600);
        line = std::make_unique<sim::PtyFront>(57600);
        line->addDevice(collector);
        ASSERT_TRUE(silent->start(nullptr));
        ASSERT_TRUE(line->start(nullptr));

        const QString program = dir.filePath(QStringLiteral("Program"));
        QDir().mkpath(program);
        QDir().mkpath(dir.filePath(QStringLiteral("Arhiv/Sklavor")));
        dbPath = program + QStringLiteral("/ZoveZuve.db");
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        IniFile ini(program + QStringLiteral("/divivororur.INI"));
        ini.writeInteger(QStringLiteral("Obmen"), QStringLiteral("ANSWER"), 3);
        // Every COM number is given a path, the unused ones to a file that does not exist, so the
        // machine's own serial ports stay out of the test.
        for (int n = 1; n < MeterLink::PortCount; ++n)
            ini.writeString(QStringLiteral("ComPorts"), QStringLiteral("COM%1").arg(n),
                            n == 1 ? silent->slavePath()
                                   : n == 2 ? line->slavePath() : dir.filePath(QStringLiteral("absent")));
        // The settings must be on disk before the engine is constructed from this directory.
        ASSERT_TRUE(ini.save());

        EngineConfig config = testsupport::engineConfigIn(dir.path(), dbPath);
        // Keeps collector replies and only the final message of an archive read. Reports on single
        // sections are dropped, so replies.last() is the outcome of the whole read.
        config.poster = [this](quint32 m, qint64 w, qint64 l) {
            if (m == WM_COLLECTOR || (m == WM_ARCHIVE_READ && l == SectionFinal))
                replies.append({qint64(m), w, l});
        };
        engine = std::make_unique<ExchangeEngine>(config);
        dravel = std::make_unique<dravel::DravelFamily>(*engine);
        // Comes after the Dravel family because it takes a pointer to that family's session.
        services = std::make_unique<service::ServiceCommandsPlugIn>(*engine, &dravel->session);
        engine->start();
        testsupport::parkPollTimer(*engine);
    }
    void TearDown() override
    {
        // Taken down in reverse order of building: the plug-in's destructor still calls the
        // engine, so the engine goes last. The lines and the manual clock are released only after
        // nothing uses them.
        services.reset();
        dravel.reset();
        engine.reset();
        line->stop();
        silent->stop();
        setClock(nullptr);
        setPrompter(nullptr);
    }

    void send(quint32 msg, qint64 w, qint64 l) { testsupport::sendMessage(*engine, msg, w, l); }

    QTemporaryDir dir;
    QString dbPath;
    ManualClock clock;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter;
    std::shared_ptr<sim::DravelArchive> archive;
    std::shared_ptr<sim::Us2Collector> collector;
    std::unique_ptr<sim::PtyFront> silent, line;
    std::unique_ptr<ExchangeEngine> engine;
    std::unique_ptr<dravel::DravelFamily> dravel;
    std::unique_ptr<service::ServiceCommandsPlugIn> services;
    // One entry for each kept message: its number, then its two parameters.
    QList<QList<qint64>> replies;
};

} // namespace

// Follows the workstation's order: the list is read first, which makes the exchange program find
// the collector and its port, then an address is asked for, then that meter's archive.
TEST_F(CollectorArchive, AStoredMetersArchiveIsReadThroughTheCollector)
{
    send(WM_COLLECTOR, CollectorReadList, 0);
    // Compares the whole list, so a second reply to the same command would fail the test as well.
    ASSERT_EQ(replies, (QList<QList<qint64>>{{WM_COLLECTOR, ReplyUnitCount, 1}}));
    // Positions count from 1, so 1 asks for the only unit and must bring 12345.
    send(WM_COLLECTOR, CollectorUnitAddress, 1);
    ASSERT_EQ(replies.last(), (QList<qint64>{WM_COLLECTOR, ReplyUnitAddress, StoredMeter}));

    // The request combines the source (collector), the wanted sections and the family in one
    // number. Only hourly data and events are asked for, although the simulated archive has daily,
    // monthly and yearly rings too.
    const qint64 request = ArchiveRequestBits::Collector | ArchiveRequestBits::Hourly
        | ArchiveRequestBits::Events | protocol::FamilyDravel;
    send(WM_ARCHIVE_READ, request, StoredMeter);

    EXPECT_EQ(replies.last(), (QList<qint64>{WM_ARCHIVE_READ, 0, SectionFinal}));
    // The file is named after the stored meter, 12345, not after the collector that passed the
    // data on.
    QFile dump(dir.filePath(QStringLiteral("Arhiv/Sklavor/12345.dvz")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << dump.fileName().toStdString();
    // Compared inside EXPECT_TRUE, so a mismatch does not print two binary dumps into the test
    // log.
    EXPECT_TRUE(dump.readAll() == sim::expectedDravelDump(*meter, *archive));
    // The reading asked for the archive speed (index 3, 57600); the collector's line
    // hears nothing at 9600.
    EXPECT_GE(archive->speedRequests(), 1);
    EXPECT_GE(line->ignoredRequests(), 1);
}
