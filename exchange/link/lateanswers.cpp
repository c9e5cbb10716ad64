// Tries given up: the late answer a meter may still send to a request whose try ended
// without one is dropped before the next request goes out on the same line.
#include "exchange/link/meterlink.h"

#include "exchange/link/meterlink_p.h"
#include "platform/clock.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <poll.h>

namespace exchange {

namespace {

QString lateAnswerPrefix()
{
    return QStringLiteral("Late answer: <- ");
}

} // namespace

// Notes when and on which line the try ended, for dropLateAnswers() to judge by. One record is
// held: a second call before the next request replaces the first.
void MeterLink::tryGivenUp()
{
    givenUp_.pending = true;
    givenUp_.atMs = currentClock().tickMs();
    givenUp_.comPort = settings.comPort;
    givenUp_.ipProtocol = settings.ipProtocol;
    const bool udp = settings.ipProtocol == 0;
    // A COM port is told by its number alone, so host and port stay blank for it.
    givenUp_.host = settings.comPort != 0 ? QString() : udp ? udpRemoteHost_ : tcpRemoteHost_;
    givenUp_.port = settings.comPort != 0 ? 0 : udp ? udpRemotePort_ : tcpRemotePort_;
}

bool MeterLink::sameLineAsGivenUp() const
{
    if (settings.comPort != givenUp_.comPort)
        return false;
    if (settings.comPort != 0)
        return true;
    if (settings.ipProtocol != givenUp_.ipProtocol)
        return false;
    const bool udp = settings.ipProtocol == 0;
    return givenUp_.host == (udp ? udpRemoteHost_ : tcpRemoteHost_)
        && givenUp_.port == (udp ? udpRemotePort_ : tcpRemotePort_);
}

// Waits at most sliceMs, and only when nothing has arrived yet. The result counts bytes on a
// serial or TCP line but datagrams on UDP, so it compares only as zero or above.
int MeterLink::dropFromLine(int sliceMs)
{
    QByteArray bytes;
    if (settings.comPort != 0) {
        SerialLine *line = currentPort();
        if (!line || (line->bytesAvailable() <= 0 && !(sliceMs > 0 && line->waitReadable(sliceMs))))
            return 0;
        bytes = line->read(AnswerBufferSize);
    } else if (settings.ipProtocol == 0) {
        if (!d->udp)
            return 0;
        // Nothing awaits an answer now: every datagram of the meter is a late one.
        const int before = d->lateDatagrams;
        pollfd p{int(d->udp->socketDescriptor()), POLLIN, 0};
        // A negative time-out would make poll() wait without end, hence the lower bound of 0.
        if (::poll(&p, 1, std::max(sliceMs, 0)) > 0)
            receiveQueued(false);
        return d->lateDatagrams - before;
    } else {
        if (!tcpConnected() || (d->tcp->bytesAvailable() <= 0 && !(sliceMs > 0 && d->tcp->waitForReadyRead(sliceMs))))
            return 0;
        bytes = d->tcp->readAll();
    }
    log_.trace(lateAnswerPrefix(), bytes);
    return int(bytes.size());
}

bool MeterLink::dropLateAnswers()
{
    waitCancelled_ = false;
    if (!givenUp_.pending)
        return true;
    // Cleared ahead of the checks, so one try given up costs one wait at most, even when that wait
    // is cancelled.
    givenUp_.pending = false;
    Clock &c = currentClock();
    // Counted from the giving up, so time already spent since then shortens the wait below.
    const qint64 until = givenUp_.atMs + LateAnswerWindowMs;
    if (!sameLineAsGivenUp() || c.tickMs() >= until)
        return true;
    int dropped = 0;
    qint64 lastAt = 0;
    linkwait::waitUntil(int(until - c.tickMs()), [&](int slice) {
        if (cancelNow()) {
            waitCancelled_ = true;
            return true;
        }
        const int got = dropFromLine(slice);
        const qint64 now = c.tickMs();
        if (got > 0) {
            dropped += got;
            lastAt = now;
            return false;
        }
        // Each arrival restarts the quiet time, since an answer may come in pieces. Until
        // something was dropped, silence does not end the wait; the window does.
        return dropped > 0 && now - lastAt >= LateAnswerQuietMs;
    });
    return !waitCancelled_;
}

} // namespace exchange
