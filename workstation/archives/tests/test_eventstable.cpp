// The events table and the empty-pipe periods, from built event sections.
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"

using namespace archives;
using archives::testing::TestDump;
using archives::testing::TestEvent;

namespace {

// Reads the events table a decode wrote, converting it from code page 1251 so the Cyrillic
// compares. The text ends in a newline, so the split leaves one empty last item, which is dropped;
// the first eight lines are skipped as heading, and a table with no more than those gives an empty
// list.
QStringList eventRows(const DecodeFixture &fx)
{
    const QString text = codepage::fromCp1251(DecodeFixture::fileBytes(fx.tables.ArchiveTablePaths[EventsTableIndex]));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(8);
}

// The month is fixed at March 2021 to match the events built below, and the time is UTC, so
// comparisons don't depend on the machine's time zone.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2021, 3, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

TEST(EventsTable, RowsOldestFirstWithCatalogueNames)
{
    DecodeFixture fx;
    fx.context.eventNames.insert(5, {5, QStringLiteral("Отказ датчика"), QStringLiteral("ТС")});
    TestDump dump;
    dump.addEvent(TestEvent(0, 3, 21, 10, 0, 0, 1, 0x85));    // invalid day: skipped, still counted
    dump.addEvent(TestEvent(5, 3, 21, 10, 0, 0, 1, 0x85));
    dump.addEvent(TestEvent(5, 3, 21, 24, 0, 0, 1, 0x05));
    dump.addEvent(TestEvent(6, 3, 21, 1, 2, 3, 9, 0x90));
    ASSERT_TRUE(fx.decode(dump).ok());
    // Codes 0x85 and 0x05 both print as event 5: the top bit picks Н when set and К when clear.
    // Numbering starts at 2 because the skipped event took 1, and hour 24 prints as 23:59:59 of
    // the same day.
    EXPECT_EQ(eventRows(fx), (QStringList{
                                 "05.03.21;10:00:00;2;Н;5;Отказ датчика;ТС;1;",
                                 "05.03.21;23:59:59;3;К;5;Отказ датчика;ТС;1;",
                                 "06.03.21;01:02:03;4;Н;255;Неизвестное событие;;9;",
                             }));
    // 0x90 on channel 9 is no empty-pipe begin of a measuring channel.
    EXPECT_EQ(fx.state.EmptyPipeEventCounts, (EmptyPipeCounts{}));
}

TEST(EventsTable, EmptyPipePeriods)
{
    DecodeFixture fx;
    TestDump dump;
    dump.addEvent(TestEvent(5, 3, 21, 10, 0, 0, 2, 0x90));
    dump.addEvent(TestEvent(5, 3, 21, 12, 0, 0, 2, 0x10));    // ends channel 2's period
    dump.addEvent(TestEvent(5, 3, 21, 13, 0, 0, 2, 0x90));
    dump.addEvent(TestEvent(5, 3, 21, 13, 30, 0, 2, 0x90));   // a second begin moves the start
    dump.addEvent(TestEvent(5, 3, 21, 14, 0, 0, 5, 0xFA));    // ends every open period
    dump.addEvent(TestEvent(5, 3, 21, 15, 0, 0, 2, 0x10));    // no open period: ignored
    dump.addEvent(TestEvent(5, 3, 21, 16, 0, 0, 3, 0x90));    // never ends: not used
    ASSERT_TRUE(fx.decode(dump).ok());
    // The count takes every begin, paired or not: 10:00, 13:00 and 13:30 make three, though only
    // two periods result.
    EXPECT_EQ(fx.state.EmptyPipeEventCounts[2], 3);
    EXPECT_EQ(fx.state.EmptyPipeEventCounts[3], 1);
    const std::vector<EmptyPipeInterval> two = {{at(5, 10), at(5, 12)}, {at(5, 13, 30), at(5, 14)}};
    EXPECT_EQ(fx.state.EmptyPipeIntervals[2], two);
    EXPECT_TRUE(fx.state.EmptyPipeIntervals[3].empty());
    // Pairing doesn't filter the table: all seven events get a row.
    EXPECT_EQ(eventRows(fx).size(), 7);
}

TEST(EventsTable, ASectionPastTheEndIsClampedAndAnOffsetBeyondItGivesNoRows)
{
    DecodeFixture fx;
    TestDump dump;
    for (int h = 1; h <= 4; ++h)
        dump.addEvent(TestEvent(5, 3, 21, h, 0, 0, 0, 0x01));
    QByteArray bytes = dump.build();
    bytes.chop(12);   // the oldest event and a half are cut
    ASSERT_TRUE(fx.decodeBytes(bytes).ok());
    EXPECT_EQ(fx.state.ArchiveTruncatedMask, 4);
    // Four events of 8 bytes less 12 leave 20 bytes, so two whole events remain.
    EXPECT_EQ(fx.state.DumpSectionCounts[4], 2);
    EXPECT_EQ(eventRows(fx), (QStringList{"05.03.21;03:00:00;1;К;255;Неизвестное событие;;0;",
                                          "05.03.21;04:00:00;2;К;255;Неизвестное событие;;0;"}));

    DecodeFixture beyond;
    TestDump far;
    far.addEvent(TestEvent(5, 3, 21, 1, 0, 0, 0, 0x01)).overrideSection(4, 100000, 1);
    ASSERT_TRUE(beyond.decode(far).ok());
    EXPECT_TRUE(eventRows(beyond).isEmpty());
}
