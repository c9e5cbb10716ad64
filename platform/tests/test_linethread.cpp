// The line thread: work given to it runs there in order, a cancel reaches work that is
// waiting on the clock seam, and nothing else runs inside that wait.
#include "platform/clock.h"
#include "platform/linethread.h"
#include "platform/prompter.h"
#include "platform/workprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// What ran, in order, from any thread.
class Trail {
public:
    void add(const QString &step)
    {
        const QMutexLocker lock(&mutex_);
        steps_ << step;
    }
    QStringList steps()
    {
        const QMutexLocker lock(&mutex_);
        return steps_;
    }

private:
    QMutex mutex_;
    QStringList steps_;
};

// Spins (bounded) until `done`; a bound reached is a failure of the test, not a wait.
bool spinUntil(const std::atomic<bool> &done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done && bound.elapsed() < 10000)
        QThread::msleep(1);
    return done;
}

// Work waiting on the clock seam takes nothing given meanwhile: a queued call waits
// for the work's end, while the cancel of its WorkProgress, set from another thread,
// reaches the wait.
TEST(LineThread, ACancelReachesWorkWaitingOnTheClockAndQueuedWorkWaitsForItsEnd)
{
    LineThread line;
    line.start();
    Trail trail;
    WorkProgress progress;
    std::atomic<bool> waiting{false};
    std::atomic<bool> onWorker{false};
    line.post([&] {
        waiting = true;
        onWorker = line.onWorker();
        // Ends when cancelled; the bound only keeps a broken build finite.
        const bool cancelled = systemClock().sleepMs(10000, [&] { return progress.cancelled(); });
        trail.add(cancelled ? QStringLiteral("work cancelled") : QStringLiteral("work timed out"));
    });
    ASSERT_TRUE(spinUntil(waiting));
    line.post([&] { trail.add(QStringLiteral("queued work")); });
    progress.cancel();
    line.call([] {});
    EXPECT_EQ(trail.steps(), (QStringList{QStringLiteral("work cancelled"), QStringLiteral("queued work")}));
    EXPECT_TRUE(onWorker);
}

TEST(LineThread, AQuestionFromTheWorkerIsAskedOnTheApplicationsThread)
{
    ScriptedPrompter prompts;
    prompts.answers = {Prompter::No};
    setPrompter(&prompts);
    LineThread line;
    line.start();
    std::atomic<bool> answered{false};
    Prompter::Answer answer = Prompter::Ok;
    line.post([&] {
        answer = prompter().message(QStringLiteral("Программа обмена"), QStringLiteral("Вопрос"),
                                    Prompter::Question, Prompter::YesNo);
        answered = true;
    });
    // The question waits for this thread's event loop.
    QElapsedTimer bound;
    bound.start();
    while (!answered && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    line.call([] {});
    setPrompter(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, Prompter::No);
    EXPECT_EQ(prompts.askedTexts(), QStringList{QStringLiteral("Вопрос")});
}

} // namespace
