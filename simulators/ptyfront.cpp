#include "simulators/ptyfront.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace sim {

namespace {

// Bytes of an unfinished request are forgotten after this much silence, as a device
// resynchronises on a pause in the line.
constexpr int RequestGapMs = 200;
constexpr int MasterWriteWaitMs = 1000;

int baudOf(speed_t code)
{
    switch (code) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

qint64 nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

PtyFront::PtyFront(int speed) : speed_(speed) {}

PtyFront::~PtyFront()
{
    stop();
}

void PtyFront::setEcho(bool on)
{
    echo_ = on;
}

int PtyFront::speed() const
{
    return speed_;
}

QString PtyFront::slavePath() const
{
    return slavePath_;
}

int PtyFront::lineSpeed() const
{
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
        return 0;
    return baudOf(cfgetospeed(&t));
}

int PtyFront::ignoredRequests() const
{
    return ignored_;
}

QString PtyFront::transport() const
{
    return QStringLiteral("pty");
}

QString PtyFront::where() const
{
    return slavePath_;
}

bool PtyFront::openEndpoint(QString *error)
{
    char name[PATH_MAX] = {};
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = QString::fromLocal8Bit(name);
    return true;
}

void PtyFront::closeEndpoint()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void PtyFront::serve()
{
    QByteArray pending;
    qint64 lastByteAt = 0;
    while (!stopping()) {
        const int ready = waitReadable(master_, pending.isEmpty() ? -1 : RequestGapMs);
        if (ready < 0)
            return;
        if (ready == 0) {
            if (nowMs() - lastByteAt >= RequestGapMs)
                pending.clear();
            continue;
        }
        char buf[512];
        const ssize_t r = ::read(master_, buf, sizeof buf);
        if (r <= 0) {
            // EIO while no program holds the line open besides us cannot happen (we keep
            // the slave), but never spin on it.
            if (r < 0 && errno != EAGAIN && errno != EINTR)
                pause(50);
            continue;
        }
        pending.append(buf, int(r));
        lastByteAt = nowMs();
        for (const QByteArray &request : bus_.takeRequests(pending))
            handle(request);
    }
}

void PtyFront::handle(const QByteArray &request)
{
    if (speed_ != 0 && lineSpeed() != speed_) {
        ++ignored_;
        return;
    }
    if (echo_ && !writeMaster(request))
        return;
    const std::optional<Reply> reply = bus_.dispatch(request);
    if (reply)
        deliver(*reply, [this](const QByteArray &chunk) { return writeMaster(chunk); });
}

bool PtyFront::writeMaster(const QByteArray &bytes)
{
    qint64 done = 0;
    const qint64 deadline = nowMs() + MasterWriteWaitMs;
    while (done < bytes.size()) {
        const ssize_t w = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const qint64 left = deadline - nowMs();
        if (left <= 0 || stopping())
            return false;  // nobody reads the line: drop the rest
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 50)));
    }
    return true;
}

} // namespace sim
