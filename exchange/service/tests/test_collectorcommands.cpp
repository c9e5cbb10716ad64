// The collector dialogue against a simulated УС2 collector on a pseudo-terminal.
#include "servicetestsupport.h"

#include "exchange/service/collectorrequest.h"
#include "simulators/collector.h"
#include "simulators/dravel.h"

using namespace servicetest;
using namespace protocol;
using exchange::service::makeCollectorRequest;

namespace {

// The number is part of every request the tests compare, since a frame begins with the number of
// the device it is meant for.
constexpr quint32 CollectorNumber = 700123;
// The list read tries 57600 as the fourth speed of a port, while the flash clear tries it second,
// right after 9600.
constexpr int CollectorSpeed = 57600;

// Fixture that owns one simulated collector and the command set under test. The collector exists
// from SetUp on but is on no line until connectCollector() runs, so a test can load it with units
// first. The command set keeps the port, the collector's number and the address list from one call
// to the next, which is why most tests begin with findCollector().
class CollectorCommands : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        collector = std::make_shared<sim::Us2Collector>(CollectorNumber);
    }
    // The collector on COM2 at 57600; the list read finds it.
    void connectCollector()
    {
        // The line has to exist before findComPorts(), because the later search goes only over
        // ports that opened there. A failed ASSERT in this helper leaves the helper alone; the
        // calling test runs on.
        addLine(2, CollectorSpeed, {collector});
        ASSERT_TRUE(commands.findComPorts());
    }
    // Brings the command set to the state the clear and delete commands need: port and number
    // known. No units are set at this point, so the list it reads is empty, and that still counts
    // as success.
    void findCollector()
    {
        connectCollector();
        ASSERT_TRUE(commands.listCollectorUnits());
        // Drops the frames of the list read, so that requests() later holds only those of the
        // command being tested.
        collector->clearLog();
        ctx.posted.clear();
    }
    // The collector file frames it heard, as (sub-command, text).
    QStringList fileCommands() const
    {
        QStringList out;
        for (const QByteArray &r : collector->requests()) {
            if (quint8(r.at(4)) != CMD_COLLECTOR)
                continue;
            // The text lies between the six leading bytes (number, command, sub-command) and the
            // two closing check bytes: 8 bytes of a 16-byte frame, 24 of a 32-byte one.
            QByteArray text = r.mid(6, r.size() - 8);
            const int zero = text.indexOf('\0');
            // Shorter texts are padded with zeros; one of 24 characters fills its field and has no
            // zero to cut at.
            if (zero >= 0)
                text.truncate(zero);
            out.append(QString::number(quint8(r.at(5))) + QLatin1Char(' ') + QString::fromLatin1(text));
        }
        return out;
    }

    std::shared_ptr<sim::Us2Collector> collector;
    exchange::service::ServiceCommandSet commands{ctx};
};

} // namespace

TEST_F(CollectorCommands, ListReadFindsTheCollectorByItsModelLetterAndReadsThirteenAddresses)
{
    // Addresses 1001 to 1013. Thirteen is two full answers of six and one over, so the read has to
    // end on a partly filled answer.
    QList<uint32_t> addresses;
    for (uint32_t k = 1; k <= 13; ++k)
        addresses.append(1000 + k);
    collector->setUnits(addresses);
    // A Dravel meter at 9600 on COM1 answers the version but is no collector.
    auto meter = std::make_shared<sim::DravelMeter>(11);
    // Because this meter is not accepted as a collector, the search must go on through the
    // remaining speeds of COM1 and then to COM2.
    addLine(1, 9600, {meter});
    addLine(2, CollectorSpeed, {collector});
    ASSERT_TRUE(commands.findComPorts());

    ASSERT_TRUE(commands.listCollectorUnits());

    EXPECT_EQ(commands.collectorPort(), 2);
    EXPECT_EQ(ctx.link().meterNumber, CollectorNumber);
    EXPECT_EQ(commands.unitCount(), 13);
    for (int k = 1; k <= 13; ++k)
        EXPECT_EQ(commands.unitAddress(k), 1000 + k);
    // Units are numbered from 1, so 0 and 14 are the nearest positions outside the list.
    EXPECT_EQ(commands.unitAddress(0), -1);
    EXPECT_EQ(commands.unitAddress(14), -1);

    // Every speed of COM1, then COM2 up to 57600.
    QList<qint64> ports;
    for (const Posted &p : ctx.postedOf(WM_LINK_STATE))
        ports.append(p.w);
    EXPECT_EQ(ports, (QList<qint64>{1, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_TRUE(ctx.log_.memo.contains(QStringLiteral("Проверка связи: COM2 57600")));
    // The count, then the addresses 0-5, 6-11 and 12.
    QList<QByteArray> unitRequests;
    for (const QByteArray &r : collector->requests())
        if (quint8(r.at(4)) == CMD_US2_UNITS)
            unitRequests.append(r);
    EXPECT_EQ(unitRequests, (QList<QByteArray>{makeRequest(CollectorNumber, CMD_US2_UNITS, 255),
                                               makeRequest(CollectorNumber, CMD_US2_UNITS, 0),
                                               makeRequest(CollectorNumber, CMD_US2_UNITS, 6),
                                               makeRequest(CollectorNumber, CMD_US2_UNITS, 12)}));
    EXPECT_FALSE(ctx.link().isPortOpen(1));
    EXPECT_FALSE(ctx.link().isPortOpen(2));
}

// Finding a collector with no units is a success with a count of 0, unlike finding no collector,
// which returns false. No address request follows the count, hence no log line for one.
TEST_F(CollectorCommands, ACollectorWithoutUnitsAnswersFEAndGivesAnEmptyList)
{
    connectCollector();
    ASSERT_TRUE(commands.listCollectorUnits());
    EXPECT_EQ(commands.unitCount(), 0);
    EXPECT_FALSE(ctx.log_.memo.contains(QStringLiteral("Запрос списка адресов ВУ:")));
}

// The first read fills the list with three units, so the final count of 0 shows that a failed read
// leaves no old addresses behind.
TEST_F(CollectorCommands, AnUnreadableListIsFalseAndDropsNothingOnTheWay)
{
    collector->setUnits({5, 6, 7});
    connectCollector();
    ASSERT_TRUE(commands.listCollectorUnits());
    ASSERT_EQ(commands.unitCount(), 3);
    // The version and the count are answered, the addresses never come.
    sim::Faults silent;
    // Silence is the lasting state, and the two queued default entries go ahead of it, one for
    // each answer. The third request, the first for addresses, therefore gets nothing.
    silent.silence = true;
    collector->setFaults(silent);
    collector->queueFaults({});  // version
    collector->queueFaults({});  // count
    EXPECT_FALSE(commands.listCollectorUnits());
    EXPECT_EQ(commands.unitCount(), 0);
}

TEST_F(CollectorCommands, NoCollectorOnAnyPortIsFalse)
{
    addLine(1, 9600);
    ASSERT_TRUE(commands.findComPorts());
    EXPECT_FALSE(commands.listCollectorUnits());
    EXPECT_FALSE(ctx.link().isPortOpen(1));
}

// The result is 0 for success, 1 for failure and 2 for a stop. The port and number come from the
// earlier list read, so no version request precedes the clear.
TEST_F(CollectorCommands, FlashClearRetriesAt57600AfterTheFirstTry)
{
    findCollector();
    collector->storeMeter(12345, {QStringLiteral("ARHIV.DAT")});
    EXPECT_EQ(commands.clearCollectorFlash(), 0);
    EXPECT_TRUE(collector->flashCleared());
    EXPECT_EQ(collector->folders(), (QStringList{"/", "/DRAVEL"}));
    EXPECT_TRUE(collector->files().isEmpty());
    // The 9600 try went unheard; the collector heard exactly one clear request.
    EXPECT_EQ(collector->requests(),
              (QList<QByteArray>{makeRequest(CollectorNumber, CMD_CONTROL, 18, 64)}));
    EXPECT_TRUE(ctx.log_.memo.contains(QStringLiteral("Очистка Flash-памяти УС2:")));
    EXPECT_FALSE(ctx.link().isPortOpen(2));
}

TEST_F(CollectorCommands, FlashClearGivesUpAfterFiveTriesOrOnAStop)
{
    findCollector();
    sim::Faults silent;
    silent.silence = true;
    collector->setFaults(silent);
    EXPECT_EQ(commands.clearCollectorFlash(), 1);
    // 9600 unheard, then 57600, 38400 (unheard), 19200 (unheard), 9600 (unheard).
    EXPECT_EQ(collector->requests().size(), 1);

    {
        const exchange::RunStop::Scope run(ctx.flags().StopRequested);   // the command's run
        ctx.flags().StopRequested.stopRunning();
        // The collector is still silent here, so running out of tries would give 1; the 2 can only
        // come from the stop.
        EXPECT_EQ(commands.clearCollectorFlash(), 2);
    }
    EXPECT_FALSE(ctx.flags().StopRequested);   // it ended with its run
    EXPECT_FALSE(ctx.link().isPortOpen(2));
}

// Both commands rely on a list read having found the collector, and none has run here.
TEST_F(CollectorCommands, ClearWithoutAFoundCollectorFails)
{
    EXPECT_EQ(commands.clearCollectorFlash(), 1);
    EXPECT_EQ(commands.deleteMeterArchive(1), 1);
}

TEST_F(CollectorCommands, DeletingAMetersArchiveRemovesItsFilesAndFolderOnly)
{
    findCollector();
    // A meter's folder is its number padded with zeros to eight digits: 777 is kept under
    // 00000777.
    collector->storeMeter(12345, {QStringLiteral("ARHIV.DAT"), QStringLiteral("EV.DAT")});
    collector->storeMeter(777, {QStringLiteral("ARHIV.DAT")});
    collector->addFolder(QStringLiteral("/DRAVEL/NOTES"));   // not a meter's folder

    EXPECT_EQ(commands.deleteMeterArchive(12345), 0);

    EXPECT_EQ(collector->folders(), (QStringList{"/", "/DRAVEL", "/DRAVEL/00000777", "/DRAVEL/NOTES"}));
    EXPECT_EQ(collector->files(), QStringList{"/DRAVEL/00000777/ARHIV.DAT"});
    // Sub-command 1 changes folder, 2 asks for an entry, 5 deletes a file and 6 a folder. Three
    // folders and the end of the listing take four "2 ." requests; two files and the end take
    // three "2 *". Each file is then looked up by name just before it is deleted, and the folder
    // goes last, from its parent.
    EXPECT_EQ(fileCommands(), (QStringList{"1 /", "1 DRAVEL",
                                           "2 .", "2 .", "2 .", "2 .",
                                           "1 00012345", "2 *", "2 *", "2 *",
                                           "2 ARHIV.DAT", "5 ARHIV.DAT", "2 EV.DAT", "5 EV.DAT",
                                           "1 ..", "6 00012345"}));
    EXPECT_TRUE(ctx.log_.memo.contains(QStringLiteral("Очистка архива счетчика № 12345 с УС2:")));
}

// Every frame goes out with the length it was built with: an eight-character folder
// name makes a 32-byte frame, a short file name after it a 16-byte one.
TEST_F(CollectorCommands, CollectorFramesGoOutWithTheirBuiltLength)
{
    findCollector();
    // Five characters stay below the limit of eight and give a short frame; ARHIV.DAT, with nine,
    // would make a long one.
    collector->storeMeter(12345, {QStringLiteral("A.DAT")});
    ASSERT_EQ(commands.deleteMeterArchive(12345), 0);
    for (const QByteArray &r : collector->requests()) {
        QByteArray text = r.mid(6, r.size() - 8);
        text.truncate(text.indexOf('\0') >= 0 ? text.indexOf('\0') : text.size());
        // Rebuilding the frame from its own text and comparing whole arrays checks length, padding
        // and check bytes at once.
        EXPECT_EQ(r, makeCollectorRequest(CollectorNumber, quint8(r.at(5)), QString::fromLatin1(text)));
    }
    EXPECT_TRUE(collector->requests().contains(
        makeCollectorRequest(CollectorNumber, 1, QStringLiteral("00012345"))));
    EXPECT_TRUE(collector->requests().contains(makeCollectorRequest(CollectorNumber, 5, QStringLiteral("A.DAT"))));
}

TEST_F(CollectorCommands, AnEmptyMeterFolderIsDeletedAfterGoingUp)
{
    findCollector();
    collector->storeMeter(55, {});
    EXPECT_EQ(commands.deleteMeterArchive(55), 0);
    EXPECT_EQ(collector->folders(), (QStringList{"/", "/DRAVEL"}));
    // The four entries skipped are the two folder changes and two "2 ." requests, one for the
    // single folder and one for the end.
    EXPECT_EQ(fileCommands().mid(4), (QStringList{"1 00000055", "2 *", "1 ..", "6 00000055"}));
}

// The folder listing ends without a match for 56, and the neighbouring meter 55 must keep its
// file.
TEST_F(CollectorCommands, AMissingMeterFolderFailsAndChangesNothing)
{
    findCollector();
    collector->storeMeter(55, {QStringLiteral("ARHIV.DAT")});
    EXPECT_EQ(commands.deleteMeterArchive(56), 1);
    EXPECT_EQ(collector->files(), QStringList{"/DRAVEL/00000055/ARHIV.DAT"});
}

TEST_F(CollectorCommands, AStopBetweenTriesEndsTheDeletion)
{
    findCollector();
    collector->storeMeter(55, {QStringLiteral("ARHIV.DAT")});
    const exchange::RunStop::Scope run(ctx.flags().StopRequested);   // the command's run
    ctx.flags().StopRequested.stopRunning();
    // The stop is already set when the command starts, so it returns 2 and the file is still
    // there.
    EXPECT_EQ(commands.deleteMeterArchive(55), 2);
    EXPECT_EQ(collector->files(), QStringList{"/DRAVEL/00000055/ARHIV.DAT"});
}
