// The decoding's gauge: one step per record, window messages at most every 50 ms.
#include "platform/clock.h"
#include "workstation/archives/progressgauge.h"

#include <gtest/gtest.h>

using archives::PumpingProgress;

namespace {

// A gauge that logs what it is shown, on a manual clock, counting the pumps.
struct LoggedGauge {
    ManualClock clock;
    QStringList log;
    int pumps = 0;
    PumpingProgress::Gauge gauge;
    LoggedGauge()
    {
        gauge.show = [this](qint64 max) { log << QStringLiteral("show %1").arg(max); };
        gauge.setValue = [this](qint64 v) { log << QStringLiteral("value %1").arg(v); };
        gauge.hide = [this] { log << QStringLiteral("hide"); };
    }
    PumpingProgress progress() { return PumpingProgress(gauge, clock, [this] { ++pumps; }); }
};

} // namespace

TEST(PumpingProgress, PumpsAtMostEvery50Ms)
{
    LoggedGauge g;
    ManualClock &clock = g.clock;
    const int &pumps = g.pumps;
    PumpingProgress progress = g.progress();

    progress.show(1000);
    for (int i = 0; i < 10; ++i) {
        clock.advance(10);   // records 1..10 at 10 ms each: one pump at 50 ms, one at 100 ms
        progress.advance();
    }
    EXPECT_EQ(pumps, 2);
    progress.advance();      // no time passed: no pump
    EXPECT_EQ(pumps, 2);
    clock.advance(49);
    progress.advance();
    EXPECT_EQ(pumps, 2);
    clock.advance(1);
    progress.advance();
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(progress.value(), 13);
    progress.hide();
    EXPECT_EQ(g.log, (QStringList{"show 1000", "value 5", "value 10", "value 13", "hide"}));
}

// Records walked on other threads come in one step: one pump at most, showing them all.
TEST(PumpingProgress, ManyRecordsAtOnceCountAsOneStep)
{
    LoggedGauge g;
    ManualClock &clock = g.clock;
    const int &pumps = g.pumps;
    PumpingProgress progress = g.progress();

    progress.show(100000);
    progress.advanceBy(30000);   // no time passed: no pump
    EXPECT_EQ(pumps, 0);
    clock.advance(50);
    progress.advanceBy(5000);
    EXPECT_EQ(pumps, 1);
    progress.advanceBy(0);
    progress.advance();
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(progress.value(), 35001);
    EXPECT_EQ(g.log, (QStringList{"show 100000", "value 35000"}));
}

// The decoding reports to the gauge's WorkProgress: its start shows the gauge, its steps
// count records (pumping on the same 50 ms rule), its finish hides it, and the next start
// shows it anew from zero.
TEST(PumpingProgress, FollowsTheWorkItListensTo)
{
    LoggedGauge g;
    PumpingProgress progress = g.progress();
    WorkProgress &work = progress.work();

    work.start(20);
    g.clock.advance(50);
    work.step();
    work.step(3);
    work.finish();
    work.start(7);
    EXPECT_EQ(progress.value(), 0);
    work.finish();
    EXPECT_EQ(g.pumps, 1);
    EXPECT_EQ(g.log, (QStringList{"show 20", "value 1", "hide", "show 7", "hide"}));
}
