#pragma once
// The console's reader thread: connects, reads the limits block once, then sends the
// queued keys and reads the display until it is asked to stop. At most one runs:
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
    // Waits for a key or the retry pause; false when the reader is to stop.
    bool awaitRetry();
    // A control request with `data`; false when the device did not answer.
    bool control(const QByteArray &data);
    void pollLoop();
    void sendKey(uint8_t code);

    ConsoleLink &link_;
    ConsoleView &view_;
    ReaderSettings settings_;
    std::shared_ptr<DeviceNumber> number_;
};

} // namespace console
