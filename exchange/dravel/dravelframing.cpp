#include "exchange/dravel/dravelframing.h"

#include "exchange/link/modem.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <algorithm>
#include <cstring>

namespace exchange::dravel {

namespace {

constexpr int BusyPauseMs = 100;
constexpr int BusyUdpTimeout = 2500;
constexpr int NormalUdpTimeout = 1000;
constexpr int ShortAnswer = protocol::DravelShortAnswer;

// The answer that has come whole (ending at received()[answerEnd]): its command byte
// and check bytes decide. An answer that passes leaves the line as it is (a second
// answer may be behind it); one naming another command answered an earlier request.
int judgeSerialAnswer(MeterLink &link, SerialLine &line, int L, int answerEnd, int t)
{
    ExchangeLog &log = link.log();
    const int start = link.answerStart();
    log.logLine(QStringLiteral("     Bytes read: %1 Ok").arg(t));
    if (link.answerByte(4) != link.requestByte(4)) {
        link.answerOfAnotherCommand(line, link.answer(), L - start, answerEnd, t);
        log.logLine(QStringLiteral("Busy resource"));
        log.trace(QStringLiteral("<- "), link.received(), t);
        return protocol::ExchangeOtherCommand;
    }
    if (!protocol::checkBytesMatch(link.answer(), L - 2 - start)) {
        line.purge();
        if (log.tracing())
            log.trace(QStringLiteral("Ошибка КС <- "), link.received(), L);
        else
            log.logLine(QStringLiteral("Ошибка КС"));
        return protocol::ExchangeBadCheck;
    }
    log.trace(QStringLiteral("<- "), link.received(), L);
    return protocol::ExchangeOk;
}

// No answer within the answer time: logged, and a modem line whose carrier was lost
// is dialled again.
int serialNoAnswer(MeterLink &link, SerialLine &line, int t)
{
    ExchangeLog &log = link.log();
    line.purge();
    link.tryGivenUp();
    if (log.tracing()) {
        if (t > 0)
            log.trace(QStringLiteral("No answer: <- "), link.received(), t);
        else
            log.traceText(QStringLiteral("No answer %1").arg(t));
    } else {
        log.logLine(QStringLiteral("No answer %1").arg(t));
    }
    link.modem().redialIfCarrierLost(link.received(), t);
    return protocol::ExchangeNoAnswer;
}

} // namespace

int readAnswer(MeterLink &link, int n, int length)
{
    const int count = length - 16 + link.answerStart();
    const LinkSettings &settings = link.settings;
    if (settings.comPort == 0 && settings.ipProtocol == 0)
        return exchangeInStep(link, [&] { return readOverUdp(link, n, count); });
    if (settings.comPort != 0)
        return exchangeInStep(link, [&] { return readOverSerial(link, n, count); });
    if (settings.ipProtocol == 1)
        return exchangeInStep(link, [&] { return readOverTcp(link, n, count); });
    return protocol::ExchangeNoAnswer;
}

SerialAnswer findSerialAnswer(const quint8 *received, int t, const quint8 *request, int n, int answerLength,
                              bool echoFirst, bool anyNumber)
{
    SerialAnswer found;
    if (n <= 0 || answerLength <= 0)
        return found;
    auto requestAt = [&](int p) { return p + n <= t && std::memcmp(received + p, request, size_t(n)) == 0; };
    int a = 0;
    if (echoFirst) {
        // Behind an RS-CAN adapter the answer follows the adapter's echo of this very
        // request: whatever came ahead of that echo (a late answer to an earlier
        // request) is stale.
        int echo = 0;
        while (echo + n <= t && !requestAt(echo))
            ++echo;
        if (echo + n > t)
            return found;
        found.echoAt = echo;
        found.echoSkipped = true;
        a = echo + n;
    }
    // Our own request coming back is never the answer; unless any meter may answer (the
    // universal number), the answer starts with the meter's number and bytes ahead of it
    // are noise. Too few bytes after a place for a whole answer: it has not come yet.
    while (a + answerLength <= t) {
        if (requestAt(a)) {
            a += n;
            found.echoSkipped = true;
        } else if (anyNumber || std::memcmp(received + a, request, 4) == 0) {
            found.answerAt = a;
            return found;
        } else {
            ++a;
        }
    }
    return found;
}

int readOverSerial(MeterLink &link, int n, int L)
{
    SerialLine *line = link.sendOnPort(n, QStringLiteral("Error1: Read_PageDV()"));
    if (!line)
        return link.waitCancelled() ? protocol::ExchangeCancelled : protocol::ExchangeNoAnswer;
    ExchangeLog &log = link.log();

    const int start = link.answerStart();
    const bool anyNumber = link.meterNumber == protocol::UniversalMeterNumber;
    link.setEchoSkipped(false);
    int t = 0;
    for (int c = 0; c <= link.answerTurns + 10 && L <= MeterLink::AnswerBufferSize; ++c) {
        const int space = MeterLink::AnswerBufferSize - t;
        if (space <= 0)
            break;  // the buffer is full of bytes that hold no answer
        if (!link.readTurnInto(*line, std::min(L, space), &t)) {
            if (link.dropIfDeviceGone())
                return protocol::ExchangeNoAnswer;
            line->purge();
            log.logLine(line->errorString());
            return protocol::ExchangeNoAnswer;
        }
        if (link.waitCancelled())
            return protocol::ExchangeCancelled;
        const SerialAnswer found =
            findSerialAnswer(link.received(), t, link.request(), n, L - start, start > 0, anyNumber);
        if (found.answerAt < 0) {
            // No answer comes over a call that is gone: the redial goes at once.
            if (link.modem().carrierLost(link.received(), t))
                break;
            continue;
        }
        link.setEchoSkipped(found.echoSkipped);
        const int answerEnd = found.answerAt + L - start;
        const qint64 arrivedAt = currentClock().tickMs();
        const MeterLink::Taking taking = link.takingOf(link.received() + found.answerAt, L - start);
        link.takeAnswerAt(found.echoAt, found.answerAt, L);
        const int result = judgeSerialAnswer(link, *line, L, answerEnd, t);
        if (result != protocol::ExchangeOk)
            return result;
        if (!taking.now) {
            if (link.secondAnswerOnSerial(*line, link.answer(), L - start, answerEnd, &t, taking.windowMs)) {
                link.foundOutOfStep();
                return protocol::ExchangeNoAnswer;
            }
            if (!link.takenAlone(taking, arrivedAt))
                return serialNoAnswer(link, *line, t);
        }
        link.keepSerialAnswer(*line, link.answer(), L - start, answerEnd, t);
        return protocol::ExchangeOk;
    }
    return serialNoAnswer(link, *line, t);
}

int readOverUdp(MeterLink &link, int n, int L)
{
    ExchangeLog &log = link.log();
    const int r = link.exchangeDatagram(n, L - 16);
    if (link.waitCancelled())
        return protocol::ExchangeCancelled;
    if (link.outOfStepNow())
        return protocol::ExchangeNoAnswer;
    if (r >= 5 && (r >= L - 16 || r == ShortAnswer)) {
        if (link.answerByte(4) != link.requestByte(4)) {
            log.logLine(QStringLiteral("Busy resource"));
            link.pause(BusyPauseMs);
            link.setUdpTimeoutMs(BusyUdpTimeout);
            return protocol::ExchangeOtherCommand;
        }
        link.setUdpTimeoutMs(NormalUdpTimeout);
        // Checked at the end of the datagram actually received.
        if (!protocol::checkBytesMatch(link.answer(), r - 2)) {
            log.logLine(QStringLiteral("Ошибка КС"));
            return protocol::ExchangeBadCheck;
        }
        link.answerTaken(link.answer(), r);
        return protocol::ExchangeOk;
    }
    log.logLine(QStringLiteral("Error: UDP_Read_PageDV() %1 bytes read").arg(r));
    link.tryGivenUp();
    return protocol::ExchangeNoAnswer;
}

int readOverTcp(MeterLink &link, int n, int L)
{
    ExchangeLog &log = link.log();
    const int want = L - 16;
    // A short answer naming another command is whole at 16 bytes; any other answer
    // is gathered until it has its full length or the wait ends.
    const quint8 command = link.requestByte(4);
    const int r = link.exchangeOverTcp(n, want, [command](const QByteArray &got) {
        const auto *b = reinterpret_cast<const quint8 *>(got.constData());
        return got.size() == ShortAnswer && b[4] != command && protocol::checkBytesMatch(b, 14);
    });
    if (link.waitCancelled())
        return protocol::ExchangeCancelled;
    if (link.outOfStepNow())
        return protocol::ExchangeNoAnswer;

    // A short answer names another command (the adapter busy with it): one with this very
    // command answers another request.
    const bool busyNotice = r == ShortAnswer && link.answerByte(4) != command;
    if (r > 0 && (r >= want || busyNotice)) {
        // A short answer is checked at its own end, not at the expected length.
        const int length = r >= want ? want : ShortAnswer;
        if (length >= 5 && link.answerByte(4) != command) {
            log.logLine(QStringLiteral("Busy resource:"));
            log.trace(QStringLiteral("TCP<- "), link.answer(), length);
            return protocol::ExchangeOtherCommand;
        }
        if (length < 3 || !protocol::checkBytesMatch(link.answer(), length - 2)) {
            log.logLine(QStringLiteral("Ошибка КС:"));
            log.trace(QStringLiteral("TCP<- "), link.answer(), length);
            return protocol::ExchangeBadCheck;
        }
        log.trace(QStringLiteral("TCP<- "), link.answer(), length);
        link.answerTaken(link.answer(), length);
        return protocol::ExchangeOk;
    }
    log.logLine(QStringLiteral("Error: TCP_Read_PageDV() %1 bytes read").arg(r));
    log.trace(QStringLiteral("TCP<- "), link.answer(), r);
    link.tryGivenUp();
    return protocol::ExchangeNoAnswer;
}

} // namespace exchange::dravel
