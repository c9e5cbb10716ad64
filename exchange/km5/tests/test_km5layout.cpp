// KM-5 answers turned into values and dump bytes, with every expected byte written out
// from the command and record tables.
#include "exchange/km5/km5commands.h"
#include "exchange/km5/km5dump.h"

#include <gtest/gtest.h>

#include <vector>

using namespace exchange::km5;

namespace {

// fromHex skips characters that are not hex digits, and adjacent literals join into one text, so a
// case can split its bytes by field.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The pointer goes into the array's own storage: the array must outlive its use, and resizing it
// may move the bytes, so the cases call this afresh for each answer they pass on.
const quint8 *bytes(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

} // namespace

TEST(Km5Commands, VersionNumberFromTheTextsCharacterCodes)
{
    struct Case { const char *text; int number; };
    // The two digits before the point count as hundreds: "02.10" gives 2 * 100 + 10 = 210.
    for (const Case &c : {Case{"02.10", 210}, Case{"02.09", 209}, Case{"12.34", 1234}, Case{"00.00", 0}})
        EXPECT_EQ(km5VersionNumber(reinterpret_cast<const quint8 *>(c.text)), c.number) << c.text;
}

TEST(Km5Commands, SchemeMapGivesNoSchemeOutsideItsSixEntries)
{
    const int expected[] = {32, 18, 63, 33, 63, 63};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(km5SchemeCode(n), expected[n]) << n;
    // 6 and -1 lie just past either end of the map; 255 is the largest number a one-byte scheme
    // field can hold.
    for (int n : {6, 7, 99, 255, -1})
        EXPECT_EQ(km5SchemeCode(n), 63) << n;
}

TEST(Km5Commands, LimitCodesAndAnswerLengths)
{
    EXPECT_EQ(FlowLimitCodes[0][LimitMax], 70);
    EXPECT_EQ(FlowLimitCodes[1][LimitMax], 75);
    EXPECT_EQ(PressureLimitCodes[3][LimitDn], 91);
    EXPECT_EQ(TemperatureLimitCodes[3][LimitMax], 88);
    // Without the cast to int a failure would print the command code as a character.
    for (quint8 c : {KM5_INSTANT, KM5_CLOCK, KM5_ARCHIVE_RECORD})
        EXPECT_EQ(answerLength(c), 72) << int(c);
    for (quint8 c : {KM5_VERSION, KM5_FLAGS, KM5_TOTALS, KM5_PARAMETER, KM5_MEMORY, KM5_ARCHIVE_HEADER,
                     KM5_ARCHIVE_SEARCH, KM5_EVENT_RECORD})
        EXPECT_EQ(answerLength(c), 32) << int(c);
}

TEST(Km5Dump, HeaderFromVersionAndClockAnswers)
{
    protocol::DumpHeader header;
    // 78 56 34 12 | 09 | "02.10" | 00 ...
    QByteArray version = hex("7856341209" "30322e3130" "00");
    // The bytes resize adds have no set value, so what the checks rest on is spelled out in the
    // hex text, the zero that ends "02.10" included.
    version.resize(32);
    setHeaderFromVersion(header, bytes(version));
    // Clock: 15.01.24 (BCD at 6-8), scheme 3 at 9, 13:45:59 (BCD at 10-12).
    QByteArray clock = hex("785634125f00" "150124" "03" "134559");
    clock.resize(72);
    setHeaderFromClock(header, bytes(clock));

    const QByteArray h = header.toBytes();
    EXPECT_EQ(h.left(6), QByteArray("KM-5  "));
    EXPECT_EQ(h.at(6), '4');   // scheme 3 + 1 as a digit
    EXPECT_EQ(h.at(7), '\0');
    EXPECT_EQ(h.mid(8, 4), hex("78563412"));
    EXPECT_EQ(h.mid(12, 4), hex("213f3f3f"));   // 33, then 63 three times
    EXPECT_EQ(h.mid(16, 6), QByteArray("02.10\0", 6));
    // Low byte first: 0x0380 is 896.
    EXPECT_EQ(h.mid(22, 2), hex("8003"));   // 896
    EXPECT_EQ(h.mid(24, 6), hex("0f0118" "0d2d3b"));   // 15 1 24 13 45 59 as plain numbers

    // A scheme number outside the map is written as no scheme.
    clock[9] = char(9);
    // The same header is filled again, so the 63 must also replace the 33 the first clock answer
    // left there.
    setHeaderFromClock(header, bytes(clock));
    EXPECT_EQ(header.toBytes().at(12), char(63));
}

TEST(Km5Dump, TotalsGoToTheirHeaderPlaces)
{
    protocol::DumpHeader header;
    QByteArray a(32, '\0');
    const struct { int item; int place; } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 6}, {5, 7}, {7, 8}};
    for (const auto &c : cases) {
        // Floats stand low byte first: 00 00 c0 3f is 0x3fc00000, which is 1.5.
        a.replace(5, 4, hex("0000c03f"));   // 1.5
        // Every item's answer carries this second float, though only item 7's is expected in the
        // header; copied from item 3 into place 3, say, it would fail the zero check at the end.
        a.replace(13, 4, hex("000020c1"));  // -10
        setHeaderTotals(header, c.item, bytes(a));
        EXPECT_EQ(header.totals[0][size_t(c.place)], 1.5f) << c.item;
    }
    EXPECT_EQ(header.totals[0][9], -10.0f);   // item 7's second float
    for (int place : {3, 4, 5, 10})
        EXPECT_EQ(header.totals[0][size_t(place)], 0.0f) << place;
}

// Record answer bytes 13 ... 69 hold their own positions, so every copied range shows
// where it came from.
class Km5RecordLayout : public ::testing::TestWithParam<int> {};

TEST_P(Km5RecordLayout, AnswerBytesLandWhereTheSchemeSays)
{
    const int s = GetParam();   // the record's scheme number + 1
    QByteArray a(72, '\0');
    a.replace(0, 6, hex("785634124100"));
    a.replace(6, 3, hex("310524"));   // 31.05.24
    a[9] = char(s - 1);
    a.replace(10, 3, hex("235907"));  // 23:59:07
    for (int k = 13; k < 70; ++k)
        a[k] = char(k);

    // The whole record is compared, so a byte outside the listed ranges must stay zero.
    QByteArray expected(512, '\0');
    expected.replace(0, 6, hex("1f0518173b07"));   // 31 5 24 23 59 7
    // (record offset, first answer byte, length) for every range the table copies.
    struct Range { int at, from, length; };
    std::vector<Range> ranges = {{6, 13, 4}, {36, 41, 8}, {57, 61, 4}, {65, 65, 4}, {97, 29, 8}, {109, 17, 8}};
    // Answer bytes 53 to 56 go to 44 for s = 6 and to 48 for the others.
    ranges.push_back(s == 6 ? Range{44, 53, 4} : Range{48, 53, 4});
    if (s >= 2 && s <= 5)
        ranges.push_back({52, 57, 4});
    if (s >= 3 && s <= 5)
        ranges.push_back({105, 37, 4});
    // With s = 6 place 105 takes the bytes from 25, not those from 37 as for s = 3 to 5; the ones
    // from 37 move to 121.
    if (s == 6)
        ranges.push_back({105, 25, 4});
    if (s == 3 || s == 4)
        ranges.push_back({117, 25, 4});
    if (s == 6)
        ranges.push_back({121, 37, 4});
    // No two ranges chosen for one s overlap in the record, so the order of copying does not
    // matter.
    for (const Range &r : ranges) {
        for (int k = 0; k < r.length; ++k)
            expected[r.at + k] = char(r.from + k);
    }
    EXPECT_EQ(dumpRecordFromAnswer(bytes(a)).toHex(), expected.toHex());
}

// These are scheme numbers + 1, so the answers carry schemes 0 to 5.
INSTANTIATE_TEST_SUITE_P(EverySchemeNumber, Km5RecordLayout, ::testing::Values(1, 2, 3, 4, 5, 6));

TEST(Km5Dump, EventFromItsAnswer)
{
    // 05: code (beginning mark and event 5), 31.12.23, channel 2, 23:59:07.
    QByteArray a = hex("7856341237" "85" "311223" "02" "235907");
    a.resize(32);
    // The BCD date and time become plain numbers (0x31 gives 31, or 0x1f), while the code, first
    // in the answer, goes last and unchanged, after the channel.
    EXPECT_EQ(dumpEventFromAnswer(bytes(a)), hex("1f0c17173b070285"));
}

TEST(Km5Dump, RingIndexesNewestFirstAndWrapping)
{
    QByteArray a(32, '\0');
    a[8] = char(0xC0);            // records, wrapped
    a.replace(9, 4, hex("63000500"));   // LastIndex 99, NewestIndex 5
    SectionRing ring = SectionRing::fromHeaderAnswer(bytes(a));
    // A wrapped ring is full, so its count is LastIndex + 1, here 99 + 1.
    ASSERT_EQ(ring.count(), 100);
    std::vector<int> order;
    for (int i = 0; i < ring.count(); ++i)
        order.push_back(ring.indexOf(i));
    std::vector<int> expected = {5, 4, 3, 2, 1, 0};
    for (int k = 99; k >= 6; --k)
        expected.push_back(k);
    EXPECT_EQ(order, expected);

    // The indexes stay as they were; only the flag bits change, and the count drops from 100 to 5
    // + 1 = 6.
    a[8] = char(0x40);            // not wrapped: NewestIndex + 1
    EXPECT_EQ(SectionRing::fromHeaderAnswer(bytes(a)).count(), 6);
    a[8] = char(0x80);            // no records, whatever else the bits say
    EXPECT_EQ(SectionRing::fromHeaderAnswer(bytes(a)).count(), 0);
}

TEST(Km5Dump, LaterRecords)
{
    const RecordHour base{15, 6, 24, 10};
    struct Case { RecordHour other; bool later; };
    // Lower fields often point the other way, so the year must decide before the month, the month
    // before the day and the day before the hour: 14.07 is later than 15.06 despite its smaller
    // day and hour. An equal hour is not later.
    const Case cases[] = {
        {{15, 6, 24, 11}, true},  {{15, 6, 24, 10}, false}, {{14, 7, 24, 0}, true},
        {{31, 5, 24, 23}, false}, {{1, 1, 25, 0}, true},    {{31, 12, 23, 23}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.other.laterThan(base), c.later) << c.other.day << "." << c.other.month << "." << c.other.year;
}
