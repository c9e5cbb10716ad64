#include "platform/clock.h"
#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace {

// ---- ManualClock -----------------------------------------------------------

TEST(ManualClock, TimeMovesOnlyWhenTold)
{
    // One second before midnight, so that 1500 ms also carries the date over: 23:59:59 plus 1.5 s
    // is 00:00:00.500 on 2 March.
    const QDateTime start(QDate(2024, 3, 1), QTime(23, 59, 59));
    ManualClock c(start);
    EXPECT_EQ(c.now(), start);
    EXPECT_EQ(c.tickMs(), 0);
    c.advance(1500);
    EXPECT_EQ(c.now(), QDateTime(QDate(2024, 3, 2), QTime(0, 0, 0, 500)));
    EXPECT_EQ(c.tickMs(), 1500);
}

TEST(ManualClock, SleepWithoutConditionAdvancesByItsLength)
{
    ManualClock c;
    // False means that no condition ended the pause early; here it ran its full length.
    EXPECT_FALSE(c.sleepMs(250));
    EXPECT_FALSE(c.sleepMs(100));
    EXPECT_EQ(c.tickMs(), 350);
    EXPECT_EQ(c.sleptMs, 350);
}

TEST(ManualClock, SleepEndsOnTheStepWhereTheConditionFires)
{
    ManualClock c;
    c.stepMs = 10;
    int checks = 0;
    // The fourth check comes after three steps of 10 ms, so the tick count stops at 30.
    EXPECT_TRUE(c.sleepMs(1000, [&] { return ++checks == 4; })); // before, then after 3 steps
    EXPECT_EQ(c.tickMs(), 30);
    // sleptMs adds up the lengths asked for, not the time that passed: 1000 here against 30 ticks.
    EXPECT_EQ(c.sleptMs, 1000);

    EXPECT_TRUE(c.sleepMs(1000, [] { return true; }));
    EXPECT_EQ(c.tickMs(), 30); // already true: no time passes

    // Steps of 10, 10 and 5 ms take the ticks from 30 to 55.
    EXPECT_FALSE(c.sleepMs(25, [] { return false; }));
    EXPECT_EQ(c.tickMs(), 55); // the last step is cut to the pause's end
}

TEST(ManualClock, SetNowMovesTheWallClockButNotTheTicks)
{
    ManualClock c;
    c.advance(40);
    const QDateTime later(QDate(2025, 6, 1), QTime(8, 0));
    c.setNow(later);
    EXPECT_EQ(c.now(), later);
    EXPECT_EQ(c.tickMs(), 40);
    // Both readings move on together again, the wall clock from its new time and the ticks from
    // 40.
    c.advance(60);
    EXPECT_EQ(c.now(), later.addMSecs(60));
}

TEST(ClockSeam, InstalledClockIsUsedUntilReset)
{
    ManualClock manual;
    setClock(&manual);
    // Addresses are compared, since the caller must get the installed object itself.
    EXPECT_EQ(&currentClock(), &manual);
    setClock(nullptr);
    EXPECT_EQ(&currentClock(), &systemClock());
}

// ---- system clock ------------------------------------------------------------

TEST(SystemClock, TicksDoNotGoBackwards)
{
    Clock &c = systemClock();
    const qint64 first = c.tickMs();
    c.sleepMs(2);
    // Equality is allowed: the rule is only that ticks never fall.
    EXPECT_GE(c.tickMs(), first);
    EXPECT_TRUE(c.now().isValid());
}

TEST(SystemClock, APauseRunsNoEventOfItsThread)
{
    // Nothing queued on the pausing thread runs inside the pause, whatever its length:
    // the condition that only the queued event could fulfil never fires.
    ManualClock manual;
    // Both clocks must keep this rule, or code tested on the manual clock would meet different
    // event timing on the real one.
    for (Clock *clock : {&systemClock(), static_cast<Clock *>(&manual)}) {
        Clock &c = *clock;
        bool delivered = false;
        QTimer::singleShot(0, [&] { delivered = true; });
        EXPECT_FALSE(c.sleepMs(20, [&] { return delivered; }));
        EXPECT_FALSE(delivered);
        // Shows that the timer was pending all along, so the pause held it back; it also uses up
        // the lambda before `delivered` goes out of scope.
        QCoreApplication::processEvents();
        EXPECT_TRUE(delivered);
    }
}

// Each handler queues the next and pumps for it, so without a limit the calls would nest 30 deep.
// At the limit the pump leaves the queued handler for a shallower level or the plain loop, so none
// is lost.
TEST(SystemClock, NestedBreathersStopAtABoundedDepth)
{
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    std::function<void()> handler = [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        // The thirtieth call queues nothing, which ends the chain and leaves no timer referring to
        // these locals.
        if (calls < 30) {
            QTimer::singleShot(0, handler);
            pumpPendingEvents(); // the next handler runs inside this one
        }
        --depth;
    };
    QTimer::singleShot(0, handler);
    // The bound of 100 passes makes a lost handler fail the test instead of hanging it.
    for (int i = 0; i < 100 && calls < 30; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 30);
    // The first handler runs from the plain loop above, four more inside breathers.
    EXPECT_EQ(deepest, 5);
}

// ---- prompters -------------------------------------------------------------

TEST(DefaultPrompter, AnswersTheFirstButtonAndCancelsInputs)
{
    setPrompter(nullptr);
    Prompter &p = prompter();
    EXPECT_EQ(p.message("c", "t", Prompter::Information, Prompter::OkOnly), Prompter::Ok);
    EXPECT_EQ(p.message("c", "t", Prompter::Question, Prompter::OkCancel), Prompter::Ok);
    EXPECT_EQ(p.message("c", "t", Prompter::Question, Prompter::YesNo), Prompter::Yes);
    EXPECT_EQ(p.message("c", "t", Prompter::Question, Prompter::YesNoCancel), Prompter::Yes);
    EXPECT_EQ(p.message("c", "t", Prompter::Warning, Prompter::AbortRetryIgnore), Prompter::Abort);
    EXPECT_EQ(p.message("c", "t", Prompter::Warning, Prompter::RetryCancel), Prompter::Retry);
    QString value = "prefilled";
    // A cancelled input must leave the caller's text as it was.
    EXPECT_FALSE(p.inputQuery("c", "p", value));
    EXPECT_EQ(value, "prefilled");
}

TEST(ScriptedPrompter, AnswersFromItsQueuesAndRecordsEveryQuestion)
{
    ScriptedPrompter scripted;
    scripted.answers = {Prompter::No, Prompter::Cancel};
    scripted.inputs = {"secret"};
    setPrompter(&scripted);

    Prompter &p = prompter();
    EXPECT_EQ(p.message("Программа обмена", "Завершить?", Prompter::Question, Prompter::YesNoCancel),
              Prompter::No);
    EXPECT_EQ(p.message("a", "b", Prompter::Question, Prompter::YesNoCancel), Prompter::Cancel);
    // Both scripted answers are used up by now, so the first button of the set is given, as the
    // default prompter does.
    EXPECT_EQ(p.message("a", "b", Prompter::Question, Prompter::RetryCancel), Prompter::Retry);
    QString value = "x";
    EXPECT_TRUE(p.inputQuery("Пароль", "Введите пароль", value, true));
    EXPECT_EQ(value, "secret");
    // With no input left the query counts as cancelled and keeps the value from the call before.
    EXPECT_FALSE(p.inputQuery("Пароль", "Введите пароль", value, true));
    EXPECT_EQ(value, "secret");
    setPrompter(nullptr);

    // Three messages and two input queries share one list in the order asked, including those the
    // queues could not answer; index 3 is thus the first password query. ASSERT stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(scripted.asked.size(), 5);
    EXPECT_EQ(scripted.asked[0].caption, "Программа обмена");
    EXPECT_EQ(scripted.asked[0].text, "Завершить?");
    EXPECT_EQ(scripted.asked[0].icon, Prompter::Question);
    EXPECT_EQ(scripted.asked[0].buttons, Prompter::YesNoCancel);
    EXPECT_EQ(scripted.asked[3].caption, "Пароль");
    EXPECT_EQ(scripted.asked[3].text, "Введите пароль");
    EXPECT_NE(&prompter(), &scripted);
}

} // namespace
