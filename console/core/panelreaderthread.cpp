#include "console/core/panelreaderthread.h"

#include "console/core/consolelink.h"
#include "console/core/displayreply.h"
#include "console/core/keyqueue.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <QFile>

#include <exception>
#include <sys/stat.h>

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
// Display polls in a row without an answer after which the link is made anew.
constexpr int PollsBeforeReconnect = 3;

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
    Connection connection = Connection::First;
    for (;;) {
        // Until the device answers, the connection is tried again on every key, every
        // few seconds and as soon as another device is behind the port.
        while (!ConnectDevice(link_, view_, settings_, *number_, connection)) {
            if (!awaitRetry())
                return;
        }
        Values.fill(0.0f);
        ReadParamBlock();
        try {
            if (!pollUntilLinkLost())
                return;
        } catch (const std::exception &) {
            view_.ReportError(QStringLiteral("Ошибка при работе с портом"));
            return;
        }
        // "Нет связи" stays shown while the link is made anew.
        connection = Connection::Again;
        if (!awaitRetry())
            return;
    }
}

bool PanelReaderThread::awaitRetry()
{
    const quint64 device = portDevice();
    uint8_t code = 0;
    currentClock().sleepMs(RetryPauseMs, [&] {
        return isInterruptionRequested() || PeekKey(code) || portDevice() != device;
    });
    if (isInterruptionRequested())
        return false;
    // A key pressed without a link only asks for the next try.
    ClearKeyQueue();
    return true;
}

quint64 PanelReaderThread::portDevice() const
{
    if (settings_.ethernet())
        return 0;
    const QString path = link_.DevicePathOf(settings_.portName);
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // A device node made anew differs in its number or its change time.
    return (quint64(st.st_rdev) << 32) ^ quint64(st.st_ino) ^ (quint64(st.st_ctim.tv_sec) << 16)
        ^ quint64(st.st_ctim.tv_nsec);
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

bool PanelReaderThread::pollUntilLinkLost()
{
    int unanswered = 0;
    while (!isInterruptionRequested()) {
        uint8_t code = 0;
        const bool key = PeekKey(code);
        if (key) {
            sendKey(code);
            SpinWait(KeyPauseMs);
        }
        unanswered = ReadDisplay() == 0 ? 0 : unanswered + 1;
        if (unanswered >= PollsBeforeReconnect || link_.LineGone())
            return true;
        SpinWait(key ? KeyPauseMs : IdlePauseMs);
    }
    return false;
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
