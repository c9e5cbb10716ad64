// Ring indexes, event age and posted percents of the archive readers, as tables
// worked out from the rules.
#include "exchange/common/archiveorder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace exchange;

// Walks each ring from its newest record back past index 0, where the next older record lies at
// the highest index.
TEST(ArchiveOrder, RingIndexesRunNewestFirstAndWrapPastTheHighestIndex)
{
    struct Case { int newest, last; std::vector<int> first; };
    // In the first ring k = 5 gives 5 - 5 = 0 and k = 6 is the first to wrap. The last ring has
    // its newest record at 0, so it wraps already at k = 1: 7 - 1 + 0 + 1 = 7.
    const Case cases[] = {
        {5, 1000, {5, 4, 3, 2, 1, 0, 1000, 999}},
        {1000, 1000, {1000, 999}},
        {0, 7, {0, 7, 6}},
    };
    for (const Case &c : cases) {
        for (size_t k = 0; k < c.first.size(); ++k)
            EXPECT_EQ(ringIndexOf(c.newest, c.last, quint32(k)), c.first[k]) << c.newest << " k=" << k;
    }
    // A ring of 100 records (last index 99) read to its oldest.
    EXPECT_EQ(ringIndexOf(5, 99, 99), 6);
}

TEST(ArchiveOrder, AnEventIsOlderByDateThenBySecondsIntoTheDay)
{
    // The stamp is 15.03.24 10:20:30; the last two bytes take no part in the comparison. 16.02
    // must come out older although its day is larger, because the month is compared first.
    const quint8 ref[8] = {15, 3, 24, 10, 20, 30, 0, 0};
    struct Age { quint8 e[8]; bool older; };
    const Age ages[] = {
        {{15, 3, 24, 10, 20, 29, 0, 0}, true},
        {{15, 3, 24, 10, 20, 30, 9, 9}, false},   // same time: not older
        {{15, 3, 24, 9, 59, 59, 0, 0}, true},
        {{14, 3, 24, 23, 0, 0, 0, 0}, true},
        {{16, 2, 24, 0, 0, 0, 0, 0}, true},
        {{1, 1, 25, 0, 0, 0, 0, 0}, false},
        {{31, 12, 23, 23, 59, 59, 0, 0}, true},
    };
    for (const Age &a : ages)
        EXPECT_EQ(isOlderEvent(a.e, ref), a.older) << int(a.e[0]) << " " << int(a.e[3]);

    const quint8 than[8] = {15, 6, 24, 10, 30, 0, 1, 5};   // 15.06.24 10:30:00
    const quint8 second[8] = {15, 6, 24, 10, 29, 59, 0, 0};
    const quint8 same[8] = {15, 6, 24, 10, 30, 0, 0, 0};
    const quint8 earlierYear[8] = {31, 5, 23, 23, 59, 59, 0, 0};
    const quint8 laterMonth[8] = {1, 7, 24, 0, 0, 0, 0, 0};
    EXPECT_TRUE(isOlderEvent(second, than));
    EXPECT_FALSE(isOlderEvent(same, than));
    EXPECT_TRUE(isOlderEvent(earlierYear, than));
    EXPECT_FALSE(isOlderEvent(laterMonth, than));
}

TEST(ArchiveOrder, APercentIsPostedOnlyWhenItChanges)
{
    PostedPercent posted;
    EXPECT_FALSE(posted.changesTo(0));   // a reading starts at 0
    EXPECT_TRUE(posted.changesTo(33));
    EXPECT_FALSE(posted.changesTo(33));
    EXPECT_TRUE(posted.changesTo(0));
    posted.changesTo(50);
    // Without the reset, 0 would differ from the stored 50 and count as a change.
    posted.reset();
    EXPECT_FALSE(posted.changesTo(0));
}
