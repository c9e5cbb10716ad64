#include "platform/lateanswer.h"

#include "platform/clock.h"
#include "platform/linewait.h"
#include "platform/serialline.h"

#include <algorithm>

namespace {

// The most one drop takes off a serial line at once.
constexpr int DropChunk = 4096;

} // namespace

int LateAnswers::windowAfter(int waitedMs)
{
    return int(std::clamp<qint64>(2 * qint64(std::max(waitedMs, 0)), WindowMs, MaxWindowMs));
}

void LateAnswers::givenUp(const Addressee &to, int waitedMs, const QByteArray &request)
{
    const qint64 now = currentClock().tickMs();
    // A request to any device (a search) owes nothing a device could be told by.
    if (!request.isEmpty() && !to.device.isEmpty()) {
        Owed *o = owedBy(to);
        if (!o) {
            owed_.push_back({to.line, to.device, {}});
            o = &owed_.back();
        }
        o->requests.push_back(request);
        if (o->requests.size() > MaxOwed)
            o->requests.pop_front();
    }
    forgetOld(now);
    // The latest try of each kind counts: its window ends last.
    givenUp_.erase(std::remove_if(givenUp_.begin(), givenUp_.end(),
                                  [&](const GivenUpTry &t) {
                                      return t.to.line == to.line && t.to.device == to.device
                                          && t.to.command == to.command;
                                  }),
                   givenUp_.end());
    givenUp_.push_back({to, now + windowAfter(waitedMs)});
}

bool LateAnswers::sameAnswers(const Addressee &a, const Addressee &b)
{
    if (a.line != b.line)
        return false;
    if (!a.device.isEmpty() && !b.device.isEmpty() && a.device != b.device)
        return false;
    return a.command < 0 || b.command < 0 || a.command == b.command;
}

void LateAnswers::forgetOld(qint64 nowMs)
{
    givenUp_.erase(std::remove_if(givenUp_.begin(), givenUp_.end(),
                                  [&](const GivenUpTry &t) { return nowMs >= t.untilMs; }),
                   givenUp_.end());
}

bool LateAnswers::dropLateAnswer(const Addressee &to, const std::function<int(int)> &dropFromLine,
                                 const std::function<bool()> &cancelled)
{
    Clock &c = currentClock();
    forgetOld(c.tickMs());
    // The window that ends last among the tries whose answer this request could take.
    qint64 until = -1;
    for (auto it = givenUp_.begin(); it != givenUp_.end();) {
        if (sameAnswers(it->to, to)) {
            until = std::max(until, it->untilMs);
            it = givenUp_.erase(it);
        } else {
            ++it;
        }
    }
    if (until < 0)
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
    // What came in the window was the late answer of the try given up.
    if (dropped > 0)
        owedAnswerCame(to);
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

// --- Answers owed -------------------------------------------------------------------------

LateAnswers::Owed *LateAnswers::owedBy(const Addressee &to)
{
    for (Owed &o : owed_) {
        if (o.line == to.line && o.device == to.device)
            return &o;
    }
    return nullptr;
}

const LateAnswers::Owed *LateAnswers::owedBy(const Addressee &to) const
{
    return const_cast<LateAnswers *>(this)->owedBy(to);
}

bool LateAnswers::owes(const Addressee &to) const
{
    const Owed *o = owedBy(to);
    return o && !o->requests.empty();
}

LateAnswers::Taking LateAnswers::taking(const Addressee &to) const
{
    // Also while only tries of this very request are owed: the late answer of an earlier
    // try is dropped as any late answer is, so a meter whose every answer comes late
    // costs the cycle its tries, as a silent one does, not its own pace.
    return owes(to) ? Taking::Confirm : Taking::Now;
}

bool LateAnswers::owedAnswerCame(const Addressee &to)
{
    Owed *o = owedBy(to);
    if (!o || o->requests.empty())
        return false;
    o->requests.pop_front();
    if (o->requests.empty())
        inStep(to);
    return true;
}

void LateAnswers::inStep(const Addressee &to)
{
    owed_.erase(std::remove_if(owed_.begin(), owed_.end(),
                               [&](const Owed &o) { return o.line == to.line && o.device == to.device; }),
                owed_.end());
}

void LateAnswers::answeredAfter(int ms)
{
    answerTimes_[nextAnswerTime_] = std::max(ms, 0);
    nextAnswerTime_ = (nextAnswerTime_ + 1) % AnswerTimesKept;
}

int LateAnswers::confirmMs() const
{
    const int longest = *std::max_element(answerTimes_.begin(), answerTimes_.end());
    return int(std::min<qint64>(2 * qint64(longest) + QuietMs, MaxWindowMs));
}
