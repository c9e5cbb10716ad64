// The late-answer rule every program's line code shares, on a test clock: a line whose
// bytes come at given times after the try was given up.
#include "platform/clock.h"
#include "platform/lateanswer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bytes the line brings: `count` bytes at `atMs` after the give-up.
struct Arrival {
    int atMs;
    int count;
};

class ScriptedLine {
public:
    explicit ScriptedLine(std::vector<Arrival> arrivals) : arrivals_(std::move(arrivals)) {}
    // What has come by now and was not yet taken: dropped.
    int drop(qint64 nowMs)
    {
        int got = 0;
        while (next_ < arrivals_.size() && arrivals_[next_].atMs <= nowMs)
            got += arrivals_[next_++].count;
        return got;
    }
    bool allTaken() const { return next_ == arrivals_.size(); }

private:
    std::vector<Arrival> arrivals_;
    size_t next_ = 0;
};

class LateAnswerRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.stepMs = 5;
        setClock(&clock);
    }
    void TearDown() override { setClock(nullptr); }

    // How long the next request to `next` waits after a try to `givenUpTo` was given
    // up, on a line bringing `arrivals`.
    qint64 waitBeforeNext(const LateAnswers::Addressee &givenUpTo, const LateAnswers::Addressee &next,
                          const std::vector<Arrival> &arrivals, bool *allDropped = nullptr)
    {
        LateAnswers late;
        late.givenUp(givenUpTo);
        const qint64 start = clock.tickMs();
        ScriptedLine line(arrivals);
        EXPECT_TRUE(late.dropLateAnswer(next, [&](int) { return line.drop(clock.tickMs() - start); }));
        if (allDropped)
            *allDropped = line.allTaken();
        return clock.tickMs() - start;
    }

    ManualClock clock;
};

// A byte every `everyMs` until `untilMs`.
std::vector<Arrival> chatter(int everyMs, int untilMs)
{
    std::vector<Arrival> bytes;
    for (int at = everyMs; at < untilMs; at += everyMs)
        bytes.push_back({at, 1});
    return bytes;
}

const LateAnswers::Addressee Meter1OnCom3{QStringLiteral("COM3"), QByteArray("1")};
const LateAnswers::Addressee Meter2OnCom3{QStringLiteral("COM3"), QByteArray("2")};
const LateAnswers::Addressee AnyOnCom3{QStringLiteral("COM3"), QByteArray()};
const LateAnswers::Addressee Meter1OnCom4{QStringLiteral("COM4"), QByteArray("1")};
// Requests whose readers take no answer to another command.
const LateAnswers::Addressee VersionOfMeter1{QStringLiteral("COM3"), QByteArray("1"), 0};
const LateAnswers::Addressee BlockOfMeter1{QStringLiteral("COM3"), QByteArray("1"), 3};

TEST_F(LateAnswerRule, OnlyTheNextRequestToTheSameDeviceOnTheSameLineWaits)
{
    struct Case {
        const char *what;
        LateAnswers::Addressee givenUpTo, next;
        qint64 waitMs;
    };
    const Case cases[] = {
        // A silent line: the whole window.
        {"the same meter", Meter1OnCom3, Meter1OnCom3, LateAnswers::WindowMs},
        {"any meter after a try to one", Meter1OnCom3, AnyOnCom3, LateAnswers::WindowMs},
        {"one meter after a try to any", AnyOnCom3, Meter2OnCom3, LateAnswers::WindowMs},
        // Its answer names another meter, or comes on another line: no wait.
        {"another meter on the line", Meter1OnCom3, Meter2OnCom3, 0},
        {"the same number on another line", Meter1OnCom3, Meter1OnCom4, 0},
        // Its answer repeats another command, which the next reader checks.
        {"another command of the meter", VersionOfMeter1, BlockOfMeter1, 0},
        {"the same command again", VersionOfMeter1, VersionOfMeter1, LateAnswers::WindowMs},
        {"a request whose answers repeat no command", VersionOfMeter1, Meter1OnCom3, LateAnswers::WindowMs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(waitBeforeNext(c.givenUpTo, c.next, {}), c.waitMs) << c.what;

    // A request to another meter leaves the wait to the next one to the meter given up.
    LateAnswers late;
    late.givenUp(Meter1OnCom3);
    const qint64 start = clock.tickMs();
    clock.advance(400);
    EXPECT_TRUE(late.dropLateAnswer(Meter2OnCom3, [](int) { return 0; }));
    EXPECT_TRUE(late.pending());
    EXPECT_TRUE(late.dropLateAnswer(Meter1OnCom3, [](int) { return 0; }));
    EXPECT_FALSE(late.pending());
    EXPECT_EQ(clock.tickMs() - start, LateAnswers::WindowMs);
}

TEST_F(LateAnswerRule, TheWaitEndsOnceTheLateAnswerCameAndTheLineFellQuiet)
{
    struct Case {
        const char *what;
        std::vector<Arrival> arrivals;
        qint64 waitMs;
    };
    const Case cases[] = {
        // Quiet for QuietMs after the last byte: 300 + 30.
        {"an answer at 300 ms", {{300, 16}}, 300 + LateAnswers::QuietMs},
        // Pieces closer than the quiet time belong to one answer.
        {"an answer in three pieces", {{300, 6}, {320, 6}, {340, 4}}, 340 + LateAnswers::QuietMs},
        // Whatever the line keeps bringing, the window bounds the wait.
        {"a line that keeps chattering", chatter(20, LateAnswers::WindowMs), LateAnswers::WindowMs},
    };
    for (const Case &c : cases) {
        bool allDropped = false;
        EXPECT_EQ(waitBeforeNext(Meter1OnCom3, Meter1OnCom3, c.arrivals, &allDropped), c.waitMs) << c.what;
        EXPECT_TRUE(allDropped) << c.what;
    }
}

TEST_F(LateAnswerRule, EveryTryGivenUpKeepsItsOwnWindow)
{
    // The version was given up, then a block 600 ms later: the next version request
    // waits out the version's window, the next block request the block's.
    LateAnswers late;
    const qint64 start = clock.tickMs();
    late.givenUp(VersionOfMeter1);
    clock.advance(600);
    late.givenUp(BlockOfMeter1);
    EXPECT_TRUE(late.dropLateAnswer(VersionOfMeter1, [](int) { return 0; }));
    EXPECT_EQ(clock.tickMs() - start, LateAnswers::WindowMs);
    EXPECT_TRUE(late.pending());
    EXPECT_TRUE(late.dropLateAnswer(BlockOfMeter1, [](int) { return 0; }));
    EXPECT_EQ(clock.tickMs() - start, 600 + LateAnswers::WindowMs);
    EXPECT_FALSE(late.pending());
}

TEST_F(LateAnswerRule, ALateAnswerIsAwaitedTwiceAsLongAsItsTryWaited)
{
    struct Case {
        int waitedMs, windowMs;
    };
    // At least a second; at most three.
    for (const Case &c : {Case{0, 1000}, Case{164, 1000}, Case{500, 1000}, Case{800, 1600}, Case{1000, 2000},
                          Case{1500, 3000}, Case{10000, 3000}}) {
        LateAnswers late;
        const qint64 start = clock.tickMs();
        late.givenUp(Meter1OnCom3, c.waitedMs);
        EXPECT_TRUE(late.dropLateAnswer(Meter1OnCom3, [](int) { return 0; }));
        EXPECT_EQ(clock.tickMs() - start, c.windowMs) << c.waitedMs;
    }
}

TEST_F(LateAnswerRule, AWaitTheCancelEndsSaysSoAndOnlyOneRequestWaits)
{
    LateAnswers late;
    late.givenUp(Meter1OnCom3);
    const qint64 start = clock.tickMs();
    EXPECT_FALSE(late.dropLateAnswer(Meter1OnCom3, [](int) { return 0; },
                                     [&] { return clock.tickMs() - start >= 200; }));
    EXPECT_EQ(clock.tickMs() - start, 200);
    // The try is not waited for twice: what follows a stop runs its course.
    EXPECT_TRUE(late.dropLateAnswer(Meter1OnCom3, [](int) { return 0; }));
    EXPECT_EQ(clock.tickMs() - start, 200);
}

TEST_F(LateAnswerRule, ATryGivenUpLongerAgoThanTheWindowCostsNothing)
{
    LateAnswers late;
    late.givenUp(Meter1OnCom3);
    clock.advance(LateAnswers::WindowMs);
    const qint64 start = clock.tickMs();
    int looks = 0;
    EXPECT_TRUE(late.dropLateAnswer(Meter1OnCom3, [&](int) { return ++looks; }));
    EXPECT_EQ(clock.tickMs(), start);
    EXPECT_EQ(looks, 0);
}

} // namespace
