#pragma once
// The console's reader thread: connects, reads the limits block, then sends the queued
// keys and reads the display until it is asked to stop; a link that is lost is made
// anew by itself. At most one runs:
// a second one ends at once without touching the device.
#include "console/core/connectdevice.h"
#include "console/core/consoleview.h"

#include <QByteArray>
#include <QThread>

#include <memory>

namespace console {

class ConsoleLink;

class PanelReaderThread : public QThread {
    Q_OBJECT
public:
    // `view` is called from this thread: hand it a QueuedConsoleView.
    PanelReaderThread(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings,
                std::shared_ptr<DeviceNumber> number, QObject *parent = nullptr);

    void Execute();
    // One display poll: 0, or 2 when the device did not answer.
    int ReadDisplay();
    void ReadParamBlock();

    ParamValues Values{};

protected:
    void run() override;

private:
    int lineMode() const;
    // Waits for a key, the retry pause or another device behind the port; false when
    // the reader is to stop.
    bool awaitRetry();
    // Identifies the device behind the port's path now (0 when there is none), so a
    // device put in place of the one that went is noticed.
    quint64 portDevice() const;
    // A control request with `data`; false when the device did not answer.
    bool control(const QByteArray &data);
    // Polls the display and sends the keys; true when the link was lost (the line stopped
    // answering or its device went), false when the reader is to stop.
    bool pollUntilLinkLost();
    void sendKey(uint8_t code);

    ConsoleLink &link_;
    ConsoleView &view_;
    ReaderSettings settings_;
    std::shared_ptr<DeviceNumber> number_;
};

} // namespace console
