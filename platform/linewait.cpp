#include "platform/linewait.h"

#include "platform/clock.h"

#include <algorithm>

namespace linewait {

bool waitUntil(int ms, const std::function<bool(int)> &ready)
{
    Clock &c = currentClock();
    const qint64 deadline = c.tickMs() + std::max(ms, 0);
    auto left = [&] { return std::max<qint64>(deadline - c.tickMs(), 0); };
    if (&c == &systemClock()) {
        // Real time: block on the I/O itself in slices, so an answer is taken the
        // moment it arrives rather than after a fixed sleep.
        for (;;) {
            if (ready(int(std::min<qint64>(left(), SystemSliceMs))))
                return true;
            if (left() <= 0)
                return false;
            c.sleepMs(0);
        }
    }
    auto look = [&] { return ready(int(std::min<qint64>(left(), IoSliceMs))); };
    if (look())
        return true;
    if (ms <= 0)
        return false;
    // A look may itself wait on the test's clock (a serial line timed by it): the
    // deadline is the clock's, so the wait lasts ms however long the looks took.
    bool answered = false;
    c.sleepMs(ms, [&] {
        answered = look();
        return answered || left() <= 0;
    });
    return answered;
}

} // namespace linewait
