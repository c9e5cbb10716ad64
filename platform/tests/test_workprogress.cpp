/*
 * Checks a progress counter in three respects: what its listener is told as the position moves,
 * that an owner's callback runs once per breathe call, and that a cancel request lasts until it is
 * reset.
 */
#include "platform/workprogress.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(WorkProgress, ListenerHearsEveryMoveAndANewRangeStartsAtItsMinimum)
{
    WorkProgress progress;
    std::vector<std::pair<int, int>> heard;
    progress.setListener([&](int position, int maximum) { heard.emplace_back(position, maximum); });
    progress.start(10, 2);
    progress.step();
    progress.step(3);
    progress.setPosition(9);
    // start(10, 2) reports position 2 of 10 at once; the steps by 1 and 3 give 3 and 6, and
    // setPosition(9) gives 9.
    const std::vector<std::pair<int, int>> expected{{2, 10}, {3, 10}, {6, 10}, {9, 10}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(progress.minimum(), 2);
    progress.start(4);
    EXPECT_EQ(progress.position(), 0);
}

TEST(WorkProgress, BreathRunsTheOwnersWorkAndIsHarmlessWithoutOwner)
{
    WorkProgress progress;
    progress.breathe();
    int breaths = 0;
    progress.setBreather([&] { ++breaths; });
    progress.breathe();
    progress.breathe();
    EXPECT_EQ(breaths, 2);
}

TEST(WorkProgress, CancelFromAnotherThreadIsSeenUntilReset)
{
    WorkProgress progress;
    EXPECT_FALSE(progress.cancelled());
    std::thread stopper([&] { progress.cancel(); });
    // Joined before the check, so the request has been made when it is read.
    stopper.join();
    EXPECT_TRUE(progress.cancelled());
    progress.start(5);
    EXPECT_TRUE(progress.cancelled());   // a new range does not undo a Stop
    progress.resetCancel();
    EXPECT_FALSE(progress.cancelled());
}

} // namespace
