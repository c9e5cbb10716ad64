/*
 * Collects reports from other threads into one pending batch and hands it to the receiver's thread
 * at a limited rate. Each report changes the batch under the mutex and calls schedule(), which
 * queues a delivery unless one is already due; deliverPending() then swaps the batch out and
 * passes it on. The state is shared, and queued calls hold it weakly, so they do nothing once the
 * feed is gone.
 */
#include "platform/windowfeed.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>

struct WindowFeed::State {
    QMutex mutex;
    Batch pending;
    bool scheduled = false;
    QElapsedTimer sinceDelivery;
    QPointer<QObject> receiver;
    int intervalMs = 0;
    std::function<void(const Batch &)> deliver;

    // On the receiver's thread.
    void deliverPending()
    {
        Batch batch;
        {
            // The lock covers only the swap, so the callback may itself report to the feed without
            // deadlock.
            QMutexLocker lock(&mutex);
            std::swap(batch, pending);
            scheduled = false;
            sinceDelivery.restart();
        }
        // A text set to an empty string still counts as a change.
        const bool empty = batch.lines.isEmpty() && batch.firstLinesDropped == 0 && !batch.textChanged;
        if (deliver && !empty)
            deliver(batch);
    }
};

WindowFeed::WindowFeed(QObject *receiver, int intervalMs, std::function<void(const Batch &)> deliver)
    : state_(std::make_shared<State>())
{
    state_->receiver = receiver;
    state_->intervalMs = intervalMs;
    state_->deliver = std::move(deliver);
}

WindowFeed::~WindowFeed()
{
    QMutexLocker lock(&state_->mutex);
    state_->deliver = nullptr;
}

void WindowFeed::appendLine(const QString &line)
{
    QMutexLocker lock(&state_->mutex);
    state_->pending.lines.append(line);
    schedule();
}

void WindowFeed::dropFirstLine()
{
    QMutexLocker lock(&state_->mutex);
    ++state_->pending.firstLinesDropped;
    schedule();
}

void WindowFeed::setText(const QString &text)
{
    QMutexLocker lock(&state_->mutex);
    state_->pending.textChanged = true;
    state_->pending.text = text;
    schedule();
}

void WindowFeed::deliverNow()
{
    state_->deliverPending();
}

void WindowFeed::schedule()
{
    // Under the lock: one delivery is on its way at a time, and it leaves no sooner
    // than intervalMs after the last one.
    State &s = *state_;
    if (s.scheduled || !s.receiver)
        return;
    s.scheduled = true;
    // With an interval of 200 ms, a report 50 ms after the last delivery waits 150 ms, one after
    // 300 ms waits 0.
    const int delay = s.sinceDelivery.isValid()
        ? int(std::clamp<qint64>(s.intervalMs - s.sinceDelivery.elapsed(), 0, s.intervalMs))
        : 0;
    std::weak_ptr<State> weak = state_;
    // Queued first because the caller's thread may have no event loop; the timer is then started
    // on the receiver's thread.
    QMetaObject::invokeMethod(s.receiver, [weak, delay] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->receiver)
            return;
        QTimer::singleShot(delay, state->receiver, [weak] {
            if (const std::shared_ptr<State> s = weak.lock())
                s->deliverPending();
        });
    }, Qt::QueuedConnection);
}
