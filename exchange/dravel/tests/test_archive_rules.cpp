// Rules of a Dravel archive reading that need no link, as tables derived from the
// documented rules.
#include "exchange/dravel/archiverules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace exchange::dravel;

namespace {

TEST(ArchiveRules, SectionSizeAndRingIndexes)
{
    struct Case {
        uint8_t flags;
        uint16_t n, l;
        uint32_t count;
        std::vector<int> first;   // indexes of the k-th newest, k = 0, 1, ...
    };
    const Case cases[] = {
        {0x20, 5, 1000, 6, {5, 4, 3, 2, 1, 0}},                  // ring not full
        {0xA0, 5, 1000, 1000, {5, 4, 3, 2, 1, 0, 1000, 999}},     // full: wraps to L
        {0xA0, 1000, 1000, 1000, {1000, 999}},                    // full, newest at L
        {0x20, 0, 7, 1, {0}},                                     // one record
    };
    for (const Case &c : cases) {
        const SectionRing ring = ringFromHeader(c.flags, c.n, c.l);
        EXPECT_EQ(ring.count, c.count) << c.n;
        for (size_t k = 0; k < c.first.size(); ++k)
            EXPECT_EQ(ring.indexOf(uint32_t(k)), c.first[k]) << c.n << " k=" << k;
    }
    // The full ring of 1000 is read down to index 7: index 6 is never read.
    const SectionRing full = ringFromHeader(0xA0, 5, 1000);
    EXPECT_EQ(full.indexOf(999), 7);
}

TEST(ArchiveRules, DateRangeCount)
{
    EXPECT_EQ(dateRangeCount(20, 11, 100), 10u);   // f <= t
    EXPECT_EQ(dateRangeCount(4, 4, 100), 1u);
    EXPECT_EQ(dateRangeCount(3, 98, 100), 7u);     // 98, 99, 100, 0, 1, 2, 3
}

TEST(ArchiveRules, NewerRecordComparesYearMonthDayHour)
{
    const uint8_t old[6] = {15, 3, 24, 12, 0, 0};
    struct Case { uint8_t stamp[6]; bool newer; };
    const Case cases[] = {
        {{15, 3, 24, 13, 0, 0}, true},
        {{15, 3, 24, 12, 59, 59}, false},   // minutes are not compared
        {{14, 4, 24, 0, 0, 0}, true},       // month before day
        {{16, 2, 24, 23, 0, 0}, false},
        {{1, 1, 25, 0, 0, 0}, true},
        {{31, 12, 23, 23, 0, 0}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNewerRecord(c.stamp, old), c.newer) << int(c.stamp[0]) << "." << int(c.stamp[1]);
    const uint8_t zero[6] = {};
    EXPECT_TRUE(IsNewerRecord(old, zero));
    // Bytes are signed: a year byte above 127 counts as older than any real year.
    const uint8_t odd[6] = {1, 1, 200, 0, 0, 0};
    EXPECT_FALSE(IsNewerRecord(odd, zero));
}

TEST(ArchiveRules, EventBlockIsReversedEntryByEntry)
{
    uint8_t block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = uint8_t(i);
    ReverseEventBlock(block);
    for (int e = 0; e < 8; ++e) {
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(block[e * 8 + b], (7 - e) * 8 + b);
    }
}

TEST(ArchiveRules, EventValidity)
{
    struct Case { uint8_t e[8]; bool valid; };
    const Case cases[] = {
        {{1, 1, 99, 0, 0, 0, 0, 0}, true},
        {{31, 12, 0, 23, 59, 59, 3, 0x85}, true},
        {{0, 1, 24, 0, 0, 0, 0, 0}, false},
        {{32, 1, 24, 0, 0, 0, 0, 0}, false},
        {{1, 13, 24, 0, 0, 0, 0, 0}, false},
        {{1, 1, 24, 24, 0, 0, 0, 0}, false},
        {{1, 1, 24, 0, 60, 0, 0, 0}, false},
        {{1, 1, 24, 0, 0, 60, 0, 0}, false},
        {{1, 1, 255, 0, 0, 0, 0, 0}, true},   // the year is not tested
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidEvent(c.e), c.valid) << int(c.e[0]) << "." << int(c.e[1]);
}

TEST(ArchiveRules, ProgressPostsOnlyChangedPercents)
{
    ArchiveProgress p;
    int percent = -1;
    // Starting at 0: the first record of a reading posts nothing.
    EXPECT_FALSE(p.advance(0, &percent));
    p.setRange(3);
    EXPECT_TRUE(p.advance(1, &percent));
    EXPECT_EQ(percent, 33);
    EXPECT_TRUE(p.advance(3, &percent));
    EXPECT_EQ(percent, 100);
    // A one-record section keeps the range and posts 0 after a section that ended at 100.
    p.setRange(0);
    EXPECT_EQ(p.maximum(), 3u);
    EXPECT_TRUE(p.advance(0, &percent));
    EXPECT_EQ(percent, 0);
    p.setRange(200);
    EXPECT_FALSE(p.advance(1, &percent));   // 100 * 1 / 200 = 0, already posted
    EXPECT_TRUE(p.advance(2, &percent));
    EXPECT_EQ(percent, 1);
}

} // namespace
