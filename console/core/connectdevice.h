#pragma once
// The connection the reader thread makes first: the port, a Hayes modem on it
// (probe, initialisation by modem type, dialling), then the device found or checked;
// and the modem hang-up the window runs at close.
#include <QMutex>
#include <QString>
#include <QStringList>

namespace console {

class ConsoleLink;
class ConsoleView;

// The window's settings a reader takes when it starts.
struct ReaderSettings {
    QString portName;         // "COM3" or "ETHERNET"
    QString speedText;        // "9600" ... "115200"
    int modemType = 0;        // 0 "Нет", 1 "ZYXEL", 2 "GSM", 3 "ACORP"
    QString telephone;
    QString deviceNumber;     // the address field when the reader starts; empty = search
    bool ethernet() const { return portName == QLatin1String("ETHERNET"); }
    int speed() const;        // 9600 when the text is not a number
};

// The device number the window holds in its address field, handed to the reader
// whenever it changes.
class DeviceNumber {
public:
    void set(const QString &text);
    QString text() const;
    // The number, 0 when the text is not one.
    quint32 value() const;
private:
    mutable QMutex mutex_;
    QString text_;
};

// Initialisation strings of a modem type, with their time limits.
struct ModemInitStep {
    QString command;
    int limitMs;
};
QList<ModemInitStep> modemInitSteps(int modemType);
// The GSM configuration string, sent first; its answer is not used.
extern const char *const GsmConfigString;

// True when the reader may go on polling. A reconnection after the link was lost keeps
// "Нет связи" shown while it tries (no "Соединение...", no "Связь установлена"), and
// shows it again when the try fails.
enum class Connection { First, Again };
bool ConnectDevice(ConsoleLink &link, ConsoleView &view, const ReaderSettings &settings, DeviceNumber &number,
                   Connection connection = Connection::First);
// "+++" / "AT" until a modem answers OK (three rounds at most), then ATH.
void HangUpModem(ConsoleLink &link);

} // namespace console
