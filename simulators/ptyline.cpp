#include "simulators/ptyline.h"

#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>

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

QString PtyLineFront::slavePath() const
{
    return slavePath_;
}

QString PtyLineFront::where() const
{
    return slavePath_;
}

int PtyLineFront::lineSpeed() const
{
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0)
        return 0;
    return baudOf(cfgetospeed(&t));
}

bool PtyLineFront::openEndpoint(QString *error)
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
    if (!makeLinks(error)) {
        closeEndpoint();
        return false;
    }
    return true;
}

void PtyLineFront::addLink(const QString &path)
{
    links_.append(path);
}

bool PtyLineFront::makeLinks(QString *error)
{
    const QByteArray target = QFile::encodeName(slavePath_);
    for (const QString &link : links_) {
        // Made beside the link and renamed over it: the link never points nowhere.
        const QByteArray path = QFile::encodeName(link);
        const QByteArray fresh = path + ".new" + QByteArray::number(::getpid());
        ::unlink(fresh.constData());
        if (::symlink(target.constData(), fresh.constData()) != 0
            || ::rename(fresh.constData(), path.constData()) != 0) {
            if (error)
                *error = QStringLiteral("cannot link %1 to %2: %3")
                             .arg(link, slavePath_, QString::fromLocal8Bit(strerror(errno)));
            ::unlink(fresh.constData());
            return false;
        }
    }
    return true;
}

void PtyLineFront::removeLinks()
{
    // A link that another simulator has taken over since stays.
    for (const QString &link : links_) {
        if (QFileInfo(link).symLinkTarget() == QFileInfo(slavePath_).absoluteFilePath())
            ::unlink(QFile::encodeName(link).constData());
    }
}

void PtyLineFront::closeEndpoint()
{
    if (!slavePath_.isEmpty())
        removeLinks();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
}

void PtyLineFront::serve()
{
    // The pause in the line counts on the clock in use, as the devices' own pauses do:
    // under a test's clock a program that is slow to write the rest of its request (a
    // busy machine) has made no pause in the line. Bytes heard on a clock since replaced
    // are as old as can be.
    ClockReading lastByte = readClock();
    auto quietSinceLastByte = [&] {
        const ClockReading now = readClock();
        return now.era != lastByte.era || now.tickMs - lastByte.tickMs >= RequestGapMs;
    };
    forgetPartial();
    while (!stopping()) {
        const int ready = waitReadable(master_, hasPartial() ? RequestGapMs : -1);
        if (ready < 0)
            return;
        if (ready == 0) {
            if (quietSinceLastByte())
                forgetPartial();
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
        // A test's clock may have passed the pause while no byte came to end the wait.
        if (hasPartial() && quietSinceLastByte())
            forgetPartial();
        lastByte = readClock();
        takeBytes(QByteArray(buf, int(r)));
    }
}

bool PtyLineFront::writeMaster(const QByteArray &bytes)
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
            return false;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 50)));
    }
    return true;
}

} // namespace sim
