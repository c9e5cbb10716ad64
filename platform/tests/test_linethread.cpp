// The line thread: work given to it runs there in order, an interrupt reaches work that
// is waiting on the clock seam, and nothing else runs inside that wait.
#include "platform/clock.h"
#include "platform/linethread.h"
#include "platform/prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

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

TEST(LineThread, AnInterruptReachesWorkWaitingOnTheClockAndQueuedWorkWaitsForItsEnd)
{
    LineThread line;
    line.start();
    Trail trail;
    std::atomic<bool> waiting{false};
    std::atomic<bool> interrupted{false};
    std::atomic<bool> onWorker{false};
    line.post([&] {
        waiting = true;
        // Ends when the interrupt has run; the bound only keeps a broken build finite.
        systemClock().sleepMs(10000, [&] { return interrupted.load(); });
        trail.add(QStringLiteral("work ends"));
    });
    ASSERT_TRUE(spinUntil(waiting));
    line.post([&] { trail.add(QStringLiteral("queued work")); });
    line.interrupt([&] {
        onWorker = line.onWorker();
        trail.add(QStringLiteral("interrupt"));
        interrupted = true;
    });
    line.call([] {});
    EXPECT_EQ(trail.steps(), (QStringList{QStringLiteral("interrupt"), QStringLiteral("work ends"),
                                          QStringLiteral("queued work")}));
    EXPECT_TRUE(onWorker);
}

TEST(LineThread, WhenIdleQueuedWorkAndInterruptsRunInTheOrderGiven)
{
    LineThread line;
    line.start();
    Trail trail;
    std::promise<void> release;
    std::atomic<bool> held{false};
    // Busy without a pause of the clock seam: nothing is taken meanwhile.
    line.post([&, released = release.get_future().share()] {
        held = true;
        released.wait();
    });
    ASSERT_TRUE(spinUntil(held));
    line.interrupt([&] { trail.add(QStringLiteral("A")); });
    line.post([&] { trail.add(QStringLiteral("P")); });
    line.interrupt([&] { trail.add(QStringLiteral("B")); });
    release.set_value();
    line.call([] {});
    EXPECT_EQ(trail.steps(), (QStringList{QStringLiteral("A"), QStringLiteral("P"), QStringLiteral("B")}));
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
