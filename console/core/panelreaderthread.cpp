#include "console/core/panelreaderthread.h"

#include "console/core/consolelink.h"
#include "console/core/displayreply.h"
#include "console/core/keyqueue.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <exception>

namespace console {

namespace {

// Every request of the reader: 16 bytes out, up to 72 back, factors 100, two tries
// 100 ms apart.
constexpr int RequestLength = 16;
constexpr int ReplyLength = 72;
constexpr int Factor = 100;
constexpr int Tries = 2;
constexpr int TryPauseMs = 100;

constexpr uint8_t SubKey = 1;
constexpr uint8_t SubLine1 = 0;
constexpr uint8_t SubLine2 = 2;
constexpr uint8_t SubDisplay = 10;
constexpr uint8_t SubRestart = 13;
constexpr uint8_t ThresholdsGroup = 20;

constexpr int IdlePauseMs = 300;
constexpr int KeyPauseMs = 40;
constexpr int RestartShownMs = 200;
constexpr int RetryPauseMs = 3000;

const QString NoLink = QStringLiteral("Нет связи");

// Counts this reader among the running ones for as long as it lives.
struct RunningReader {
    RunningReader() : count(++ReaderThreadCount) {}
    ~RunningReader() { --ReaderThreadCount; }
    const int count;
};

} // namespace

PanelReaderThread::PanelReaderThread(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings,
                         std::shared_ptr<DeviceNumber> number, QObject *parent)
    : QThread(parent), link_(link), view_(view), settings_(settings), number_(std::move(number))
{
}

void PanelReaderThread::run()
{
    Execute();
}

void PanelReaderThread::Execute()
{
    const RunningReader running;
    if (running.count > 1)
        return;   // another reader has the device
    // Until the device answers, the connection is tried again on every key and every
    // few seconds.
    while (!ConnectDevice(link_, view_, settings_, *number_)) {
        if (!awaitRetry())
            return;
    }
    Values.fill(0.0f);
    ReadParamBlock();
    try {
        pollLoop();
    } catch (const std::exception &) {
        view_.ReportError(QStringLiteral("Ошибка при работе с портом"));
    }
}

bool PanelReaderThread::awaitRetry()
{
    uint8_t code = 0;
    currentClock().sleepMs(RetryPauseMs, [&] { return isInterruptionRequested() || PeekKey(code); });
    if (isInterruptionRequested())
        return false;
    // A key pressed without a link only asks for the next try.
    ClearKeyQueue();
    return true;
}

int PanelReaderThread::lineMode() const
{
    if (link_.EchoMode)
        return ConsoleLink::ModeEcho;
    if (link_.KeyedMode)
        return ConsoleLink::ModeKeyed;
    return ConsoleLink::ModePlain;
}

bool PanelReaderThread::control(const QByteArray &data)
{
    return link_.DeviceRequest(protocol::CMD_CONTROL, lineMode(), RequestLength, ReplyLength, Factor, Factor,
                               Tries, TryPauseMs, data);
}

void PanelReaderThread::pollLoop()
{
    while (!isInterruptionRequested()) {
        uint8_t code = 0;
        if (!PeekKey(code)) {
            ReadDisplay();
            SpinWait(IdlePauseMs);
            continue;
        }
        sendKey(code);
        SpinWait(KeyPauseMs);
        ReadDisplay();
        SpinWait(KeyPauseMs);
    }
}

void PanelReaderThread::sendKey(uint8_t code)
{
    const bool restart = code == KeyRestart;
    const QByteArray data = restart ? QByteArray(1, char(SubRestart)) + char(0) : QByteArray(1, char(SubKey)) + char(code);
    if (control(data))
        view_.SetWindowIcon(0);
    if (!restart) {
        RemoveFirstKey();
        return;
    }
    view_.ShowLines(statusText(QStringLiteral("Перезапуск")));
    SpinWait(RestartShownMs);
    // Keys pressed while the device restarts are dropped.
    ClearKeyQueue();
}

int PanelReaderThread::ReadDisplay()
{
    DisplayLines shown;
    const quint32 number = number_->value();
    link_.SetDeviceAddress(number);
    view_.ShowNumber(QString::number(number));
    int result = 0;
    if (!control(QByteArray(1, char(SubDisplay)))) {
        shown = statusText(NoLink);
        result = 2;
    } else if (link_.ReplyBuffer[4] == 0) {
        // No display in the reply: the two lines one by one.
        if (control(QByteArray(1, char(SubLine1)))) {
            shown.line1 = decodeLineReply(link_.replyBytes());
            if (control(QByteArray(1, char(SubLine2))))
                shown.line2 = decodeLineReply(link_.replyBytes());
            else
                result = 2;
        } else {
            result = 2;
        }
        if (result == 2)
            shown = statusText(NoLink);
    } else {
        shown = decodeDisplayReply(link_.replyBytes());
    }
    view_.ShowLines(shown);
    return result;
}

void PanelReaderThread::ReadParamBlock()
{
    QByteArray data(3, '\0');
    data[0] = char(ThresholdsGroup);   // circuit 0
    if (link_.DeviceRequest(protocol::CMD_READ_BLOCK, lineMode(), RequestLength, ReplyLength, Factor, Factor, Tries,
                            TryPauseMs, data))
        decodeLimitsBlock(link_.replyBytes(), Values);
    view_.ShowParams(Values);
}

} // namespace console
