#include "platform/lateanswer.h"

#include "platform/clock.h"
#include "platform/linewait.h"
#include "platform/serialline.h"

#include <algorithm>

namespace {

// The most one drop takes off a serial line at once.
constexpr int DropChunk = 4096;

} // namespace

void LateAnswers::givenUp(const Addressee &to)
{
    pending_ = true;
    givenUpAtMs_ = currentClock().tickMs();
    givenUpTo_ = to;
}

bool LateAnswers::concerns(const Addressee &to) const
{
    if (to.line != givenUpTo_.line)
        return false;
    return to.device.isEmpty() || givenUpTo_.device.isEmpty() || to.device == givenUpTo_.device;
}

bool LateAnswers::dropLateAnswer(const Addressee &to, const std::function<int(int)> &dropFromLine,
                                 const std::function<bool()> &cancelled)
{
    if (!pending_ || !concerns(to))
        return true;
    pending_ = false;
    Clock &c = currentClock();
    const qint64 until = givenUpAtMs_ + WindowMs;
    if (c.tickMs() >= until)
        return true;
    bool stopped = false;
    int dropped = 0;
    qint64 lastAt = 0;
    linewait::waitUntil(int(until - c.tickMs()), [&](int slice) {
        if (cancelled && cancelled()) {
            stopped = true;
            return true;
        }
        const int got = dropFromLine(slice);
        const qint64 now = c.tickMs();
        if (got > 0) {
            dropped += got;
            lastAt = now;
            return false;
        }
        return dropped > 0 && now - lastAt >= QuietMs;
    });
    return !stopped;
}

bool LateAnswers::dropLateAnswer(const Addressee &to, SerialLine &line, const std::function<bool()> &cancelled)
{
    return dropLateAnswer(to, [&line](int slice) { return dropFromSerialLine(line, slice); }, cancelled);
}

int LateAnswers::dropFromSerialLine(SerialLine &line, int sliceMs,
                                    const std::function<void(const QByteArray &)> &dropped)
{
    if (!line.isOpen())
        return 0;
    if (line.bytesAvailable() <= 0 && !(sliceMs > 0 && line.waitReadable(sliceMs)))
        return 0;
    const int queued = line.bytesAvailable();
    if (queued <= 0)
        return 0;
    // Only what is queued: a read under the port's time-outs could wait on.
    const QByteArray bytes = line.read(std::min(queued, DropChunk));
    if (dropped)
        dropped(bytes);
    return int(bytes.size());
}
