// The collector link against a simulated sector collector on a pseudo-terminal.
#include "collectorfixture.h"

#include "protocol/requestframe.h"

using namespace collector;

namespace {

sim::SectorCollector::DravelArchiveSpec dravelIn(QList<int> sectors, uint32_t meter = 12345678)
{
    sim::SectorCollector::DravelArchiveSpec spec;
    spec.meter = meter;
    spec.sectors = sectors;
    spec.counts = {3, 2, 1, 1, 5};
    return spec;
}

} // namespace

TEST_F(CollectorFixture, TheStartSearchFindsTheCollectorAt19200AndMovesBothTo57600)
{
    startCollector(19200);
    collector_->addDravelArchive(dravelIn({3, 7, 12}));
    connectAtStart();
    EXPECT_EQ(view_.ports, QStringList{QStringLiteral("COM3")});
    const QList<QByteArray> heard = collector_->requests();
    ASSERT_FALSE(heard.isEmpty());
    // The first request heard (at 19200) still goes to the universal number.
    EXPECT_EQ(heard.first().left(4), QByteArray::fromHex("51525354"));
    EXPECT_EQ(uint8_t(heard.first()[5]), protocol::CMD_US_VERSION);
    // Later ones carry the collector's own number: 1122 -> 22 11 00 00.
    EXPECT_EQ(heard.last().left(4), QByteArray::fromHex("22110000"));
    EXPECT_GT(front_->ignoredRequests(), 0);                 // the tries at 9600
    EXPECT_EQ(collector_->speedChanges(), 1);
    EXPECT_EQ(front_->speed(), 57600);
    EXPECT_EQ(front_->lineSpeed(), 57600);
    EXPECT_EQ(view_.speedIndex, 3);
    EXPECT_EQ(view_.caption, QStringLiteral("Чтение архива с УС №00001122"));

    // Sectors 3, 7 and 12 carry one header: one row, three used sectors.
    CollectorMeterTable &t = session().table();
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.cell(Cell{1, ColMark}), QStringLiteral("R"));
    EXPECT_EQ(t.cell(Cell{1, ColNumber}), QStringLiteral("12345678"));
    EXPECT_EQ(t.cell(Cell{1, ColType}), QStringLiteral("Дравел"));
    EXPECT_EQ(t.cell(Cell{1, ColDate}), QStringLiteral("14.12.26. 10:30:15"));
    EXPECT_EQ(t.cell(Cell{1, ColSector}), QStringLiteral("3"));
    EXPECT_EQ(view_.freeLabel, QStringLiteral("Свободно 29 сект."));
    EXPECT_TRUE(view_.actions.read);
    EXPECT_TRUE(view_.actions.erase);
    EXPECT_TRUE(view_.actions.netAddress);
    EXPECT_FALSE(view_.actions.stop);
    EXPECT_TRUE(prompter_.asked.isEmpty());
}

TEST_F(CollectorFixture, AnEmptyCollectorShowsNoRowAndThirtyTwoFreeSectors)
{
    startCollector(57600);
    connectAtStart();
    EXPECT_TRUE(session().table().firstRowHidden());
    EXPECT_EQ(view_.freeLabel, QStringLiteral("Свободно 32 сект."));
    EXPECT_FALSE(view_.actions.read);
    EXPECT_FALSE(view_.actions.erase);
    EXPECT_FALSE(view_.actions.select);
    EXPECT_TRUE(view_.actions.netAddress);
}

TEST_F(CollectorFixture, NoCollectorOnThePortGivesTheSearchMessage)
{
    startCollector(57600);
    front_->stop();
    // The pty is gone: the mapped device no longer exists, so no port is listed. Its
    // number is free again and another process may take it at once, so the port now
    // names a path that surely stays missing.
    ports_.set(3, dir_.filePath(QStringLiteral("vanished-tty")));
    session().startUp();
    EXPECT_FALSE(session().connected());
    ASSERT_EQ(prompter_.askedTexts().size(), 1);
    EXPECT_TRUE(prompter_.askedTexts().first().startsWith(QStringLiteral("Связь с УС не установлена.")));
}

TEST_F(CollectorFixture, AVersionBelow107AsksTheFlashStatusForThePageSize)
{
    startCollector(9600, 264, "01.06");
    collector_->setFlashStatus(0xA3);
    connectAtStart();
    EXPECT_EQ(session().link().collectorVersion, 106);
    EXPECT_EQ(session().link().flashPageSize, 264);
    int statusRequests = 0;
    for (const QByteArray &r : collector_->requests())
        statusRequests += uint8_t(r[5]) == protocol::CMD_US_FLASH_STATUS;
    EXPECT_EQ(statusRequests, 1);
}

TEST_F(CollectorFixture, RepliesInPiecesWithBadChecksSilentOrBusy)
{
    // How many reads an answer in pieces takes is counted on the clock both sides share.
    setClock(&manualClock_);
    startCollector(57600);
    collector_->addDravelArchive(dravelIn({3}));
    connectAtStart();
    view_.logLines.clear();
    CollectorLink &link = session().link();
    auto select = [&] { return link.SelectSector(3, 0); };

    // A 72-byte reply in 11 pieces is still a reply; in 12 it is not (three tries of 12).
    ASSERT_EQ(select(), SectorOk);
    collector_->queueFaults(sim::Faults{false, false, false, 0, 11, 20, 0});
    EXPECT_EQ(link.ReadSectorData(44, 0), SectorOk);
    for (int i = 0; i < 3; ++i)
        collector_->queueFaults(sim::Faults{false, false, false, 0, 12, 20, 0});
    EXPECT_EQ(link.ReadSectorData(44, 0), SectorNoAnswer);
    EXPECT_EQ(view_.logLines.count(QStringLiteral("Нет ответа")), 3);

    // Bad check bytes twice, then good: the third try succeeds. Replies that fail the
    // check are noise, told once as a count, never as the collector's answers.
    collector_->queueFaults(sim::Faults{false, true});
    collector_->queueFaults(sim::Faults{false, true, true});
    EXPECT_EQ(select(), SectorOk);
    EXPECT_FALSE(view_.logLines.join('\n').contains(QStringLiteral("Ресурс занят")));
    link.reportNoise();
    link.reportNoise();
    EXPECT_EQ(view_.logLines.filter(QStringLiteral("Ошибка КС")),
              QStringList{QStringLiteral("Ошибка КС: ответов с помехами 2")});
    // Noise ahead of a reply spoils that try only.
    collector_->queueFaults(sim::Faults{false, false, false, 9});
    EXPECT_EQ(select(), SectorOk);
    EXPECT_FALSE(view_.logLines.join('\n').contains(QStringLiteral("Ресурс занят")));
    view_.logLines.clear();

    // Three busy replies do not use up the tries.
    for (int i = 0; i < 3; ++i)
        collector_->queueFaults(sim::Faults{false, false, true});
    EXPECT_EQ(select(), SectorOk);
    EXPECT_EQ(view_.logLines.count(QStringLiteral("Ресурс занят 0x80")), 3);

    // A collector that stays busy is given up after 30 replies in a row.
    collector_->setFaults(sim::Faults{false, false, true});
    collector_->clearLog();
    EXPECT_EQ(select(), SectorNoAnswer);
    EXPECT_EQ(collector_->requests().size(), CollectorLink::BusyReplyLimit);
    collector_->clearFaults();

    // A silent sector: three tries, no answer.
    collector_->setSectorSilent(3, true);
    collector_->clearLog();
    EXPECT_EQ(select(), SectorNoAnswer);
    EXPECT_EQ(collector_->requests().size(), 3);
    collector_->setSectorSilent(3, false);

    // A first piece of two bytes is no answer, whatever follows; the rest of that reply,
    // coming after the try was given up, is dropped, never taken for the next try's,
    // which gets its own.
    view_.logLines.clear();
    collector_->queueFaults(sim::Faults{false, false, false, 0, 8, 20, 0});
    EXPECT_EQ(select(), SectorOk);
    EXPECT_EQ(view_.logLines.count(QStringLiteral("Нет ответа")), 1);
}

TEST_F(CollectorFixture, ARetriedShortSectorReadAsksSixteenBytesAgain)
{
    startCollector(57600);
    collector_->addDravelArchive(dravelIn({0}));
    connectAtStart();
    CollectorLink &link = session().link();
    ASSERT_EQ(link.SelectSector(0, 0), SectorOk);
    collector_->queueFaults(sim::Faults{true});
    collector_->clearLog();
    EXPECT_EQ(link.ReadSectorData(6, 1), SectorOk);
    ASSERT_EQ(collector_->requests().size(), 2);
    EXPECT_EQ(collector_->requests()[0], collector_->requests()[1]);
}

TEST_F(CollectorFixture, SpeedIndexSevenSendsCodeFiveAndOpensAt115200)
{
    startCollector(57600);
    connectAtStart();
    collector_->clearLog();
    EXPECT_EQ(session().SetCollectorBaud(7), 4);
    ASSERT_EQ(collector_->requests().size(), 1);
    EXPECT_EQ(uint8_t(collector_->requests()[0][5]), protocol::CMD_US_SET_SPEED);
    EXPECT_EQ(uint8_t(collector_->requests()[0][6]), 5);
    EXPECT_EQ(front_->lineSpeed(), 115200);
    EXPECT_EQ(session().link().baud(), 115200);
    EXPECT_TRUE(view_.logLines.contains(QStringLiteral("Установка скорости обмена: 115200")));
}

TEST_F(CollectorFixture, ANotNormalSectorIsAnUnmarkedErasableRowAndTheConnectionHolds)
{
    startCollector(57600);
    collector_->addDravelArchive(dravelIn({2}));
    collector_->addDravelArchive(dravelIn({9}, 87654321));
    collector_->setSectorNotNormal(2, true);
    connectAtStart();
    CollectorMeterTable &t = session().table();
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.cell(Cell{1, ColMark}), QString());
    EXPECT_EQ(t.cell(Cell{1, ColState}), QStringLiteral("Статус НЕНОРМА"));
    EXPECT_EQ(t.cell(Cell{1, ColSector}), QStringLiteral("2"));
    EXPECT_EQ(t.cell(Cell{2, ColNumber}), QStringLiteral("87654321"));
    EXPECT_EQ(view_.freeLabel, QStringLiteral("Свободно 30 сект."));
}

TEST_F(CollectorFixture, TwoArchivesOfOneMeterWithDifferentDatesAreTwoRows)
{
    startCollector(57600);
    auto first = dravelIn({1});
    auto second = dravelIn({4});
    second.stamp.day = 15;
    collector_->addDravelArchive(first);
    collector_->addDravelArchive(second);
    connectAtStart();
    EXPECT_EQ(session().table().rowCount(), 3);
}
