/*
 * Work reaches the worker as queued events for a context object living on its thread, so it runs
 * in posting order, and only once start() has the event loop going.
 */
#include "platform/linethread.h"

LineThread::LineThread(const QString &name) : context_(new QObject)
{
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    // The worker's questions go to the windows' thread.
    QObject::connect(&thread_, &QThread::started, context_, [] { askPromptsOnApplicationThread(true); },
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

void LineThread::call(const std::function<void()> &work)
{
    // From the worker itself the blocking call below would deadlock, waiting for a loop that
    // cannot turn.
    Q_ASSERT(!onWorker());
    QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
}

void LineThread::finish(std::function<void()> finalWork)
{
    post([this, finalWork = std::move(finalWork)] {
        if (finalWork)
            finalWork();
        // Quitting from inside the queued call lets work posted earlier run first.
        thread_.quit();
    });
}

void LineThread::wait()
{
    thread_.wait();
}
