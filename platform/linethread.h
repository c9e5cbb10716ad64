#pragma once
// A program's worker thread for its line work. The window's thread hands it work as
// queued calls and never waits on it while work runs. A command that must reach work
// already running (a stop, a close, a message that may stop it) is an interrupt: it
// runs at the worker's next pause step or pump (the thread's wait check, see
// platform/clock.h), or from the worker's event loop when nothing runs; interrupts run
// in the order given, and no event loop ever runs inside the work.
#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>

// What the line thread sets up for itself, for any worker thread:
// - the thread's check at every pause step of the clock seam and every pump
//   (pumpPendingEvents), where the application's thread runs its events: a worker
//   takes its interrupts there and runs no event; nullptr removes it. The function
//   must outlive its installation.
void setThreadWaitCheck(std::function<void()> *check);
// - the thread's questions (prompter()) asked on the application's thread; the
//   worker waits for the answer.
void askPromptsOnApplicationThread(bool yes);

class LineThread {
public:
    explicit LineThread(const QString &name = QStringLiteral("line worker"));
    // Stops the thread (after what is queued) and waits for it.
    ~LineThread();
    LineThread(const LineThread &) = delete;
    LineThread &operator=(const LineThread &) = delete;

    void start();
    QThread *thread() { return &thread_; }
    bool onWorker() const { return QThread::currentThread() == &thread_; }

    // Runs `work` on the worker once what was queued before it has run.
    void post(std::function<void()> work);
    // Runs `command` on the worker as soon as it pauses or is idle.
    void interrupt(std::function<void()> command);
    // Runs `work` on the worker and returns when it has run: for start-up and for
    // tests that look at the worker's state; never from the worker itself.
    void call(const std::function<void()> &work);
    // The worker ends once what is queued has run; `finalWork` runs last on it.
    void finish(std::function<void()> finalWork = {});
    // Waits for the worker to end (after finish).
    void wait();

private:
    // Takes the interrupts waiting (at most `limit`, all when negative).
    void takeInterrupts(int limit);

    QThread thread_;
    QObject *context_;
    std::mutex mutex_;
    std::deque<std::function<void()>> interrupts_;
    std::function<void()> waitCheck_;
};
