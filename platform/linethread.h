#pragma once
// A program's worker thread for its line work. The window's thread hands it work as
// queued calls and never waits on it while work runs; a call runs once the work before
// it has returned to the worker's loop, and nothing runs inside running work's waits.
// Work that must be stoppable while it runs looks at a cancel (a WorkProgress) that
// the window's thread sets.
#include <QObject>
#include <QThread>

#include <functional>

// The thread's questions (prompter()) asked on the application's thread; the worker
// waits for the answer. The line thread sets this up for itself.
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
    // Runs `work` on the worker and returns when it has run: for start-up and for
    // tests that look at the worker's state; never from the worker itself.
    void call(const std::function<void()> &work);
    // The worker ends once what is queued has run; `finalWork` runs last on it.
    void finish(std::function<void()> finalWork = {});
    // Waits for the worker to end (after finish).
    void wait();

private:
    QThread thread_;
    QObject *context_;
};
