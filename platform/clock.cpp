#include "platform/clock.h"
#include "platform/linethread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Pause step: short enough that an awaited answer or a cancel is taken promptly.
// A pause runs no event on any thread: what it waits for arrives without the
// waiting thread's event loop.
constexpr int kStepMs = 5;
// The workstation's breather may run a handler that breathes again: nested a few levels
// at most, so a chain of handlers never recurses without bound on the stack.
constexpr int kMaxPumpDepth = 4;
thread_local int pumpDepth = 0;

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

class SystemClock : public Clock {
public:
    SystemClock() { timer_.start(); }

    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 tickMs() const override { return timer_.elapsed(); }

    bool sleepMs(int ms, const std::function<bool()> &until) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            if (until && until())
                return true;
            const qint64 left = ms - elapsed.elapsed();
            if (left <= 0)
                return false;
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kStepMs)));
        }
    }

private:
    QElapsedTimer timer_;
};

std::atomic<Clock *> installed{nullptr};
std::mutex installMutex;   // setClock() against readClock()
quint64 clockEra = 0;      // under installMutex

// Held while peers settle, so a peer cannot leave (and be destroyed) meanwhile.
std::mutex peersMutex;
std::vector<PeerActivity *> peers;

} // namespace

void addPeer(PeerActivity *peer)
{
    std::lock_guard<std::mutex> lock(peersMutex);
    peers.push_back(peer);
}

void removePeer(PeerActivity *peer)
{
    std::lock_guard<std::mutex> lock(peersMutex);
    peers.erase(std::remove(peers.begin(), peers.end(), peer), peers.end());
}

void settlePeers()
{
    std::lock_guard<std::mutex> lock(peersMutex);
    for (PeerActivity *peer : peers)
        peer->settle();
}

bool pumpPendingEvents()
{
    if (!onApplicationThread())
        return false;   // a worker runs no event inside its work
    if (pumpDepth >= kMaxPumpDepth)
        return false;
    ++pumpDepth;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --pumpDepth;
    return true;
}

Clock &systemClock()
{
    static SystemClock instance;
    return instance;
}

Clock &currentClock()
{
    Clock *c = installed.load();
    return c ? *c : systemClock();
}

void setClock(Clock *c)
{
    std::lock_guard<std::mutex> lock(installMutex);
    installed.store(c);
    ++clockEra;
}

ClockReading readClock()
{
    std::lock_guard<std::mutex> lock(installMutex);
    const Clock &c = currentClock();
    return {c.tickMs(), c.isManual(), clockEra};
}

ManualClock::ManualClock(const QDateTime &start) : start_(start) {}

QDateTime ManualClock::now() const { return start_.addMSecs(elapsed_.load()); }

qint64 ManualClock::tickMs() const { return elapsed_.load(); }

bool ManualClock::sleepMs(int ms, const std::function<bool()> &until)
{
    sleptMs += std::max(ms, 0);
    // No event runs in a pause (see SystemClock); a peer on its own thread is settled
    // before the time moves and before its answer is looked for.
    settlePeers();
    if (!until) {
        advance(std::max(ms, 0));
        settlePeers();
        return false;
    }
    if (until())
        return true;
    const int step = std::max(stepMs, 1);
    for (qint64 left = ms; left > 0;) {
        const qint64 now = std::min<qint64>(left, step);
        advance(now);
        left -= now;
        settlePeers();
        if (until())
            return true;
    }
    return false;
}

void ManualClock::advance(qint64 ms) { elapsed_ += ms; }

void ManualClock::setNow(const QDateTime &t)
{
    // The tick count keeps running; only the wall clock jumps.
    start_ = t.addMSecs(-elapsed_.load());
}
