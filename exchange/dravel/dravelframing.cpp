#include "exchange/dravel/dravelframing.h"

#include "exchange/link/modem.h"
#include "protocol/requestframe.h"

#include <algorithm>
#include <cstring>

namespace exchange::dravel {

namespace {

constexpr char NoCarrierTail[] = "\r\nNO CARRIER\r\n";
constexpr int NoCarrierTailSize = 14;
constexpr int BusyPauseMs = 100;
constexpr int BusyUdpTimeout = 2500;
constexpr int NormalUdpTimeout = 1000;
constexpr int ShortAnswer = protocol::DravelShortAnswer;

// What a serial read found after `t` bytes: the answer's first byte at `i`, or more
// bytes are needed.
struct SerialSearch {
    MeterLink &link;
    int n;   // request length
    int L;   // answer length + answerStart()

    bool numberAt(int p, int t) const
    {
        return p + 4 <= t && std::memcmp(link.received() + p, link.request(), 4) == 0;
    }
    bool echoAt(int p, int t) const
    {
        return p + n <= t && std::memcmp(link.received() + p, link.request(), size_t(n)) == 0;
    }
};

// The answer that has come whole: its command byte and check bytes decide.
int checkSerialAnswer(MeterLink &link, SerialLine &line, int L, int t)
{
    ExchangeLog &log = link.log();
    const int start = link.answerStart();
    log.logLine(QStringLiteral("     Bytes read: %1 Ok").arg(t));
    if (link.answerByte(4) != link.requestByte(4)) {
        line.purge();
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
    line.purge();
    return protocol::ExchangeOk;
}

// No answer within the answer time: logged, and a modem line whose carrier was lost
// is dialled again.
int serialNoAnswer(MeterLink &link, SerialLine &line, int t)
{
    ExchangeLog &log = link.log();
    line.purge();
    if (log.tracing()) {
        if (t > 0)
            log.trace(QStringLiteral("No answer: <- "), link.received(), t);
        else
            log.traceText(QStringLiteral("No answer %1").arg(t));
    } else {
        log.logLine(QStringLiteral("No answer %1").arg(t));
    }
    if (link.settings.modemType != 0 && t >= NoCarrierTailSize
        && std::memcmp(link.received() + t - NoCarrierTailSize, NoCarrierTail, NoCarrierTailSize) == 0)
        link.modem().redialLast();
    return protocol::ExchangeNoAnswer;
}

} // namespace

int readAnswer(MeterLink &link, int n, int length)
{
    const int count = length - 16 + link.answerStart();
    const LinkSettings &settings = link.settings;
    if (settings.comPort == 0 && settings.ipProtocol == 0)
        return readOverUdp(link, n, count);
    link.forgetPumpBeforeExchange();
    if (settings.comPort != 0)
        return readOverSerial(link, n, count);
    if (settings.ipProtocol == 1)
        return readOverTcp(link, n, count);
    return protocol::ExchangeNoAnswer;
}

int readOverSerial(MeterLink &link, int n, int L)
{
    SerialLine *line = link.sendOnPort(n, QStringLiteral("Error1: Read_PageDV()"));
    if (!line)
        return protocol::ExchangeNoAnswer;
    ExchangeLog &log = link.log();

    const int start = link.answerStart();
    const int answerLength = L - start;
    const bool searchNumber = link.meterNumber != protocol::UniversalMeterNumber;
    // Behind an RS-CAN adapter the answer follows the adapter's echo of this very
    // request: whatever came ahead of that echo (a late answer to an earlier request)
    // is stale.
    const bool echoFirst = start > 0;
    const SerialSearch search{link, n, L};
    link.setEchoSkipped(false);
    int t = 0;
    int echo = -1;               // where the echo of this request lies
    int scan = 0;                // where the echo search goes on
    int a = echoFirst ? -1 : 0;  // where the answer search goes on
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
        if (a < 0) {
            while (scan + n <= t && !search.echoAt(scan, t))
                ++scan;
            if (scan + n > t)
                continue;
            echo = scan;
            a = scan + n;
            link.setEchoSkipped(true);
        }
        // Our own request coming back is never the answer; unless any meter may answer
        // (the universal number), the answer starts with the meter's number and bytes
        // ahead of it are noise. The search stops where too few bytes follow for a
        // whole answer and goes on from there once more have come.
        bool found = false;
        while (a + answerLength <= t) {
            if (search.echoAt(a, t)) {
                a += n;
                link.setEchoSkipped(true);
            } else if (!searchNumber || search.numberAt(a, t)) {
                found = true;
                break;
            } else {
                ++a;
            }
        }
        if (!found)
            continue;
        link.takeAnswerAt(echo, a, L);
        return checkSerialAnswer(link, *line, L, t);
    }
    return serialNoAnswer(link, *line, t);
}

int readOverUdp(MeterLink &link, int n, int L)
{
    ExchangeLog &log = link.log();
    const int r = link.exchangeDatagram(n);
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
        return protocol::ExchangeOk;
    }
    log.logLine(QStringLiteral("Error: UDP_Read_PageDV() %1 bytes read").arg(r));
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

    if (r > 0 && (r >= want || r == ShortAnswer)) {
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
        return protocol::ExchangeOk;
    }
    log.logLine(QStringLiteral("Error: TCP_Read_PageDV() %1 bytes read").arg(r));
    log.trace(QStringLiteral("TCP<- "), link.answer(), r);
    return protocol::ExchangeNoAnswer;
}

} // namespace exchange::dravel
