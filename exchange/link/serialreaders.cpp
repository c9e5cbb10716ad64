// The exchanges over a COM port the families' serial framing builds on. Each read
// turn waits as long as the port's time-outs allow, and the line thread takes its
// commands after it, so a stop is taken while a meter keeps silent.
#include "exchange/link/meterlink.h"

#include "exchange/link/meterlink_p.h"
#include "exchange/link/modem.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace exchange {

namespace {

QString portNotOpenText()
{
    return QStringLiteral("ReadFile failed: port not open");
}

} // namespace

int dropOwnRequest(quint8 *received, int t, const quint8 *request, int n)
{
    int dropped = 0;
    while (n > 0 && t - dropped >= n && std::memcmp(received, request, size_t(n)) == 0) {
        std::memmove(received, received + n, size_t(t - dropped - n));
        dropped += n;
    }
    return dropped;
}

SerialLine *MeterLink::requestPort(int n)
{
    requestSentAtMs_ = -1;
    if (dropIfDeviceGone() || !dropLateAnswers())
        return nullptr;
    SerialLine *line = currentPort();
    if (line) {
        // What the line holds now came with no request waiting for it.
        takeStrayBytes(*line, n);
        if (quietFirst_) {
            quietFirst_ = false;
            waitQuiet();
            if (waitCancelled_)
                return nullptr;
        }
    }
    log_.trace(QStringLiteral("-> "), request_.data(), n);
    // A port whose device is away was logged once when it went.
    if (!line && !d->away(settings.comPort))
        log_.logLine(portNotOpenText());
    // The caller writes the request at once.
    if (line)
        requestSent(n);
    return line;
}

SerialLine *MeterLink::sendOnPort(int n, const QString &writeFailure)
{
    SerialLine *line = requestPort(n);
    if (!line)
        return nullptr;
    line->purge();
    if (line->write(requestBytes(n)) != n) {
        if (dropIfDeviceGone())
            return nullptr;
        log_.logLine(writeFailure);
    }
    return line;
}

bool MeterLink::readTurnInto(SerialLine &line, int want, int *t)
{
    bool failed = false;
    waitCancelled_ = false;
    const QByteArray chunk =
        want > 0 ? linkwait::readTurn(line, want, &failed, [this] { return cancelNow(); }, &waitCancelled_)
                 : QByteArray();
    if (failed)
        return false;
    if (waitCancelled_)
        return true;
    std::memcpy(answer_.data() + *t, chunk.constData(), size_t(chunk.size()));
    currentClock().sleepMs(0);  // a zero pause: the line thread's commands are taken
    *t += int(chunk.size());
    return true;
}

MeterLink::WholeAnswer MeterLink::readWholeAnswer(SerialLine &line, int L, int shortAnswer, int turns,
                                                  int *t, int requestLength)
{
    int dropped = 0;   // bytes of our own request that came back ahead of the answer
    for (int c = 0;; ++c) {
        const int space = std::min(L, AnswerBufferSize - *t);
        if (!readTurnInto(line, space, t))
            return WholeAnswer::LineError;
        if (waitCancelled_)
            return WholeAnswer::Cancelled;
        const int own = dropOwnRequest(answer_.data(), *t, request_.data(), requestLength);
        *t -= own;
        dropped += own;
        const bool complete = *t >= L;
        // A call lost in place of the answer brings nothing more: waiting out the
        // answer time would only hold the redial back.
        const bool callGone = !complete && modem_->carrierLost(answer_.data(), *t);
        if (*t + dropped < shortAnswer || (!complete && (c + 1 >= turns || space <= 0)) || callGone) {
            tryGivenUp();
            return WholeAnswer::NoAnswer;
        }
        if (complete)
            return WholeAnswer::Complete;
    }
}

} // namespace exchange
