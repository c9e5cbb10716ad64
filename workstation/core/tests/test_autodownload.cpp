// The automatic download schedule with an injected clock: the hourly and the daily
// download, the question after a late start, the day remembered across restarts,
// the repeat flag, and what holds a download back.
#include "platform/clock.h"
#include "platform/prompter.h"
#include "workstation/core/autodownload.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/workstationstate.h"

#include <gtest/gtest.h>

using namespace ws;

namespace {

// Notes the kind of each reading asked for, 1 for hourly and 2 for daily, and reads nothing. It
// does not clear AutoDownloadRunning either, so a reading goes on until the test calls
// downloadEnds().
struct RecordingArchives : NoArchives {
    QList<int> started;
    void StartAutoArchiveRead(int kind) override { started << kind; }
};

struct AutoDownloadTest : ::testing::Test {
    ManualClock clock{QDateTime(QDate(2024, 3, 14), QTime(8, 0))};
    ScriptedPrompter prompts;
    WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    RecordingArchives archives;
    // Takes the state and the archives by reference, so it must stay declared after both of them.
    AutoDownloadSchedule schedule{state, archives};

    void SetUp() override
    {
        setClock(&clock);
        setPrompter(&prompts);
        // These two values meet the conditions for both kinds of download; a test that is about a
        // condition takes it away itself.
        state.ExchangeStartedByUs = true;
        state.ExchangeLinkState = 2;
    }
    void TearDown() override
    {
        // The clock and the prompter are members of the fixture, so the global pointers must be
        // dropped before it is destroyed.
        setClock(nullptr);
        setPrompter(nullptr);
    }
    // The program starts at this time of the test day.
    void startAt(int hour, int minute)
    {
        // Sets the clock and the remembered start time together. The daily download compares that
        // start time with its own time to decide whether to ask.
        clock.setNow(QDateTime(QDate(2024, 3, 14), QTime(hour, minute)));
        state.StartHour = hour;
        state.StartMinute = minute;
    }
    // One timer tick at the given time. True means the schedule used the tick; false leaves it for
    // an ordinary pass.
    bool tickAt(int hour, int minute, const QDate &day = QDate(2024, 3, 14))
    {
        clock.setNow(QDateTime(day, QTime(hour, minute)));
        return schedule.AutoDownloadCheck();
    }
    // The archive side ends the reading.
    void downloadEnds() { state.AutoDownloadRunning = false; }
};

} // namespace

TEST_F(AutoDownloadTest, HourlyStartsAtTheMinuteOfEveryHourButNotWhileAReadingRuns)
{
    state.settings.obmen.F_Hdokach = true;
    state.settings.obmen.TH_min = 10;
    state.ExchangeLinkState = 1;   // the hourly download needs only a link
    startAt(14, 5);
    EXPECT_FALSE(tickAt(14, 5));
    EXPECT_TRUE(tickAt(14, 10));
    EXPECT_EQ(archives.started, QList<int>{1});
    EXPECT_TRUE(state.AutoDownloadRunning);
    // The hour is noted when the reading starts, not when it ends. That is why 14:50 is refused
    // later although nothing is running any more.
    EXPECT_EQ(state.LastDownloadHour, 14);
    EXPECT_FALSE(tickAt(14, 40));   // still running
    downloadEnds();
    EXPECT_FALSE(tickAt(14, 50));   // done this hour
    EXPECT_FALSE(tickAt(15, 9));
    state.ReadingWindowShown = true;
    EXPECT_FALSE(tickAt(15, 10));   // a reading window is open: the tick starts a pass
    state.ReadingWindowShown = false;
    // The download held back at 15:10 is not lost. Any tick from minute 10 on will do as long as
    // hour 15 has not been served.
    EXPECT_TRUE(tickAt(15, 11));
    EXPECT_EQ(archives.started, (QList<int>{1, 1}));
}

TEST_F(AutoDownloadTest, HourlyNeedsTheExchangeProgramStartedHereAndALink)
{
    state.settings.obmen.F_Hdokach = true;
    startAt(14, 30);
    // The two conditions are broken one at a time: first no link, then a link but an exchange
    // program that was not started here.
    state.ExchangeLinkState = 0;
    EXPECT_FALSE(tickAt(14, 30));
    state.ExchangeLinkState = 1;
    state.ExchangeStartedByUs = false;
    EXPECT_FALSE(tickAt(14, 30));
    EXPECT_TRUE(archives.started.isEmpty());
}

TEST_F(AutoDownloadTest, DailyStartsAtItsTimeWithoutAQuestionAfterAnEarlyStartAndRemembersTheDay)
{
    state.settings.obmen.F_Ddokach = true;
    // The last download day is kept as dd.MM.yy text. Yesterday's date makes today's download due.
    // The test sets no time of its own and relies on the default of 12:30.
    state.settings.obmen.Dt_dok = QStringLiteral("13.03.24");
    startAt(8, 0);
    EXPECT_FALSE(tickAt(12, 29));
    EXPECT_TRUE(tickAt(12, 30));
    EXPECT_EQ(archives.started, QList<int>{2});
    EXPECT_TRUE(prompts.asked.isEmpty());
    // The day is stored as soon as the reading starts, before downloadEnds().
    EXPECT_EQ(state.settings.obmen.Dt_dok, QStringLiteral("14.03.24"));
    downloadEnds();
    EXPECT_FALSE(tickAt(18, 0));
    EXPECT_TRUE(tickAt(12, 31, QDate(2024, 3, 15)));   // the next day
    EXPECT_EQ(state.settings.obmen.Dt_dok, QStringLiteral("15.03.24"));
}

TEST_F(AutoDownloadTest, DailyAfterALateStartAsksFirstAndNoSkipsTheDay)
{
    state.settings.obmen.F_Ddokach = true;
    // The start at 12:45 is later than 12:30, so the daily time passed while the program was not
    // running, and the operator is asked first.
    startAt(12, 45);
    prompts.answers = {Prompter::Yes};
    EXPECT_TRUE(tickAt(12, 45));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(AutoDownloadSchedule::MissedDailyText));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Вельтрано"));
    EXPECT_EQ(archives.started, QList<int>{2});

    // Another run started as late, answered No: no download, no pass, the day counts.
    WorkstationState other{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    other.ExchangeStartedByUs = true;
    other.ExchangeLinkState = 2;
    other.settings.obmen.F_Ddokach = true;
    other.StartHour = 12;
    other.StartMinute = 45;
    RecordingArchives otherArchives;
    // A second state stands for a new run, as the first one already has its day done and a reading
    // under way. The clock still stands at 12:45 and the prompter is shared.
    AutoDownloadSchedule late(other, otherArchives);
    prompts.answers = {Prompter::No};
    // The answer No also uses up the tick. The following check returns false because the day is
    // now marked as done.
    EXPECT_TRUE(late.AutoDownloadCheck());
    EXPECT_TRUE(otherArchives.started.isEmpty());
    EXPECT_FALSE(other.AutoDownloadRunning);
    EXPECT_EQ(other.settings.obmen.Dt_dok, QStringLiteral("14.03.24"));
    EXPECT_FALSE(late.AutoDownloadCheck());
}

TEST_F(AutoDownloadTest, DailyAfterAStartPastTheHourButBeforeTheMinuteAsksNothing)
{
    state.settings.obmen.F_Ddokach = true;
    // 13:05 is after 12:30, but its minute 5 is below 30, and then no question comes. The start at
    // 12:45 in the test above does ask.
    startAt(13, 5);
    EXPECT_TRUE(tickAt(13, 5));
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(archives.started, QList<int>{2});
}

TEST_F(AutoDownloadTest, ARestartOnADayAlreadyDoneStartsNothingAndTheTickStartsAPass)
{
    state.settings.obmen.F_Ddokach = true;
    state.settings.obmen.Dt_dok = QStringLiteral("14.03.24");
    startAt(9, 0);
    EXPECT_FALSE(tickAt(12, 30));
    // The schedule took the day number from the stored date, which is how a restart knows the day
    // is done.
    EXPECT_EQ(state.LastDownloadDay, 14);
    EXPECT_TRUE(archives.started.isEmpty());
}

TEST_F(AutoDownloadTest, DailyNeedsTheFirstPollingCycleDone)
{
    state.settings.obmen.F_Ddokach = true;
    startAt(8, 0);
    // Link state 1 is enough for the hourly download but not for the daily one. The tick lost at
    // 12:30 is made up at 12:31.
    state.ExchangeLinkState = 1;
    EXPECT_FALSE(tickAt(12, 30));
    state.ExchangeLinkState = 2;
    EXPECT_TRUE(tickAt(12, 31));
}

TEST_F(AutoDownloadTest, TheRepeatFlagMakesTheDailyDueEveryTickButStartsNothingOnADoneDay)
{
    state.settings.obmen.F_Ddokach = true;
    state.settings.obmen.Dt_dok = QStringLiteral("14.03.24");
    // The flag makes the daily download due even at 9:01, long before 12:30. The stored day still
    // blocks it, and the flag stays set because nothing was started.
    state.AutoDownloadRepeat = true;
    startAt(8, 0);
    for (int minute : {1, 2, 3})
        EXPECT_FALSE(tickAt(9, minute));
    EXPECT_TRUE(state.AutoDownloadRepeat);
    EXPECT_TRUE(archives.started.isEmpty());

    // With the hourly download on, the flag starts an hourly one at the next tick.
    state.settings.obmen.F_Hdokach = true;
    // Hour 9 is marked as served, which would normally block the hourly download. The flag
    // overrides this and is cleared by the start.
    state.LastDownloadHour = 9;
    EXPECT_TRUE(tickAt(9, 4));
    EXPECT_EQ(archives.started, QList<int>{1});
    EXPECT_FALSE(state.AutoDownloadRepeat);
}
