#include "exchange/km5/km5framing.h"

#include "exchange/link/modem.h"
#include "platform/prompter.h"
#include "protocol/requestframe.h"

#include <QCoreApplication>

#include <algorithm>

namespace exchange::km5 {

namespace {

constexpr int ShortFirstRead = 8;

// Read total constant (ms) of the port's time-outs by command: slow commands get more
// time.
quint32 readConstant(quint8 command)
{
    if (command == 11 || command == 39 || (command >= 49 && command <= 90))
        return 300;
    if (command >= 91 && command <= 100)
        return 800;
    if (command >= 128)
        return 200;
    return 100;
}

// DTR could not be switched: the operator is told (unless the device has gone).
// True when the device has gone.
bool dtrFailed(MeterLink &link, SerialLine &line)
{
    if (link.dropIfDeviceGone())
        return true;
    prompter().message(QCoreApplication::applicationName(), line.errorString());
    return false;
}

// The answer repeats the request's meter number, unless the request went to the
// universal number.
bool answeredByMeterAsked(const MeterLink &link)
{
    return link.meterNumber == protocol::UniversalMeterNumber
        || std::equal(link.request(), link.request() + 4, link.received());
}

int readAnswerOnce(MeterLink &link, int L)
{
    SerialLine *line = link.requestPort(protocol::RequestFrameSize);
    if (!line)
        return link.waitCancelled() ? protocol::ExchangeCancelled : protocol::ExchangeNoAnswer;
    ExchangeLog &log = link.log();
    // These time-outs stay on the port for later exchanges.
    line->setTimeouts({2, 2, readConstant(link.requestByte(4))});
    line->purge();

    // The request goes out byte by byte with DTR dropped, each byte drained.
    if (!line->setDtr(false) && dtrFailed(link, *line))
        return protocol::ExchangeNoAnswer;
    for (int k = 0; k < protocol::RequestFrameSize; ++k) {
        line->write(QByteArray(1, char(link.requestByte(k))));
        line->drain();
    }
    if (!line->setDtr(true) && dtrFailed(link, *line))
        return protocol::ExchangeNoAnswer;

    // A short first read, or the answer time used up (answerTurns + 11 reads).
    int t = 0;
    const MeterLink::WholeAnswer read = link.readWholeAnswer(*line, L, ShortFirstRead, link.answerTurns + 11, &t,
                                                                 protocol::RequestFrameSize);
    if (read == MeterLink::WholeAnswer::LineError && link.dropIfDeviceGone())
        return protocol::ExchangeNoAnswer;
    if (read == MeterLink::WholeAnswer::Cancelled)
        return protocol::ExchangeCancelled;
    if (read != MeterLink::WholeAnswer::Complete) {
        line->purge();
        log.logLine(read == MeterLink::WholeAnswer::LineError ? QStringLiteral("Error: Read_PageKM()")
                                                              : QStringLiteral("No answer"));
        link.modem().redialIfCarrierLost(link.received(), t);
        return protocol::ExchangeNoAnswer;
    }
    const quint8 *answer = link.received();
    if (!answeredByMeterAsked(link)) {
        // Another meter's number: not the answer to this request.
        line->purge();
        log.logLine(QStringLiteral("No answer"));
        log.trace(QStringLiteral("<- "), answer, t);
        link.tryGivenUp();
        return protocol::ExchangeNoAnswer;
    }
    const int result = answerResult(answer, L, link.requestByte(4));
    if (result == protocol::ExchangeOtherCommand) {
        log.logLine(QStringLiteral("Busy resource"));
        log.trace(QStringLiteral("<- "), answer, t);
        // The meter's answer to an earlier request: unless a try given up owed it, the
        // line is out of step, and what was taken before it may be another request's.
        link.answerOfAnotherCommand(*line, answer, L, L, t);
        return result;
    }
    if (result == protocol::ExchangeBadCheck) {
        log.logLine(QStringLiteral("Ошибка КС"));
        return result;
    }
    log.trace(QStringLiteral("<- "), answer, L);
    return link.takeWholeSerialAnswer(*line, answer, L, &t);
}

} // namespace

int readAnswer(MeterLink &link, int L)
{
    return exchangeInStep(link, [&] { return readAnswerOnce(link, L); });
}

int answerResult(const quint8 *answer, int L, quint8 command)
{
    if (answer[4] != command)
        return protocol::ExchangeOtherCommand;
    if (!protocol::checkBytesMatch(answer, L - 2))
        return protocol::ExchangeBadCheck;
    return protocol::ExchangeOk;
}

} // namespace exchange::km5
