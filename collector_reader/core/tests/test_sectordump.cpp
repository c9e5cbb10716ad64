// Reading runs into dump files, and erasing, against the simulated sector collector.
#include "collectorfixture.h"
#include "exchange/testsupport/outofplaceanswers.h"
#include "platform/testing/fulldisk.h"

#include "protocol/dumpbytes.h"
#include "protocol/dumprecords.h"

#include <QDir>
#include <QFileInfo>

using namespace collector;
using Spec = sim::SectorCollector::DravelArchiveSpec;
using Km5Spec = sim::SectorCollector::Km5ArchiveSpec;

namespace {

constexpr uint32_t DravelMeter = 20061234;
// A number shorter than eight digits: the file name is 5501.km5 without leading zeros, while the
// table pads the number to eight.
constexpr uint32_t Km5Meter = 5501;

// 250 hourly + 10 + 3 + 1 records and two event pages: 266 pages, past the 255 record
// pages of a first 528-byte-page sector.
Spec twoSectorDravel()
{
    Spec spec;
    spec.meter = DravelMeter;
    spec.sectors = {4, 9};
    spec.schemeCodes = {12, 63, 63, 63};
    spec.counts = {250, 10, 3, 1, 70};
    return spec;
}

// The counts are hourly, daily, monthly, yearly and event records, in the order of the dump's
// sections.
Spec smallDravel(uint32_t meter, QList<int> sectors)
{
    Spec spec;
    spec.meter = meter;
    spec.sectors = sectors;
    spec.counts = {5, 4, 0, 2, 3};   // no monthly records: its offset is the yearly one's
    return spec;
}

// The archive has configuration 3 but one of its records has 5, so the records of this one archive
// do not all share a layout.
Km5Spec km5WithConfigurationFive(int sector = 6)
{
    Km5Spec spec;
    spec.meter = Km5Meter;
    spec.sector = sector;
    spec.configuration = 3;
    spec.counts = {12, 5, 2, 1, 9};
    spec.recordConfigurations = {{1, 5}};   // one record with t = 6
    return spec;
}

struct Section { uint32_t offset, count; };
// The section table starts at byte 32 with eight bytes a section, the offset first and then the
// count, both low byte first. Section 1, the daily one, is at bytes 40 to 47. The dump must hold
// at least 40 + 8 * s bytes.
Section sectionOf(const QByteArray &dump, int s)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(dump.constData()) + 32 + 8 * s;
    return {protocol::le::getU32(p), protocol::le::getU32(p + 4)};
}

} // namespace

// Fixture for reading runs. A simulated collector runs before each test body; the test adds
// archives and then connects, since the search at connecting fills the table that the helpers work
// on. Archives added after connecting would have no row.
class SectorDump : public CollectorFixture {
protected:
    void SetUp() override { startCollector(9600); }
    void readAll()
    {
        // Rows with a good header come marked from the search, so the first toggle can clear them
        // all. nextMarkedRow(0) giving 0 shows that, and the second toggle marks them again.
        // Either way the run starts with the rows marked.
        session().table().toggleAllMarks();
        if (session().table().nextMarkedRow(0) == 0)
            session().table().toggleAllMarks();
        session().readMarkedArchives();
    }
    int rowOf(uint32_t meter)
    {
        // The table shows numbers padded to eight digits, so 777 has to be looked up as 00000777.
        const QString text = QStringLiteral("%1").arg(meter, 8, 10, QLatin1Char('0'));
        for (int r = 1; r < session().table().rowCount(); ++r) {
            if (session().table().cell(Cell{r, ColNumber}) == text)
                return r;
        }
        // Row 0 is the heading and never a meter, so 0 can stand for "not found".
        return 0;
    }
    void markOnly(int row)
    {
        CollectorMeterTable &t = session().table();
        for (int r = 1; r < t.rowCount(); ++r) {
            // A row is toggled only when its mark differs from the wanted one. With rows 1 to 3
            // marked, markOnly(3) toggles 1 and 2 and leaves 3 alone.
            if ((t.cell(Cell{r, ColMark}) == QLatin1String("R")) != (r == row))
                t.toggleMark(r);
        }
    }
};

TEST_F(SectorDump, ATwoSectorDravelArchiveAndAKm5ArchiveGiveTheExpectedFiles)
{
    collector_->addDravelArchive(twoSectorDravel());
    collector_->addKm5Archive(km5WithConfigurationFive());
    connectAtStart();
    // Two archives and the heading row. The Dravel archive starts in sector 4 and the other lies
    // in 6, so they are rows 1 and 2.
    ASSERT_EQ(session().table().rowCount(), 3);
    readAll();
    const QByteArray dravel = fileBytes(QStringLiteral("20061234.dvz"));
    const QByteArray km5 = fileBytes(QStringLiteral("5501.km5"));
    // The sizes are compared on their own because the comparison below reports only true or false;
    // it keeps a failure from printing the whole binary dump.
    EXPECT_EQ(dravel.size(), collector_->expectedDump(DravelMeter).size());
    EXPECT_TRUE(dravel == collector_->expectedDump(DravelMeter));
    EXPECT_TRUE(km5 == collector_->expectedDump(Km5Meter));
    // The hourly section starts after the 640 zero configuration bytes.
    EXPECT_EQ(sectionOf(dravel, 0).offset, 896u);
    // One record takes 512 bytes, so the daily section starts right behind the 250 hourly ones, at
    // 128896.
    EXPECT_EQ(sectionOf(dravel, 1).offset, 896u + 250 * 512);
    EXPECT_EQ(sectionOf(dravel, 4).count, 70u);
    EXPECT_EQ(dravel.mid(256, 640), QByteArray(640, '\0'));
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Архив прочитан"));
    EXPECT_EQ(session().table().cell(Cell{2, ColState}), QStringLiteral("Архив прочитан"));
    ASSERT_EQ(view_.finishedRuns.size(), 1);
    // A finished run names the kind and number of the first archive it read; kind 0 is Dravel. The
    // second archive was read too but is not named.
    EXPECT_EQ(view_.finishedRuns.first(), qMakePair(0, int(DravelMeter)));
    EXPECT_EQ(prompter_.askedTexts(), QStringList{QStringLiteral("Процесс чтения архива с УС завершен.")});
    EXPECT_TRUE(view_.actions.read);
    EXPECT_FALSE(view_.actions.stop);
    EXPECT_FALSE(view_.gaugeVisible);
}

// The gauge runs over each section's records, then the event pages, and is hidden
// with its range back to 0 when the meter ends.
TEST_F(SectorDump, TheGaugeFollowsEachSectionAndEndsHidden)
{
    collector_->addDravelArchive(smallDravel(777, {2}));   // 5 hourly, 4 daily, 2 yearly, 3 events
    connectAtStart();
    QList<QPair<int, int>> moves;   // the gauge's states one after another, each once
    // The listener must be set before the run, and it drops repeated states, so the test does not
    // depend on how often the gauge is refreshed.
    progress_.setListener([&](int position, int maximum) {
        if (moves.isEmpty() || moves.last() != qMakePair(position, maximum))
            moves.append({position, maximum});
    });
    readAll();
    // For record sections the maximum is the count less one: five hourly records run from 0 to 4
    // of 4, four daily from 0 to 3 of 3, two yearly from 0 to 1 of 1. The empty monthly section
    // makes no move at all. The pairs with maximum 2 belong to the events, and the last {0, 0} is
    // the range being reset.
    const QList<QPair<int, int>> expected{{0, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {0, 3}, {1, 3}, {2, 3},
                                          {3, 3}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}};
    EXPECT_EQ(moves, expected);
    EXPECT_FALSE(view_.gaugeVisible);
}

TEST_F(SectorDump, AnEmptySectionTakesTheNextSectionsOffset)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    readAll();
    const QByteArray dump = fileBytes(QStringLiteral("777.dvz"));
    ASSERT_TRUE(dump == collector_->expectedDump(777));
    EXPECT_EQ(sectionOf(dump, 2).count, 0u);
    EXPECT_EQ(sectionOf(dump, 2).offset, sectionOf(dump, 3).offset);
    // Five hourly and four daily records come first, so both the empty monthly section and the
    // yearly one point at 896 + 9 * 512 = 5504.
    EXPECT_EQ(sectionOf(dump, 3).offset, 896u + 9 * 512);
}

TEST_F(SectorDump, AKm5ArchiveOn264BytePagesIsReadAcrossItsPages)
{
    // SetUp has already started a collector with the default page size, so it is taken down before
    // one with 264-byte pages starts. The test framework calls TearDown once more at the end, so
    // TearDown has to bear being called twice.
    TearDown();
    startCollector(9600, 264, "01.07");
    collector_->addKm5Archive(km5WithConfigurationFive(11));
    connectAtStart();
    EXPECT_EQ(session().link().flashPageSize, 264);
    readAll();
    EXPECT_TRUE(fileBytes(QStringLiteral("5501.km5")) == collector_->expectedDump(Km5Meter));
}

TEST_F(SectorDump, AStopInTheDailySectionDescribesExactlyTheRecordsWritten)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    // The stop is asked from inside the run, as the row's progress text changes. The text for
    // record 2 comes when that record is already held, which is why two records are counted below.
    view_.onCell = [this](Cell, const QString &text) {
        if (text.startsWith(QStringLiteral("ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 2/")))
            session().stopRunning();
    };
    readAll();
    const QByteArray dump = fileBytes(QStringLiteral("777.dvz"));
    const QByteArray expected = collector_->expectedDump(777);
    // The stopped dump has the full length, with the slots of all sections in place, though most
    // of them were not read.
    ASSERT_EQ(dump.size(), expected.size());
    EXPECT_EQ(sectionOf(dump, 0).offset, 896u);
    EXPECT_EQ(sectionOf(dump, 0).count, 5u);
    // Four daily slots from 896 + 5*512; the two records read lie in the last two.
    const uint32_t dailyArea = 896 + 5 * 512;
    // The daily area starts at 896 + 2560 = 3456. Two slots stay empty in front, so the section's
    // offset is 4480 and offset and count together cover only what was read.
    EXPECT_EQ(sectionOf(dump, 1).offset, dailyArea + 2 * 512);
    EXPECT_EQ(sectionOf(dump, 1).count, 2u);
    // Sections the run did not reach have offset and count 0, unlike an empty section of a
    // complete dump, which takes the next one's offset.
    for (int s = 2; s < 5; ++s) {
        EXPECT_EQ(sectionOf(dump, s).offset, 0u) << s;
        EXPECT_EQ(sectionOf(dump, s).count, 0u) << s;
    }
    // The comparison starts at 256 because the section table before it differs from that of a full
    // dump.
    EXPECT_EQ(dump.mid(256, dailyArea - 256), expected.mid(256, dailyArea - 256));
    EXPECT_EQ(dump.mid(dailyArea, 2 * 512), QByteArray(2 * 512, '\0'));
    EXPECT_EQ(dump.mid(dailyArea + 2 * 512, 2 * 512), expected.mid(dailyArea + 2 * 512, 2 * 512));
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Прервано пользователем"));
    EXPECT_EQ(session().table().cell(Cell{1, ColCurrent}), QStringLiteral(">"));
    // A stop is not a finished run: the view is told of no run, no archive is named and no closing
    // message is shown.
    EXPECT_TRUE(view_.finishedRuns.isEmpty());
    EXPECT_EQ(session().firstReadMeter().kind, -1);
    EXPECT_TRUE(prompter_.asked.isEmpty());
}

// Where no earlier dump exists, a stopped run leaves its partial one, as in the test above. Here a
// file of that name exists, and it must win over the partial data.
TEST_F(SectorDump, AStopLeavesAnEarlierDumpAsItWas)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    const QByteArray earlier("an earlier dump");
    QFile f(dumpPath(QStringLiteral("777.dvz")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
    f.close();
    view_.onCell = [this](Cell, const QString &text) {
        if (text.startsWith(QStringLiteral("ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 1/")))
            session().stopRunning();
    };
    readAll();
    EXPECT_EQ(fileBytes(QStringLiteral("777.dvz")), earlier);
    // The folder listing also shows that the stopped run left no temporary file behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("777.dvz")});
}

// Each operation is a run of its own. A stop asked while nothing runs (the operator's
// answer to "Завершить процесс чтения архива ?" after the run had ended) reaches no later
// run: the next reading reads the whole archive. A stop asked in a run ends that run
// only. The close stops every run, also one that begins after it.
TEST_F(SectorDump, AStopReachesTheRunGoingOnOnlyAndTheCloseEveryLaterOne)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    // Nothing is running at this point, so the request must be forgotten and not kept for the run
    // that follows.
    session().stopRunning();
    readAll();
    EXPECT_TRUE(fileBytes(QStringLiteral("777.dvz")) == collector_->expectedDump(777));
    EXPECT_EQ(session().firstReadMeter().kind, 0);

    // The complete dump is removed so that the check after the third run can't be met by the file
    // of the first.
    QFile::remove(dumpPath(QStringLiteral("777.dvz")));
    view_.onCell = [this](Cell, const QString &text) {
        if (text.startsWith(QStringLiteral("ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 1/")))
            session().stopRunning();
    };
    readAll();
    // The hook has to go before the next run, or it would stop that one as well.
    view_.onCell = {};
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Прервано пользователем"));
    // The first run had set the kind to 0; a stopped run must put it back to -1 and not keep the
    // earlier result.
    EXPECT_EQ(session().firstReadMeter().kind, -1);
    readAll();
    EXPECT_TRUE(fileBytes(QStringLiteral("777.dvz")) == collector_->expectedDump(777));

    QFile::remove(dumpPath(QStringLiteral("777.dvz")));
    // Unlike stopRunning, this request outlives the moment it is made: the run started after it
    // ends without leaving a file.
    session().stopForClose();
    readAll();
    EXPECT_FALSE(QFileInfo::exists(dumpPath(QStringLiteral("777.dvz"))));
    EXPECT_EQ(session().firstReadMeter().kind, -1);
}

// A full disk: no file appears under a meter's name (an earlier one stays as it was),
// each row says "Ошибка записи", the log names the file and the reason, and the run
// shows one message for all its failed writes.
TEST_F(SectorDump, AFullDiskLeavesNoFileUnderTheMetersNameAndSaysSoOnce)
{
    collector_->addDravelArchive(twoSectorDravel());
    collector_->addKm5Archive(km5WithConfigurationFive());
    connectAtStart();
    // The earlier file is written and closed before the disk fills up, so its bytes are certain to
    // be there for the comparison.
    const QByteArray earlier("an earlier dump");
    QFile f(dumpPath(QStringLiteral("5501.km5")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
    f.close();
    {
        // The inner block limits the shortage to the run itself; the checks after it work on an
        // ordinary disk.
        fulldisk::SimulatedFullDisk full(2000);
        readAll();
    }
    const QString said = QStringLiteral("Ошибка записи файла 20061234.dvz: нет места на диске");
    EXPECT_FALSE(QFileInfo::exists(dumpPath(QStringLiteral("20061234.dvz"))));
    EXPECT_EQ(fileBytes(QStringLiteral("5501.km5")), earlier);
    EXPECT_EQ(fulldisk::tempsIn(dir_.path()), QStringList());
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Ошибка записи"));
    EXPECT_EQ(session().table().cell(Cell{2, ColState}), QStringLiteral("Ошибка записи"));
    EXPECT_TRUE(view_.logLines.contains(said));
    EXPECT_TRUE(view_.logLines.contains(QStringLiteral("Ошибка записи файла 5501.km5: нет места на диске")));
    // Both writes fail and both are logged, but only the first is shown as a message. The run then
    // still ends with its usual closing message.
    EXPECT_EQ(prompter_.askedTexts(), (QStringList{said, QStringLiteral("Процесс чтения архива с УС завершен.")}));
    ASSERT_EQ(view_.finishedRuns.size(), 1);
    // The run came to its end without a stop, so it is reported, but with -1 for kind and number
    // because no archive was stored.
    EXPECT_EQ(view_.finishedRuns.first(), qMakePair(-1, -1));
}

TEST_F(SectorDump, ACollectorFallingSilentEndsTheMeterWithNoLink)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    view_.onCell = [this](Cell, const QString &text) {
        // The sector goes silent once the third daily record is held, so the fourth is the first
        // one to get no answer.
        if (text.startsWith(QStringLiteral("ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 3/")))
            collector_->setSectorSilent(2, true);
    };
    readAll();
    const QByteArray dump = fileBytes(QStringLiteral("777.dvz"));
    EXPECT_EQ(sectionOf(dump, 1).count, 3u);
    // Three of the four daily slots are filled, counted from the back, so one empty slot stays in
    // front: 896 + 2560 + 512 = 3968.
    EXPECT_EQ(sectionOf(dump, 1).offset, 896u + 5 * 512 + 1 * 512);
    EXPECT_EQ(sectionOf(dump, 3).count, 0u);
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Нет связи"));
    // Not a stop: the run ends as usual, but names no archive.
    ASSERT_EQ(view_.finishedRuns.size(), 1);
    EXPECT_EQ(view_.finishedRuns.first(), qMakePair(-1, -1));
}

TEST_F(SectorDump, RecordsNeedingMorePagesThanTheChainHoldsAreADamagedArchive)
{
    // The counts stay those of a two-sector archive while the chain names one sector, so the
    // header promises more than its pages can hold. The row must say so and no dump may appear.
    Spec spec = twoSectorDravel();
    spec.sectors = {4};   // one sector for 266 pages
    collector_->addDravelArchive(spec);
    connectAtStart();
    readAll();
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Сбой в архиве"));
    EXPECT_FALSE(QFileInfo::exists(dumpPath(QStringLiteral("20061234.dvz"))));
}

TEST_F(SectorDump, AChainEntryAbove31IsADamagedArchive)
{
    Spec spec = smallDravel(777, {2});
    // The chain reads sector 2, then 0x28 = 40, then the end mark FF. Sectors run from 0 to 31, so
    // 40 can't be one.
    spec.rawChain = QByteArray::fromHex("0228FF");
    collector_->addDravelArchive(spec);
    connectAtStart();
    readAll();
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Сбой в архиве"));
}

TEST_F(SectorDump, ThreeMarkedRowsWithTheMiddleSilencedAfterConnecting)
{
    collector_->addDravelArchive(smallDravel(111, {1}));
    collector_->addDravelArchive(smallDravel(222, {2}));
    collector_->addDravelArchive(smallDravel(333, {3}));
    connectAtStart();
    // The sector goes silent only after connecting, because the search must still read its header
    // to list the row.
    collector_->setSectorSilent(2, true);
    readAll();
    EXPECT_EQ(session().table().cell(Cell{1, ColState}), QStringLiteral("Архив прочитан"));
    EXPECT_EQ(session().table().cell(Cell{2, ColState}), QStringLiteral("Нет связи"));
    EXPECT_EQ(session().table().cell(Cell{3, ColState}), QStringLiteral("Архив прочитан"));
    ASSERT_EQ(view_.finishedRuns.size(), 1);
    // The run goes on past the failed row and reads the third, but it still names the first
    // archive read, 111.
    EXPECT_EQ(view_.finishedRuns.last(), qMakePair(0, 111));
    // A later run of the third row alone names the third meter.
    markOnly(3);
    session().readMarkedArchives();
    ASSERT_EQ(view_.finishedRuns.size(), 2);
    EXPECT_EQ(view_.finishedRuns.last(), qMakePair(0, 333));
}

TEST_F(SectorDump, ReadWithNoMarkedRowOnlySetsTheSpeed)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    session().table().toggleAllMarks();   // all were marked: now none
    // The requests of the search are dropped here, so the count below is that of the run alone.
    collector_->clearLog();
    session().readMarkedArchives();
    EXPECT_EQ(prompter_.askedTexts(), QStringList{QStringLiteral("Не выбран ни один счетчик.")});
    // The speed is set before the marks are looked at: one request goes out even though there is
    // nothing to read.
    ASSERT_EQ(collector_->requests().size(), 1);
    EXPECT_EQ(uint8_t(collector_->requests().first()[5]), protocol::CMD_US_SET_SPEED);
}

TEST_F(SectorDump, DatedCopiesByTheAgeOfTheOldDump)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    connectAtStart();
    // A fixed noon makes both the age of the old file and the date in the copy's name known in
    // advance.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    setClock(&clock);
    struct Case { qint64 ageSecs; bool copied; QString copyName; };
    // Only the middle age gives a copy: a dump half an hour old is too fresh and one just over two
    // days old is too old. Five hours before noon is still the same day, so this case does not
    // tell whether the name takes the file's date or the current one.
    const Case cases[] = {
        {30 * 60, false, {}},
        {5 * 3600, true, QStringLiteral("777_141226.dvz")},
        {2 * 86400 + 10 * 60, false, {}},
    };
    for (const Case &c : cases) {
        // The copy folder is emptied for each case, or the copy made for the second would be found
        // again in the third.
        QDir(dumpPath(QStringLiteral("bd_bak"))).removeRecursively();
        QFile f(dumpPath(QStringLiteral("777.dvz")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        // The bytes must reach the file before its time is set, since a later write would renew
        // the modification time.
        f.flush();
        f.setFileTime(clock.now().addSecs(-c.ageSecs), QFileDevice::FileModificationTime);
        f.close();
        readAll();
        EXPECT_TRUE(fileBytes(QStringLiteral("777.dvz")) == collector_->expectedDump(777)) << c.ageSecs;
        const QStringList copies = QDir(dumpPath(QStringLiteral("bd_bak"))).entryList(QDir::Files);
        EXPECT_EQ(copies, c.copied ? QStringList{c.copyName} : QStringList()) << c.ageSecs;
        if (c.copied) {
            QFile copy(dumpPath(QStringLiteral("bd_bak/") + c.copyName));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            // The copy holds the old bytes, so it must be made before the new dump takes the name.
            EXPECT_EQ(copy.readAll(), QByteArray("old"));
        }
    }
}

// --- erasing ---------------------------------------------------------------------------

class Erasing : public SectorDump {
protected:
    void SetUp() override
    {
        // The override hides the base version, so the base has to be called here to start the
        // collector.
        SectorDump::SetUp();
        setClock(&clock_);   // the erase pauses pass at once
    }
    // A member and not a local of SetUp, because the erase pauses ask it later, in the test body.
    ManualClock clock_;
};

TEST_F(Erasing, ADravelRowErasesItsChainAndMarksTheUseBytes)
{
    collector_->addDravelArchive(smallDravel(777, {3, 7, 12}));
    collector_->addKm5Archive(km5WithConfigurationFive(20));
    connectAtStart();
    // The search marks both rows, so the other archive has to be unmarked or it would be erased
    // too.
    markOnly(rowOf(777));
    prompter_.answers = {Prompter::Yes};
    session().eraseMarkedArchives();
    EXPECT_EQ(collector_->erasedSectors(), (QList<int>{3, 7, 12}));
    const QByteArray eeprom = collector_->eeprom();
    // The use bytes start at EEPROM offset 4, one for each sector, so sector 12 has byte 16. FF is
    // a cleared sector, and the 01 of sector 20 shows that the archive not chosen keeps its place.
    EXPECT_EQ(uint8_t(eeprom[4 + 3]), 0xFF);
    EXPECT_EQ(uint8_t(eeprom[4 + 7]), 0xFF);
    EXPECT_EQ(uint8_t(eeprom[4 + 12]), 0xFF);
    EXPECT_EQ(uint8_t(eeprom[4 + 20]), 0x01);
    EXPECT_EQ(prompter_.askedTexts(), (QStringList{QStringLiteral("Удалить выделенные архивы ?"),
                                                  QStringLiteral("Процесс удаления архива из УС завершен.")}));
    // The reconnect lists what is left.
    EXPECT_EQ(session().table().rowCount(), 2);
    EXPECT_EQ(session().table().cell(Cell{1, ColType}), QStringLiteral("КМ-5"));
    EXPECT_EQ(view_.freeLabel, QStringLiteral("Свободно 31 сект."));
}

TEST_F(Erasing, AFailedEraseWritesFEAndIsReported)
{
    collector_->addKm5Archive(km5WithConfigurationFive(20));
    collector_->setEraseFails(20, true);
    connectAtStart();
    prompter_.answers = {Prompter::Yes};
    session().eraseMarkedArchives();
    // Sector 20 has its use byte at 4 + 20 = 24. FE keeps a failed erase apart from the FF of a
    // cleared sector.
    EXPECT_EQ(uint8_t(collector_->eeprom()[4 + 20]), 0xFE);
    EXPECT_TRUE(prompter_.askedTexts().contains(QStringLiteral("Ошибка при очистке сектора № 20")));
    // 0xFE counts as free at the reconnect.
    EXPECT_EQ(view_.freeLabel, QStringLiteral("Свободно 32 сект."));
}

TEST_F(Erasing, AChainByte40ErasesNothingAndLeavesTheNetworkAddresses)
{
    Spec spec = smallDravel(777, {2});
    // Taken as a sector, 40 would have its use byte at 4 + 40 = 44, inside the network addresses,
    // which start at 36. Row 2's address is at 42, so marking that "sector" would damage it.
    spec.rawChain = QByteArray::fromHex("0228FF");
    collector_->addDravelArchive(spec);
    // Thirty-two rows of six bytes make 192. The bytes run from 0 to 191, each different, so that
    // any change in the area shows.
    QByteArray addresses(192, '\0');
    for (int i = 0; i < addresses.size(); ++i)
        addresses[i] = char(i);
    collector_->setEepromBytes(36, addresses);
    connectAtStart();
    prompter_.answers = {Prompter::Yes};
    session().eraseMarkedArchives();
    EXPECT_TRUE(collector_->erasedSectors().isEmpty());
    EXPECT_EQ(collector_->eeprom().mid(36, 192), addresses);
    // Sector 2 is valid, yet it is not erased either: the whole chain has to be checked before the
    // first erase or write.
    EXPECT_TRUE(collector_->eepromWrites().isEmpty());
    EXPECT_TRUE(prompter_.askedTexts().contains(QStringLiteral("Ошибка при очистке сектора № 2")));
}

TEST_F(Erasing, AnEmptyChainErasesTheRowsSectorAlone)
{
    Spec spec = smallDravel(777, {5});
    // The chain starts with its end mark and so names no sector; the sector shown in the row, 5,
    // is then used instead.
    spec.rawChain = QByteArray::fromHex("FF");
    collector_->addDravelArchive(spec);
    connectAtStart();
    prompter_.answers = {Prompter::Yes};
    session().eraseMarkedArchives();
    EXPECT_EQ(collector_->erasedSectors(), QList<int>{5});
}

TEST_F(Erasing, ClearingTheCollectorErasesAll32WithoutAsking)
{
    collector_->addDravelArchive(smallDravel(777, {2}));
    collector_->setEraseFails(9, true);
    connectAtStart();
    session().clearCollector();
    // Clearing takes the free sectors as well as the used one. The failure at sector 9 does not
    // end it, so 31 of the 32 are erased.
    EXPECT_EQ(collector_->erasedSectors().size(), 31);
    // Here a failed sector goes to the log only; the one message shown is the closing one.
    EXPECT_EQ(view_.logLines.count(QStringLiteral("Ошибка при очистке сектора № 9")), 1);
    EXPECT_EQ(prompter_.askedTexts(), QStringList{QStringLiteral("Процесс очистки УС завершен.")});
    EXPECT_TRUE(session().connected());
}

TEST_F(Erasing, NetworkAddressesAreWrittenAndErased)
{
    connectAtStart();
    QVector<bool> marked(32, false);
    QStringList texts;
    for (int r = 1; r <= 32; ++r)
        texts << QStringLiteral("Не задан");
    // Index 4 is row 5, whose address lies at 36 + 4 * 6 = 60.
    marked[4] = true;
    texts[4] = QStringLiteral("00001234");
    prompter_.answers = {Prompter::Yes};
    session().writeNetAddresses(marked, texts);
    // Five bytes are written: the address in BCD, lowest pair first, and a zero after it.
    EXPECT_EQ(collector_->eeprom().mid(60, 5), QByteArray::fromHex("3412000000"));
    EXPECT_EQ(session().netAddressText(5), QStringLiteral("00001234"));
    marked.fill(false);
    // Row 1 is now marked while its text still says that no address is set. It is erased all the
    // same, so erasing goes by the marks and not by the texts.
    marked[0] = true;
    collector_->setEepromBytes(36, QByteArray::fromHex("7856341200"));
    prompter_.answers = {Prompter::Yes};
    session().eraseNetAddresses(marked, texts);
    EXPECT_EQ(collector_->eeprom().mid(36, 5), QByteArray::fromHex("FFFFFFFFFF"));
    EXPECT_EQ(collector_->eepromWrites().last(), qMakePair(36, QByteArray::fromHex("FFFFFFFFFF")));
}

// One reply of a reading out of its place, in the middle of a sector's pages: late past
// the collector's wait, seconds late, from another collector, or sent twice (right
// behind, into the next request's wait, or taken for the next request's whose own reply
// comes after that wait). The dump is the collector's image, or the meter's row says
// the reading failed with its reason; never "Архив прочитан" over a dump that differs.
TEST_F(SectorDump, AReplyOutOfItsPlaceNeverGivesAnotherPagesBytes)
{
    collector_->addDravelArchive(smallDravel(DravelMeter, {4}));
    // The delays of the cases run on the manual clock, so replies that are seconds late cost the
    // test no real waiting.
    setClock(&manualClock_);
    manualClock_.stepMs = 5;
    connectAtStart();
    const auto cases = testsupport::outOfPlaceAnswers({{"past the wait", 2500}, {"seconds late", 7000}});
    for (const testsupport::OutOfPlaceAnswer &c : cases) {
        SCOPED_TRACE(c.what);
        // A good dump from the case before would otherwise pass for the result of this one.
        QFile::remove(dumpPath(QStringLiteral("20061234.dvz")));
        // A run that ended early can leave queue entries unused; they would move the fault to a
        // different reply.
        collector_->clearFaults();
        // Six replies pass untouched, one queue entry each, so the fault falls on the seventh,
        // after the run has begun normally.
        for (int i = 0; i < 6; ++i)
            collector_->queueFaults({});
        collector_->queueFaults(c.fault);
        // Some cases need the reply after the faulty one changed as well; it must be queued right
        // behind it.
        if (c.next)
            collector_->queueFaults(*c.next);
        markOnly(rowOf(DravelMeter));
        session().readMarkedArchives();
        const QString state = session().table().cell(Cell{rowOf(DravelMeter), ColState});
        // Either outcome is accepted, since a retry may rescue the reading. What must hold is that
        // a row saying the archive was read stands for a dump equal to the collector's image.
        if (state == QStringLiteral("Архив прочитан")) {
            EXPECT_TRUE(fileBytes(QStringLiteral("20061234.dvz")) == collector_->expectedDump(DravelMeter));
        } else {
            // A failed reading must give one of these two reasons; any other state, an empty one
            // included, fails the test.
            EXPECT_TRUE(state == QStringLiteral("Сбой в архиве") || state == QStringLiteral("Нет связи"))
                << state.toStdString();
        }
    }
    collector_->clearFaults();
}
