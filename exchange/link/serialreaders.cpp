// The readers over a COM port: Dravel (plain RS-232 or RS-CAN with its echo), KM-5 and
// TEM-106. Each read turn waits as long as the port's time-outs allow and pumps events
// after it, so the window stays alive while a meter keeps silent.
#include "exchange/link/meterlink.h"

#include "exchange/link/meterlink_p.h"
#include "exchange/link/modem.h"
#include "platform/prompter.h"

#include <QCoreApplication>

#include <cstring>

namespace exchange {

namespace {

constexpr char NoCarrierTail[] = "\r\nNO CARRIER\r\n";
constexpr int NoCarrierTailSize = 14;
constexpr int KmShortAnswer = 8;
constexpr int TmShortAnswer = 4;
constexpr int TmReadTurns = 11;

// Read total constant of the KM-5 reader by command: slow commands get more time.
quint32 kmReadConstant(quint8 command)
{
    if (command == 11 || command == 39 || (command >= 49 && command <= 90))
        return 300;
    if (command >= 91 && command <= 100)
        return 800;
    if (command >= 128)
        return 200;
    return 100;
}

QString portNotOpenText()
{
    return QStringLiteral("ReadFile failed: port not open");
}

} // namespace

SerialLine *MeterLink::requestPort(int n)
{
    log_.trace(QStringLiteral("-> "), RequestBuffer.data(), n);
    if (dropIfDeviceGone())
        return nullptr;
    SerialLine *line = currentPort();
    // A port whose device is away was logged once when it went.
    if (!line && !d->away(CurrentLink.ComPort))
        log_.logLine(portNotOpenText());
    return line;
}

bool MeterLink::readTurnInto(SerialLine &line, int want, int *t)
{
    bool failed = false;
    const QByteArray chunk = want > 0 ? linkwait::readTurn(line, want, &failed) : QByteArray();
    if (failed)
        return false;
    std::memcpy(AnswerBuffer.data() + *t, chunk.constData(), size_t(chunk.size()));
    pumpMessages();
    *t += int(chunk.size());
    return true;
}

MeterLink::WholeAnswer MeterLink::readWholeAnswer(SerialLine &line, int L, int shortAnswer, int turns,
                                                  int *t)
{
    for (int c = 0;; ++c) {
        const int space = std::min(L, AnswerBufferSize - *t);
        if (!readTurnInto(line, space, t))
            return WholeAnswer::LineError;
        const bool complete = *t >= L;
        if (*t < shortAnswer || (!complete && (c + 1 >= turns || space <= 0)))
            return WholeAnswer::NoAnswer;
        if (complete)
            return WholeAnswer::Complete;
    }
}

int MeterLink::Read_PageDV(int n, int L)
{
    SerialLine *line = requestPort(n);
    if (!line)
        return protocol::ExchangeNoAnswer;
    line->purge();
    if (line->write(QByteArray(reinterpret_cast<const char *>(RequestBuffer.data()), n)) != n) {
        if (dropIfDeviceGone())
            return protocol::ExchangeNoAnswer;
        log_.logLine(QStringLiteral("Error1: Read_PageDV()"));
    }

    const bool searchNumber = CurrentMeterNumber != protocol::UniversalMeterNumber;
    auto numberAt = [&](int p, int t) {
        return p + 4 <= t && std::memcmp(AnswerBuffer.data() + p, RequestBuffer.data(), 4) == 0;
    };
    auto echoAt = [&](int p, int t) {
        return p + n <= t && std::memcmp(AnswerBuffer.data() + p, RequestBuffer.data(), size_t(n)) == 0;
    };
    echoSkipped_ = false;
    int t = 0;
    int i = 0;
    for (int c = 0; c <= AnswerCycles + 10 && L <= AnswerBufferSize; ++c) {
        const int space = AnswerBufferSize - t;
        if (space <= 0)
            break;  // the buffer is full of bytes that hold no answer
        if (!readTurnInto(*line, std::min(L, space), &t)) {
            if (dropIfDeviceGone())
                return protocol::ExchangeNoAnswer;
            line->purge();
            log_.logLine(line->errorString());
            return protocol::ExchangeNoAnswer;
        }
        if (t - i < L)
            continue;
        if (searchNumber) {
            // Stop where too few bytes follow for a whole answer: the search goes on
            // from there once more bytes have come, so an answer whose start is still
            // arriving is not skipped.
            while (t - i >= L && !numberAt(i + AnswerStart, t))
                ++i;
            if (t - i < L)
                continue;
        } else {
            // Any meter answers the universal number under its own number, so a frame
            // that repeats the request is an RS-CAN adapter's echo, also where the
            // line's settings leave no room for one ahead of the answer.
            while (t - i >= L && echoAt(i + AnswerStart, t)) {
                i += n;
                echoSkipped_ = true;
            }
            if (t - i < L)
                continue;
        }
        if (i > 0)
            std::memmove(AnswerBuffer.data() + AnswerStart, AnswerBuffer.data() + i + AnswerStart,
                         size_t(L - AnswerStart));
        log_.logLine(QStringLiteral("     Bytes read: %1 Ok").arg(t));
        if (AnswerBuffer[AnswerStart + 4] != RequestBuffer[4]) {
            line->purge();
            log_.logLine(QStringLiteral("Busy resource"));
            log_.trace(QStringLiteral("<- "), AnswerBuffer.data(), t);
            return protocol::ExchangeOtherCommand;
        }
        if (!protocol::checkBytesMatch(AnswerBuffer.data() + AnswerStart, L - 2 - AnswerStart)) {
            line->purge();
            if (log_.tracing())
                log_.trace(QStringLiteral("Ошибка КС <- "), AnswerBuffer.data(), L);
            else
                log_.logLine(QStringLiteral("Ошибка КС"));
            return protocol::ExchangeBadCheck;
        }
        log_.trace(QStringLiteral("<- "), AnswerBuffer.data(), L);
        line->purge();
        return protocol::ExchangeOk;
    }

    line->purge();
    if (log_.tracing()) {
        if (t > 0)
            log_.trace(QStringLiteral("No answer: <- "), AnswerBuffer.data(), t);
        else
            log_.traceText(QStringLiteral("No answer %1").arg(t));
    } else {
        log_.logLine(QStringLiteral("No answer %1").arg(t));
    }
    if (CurrentLink.Modem != 0 && t >= NoCarrierTailSize
        && std::memcmp(AnswerBuffer.data() + t - NoCarrierTailSize, NoCarrierTail, NoCarrierTailSize) == 0)
        modem_->Recall_Modem();
    return protocol::ExchangeNoAnswer;
}

int MeterLink::Read_PageKM(int n, int L)
{
    SerialLine *line = requestPort(n);
    if (!line)
        return protocol::ExchangeNoAnswer;
    // These time-outs stay on the port for later exchanges.
    line->setTimeouts({2, 2, kmReadConstant(RequestBuffer[4])});
    line->purge();

    // The request goes out byte by byte with DTR dropped, each byte drained.
    if (!line->setDtr(false)) {
        if (dropIfDeviceGone())
            return protocol::ExchangeNoAnswer;
        prompter().message(QCoreApplication::applicationName(), line->errorString());
    }
    for (int k = 0; k < protocol::RequestFrameSize; ++k) {
        line->write(QByteArray(1, char(RequestBuffer[k])));
        line->drain();
    }
    if (!line->setDtr(true)) {
        if (dropIfDeviceGone())
            return protocol::ExchangeNoAnswer;
        prompter().message(QCoreApplication::applicationName(), line->errorString());
    }

    // A short first read, or the answer time used up (AnswerCycles + 11 reads).
    int t = 0;
    const WholeAnswer read = readWholeAnswer(*line, L, KmShortAnswer, AnswerCycles + 11, &t);
    if (read == WholeAnswer::LineError && dropIfDeviceGone())
        return protocol::ExchangeNoAnswer;
    if (read != WholeAnswer::Complete) {
        line->purge();
        log_.logLine(read == WholeAnswer::LineError ? QStringLiteral("Error: Read_PageKM()")
                                                    : QStringLiteral("No answer"));
        return protocol::ExchangeNoAnswer;
    }
    if (AnswerBuffer[4] != RequestBuffer[4]) {
        line->purge();
        log_.logLine(QStringLiteral("Busy resource"));
        log_.trace(QStringLiteral("<- "), AnswerBuffer.data(), t);
        return protocol::ExchangeOtherCommand;
    }
    if (!protocol::checkBytesMatch(AnswerBuffer.data(), L - 2)) {
        log_.logLine(QStringLiteral("Ошибка КС"));
        return protocol::ExchangeBadCheck;
    }
    log_.trace(QStringLiteral("<- "), AnswerBuffer.data(), L);
    line->purge();
    return protocol::ExchangeOk;
}

int MeterLink::Read_PageTM(int n, int L)
{
    SerialLine *line = requestPort(n);
    if (!line)
        return protocol::ExchangeNoAnswer;
    line->purge();
    if (line->write(QByteArray(reinterpret_cast<const char *>(RequestBuffer.data()), n)) != n) {
        if (dropIfDeviceGone())
            return protocol::ExchangeNoAnswer;
        log_.logLine(QStringLiteral("Error: Read_PageTM()"));
    }

    int t = 0;
    const WholeAnswer read = readWholeAnswer(*line, L, TmShortAnswer, TmReadTurns, &t);
    if (read == WholeAnswer::LineError && dropIfDeviceGone())
        return protocol::ExchangeNoAnswer;
    if (read != WholeAnswer::Complete) {
        log_.logLine(read == WholeAnswer::LineError ? QStringLiteral("Error: Read_PageTM()")
                                                    : QStringLiteral("No answer"));
        return protocol::ExchangeNoAnswer;
    }
    if (!protocol::byteSumIsZero(AnswerBuffer.data(), L)) {
        log_.logLine(QStringLiteral("Ошибка КС"));
        return protocol::ExchangeBadCheck;
    }
    log_.trace(QStringLiteral("<- "), AnswerBuffer.data(), L);
    line->purge();
    return protocol::ExchangeOk;
}

} // namespace exchange
