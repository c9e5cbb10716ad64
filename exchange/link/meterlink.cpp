#include "exchange/link/meterlink.h"

#include "exchange/common/answerfields.h"
#include "exchange/link/meterlink_p.h"
#include "exchange/link/modem.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <sys/ioctl.h>
#include <poll.h>
#include <termios.h>

namespace exchange {

namespace {

// Port time-outs a freshly opened port gets: a turn of the Dravel reader lasts about
// L + 1 ms when nothing arrives.
const SerialLine::Timeouts OpenPortTimeouts{2, 1, 1};

void showError(const QString &text)
{
    prompter().message(QCoreApplication::applicationName(), text);
}

} // namespace

// --- Adapter numbers and addresses -------------------------------------------------------

QString adapterNumberText(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    const quint8 bytes[4] = {b0, b1, b2, b3};
    return answerMeterNumberText(bytes);
}

qint32 ipv4Value(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    quint32 value = 0;
    for (int k = 0; k < 4 && k < parts.size(); ++k) {
        // The part after the third dot is the rest of the text.
        const QString part = k < 3 ? parts.at(k) : parts.mid(3).join(QLatin1Char('.'));
        const quint32 octet = quint32(part.trimmed().toInt()) & 0xFF;
        value |= octet << (24 - 8 * k);
    }
    return qint32(value);
}

// --- Waits --------------------------------------------------------------------------------

namespace linkwait {

int turnMs(const SerialLine &line, int want)
{
    const SerialLine::Timeouts &t = line.timeouts();
    qint64 total = qint64(t.multiplier) * want + t.constant;
    if (total <= 0 || total > 1000)
        total = 1000;
    return int(total);
}

QByteArray readTurn(SerialLine &line, int want, bool *failed, const std::function<bool()> &cancelled,
                    bool *wasCancelled)
{
    *failed = false;
    if (wasCancelled)
        *wasCancelled = false;
    if (want <= 0)
        return QByteArray();
    bool stopped = false;
    const bool arrived = waitUntil(turnMs(line, want), [&](int slice) {
        if (cancelled && cancelled()) {
            stopped = true;
            return true;
        }
        return line.bytesAvailable() > 0 || (slice > 0 && line.waitReadable(slice));
    });
    if (stopped) {
        if (wasCancelled)
            *wasCancelled = true;
        return QByteArray();
    }
    if (!arrived)
        return QByteArray();
    const QByteArray bytes = line.read(want);
    if (bytes.isEmpty() && (line.deviceGone() || (!line.errorString().isEmpty() && line.bytesAvailable() == 0))) {
        // Readable without bytes: the line is gone.
        *failed = true;
    }
    return bytes;
}

} // namespace linkwait

// --- MeterLink ----------------------------------------------------------------------------

MeterLink::MeterLink(ExchangeLog &log, QObject *parent)
    : QObject(parent), log_(log), d(std::make_unique<Private>()),
      modem_(std::make_unique<ModemDialogue>(*this))
{
    workstationClass = QString::fromUtf8(protocol::MainWindowClass);
    workstationCaption = QString::fromUtf8(protocol::WorkstationCaption);
}

MeterLink::~MeterLink()
{
    closeAllPorts();
}

void MeterLink::waitForAnswer(int ms)
{
    waitCancelled_ = false;
    linkwait::waitUntil(ms, [this](int slice) {
        if (waitEnded_)
            return true;
        if (cancelNow()) {
            waitCancelled_ = true;
            return true;
        }
        // An answer held for a second one is taken once its window has passed, after at
        // least one more look (the far end had its chance before it).
        const bool held = d->held;
        if (held)
            slice = int(std::clamp<qint64>(d->confirmUntil - currentClock().tickMs(), 0, slice));
        if (d->udp)
            awaitDatagrams(slice);
        return waitEnded_ || (held && currentClock().tickMs() >= d->confirmUntil);
    });
}

void MeterLink::pause(int ms)
{
    waitEnded_ = false;
    waitForAnswer(ms);
}

QString MeterLink::portName(int n)
{
    return n <= 9 ? QStringLiteral("COM%1").arg(n) : QStringLiteral("\\\\.\\COM%1").arg(n);
}

bool MeterLink::isPortOpen(int n) const
{
    return n >= 0 && n < PortCount && d->ports[n] && d->ports[n]->isOpen();
}

SerialLine *MeterLink::port(int n)
{
    return isPortOpen(n) ? d->ports[n].get() : nullptr;
}

SerialLine *MeterLink::currentPort()
{
    return port(settings.comPort);
}

void MeterLink::closePort(int n)
{
    if (n >= 0 && n < PortCount && d->ports[n])
        d->ports[n].reset();
}

void MeterLink::closeAllPorts()
{
    for (int n = 0; n < PortCount; ++n)
        closePort(n);
}

void MeterLink::closeAllPortsChecked()
{
    for (int n = 0; n < PortCount; ++n) {
        SerialLine *line = port(n);
        if (!line)
            continue;
        if (line->deviceGone()) {
            // Nothing to ask a device that is not there: no message box for it.
            loseDevice(n);
            continue;
        }
        termios t{};
        if (::tcgetattr(line->fd(), &t) != 0) {
            showError(QStringLiteral("Error: ClearCommError"));
            ::ioctl(line->fd(), TIOCCBRK);
        }
        closePort(n);
    }
}

void MeterLink::loseDevice(int n)
{
    closePort(n);
    markAway(n, QStringLiteral("%1: связь с устройством потеряна (устройство отключено)").arg(portName(n)));
}

void MeterLink::markAway(int n, const QString &logText)
{
    if (d->away(n))
        return;
    d->deviceAway[size_t(n)] = true;
    log_.linkEvent(logText);
}

bool MeterLink::dropIfDeviceGone()
{
    SerialLine *line = currentPort();
    if (!line || !line->deviceGone())
        return false;
    loseDevice(settings.comPort);
    return true;
}

int MeterLink::openComPort(int speed)
{
    const int n = settings.comPort;
    if (settings.modemType != 0)
        speed = 9600;
    answerStart_ = settings.serialProtocol == 1 ? 0 : 16;
    const QString failText = QStringLiteral("Ошибка инициализации порта COM") + QString::number(n);
    if (isPortOpen(n) && d->ports[n]->deviceGone())
        loseDevice(n);
    if (!isPortOpen(n)) {
        const QString path = comPorts_.devicePath(n);
        if (n < 1 || n >= PortCount || path.isEmpty()) {
            log_.logLine(failText);
            return 1;
        }
        auto line = std::make_unique<SerialLine>();
        if (!line->open(path)) {
            if (d->away(n))
                return 1;   // still away, logged when it went: tried again at the next open
            // A device that opens but takes no line settings is a configuration failure.
            if (line->openFailure() == SerialLine::OpenFailure::NoLineSettings)
                showError(line->errorString().section(QLatin1Char(':'), 0, 0));
            else
                markAway(n, failText);
            return 1;
        }
        line->purge();
        line->setTimeouts(OpenPortTimeouts);
        if (!line->setSpeed(speed)) {
            showError(QStringLiteral("SetCommState failed"));
            return 1;
        }
        d->ports[n] = std::move(line);
        if (d->away(n)) {
            d->deviceAway[size_t(n)] = false;
            log_.linkEvent(QStringLiteral("%1: связь с устройством восстановлена").arg(portName(n)));
        }
    }
    if (settings.modemType != 0 && modem_->initState == 0) {
        modem_->initState = modem_->initialise() ? 1 : 0;
        if (modem_->initState == 0) {
            closePort(n);
            return 1;
        }
    }
    return 0;
}

void MeterLink::makeRequest(quint8 command, quint8 p1, quint8 p2, quint8 p3, quint8 p4, quint8 p5)
{
    protocol::makeRequest(meterNumber, command, p1, p2, p3, p4, p5, request_.data());
}

void MeterLink::setRequest(const QByteArray &frame)
{
    const int n = std::min(int(frame.size()), RequestBufferSize);
    std::memcpy(request_.data(), frame.constData(), size_t(n));
}

QByteArray MeterLink::requestBytes(int n) const
{
    return QByteArray(reinterpret_cast<const char *>(request_.data()), n);
}

void MeterLink::takeAnswerAt(int echoAt, int answerAt, int length)
{
    if (answerAt != answerStart_)
        std::memmove(answer_.data() + answerStart_, answer_.data() + answerAt,
                     size_t(length - answerStart_));
    // The echo is the request itself; the area ahead of the answer shows it.
    if (echoAt >= 0)
        std::memcpy(answer_.data(), request_.data(), size_t(answerStart_));
}

// --- Tries given up -----------------------------------------------------------------------

LateAnswers::Addressee MeterLink::addressee() const
{
    LateAnswers::Addressee to;
    if (settings.comPort != 0) {
        to.line = portName(settings.comPort);
    } else {
        const bool udp = settings.ipProtocol == 0;
        to.line = QStringLiteral("%1:%2:%3")
                      .arg(udp ? QStringLiteral("udp") : QStringLiteral("tcp"),
                           udp ? udpRemoteHost_ : tcpRemoteHost_)
                      .arg(udp ? udpRemotePort_ : tcpRemotePort_);
    }
    // Every family's answer names the meter (its number, TEM-106 its address byte).
    if (meterNumber != protocol::UniversalMeterNumber)
        to.device = QByteArray::number(meterNumber);
    return to;
}

void MeterLink::requestSent(int n)
{
    requestSentAtMs_ = currentClock().tickMs();
    requestLength_ = n;
    outOfStepNow_ = false;
    confirmed_ = false;
}

void MeterLink::tryGivenUp()
{
    // A request that never went out (no connection, a failed send) has no late answer.
    if (requestSentAtMs_ < 0)
        return;
    const qint64 waited = currentClock().tickMs() - requestSentAtMs_;
    requestSentAtMs_ = -1;
    lateAnswers_.givenUp(addressee(), int(std::min<qint64>(waited, LateAnswers::MaxWindowMs)), requestInHand());
}

// --- Answers in step ----------------------------------------------------------------------

bool MeterLink::sameAsLastRequest() const
{
    return lastAnswerRequest_.size() == requestLength_
        && std::memcmp(lastAnswerRequest_.constData(), request_.data(), size_t(requestLength_)) == 0;
}

MeterLink::Taking MeterLink::takingOf(const quint8 *answer, int length) const
{
    Taking t;
    if (meterNumber == protocol::UniversalMeterNumber)
        return t;
    if (lateAnswers_.owesAny() && lateAnswers_.taking(addressee()) == LateAnswers::Taking::Confirm) {
        t.now = false;
        t.windowMs = lateAnswers_.confirmMs();
        t.whileOwed = true;
        return t;
    }
    // The very copy of the last answer, for another request: that request's own answer
    // may be right behind it. One more look at the line tells.
    if (length == lastAnswer_.size() && !sameAsLastRequest()
        && std::memcmp(answer, lastAnswer_.constData(), size_t(length)) == 0) {
        t.now = false;
        t.windowMs = 0;
    }
    return t;
}

bool MeterLink::takenAlone(const Taking &taking, qint64 arrivedAtMs)
{
    confirmed_ = false;
    if (!taking.whileOwed)
        return true;
    if (requestSentAtMs_ >= 0 && arrivedAtMs - requestSentAtMs_ <= taking.windowMs) {
        // This request's own answer; the one owed was lost on its way.
        confirmed_ = true;
        return true;
    }
    lateAnswers_.owedAnswerCame(addressee());
    log_.traceText(QStringLiteral("Late answer: dropped"));
    return false;
}

void MeterLink::answerTaken(const quint8 *answer, int length)
{
    // Answer times in step only: they tell when an answer of the meter comes.
    if (requestSentAtMs_ >= 0 && !lateAnswers_.owesAny())
        lateAnswers_.answeredAfter(int(currentClock().tickMs() - requestSentAtMs_));
    requestSentAtMs_ = -1;
    if (meterNumber == protocol::UniversalMeterNumber)
        return;
    lastAnswer_.resize(length);
    std::memcpy(lastAnswer_.data(), answer, size_t(length));
    lastAnswerRequest_.resize(requestLength_);
    std::memcpy(lastAnswerRequest_.data(), request_.data(), size_t(requestLength_));
    if (confirmed_)
        lateAnswers_.inStep(addressee());
}

void MeterLink::foundOutOfStep()
{
    ++outOfStep_;
    outOfStepNow_ = true;
    requestSentAtMs_ = -1;
    // Both answers are accounted for: whatever the meter owed has come.
    lateAnswers_.inStep(addressee());
    log_.logLine(QStringLiteral("Два ответа на один запрос: запрос повторяется"));
    waitQuiet();
}

void MeterLink::strayAnswer(const QByteArray &bytes)
{
    if (lateAnswers_.owedAnswerCame(addressee()))
        return;
    // A second copy of the answer taken last answered that very request.
    if (bytes == lastAnswer_)
        return;
    ++outOfStep_;
    quietFirst_ = true;
    log_.logLine(QStringLiteral("Лишний ответ счетчика: ответы не по порядку"));
}

bool MeterLink::strayOfMeter(const QByteArray &bytes, int requestLength) const
{
    // Only the frames that repeat the meter's number tell whose they are.
    return requestLength == protocol::RequestFrameSize && meterNumber != protocol::UniversalMeterNumber
        && bytes.contains(QByteArray::fromRawData(reinterpret_cast<const char *>(request_.data()), 4));
}

void MeterLink::takeStrayBytes(SerialLine &line, int requestLength)
{
    const int queued = line.bytesAvailable();
    if (queued <= 0)
        return;
    const QByteArray bytes = line.read(queued);
    log_.trace(QStringLiteral("Late answer: <- "), bytes);
    if (strayOfMeter(bytes, requestLength))
        strayAnswer(bytes);
}

void MeterLink::waitQuiet()
{
    Clock &c = currentClock();
    qint64 lastAt = c.tickMs();
    linkwait::waitUntil(LateAnswers::MaxWindowMs, [&](int slice) {
        if (cancelNow()) {
            waitCancelled_ = true;
            return true;
        }
        if (dropFromLine(slice) > 0)
            lastAt = c.tickMs();
        return c.tickMs() - lastAt >= LateAnswers::QuietMs;
    });
}

int MeterLink::checkStep()
{
    // The far end's chance to bring what it still sends.
    currentClock().sleepMs(0);
    if (settings.comPort != 0) {
        if (SerialLine *line = currentPort())
            takeStrayBytes(*line, requestLength_);
    } else if (settings.ipProtocol == 0) {
        // In real time the call that took the answer looked behind it a moment ago and
        // the far end had no other chance since: that look stands.
        if (!(d->nothingBehind && &currentClock() == &systemClock()))
            takeStrayDatagrams();
        d->nothingBehind = false;
    } else {
        takeStrayTcpBytes(requestLength_);
    }
    return outOfStep_;
}

int MeterLink::watchAfterLastAnswer()
{
    Clock &c = currentClock();
    const int before = outOfStep_;
    // An answer taken for the last request that was another request's leaves the last
    // request's own to come as this meter's answers come: within the time an answer held
    // for a second one waits for it. (The answer of a try given up before the last one
    // was owed no longer: the last answer was taken only once none followed it.)
    const int window = lateAnswers_.confirmMs();
    waitCancelled_ = false;
    // A stream line's bytes are judged once it has fallen quiet, so that a copy of the
    // last answer that comes in pieces is seen whole.
    QByteArray burst;
    qint64 lastAt = c.tickMs();
    auto judgeBurst = [&] {
        if (!burst.isEmpty() && !onlyCopiesOfLastAnswer(burst) && strayOfMeter(burst, requestLength_))
            strayAnswer(burst);
        burst.clear();
    };
    d->countStrays = true;   // a datagram is judged as it comes
    linkwait::waitUntil(window, [&](int slice) {
        if (cancelNow()) {
            waitCancelled_ = true;
            return true;
        }
        if (dropFromLine(slice, &burst) > 0)
            lastAt = c.tickMs();
        else if (c.tickMs() - lastAt >= LateAnswers::QuietMs)
            judgeBurst();
        return outOfStep_ != before;
    });
    d->countStrays = false;
    if (!waitCancelled_)
        judgeBurst();
    return outOfStep_;
}

int MeterLink::takeWholeSerialAnswer(SerialLine &line, const quint8 *answer, int length, int *t)
{
    const qint64 arrivedAt = currentClock().tickMs();
    const Taking taking = takingOf(answer, length);
    if (!taking.now) {
        if (secondAnswerOnSerial(line, answer, length, length, t, taking.windowMs)) {
            foundOutOfStep();
            return protocol::ExchangeNoAnswer;
        }
        if (!takenAlone(taking, arrivedAt)) {
            // The late answer of a try given up to another request: none of this one.
            line.purge();
            log_.logLine(QStringLiteral("No answer"));
            tryGivenUp();
            return protocol::ExchangeNoAnswer;
        }
    }
    keepSerialAnswer(line, answer, length, length, *t);
    return protocol::ExchangeOk;
}

void MeterLink::keepSerialAnswer(SerialLine &line, const quint8 *answer, int length, int answerEnd, int t)
{
    answerTaken(answer, length);
    // What came behind the answer is none of it. Another answer of the meter there (a
    // copy of this one is none) was this request's own or the next one's: the answer
    // taken may be another request's, so the line is out of step.
    QByteArray behind(reinterpret_cast<const char *>(answer_.data()) + answerEnd, std::max(t - answerEnd, 0));
    const int queued = line.bytesAvailable();
    if (queued > 0)
        behind += line.read(queued);
    line.purge();
    if (behind.isEmpty())
        return;
    log_.trace(QStringLiteral("Late answer: <- "), behind);
    if (!onlyCopiesOfLastAnswer(behind) && strayOfMeter(behind, requestLength_))
        strayAnswer(behind);
}

void MeterLink::answerOfAnotherCommand(SerialLine &line, const quint8 *answer, int length, int answerEnd, int t)
{
    QByteArray bytes(reinterpret_cast<const char *>(answer), length);
    bytes.append(reinterpret_cast<const char *>(answer_.data()) + answerEnd, std::max(t - answerEnd, 0));
    const int queued = line.bytesAvailable();
    if (queued > 0)
        bytes += line.read(queued);
    line.purge();
    if (!onlyCopiesOfLastAnswer(bytes) && strayOfMeter(bytes, requestLength_))
        strayAnswer(bytes);
}

bool MeterLink::onlyCopiesOfLastAnswer(const QByteArray &bytes) const
{
    if (lastAnswer_.isEmpty())
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += lastAnswer_.size()) {
        const qsizetype n = std::min(lastAnswer_.size(), bytes.size() - at);
        if (std::memcmp(bytes.constData() + at, lastAnswer_.constData(), size_t(n)) != 0)
            return false;
    }
    return true;
}

bool MeterLink::secondAnswerOnSerial(SerialLine &line, const quint8 *answer, int length, int answerEnd, int *t,
                                     int windowMs)
{
    // What follows the answer: a copy of it (as often as it comes) is none.
    auto secondCame = [&] {
        for (int at = answerEnd; at < *t; at += length) {
            const int compared = std::min(length, *t - at);
            if (std::memcmp(answer_.data() + at, answer, size_t(compared)) != 0)
                return true;
        }
        return false;
    };
    auto readOn = [&](int slice) {
        if (line.bytesAvailable() <= 0 && !(slice > 0 && line.waitReadable(slice)))
            return false;
        const int queued = line.bytesAvailable();
        const int room = AnswerBufferSize - *t;
        if (queued <= 0 || room <= 0)
            return room <= 0;
        const QByteArray bytes = line.read(std::min(queued, room));
        std::memcpy(answer_.data() + *t, bytes.constData(), size_t(bytes.size()));
        *t += int(bytes.size());
        return secondCame();
    };
    bool second = secondCame() || linkwait::waitUntil(windowMs, readOn);
    if (!second) {
        // One look after the far end had its chance, also when the window is none.
        currentClock().sleepMs(0);
        second = readOn(0);
    }
    return second;
}

int MeterLink::dropFromLine(int sliceMs, QByteArray *taken)
{
    if (settings.comPort != 0) {
        SerialLine *line = currentPort();
        return line ? LateAnswers::dropFromSerialLine(*line, sliceMs, [this, taken](const QByteArray &bytes) {
            log_.trace(QStringLiteral("Late answer: <- "), bytes);
            if (taken)
                *taken += bytes;
        })
                    : 0;
    }
    if (settings.ipProtocol == 0) {
        if (!d->udp)
            return 0;
        // Nothing awaits an answer now: every datagram of the meter is a late one.
        const int before = d->lateDatagrams;
        pollfd p{int(d->udp->socketDescriptor()), POLLIN, 0};
        if (d->hasBehindAnswer || ::poll(&p, 1, std::max(sliceMs, 0)) > 0)
            receiveQueued(false);
        return d->lateDatagrams - before;
    }
    if (!tcpConnected() || (d->tcp->bytesAvailable() <= 0 && !(sliceMs > 0 && d->tcp->waitForReadyRead(sliceMs))))
        return 0;
    const QByteArray bytes = d->tcp->readAll();
    log_.trace(QStringLiteral("Late answer: <- "), bytes);
    if (taken)
        *taken += bytes;
    return int(bytes.size());
}

bool MeterLink::dropLateAnswers()
{
    waitCancelled_ = false;
    // Most requests follow an answered one: nothing to look up.
    if (!lateAnswers_.pending())
        return true;
    const bool done = lateAnswers_.dropLateAnswer(addressee(), [this](int slice) { return dropFromLine(slice); },
                                                  [this] { return cancelNow(); });
    waitCancelled_ = !done;
    return done;
}

} // namespace exchange
