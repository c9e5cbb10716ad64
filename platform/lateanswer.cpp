#include "platform/lateanswer.h"

#include "platform/clock.h"
#include "platform/serialline.h"

#include <algorithm>

namespace {

constexpr int LookStepMs = 5;

} // namespace

void GivenUpRequest::note()
{
    pending_ = true;
    givenUpAtMs_ = currentClock().tickMs();
}

bool GivenUpRequest::dropLateAnswer(SerialLine &line, const std::function<bool()> &cancelled)
{
    if (!pending_)
        return true;
    pending_ = false;
    Clock &c = currentClock();
    const qint64 until = givenUpAtMs_ + WindowMs;
    bool came = false;
    qint64 lastAt = 0;
    while (line.isOpen() && c.tickMs() < until) {
        if (cancelled && cancelled())
            return false;
        if (line.bytesAvailable() > 0) {
            line.purge();
            came = true;
            lastAt = c.tickMs();
        } else if (came && c.tickMs() - lastAt >= QuietMs) {
            break;
        }
        c.sleepMs(int(std::min<qint64>(LookStepMs, until - c.tickMs())));
    }
    return true;
}
