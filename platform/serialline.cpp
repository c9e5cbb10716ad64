#include "platform/serialline.h"
#include "platform/clock.h"
#include "platform/inifile.h"

#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

struct SpeedEntry {
    int baud;
    speed_t code;
};

const SpeedEntry SpeedCodes[] = {
    {300, B300},       {600, B600},       {1200, B1200},   {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
};

bool speedCode(int baud, speed_t &code)
{
    for (const SpeedEntry &e : SpeedCodes) {
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    }
    return false;
}

int baudOf(speed_t code)
{
    for (const SpeedEntry &e : SpeedCodes) {
        if (e.code == code)
            return e.baud;
    }
    return 0;
}

qint64 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Errors that mean the device itself is gone: unplugged, or a pseudo-terminal whose
// other side has closed.
bool isDeviceGoneError(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Raw 8N1, no flow control, no line editing: bytes pass through untouched.
void makeRaw8N1(termios &t)
{
    cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

// Waits up to ms for `events` on fd; returns the poll revents, 0 on time-out, -1 on error.
int pollFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, std::max(ms, 0));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r;
        return p.revents;
    }
}

} // namespace

void claimSerialDevice(int fd)
{
    ::ioctl(fd, TIOCEXCL);
    // Taken by another open already: the exclusive mode did not keep this one out, so
    // the port is shared anyway and the mark changes nothing.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
}

bool serialDeviceClaimedElsewhere(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

SerialLine::SerialLine() = default;

SerialLine::~SerialLine()
{
    close();
}

bool SerialLine::open(const QString &devicePath)
{
    close();
    path_ = devicePath;
    error_.clear();
    noModemLines_ = false;
    gone_ = false;
    openFailure_ = OpenFailure::None;
    const int fd = ::open(QFile::encodeName(devicePath).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = systemError("CreateFile failed");
        openFailure_ = OpenFailure::NoDevice;
        return false;
    }
    // The port is not shared, as a Windows COM handle is not.
    claimSerialDevice(fd);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        error_ = systemError("GetCommState failed");
        openFailure_ = OpenFailure::NoLineSettings;
        ::close(fd);
        return false;
    }
    makeRaw8N1(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        error_ = systemError("SetCommState failed");
        openFailure_ = OpenFailure::NoLineSettings;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    speed_ = baudOf(cfgetospeed(&t));
    return true;
}

void SerialLine::close()
{
    if (fd_ >= 0) {
        // A pseudo-terminal outlives our handle (its other side keeps it), and the
        // exclusive mark would lock us out of opening it again.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    speed_ = 0;
}

bool SerialLine::isOpen() const
{
    return fd_ >= 0;
}

int SerialLine::fd() const
{
    return fd_;
}

const QString &SerialLine::devicePath() const
{
    return path_;
}

QString SerialLine::errorString() const
{
    return error_;
}

bool SerialLine::isSupportedSpeed(int baud)
{
    speed_t code;
    return speedCode(baud, code);
}

bool SerialLine::setSpeed(int baud)
{
    speed_t code;
    if (!speedCode(baud, code)) {
        error_ = QStringLiteral("SetCommState failed: unsupported speed %1").arg(baud);
        return false;
    }
    if (fd_ < 0) {
        error_ = QStringLiteral("SetCommState failed: port not open");
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        noteSystemError("GetCommState failed");
        return false;
    }
    makeRaw8N1(t);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        noteSystemError("SetCommState failed");
        return false;
    }
    speed_ = baud;
    return true;
}

int SerialLine::speed() const
{
    return speed_;
}

void SerialLine::setTimeouts(const Timeouts &t)
{
    timeouts_ = t;
}

const SerialLine::Timeouts &SerialLine::timeouts() const
{
    return timeouts_;
}

qint64 SerialLine::write(const QByteArray &bytes)
{
    if (fd_ < 0) {
        error_ = QStringLiteral("WriteFile failed: port not open");
        return -1;
    }
    const qint64 deadline = monotonicMs() + WriteWaitCapMs;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
            noteSystemError("WriteFile failed");
            return -1;
        }
        const qint64 left = deadline - monotonicMs();
        if (left <= 0 || pollFor(fd_, POLLOUT, int(left)) <= 0) {
            error_ = QStringLiteral("WriteFile failed: the line takes no more bytes");
            return -1;
        }
    }
    return done;
}

QByteArray SerialLine::read(int maxBytes)
{
    QByteArray out;
    if (fd_ < 0 || maxBytes <= 0)
        return out;
    const Timeouts t = timeouts_;
    // interval MAXDWORD with no total: hand over what is queued now and return.
    if (t.interval == MaxDword && t.multiplier == 0 && t.constant == 0) {
        readQueued(out, maxBytes);
        return out;
    }
    const qint64 start = nowMs();
    const bool totalLimit = t.multiplier != 0 || t.constant != 0;
    const qint64 total = totalLimit ? qint64(t.multiplier) * maxBytes + t.constant : ReadWaitCapMs;
    const qint64 totalDeadline = start + std::min<qint64>(total, ReadWaitCapMs);
    // The interval counts from the last byte received; MAXDWORD means no interval limit.
    const bool intervalLimit = t.interval != 0 && t.interval != MaxDword;
    qint64 lastByteAt = -1;
    while (out.size() < maxBytes) {
        const qint64 now = nowMs();
        qint64 wait = totalDeadline - now;
        if (intervalLimit && lastByteAt >= 0)
            wait = std::min(wait, lastByteAt + qint64(t.interval) - now);
        if (wait <= 0)
            break;
        const int events = waitForInput(int(wait));
        if (events < 0) {
            noteSystemError("ReadFile failed");
            break;
        }
        if (events == 0)
            continue;
        const int before = out.size();
        if (!readQueued(out, maxBytes))
            break;
        if (out.size() > before)
            lastByteAt = nowMs();
        else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            // The line hung up: nothing more will come.
            gone_ = true;
            error_ = QStringLiteral("ReadFile failed: the line hung up");
            break;
        }
    }
    return out;
}

bool SerialLine::readQueued(QByteArray &out, int maxBytes)
{
    while (out.size() < maxBytes) {
        char buf[4096];
        const size_t want = std::min<size_t>(sizeof buf, size_t(maxBytes - out.size()));
        const ssize_t r = ::read(fd_, buf, want);
        if (r > 0) {
            out.append(buf, int(r));
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // EIO: a pseudo-terminal whose other side closed.
            noteSystemError("ReadFile failed");
            return false;
        }
        return true;
    }
    return true;
}

int SerialLine::bytesAvailable() const
{
    if (fd_ < 0)
        return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0)
        return 0;
    if (n == 0 && pollFor(fd_, POLLIN, 0) > 0) {
        // Bytes the driver has taken but not yet queued for reading count only after
        // a poll has moved them; FIONREAD alone reports them late.
        if (::ioctl(fd_, FIONREAD, &n) != 0)
            return 0;
    }
    return n;
}

bool SerialLine::onManualClock() const
{
    return timedByClock_ && currentClock().isManual();
}

qint64 SerialLine::nowMs() const
{
    return onManualClock() ? currentClock().tickMs() : monotonicMs();
}

int SerialLine::waitForInput(int ms)
{
    if (!onManualClock())
        return pollFor(fd_, POLLIN, ms);
    int events = 0;
    currentClock().sleepMs(ms, [&] {
        events = pollFor(fd_, POLLIN, 0);
        return events != 0;
    });
    return events;
}

bool SerialLine::waitReadable(int ms)
{
    if (fd_ < 0)
        return false;
    if (bytesAvailable() > 0)
        return true;
    const int events = waitForInput(std::min(ms, ReadWaitCapMs));
    return events > 0 && (events & POLLIN);
}

void SerialLine::purge()
{
    if (fd_ >= 0)
        ::tcflush(fd_, TCIOFLUSH);
}

void SerialLine::drain()
{
    if (fd_ >= 0)
        ::tcdrain(fd_);
}

bool SerialLine::setDtr(bool on)
{
    if (fd_ < 0) {
        error_ = QStringLiteral("EscapeCommFunction failed: port not open");
        return false;
    }
    // A line without modem lines stays without them: it is not asked again.
    if (noModemLines_)
        return true;
    int bits = TIOCM_DTR;
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return true;
    if (errno == ENOTTY || errno == EINVAL) {
        // A pseudo-terminal (a simulated meter) has no modem lines; that is no fault,
        // and nothing for the operator to read.
        noModemLines_ = true;
        return true;
    }
    noteSystemError("EscapeCommFunction failed");
    return false;
}

bool SerialLine::deviceGone()
{
    if (fd_ < 0 || gone_)
        return gone_;
    // A hung-up line reports it to any poll, whatever events are asked for.
    if (pollFor(fd_, 0, 0) & (POLLHUP | POLLERR | POLLNVAL)) {
        gone_ = true;
        error_ = QStringLiteral("the line hung up");
    }
    return gone_;
}

void SerialLine::noteSystemError(const char *what)
{
    if (isDeviceGoneError(errno))
        gone_ = true;
    error_ = systemError(what);
}

// ---------------------------------------------------------------------------------------

namespace {

const char ComPortsSection[] = "ComPorts";
constexpr int FirstComPort = 1;
constexpr int LastComPort = 255;

// "COM7" (any case) -> 7; 0 for anything else.
int comNumberOfKey(const QString &key)
{
    if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = key.mid(3).toInt(&ok);
    return ok && n >= FirstComPort && n <= LastComPort ? n : 0;
}

// A /dev/ttyS node exists for every port the kernel could drive; the serial core
// reports type 0 for the ones without a UART behind them.
bool hasUart(const QString &devicePath)
{
    const QString name = QFileInfo(devicePath).fileName();
    QFile type(QStringLiteral("/sys/class/tty/") + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return true;
    return type.readAll().trimmed() != "0";
}

} // namespace

ComPortMap::ComPortMap(const IniFile &ini)
{
    load(ini);
}

void ComPortMap::load(const IniFile &ini)
{
    map_.clear();
    const QStringList keys = ini.keys(QLatin1String(ComPortsSection));
    for (const QString &key : keys) {
        const int n = comNumberOfKey(key.trimmed());
        const QString path = ini.readString(QLatin1String(ComPortsSection), key).trimmed();
        if (n != 0 && !path.isEmpty())
            map_.insert(n, path);
    }
}

void ComPortMap::set(int number, const QString &devicePath)
{
    map_.insert(number, devicePath);
}

QString ComPortMap::devicePath(int number) const
{
    const auto it = map_.constFind(number);
    if (it != map_.constEnd())
        return it.value();
    if (number < FirstComPort)
        return QString();
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QList<int> ComPortMap::existingPorts() const
{
    QList<int> ports;
    for (int n = FirstComPort; n <= LastComPort; ++n) {
        const QString path = devicePath(n);
        if (!QFileInfo::exists(path))
            continue;
        if (!map_.contains(n) && !hasUart(path))
            continue;
        ports.append(n);
    }
    return ports;
}
