#include "collector_reader/core/collectorlink.h"

#include "collector_reader/core/collectorview.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <algorithm>

namespace collector {

namespace {

constexpr int CommandByte = 4;
constexpr int MinReplyBytes = 3;

// Time-outs of an open port, and of an exchange's reply reads.
const SerialLine::Timeouts OpeningTimeouts{2, 1, 1};
const SerialLine::Timeouts ReplyTimeouts{2, 2, 100};

QString hexByte(uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

int comPortNumber(const QString &portName)
{
    if (!portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = portName.mid(3).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

CollectorLink::CollectorLink(CollectorView &view, const WorkProgress &progress, const RunStop &stop)
    : view_(view), progress_(progress), stop_(stop)
{
    port_.setTimedByClock(true);
    resetAddress();
}

void CollectorLink::resetAddress()
{
    protocol::encodeBcdNumber(protocol::UniversalMeterNumber, address.data());
}

int CollectorLink::OpenComPort(int baud)
{
    port_.close();
    const int number = comPortNumber(portName_);
    if (number == 0 || !port_.open(portMap_.devicePath(number))) {
        view_.ask(QString::fromUtf8(MessageCaption),
                  QStringLiteral("Ошибка инициализации порта ") + portName_, Prompter::Critical);
        return 1;
    }
    port_.purge();
    port_.setTimeouts(OpeningTimeouts);
    if (!port_.setSpeed(baud)) {
        view_.ask(QString::fromUtf8(MessageCaption), QStringLiteral("SetCommState failed"),
                  Prompter::Critical);
        return 1;
    }
    return 0;
}

void CollectorLink::BuildCollectorRequest(uint8_t sub, uint8_t p6, uint8_t p7, uint8_t p8,
                                          uint8_t p9, uint8_t p10, uint8_t p11, uint8_t p12,
                                          uint8_t p13)
{
    request_ = collector::BuildCollectorRequest(address, sub, p6, p7, p8, p9, p10, p11, p12, p13);
}

LateAnswers::Addressee CollectorLink::addressee() const
{
    LateAnswers::Addressee to;
    to.line = port_.devicePath();
    uint8_t universal[4];
    protocol::encodeBcdNumber(protocol::UniversalMeterNumber, universal);
    const auto *asked = reinterpret_cast<const uint8_t *>(request_.constData());
    if (request_.size() >= 4 && !std::equal(universal, universal + 4, asked))
        to.device = request_.left(4);
    return to;
}

int CollectorLink::noAnswer()
{
    // The window for its late reply counts from how long this try waited for it.
    const int waited = requestSentAtMs_ < 0 ? 0 : int(currentClock().tickMs() - requestSentAtMs_);
    requestSentAtMs_ = -1;
    lateAnswers_.givenUp(addressee(), waited);
    port_.purge();
    view_.log(QStringLiteral("Нет ответа"));
    return protocol::ExchangeNoAnswer;
}

int CollectorLink::CollectorExchange(int replyLength)
{
    replyLength = std::clamp(replyLength, MinReplyBytes, ReplyBufferSize);
    if (!port_.isOpen())
        return noAnswer();
    port_.setTimeouts(ReplyTimeouts);
    lateAnswers_.dropLateAnswer(addressee(), port_, [this] { return stop_.requested(); });
    port_.purge();
    // The collector listens while DTR is low; the reply comes once it is raised again.
    if (!port_.setDtr(false))
        view_.log(port_.errorString());
    // The request's bytes leave back to back, as one write puts them on the line; DTR
    // goes up once they are out (a line without modem lines has nothing to wait for).
    port_.write(request_);
    requestSentAtMs_ = currentClock().tickMs();
    if (port_.hasModemLines())
        port_.drain();
    if (!port_.setDtr(true))
        view_.log(port_.errorString());

    int received = 0;
    for (int reads = 0;; ++reads) {
        const QByteArray piece = port_.read(replyLength - received);
        std::copy(piece.begin(), piece.end(), reply_.begin() + received);
        received += piece.size();
        if (received < MinReplyBytes || reads >= MaxReplyReads)
            return noAnswer();
        if (received >= replyLength)
            break;
        // While the rest of a reply in pieces is awaited, the owner breathes.
        progress_.breathe();
    }
    // Only a reply whose check bytes hold is the collector's: anything else is noise
    // on the line, counted and told once per reading (reportNoise).
    if (!protocol::checkBytesMatch(reply_.data(), replyLength - 2) || !fromCollectorAsked()) {
        ++noiseReplies_;
        return protocol::ExchangeBadCheck;
    }
    if (reply_[CommandByte] != uint8_t(request_.at(CommandByte))) {
        port_.purge();
        view_.log(QStringLiteral("Ресурс занят 0x") + hexByte(reply_[CommandByte]));
        sectorTries_ = 0;
        return protocol::ExchangeOtherCommand;
    }
    // Nothing more is read now: whatever still comes goes with the next exchange's purge.
    return protocol::ExchangeOk;
}

bool CollectorLink::fromCollectorAsked() const
{
    // A reply repeats the address it was asked at, unless that was the universal one.
    const auto *asked = reinterpret_cast<const uint8_t *>(request_.constData());
    uint8_t universal[4];
    protocol::encodeBcdNumber(protocol::UniversalMeterNumber, universal);
    return std::equal(universal, universal + 4, asked) || std::equal(asked, asked + 4, reply_.begin());
}

void CollectorLink::reportNoise()
{
    if (noiseReplies_ == 0)
        return;
    view_.log(QStringLiteral("Ошибка КС: ответов с помехами %1").arg(noiseReplies_));
    noiseReplies_ = 0;
}

bool CollectorLink::exchangeTries(int tries, int replyLength, bool stopCheck, int pauseAfterFailMs)
{
    for (int t = 0; t < tries; ++t) {
        progress_.breathe();
        if (stopCheck && stop_.requested())
            return false;
        if (CollectorExchange(replyLength) == protocol::ExchangeOk)
            return true;
        if (pauseAfterFailMs > 0)
            WaitTicks(pauseAfterFailMs);
    }
    return false;
}

int CollectorLink::sectorCommand(int replyLength)
{
    sectorTries_ = 0;
    int busyInARow = 0;
    for (;;) {
        ++sectorTries_;
        progress_.breathe();
        if (stop_.requested())
            return SectorStopped;
        const int result = CollectorExchange(replyLength);
        if (result == protocol::ExchangeOk)
            return SectorOk;
        // A busy reply gives the try back, but not for ever.
        busyInARow = result == protocol::ExchangeOtherCommand ? busyInARow + 1 : 0;
        if (busyInARow >= BusyReplyLimit || sectorTries_ >= SectorTryLimit)
            return SectorNoAnswer;
    }
}

int CollectorLink::SelectSector(int sector, int page)
{
    BuildCollectorRequest(protocol::CMD_US_SELECT_SECTOR, uint8_t(sector), uint8_t(page));
    const int result = sectorCommand(protocol::CollectorShortReply);
    if (result != SectorOk)
        return result;
    return (reply_[5] & protocol::SectorNotNormalBit) ? SectorNotNormal : SectorOk;
}

int CollectorLink::ReadSectorData(int length, int wordOffset)
{
    BuildCollectorRequest(protocol::CMD_US_READ_SECTOR, uint8_t(length), uint8_t(wordOffset));
    return sectorCommand(protocol::sectorReadReplyLength(length));
}

int CollectorLink::SetCollectorBaud(int index)
{
    index = clampSpeedIndex(index);
    BuildCollectorRequest(protocol::CMD_US_SET_SPEED, speedCodeOfIndex(index));
    view_.log(QStringLiteral("Установка скорости обмена: %1").arg(baudOfSpeedIndex(index)));
    if (!exchangeTries(4, protocol::CollectorShortReply))
        return 255;
    port_.close();
    if (OpenComPort(baudOfSpeedIndex(index)) != 0)
        return 255;
    return index;
}

QStringList CollectorLink::ScanComPorts()
{
    QStringList found;
    for (int n : portMap_.existingPorts()) {
        progress_.breathe();
        SerialLine probe;
        if (probe.open(portMap_.devicePath(n)))
            found.append(QStringLiteral("COM%1").arg(n));
    }
    return found;
}

void CollectorLink::WaitTicks(int ms)
{
    currentClock().sleepMs(ms);
}

} // namespace collector
