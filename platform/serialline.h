#pragma once
// A serial port on termios with the Windows port rules the exchange code relies on:
// raw 8N1, read time-outs made of an interval, a per-byte multiplier and a constant,
// purge and drain, DTR control. Also opens pseudo-terminals (the simulators).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class IniFile;

class SerialLine {
public:
    struct Timeouts {
        // As COMMTIMEOUTS: a read of n bytes ends after interval ms of silence between
        // bytes (counted from the first byte on), or after multiplier*n + constant ms in
        // total, whichever comes first. interval 0 = no interval limit; multiplier and
        // constant 0 = no total limit; all zero = wait until n bytes arrive. Every wait
        // is capped at ReadWaitCapMs. interval = MAXDWORD with multiplier and
        // constant 0 = return at once with what is there.
        quint32 interval = 0;
        quint32 multiplier = 0;
        quint32 constant = 0;
    };
    static constexpr quint32 MaxDword = 0xFFFFFFFFu;
    // Longest any single read may wait, whatever the time-outs say (all-zero time-outs,
    // an interval without a total, or a huge total would otherwise wait for ever).
    static constexpr int ReadWaitCapMs = 60000;
    // Longest a write may wait for the line to take the bytes.
    static constexpr int WriteWaitCapMs = 10000;

    SerialLine();
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    bool open(const QString &devicePath);
    // Why the last open failed: no device to open, or a device that took no line
    // settings (a configuration fault rather than an unplugged device).
    enum class OpenFailure { None, NoDevice, NoLineSettings };
    OpenFailure openFailure() const { return openFailure_; }
    void close();
    bool isOpen() const;
    int fd() const;
    const QString &devicePath() const;
    QString errorString() const;  // English, as the platform reports it

    bool setSpeed(int baud);      // 8N1, no flow control; 300 ... 115200 and 230400
    static bool isSupportedSpeed(int baud);
    // A speed outside the standard list (76800) through the kernel's custom-speed
    // call; false when the port does not take it.
    bool setCustomSpeed(int baud);
    int speed() const;
    void setTimeouts(const Timeouts &t);
    const Timeouts &timeouts() const;
    // Read time-outs count on the clock in use (platform/clock): the system clock, or a
    // test's manual clock, on which a simulated device's pauses count too, so how many
    // reads an answer in pieces takes never depends on the machine's load.
    void setTimedByClock(bool on) { timedByClock_ = on; }

    qint64 write(const QByteArray &bytes);   // whole buffer or -1
    // Reads up to maxBytes under the time-out rules; returns what came (maybe empty).
    QByteArray read(int maxBytes);
    // Bytes waiting in the input queue now.
    int bytesAvailable() const;
    // Waits up to ms for input to arrive; true when some is there.
    bool waitReadable(int ms);

    void purge();   // drop input and output queues (tcflush)
    void drain();   // wait until output is sent (tcdrain)
    // DTR through TIOCM*; on a pseudo-terminal this fails, which is no fault: it is
    // not tried again while the port stays open, and nothing is said.
    bool setDtr(bool on);
    // False once DTR control has failed as on a pseudo-terminal (until the next open).
    bool hasModemLines() const { return !noModemLines_; }
    // The device behind the line has gone (unplugged, its far side closed: the line
    // hung up, or an operation failed with an input/output error); nothing passes any
    // more until the device is opened anew. Looks at the line now when nothing has
    // failed yet.
    bool deviceGone();

private:
    // Appends what the input queue holds now (up to maxBytes in all); false on a read error.
    bool readQueued(QByteArray &out, int maxBytes);
    bool onManualClock() const;
    qint64 nowMs() const;
    // Waits up to ms for input; returns the poll events, 0 on time-out, -1 on error.
    int waitForInput(int ms);
    // error_ from errno after a failed `what`; an errno that means the device is gone
    // marks it so.
    void noteSystemError(const char *what);

    int fd_ = -1;
    int speed_ = 0;
    QString path_;
    QString error_;
    Timeouts timeouts_;
    bool noModemLines_ = false;   // DTR control failed as on a pseudo-terminal
    bool gone_ = false;           // the device has gone (until the next open)
    bool timedByClock_ = false;
    OpenFailure openFailure_ = OpenFailure::None;
};

// Marks an open serial device as taken, as a Windows COM handle keeps its port: the
// exclusive mode keeps other opens out, and an advisory lock shows the other programs
// that the port is taken where the exclusive mode does not hold (a privileged user).
// System calls only, so a child process may call it between fork and exec.
void claimSerialDevice(int fd);
// Whether another open of the device holds the claim; `fd` is an open of the device.
bool serialDeviceClaimedElsewhere(int fd);

// "COM"+n to a device path: [ComPorts] COMn=/dev/... from the program's own INI,
// else /dev/ttyS(n-1).
class ComPortMap {
public:
    ComPortMap() = default;
    explicit ComPortMap(const IniFile &ini);
    void load(const IniFile &ini);
    void set(int number, const QString &devicePath);
    QString devicePath(int number) const;
    // Port numbers (1..255) whose mapped device exists, ascending.
    QList<int> existingPorts() const;
private:
    QMap<int, QString> map_;
};
