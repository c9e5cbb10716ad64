#include "platform/linethread.h"


LineThread::LineThread(const QString &name) : context_(new QObject)
{
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    waitCheck_ = [this] { takeInterrupts(-1); };
    // The worker's pauses take the interrupts; its context goes with the thread.
    // and its questions go to the windows' thread.
    QObject::connect(&thread_, &QThread::started, context_, [this] {
        setThreadWaitCheck(&waitCheck_);
        askPromptsOnApplicationThread(true);
    }, Qt::DirectConnection);
    QObject::connect(&thread_, &QThread::finished, context_, [] { setThreadWaitCheck(nullptr); },
                     Qt::DirectConnection);
}

LineThread::~LineThread()
{
    thread_.quit();
    thread_.wait();
    delete context_; // the thread has ended: nothing of it runs any more
}

void LineThread::start()
{
    thread_.start();
}

void LineThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void LineThread::interrupt(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupts_.push_back(std::move(command));
    }
    // One wake-up per interrupt takes one: a queued call given between two interrupts
    // still runs between them when the worker is idle.
    QMetaObject::invokeMethod(context_, [this] { takeInterrupts(1); }, Qt::QueuedConnection);
}

void LineThread::call(const std::function<void()> &work)
{
    Q_ASSERT(!onWorker());
    QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
}

void LineThread::finish(std::function<void()> finalWork)
{
    post([this, finalWork = std::move(finalWork)] {
        if (finalWork)
            finalWork();
        thread_.quit();
    });
}

void LineThread::wait()
{
    thread_.wait();
}

void LineThread::takeInterrupts(int limit)
{
    for (int taken = 0; limit < 0 || taken < limit; ++taken) {
        std::function<void()> command;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (interrupts_.empty())
                return;
            command = std::move(interrupts_.front());
            interrupts_.pop_front();
        }
        command();
    }
}
