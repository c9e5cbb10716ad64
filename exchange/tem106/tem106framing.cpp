/*
 * Sends one request and judges its answer in a fixed order: read whole to L bytes, then the
 * address, then the byte sum. A failed step ends the attempt with its own ExchangeResult, and an
 * answer that passes all three goes to takeWholeSerialAnswer, whose result is returned. Request
 * and answer both stay in the MeterLink, so the checks compare its two buffers.
 */
#include "exchange/tem106/tem106framing.h"

#include "protocol/requestframe.h"

namespace exchange::tem106 {

namespace {

constexpr int ShortFirstRead = 4;
constexpr int ReadTurns = 11;
// The answer's head repeats the request's address and its negation.
constexpr int AddressAt = 1;
constexpr int NegatedAddressAt = 2;

// Needs a complete answer in the link. Both bytes must match: asked for 0xD2 0x2E, an answer with
// 0xD2 0x2D is refused.
bool answeredByMeterAsked(const MeterLink &link)
{
    return link.received()[AddressAt] == link.requestByte(AddressAt)
        && link.received()[NegatedAddressAt] == link.requestByte(NegatedAddressAt);
}

int readAnswerOnce(MeterLink &link, int n, int L)
{
    SerialLine *line = link.sendOnPort(n, QStringLiteral("Error: Read_PageTM()"));
    // A cancelled wait is told apart from a missing line because the poller stops on the first and
    // tries again on the second.
    if (!line)
        return link.waitCancelled() ? protocol::ExchangeCancelled : protocol::ExchangeNoAnswer;
    ExchangeLog &log = link.log();

    int t = 0;
    const MeterLink::WholeAnswer read = link.readWholeAnswer(*line, L, ShortFirstRead, ReadTurns, &t, n);
    if (read == MeterLink::WholeAnswer::LineError && link.dropIfDeviceGone())
        return protocol::ExchangeNoAnswer;
    if (read == MeterLink::WholeAnswer::Cancelled)
        return protocol::ExchangeCancelled;
    if (read != MeterLink::WholeAnswer::Complete) {
        log.logLine(read == MeterLink::WholeAnswer::LineError ? QStringLiteral("Error: Read_PageTM()")
                                                              : QStringLiteral("No answer"));
        return protocol::ExchangeNoAnswer;
    }
    if (!answeredByMeterAsked(link)) {
        // Another meter's address: not the answer to this request.
        line->purge();
        log.logLine(QStringLiteral("No answer"));
        log.trace(QStringLiteral("<- "), link.received(), t);
        link.tryGivenUp();
        return protocol::ExchangeNoAnswer;
    }
    // The sum covers all L bytes, check byte included. It comes after the address check because
    // another meter's intact answer also sums to 0.
    if (!protocol::byteSumIsZero(link.received(), L)) {
        log.logLine(QStringLiteral("Ошибка КС"));
        return protocol::ExchangeBadCheck;
    }
    log.trace(QStringLiteral("<- "), link.received(), L);
    return link.takeWholeSerialAnswer(*line, link.received(), L, &t);
}

} // namespace

int readAnswer(MeterLink &link, int n, int L)
{
    return exchangeInStep(link, [&] { return readAnswerOnce(link, n, L); });
}

} // namespace exchange::tem106
