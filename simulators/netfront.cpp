/*
 * Carries requests and replies between loopback sockets and the devices on the front's bus.
 * bindSocket() prepares the listening socket for both transports, and each serve() loop waits for
 * input, cuts it into requests, has the bus dispatch them and sends what comes back. Over UDP a
 * delayed reply is queued by its due tick, so the loop goes on serving other devices meanwhile.
 * Over TCP each connection keeps its own unfinished bytes, and a reply is delivered before the
 * next request is taken. The queues and the client map belong to the serve loop, which resets or
 * rebuilds its view of them as it runs.
 */
#include "simulators/netfront.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace sim {

namespace {

// Reads errno, so it has to run before any clean-up call such as close() can overwrite it; the
// callers fill in the error first and close afterwards.
QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

sockaddr_in loopback(uint32_t hostOrder, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    a.sin_port = htons(port);
    return a;
}

// How many sockets the kernel lists in `table` (/proc/net/udp) as bound to exactly
// this address and port.
int socketsBoundAt(const char *table, const sockaddr_in &a)
{
    // Entries read "sl local_address ...", the address as its raw 32 bits and the
    // port as a number, both in hex.
    const QByteArray local =
        QString::asprintf("%08X:%04X", unsigned(a.sin_addr.s_addr), unsigned(ntohs(a.sin_port))).toLatin1();
    QFile file(QString::fromLatin1(table));
    // An unreadable table counts as no sockets, so bindSocket() then goes by the result of bind()
    // alone.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    file.readLine();  // the column titles
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields.at(1) == local)
            ++count;
    }
    return count;
}

} // namespace

NetFront::NetFront(const QString &address, quint16 port) : address_(address), port_(port) {}

quint16 NetFront::port() const
{
    return port_;
}

QString NetFront::address() const
{
    return address_;
}

QString NetFront::where() const
{
    return address_ + QLatin1Char(':') + QString::number(port_);
}

// On failure the socket is closed again and socket_ is back at -1; on success port_ holds the port
// really bound.
bool NetFront::bindSocket(int type, QString *error)
{
    uint32_t host = 0;
    if (!parseLoopbackAddress(address_, host, error))
        return false;
    socket_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        if (error)
            *error = systemError(QStringLiteral("socket"));
        return false;
    }
    // The program under test takes the same port on every address for itself (where
    // network adapters announce themselves), sharing it: so must we. Another endpoint
    // on this very address and port is refused all the same, so that no two simulators
    // ever answer for one address.
    const int on = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(host, port_);
    const QString what = (type == SOCK_STREAM ? QStringLiteral("tcp ") : QStringLiteral("udp ")) + where();
    const QString inUse = what + QStringLiteral(" is already in use by another simulator or program");
    // Either call leaves its reason in errno, which is read below before closeEndpoint() runs.
    if (::bind(socket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || (type == SOCK_STREAM && ::listen(socket_, 8) != 0)) {
        if (error)
            *error = errno == EADDRINUSE ? inUse : systemError(QStringLiteral("cannot listen on ") + what);
        closeEndpoint();
        return false;
    }
    // With SO_REUSEADDR Linux lets a second UDP socket bind the same address and port, so bind()
    // alone does not show the clash. Our own socket is already listed once, hence more than 1.
    // Port 0 needs no check, as the kernel picks a free one.
    if (type == SOCK_DGRAM && port_ != 0 && socketsBoundAt("/proc/net/udp", a) > 1) {
        if (error)
            *error = inUse;
        closeEndpoint();
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(socket_, reinterpret_cast<sockaddr *>(&a), &len);
    // With port 0 this stores the kernel's choice, which port() and where() then report and a
    // later open asks for again.
    port_ = ntohs(a.sin_port);
    return true;
}

// Setting -1 makes a second call harmless, which matters because failed opens call this too.
void NetFront::closeEndpoint()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

// --- UDP ---------------------------------------------------------------------------------

UdpFront::UdpFront(const QString &address, quint16 port) : NetFront(address, port) {}

// Stopped here while the object is still a UdpFront: in the base destructor a virtual call would
// no longer reach this class's overrides.
UdpFront::~UdpFront()
{
    stop();
}

QString UdpFront::transport() const
{
    return QStringLiteral("udp");
}

void UdpFront::setReplyPort(quint16 port)
{
    replyPort_ = port;
}

bool UdpFront::openEndpoint(QString *error)
{
    if (!bindSocket(SOCK_DGRAM, error))
        return false;
    if (replyPort_ == 0)
        return true;
    uint32_t host = 0;
    // bindSocket() has already accepted this address, so the result needs no check.
    parseLoopbackAddress(address(), host, nullptr);
    replySocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(host, replyPort_);
    if (replySocket_ < 0 || ::bind(replySocket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (error)
            *error = systemError(QStringLiteral("cannot bind the reply port %1").arg(replyPort_));
        // Closes the listening socket as well, so a failed open leaves neither behind.
        closeEndpoint();
        return false;
    }
    return true;
}

void UdpFront::closeEndpoint()
{
    if (replySocket_ >= 0)
        ::close(replySocket_);
    replySocket_ = -1;
    NetFront::closeEndpoint();
}

// Each chunk leaves as a datagram of its own; the lambda reports false when one is not taken
// whole.
void UdpFront::send(const Reply &reply, const sockaddr_in &to)
{
    const int out = replySocket_ >= 0 ? replySocket_ : socket_;
    deliver(reply, [out, to](const QByteArray &chunk) {
        return ::sendto(out, chunk.constData(), size_t(chunk.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                        sizeof to)
            == chunk.size();
    });
}

// With tick 1000, an idle device and a delay of 300, the reply is due at 1300. A second request at
// 1100 with the same delay counts from 1300 and is due at 1600; with no delay it is due at 1300,
// behind the first.
void UdpFront::schedule(Reply reply, int device, const sockaddr_in &to)
{
    const ClockReading clock = readClock();
    forgetOtherClocksTimes(clock);
    if (deviceBusyUntil_.size() <= size_t(device))
        deviceBusyUntil_.resize(size_t(device) + 1, 0);
    qint64 &busyUntil = deviceBusyUntil_[size_t(device)];
    const qint64 now = clock.tickMs;
    if (reply.delayMs <= 0 && busyUntil <= now) {
        send(reply, to);
        return;
    }
    // The device answers one request after the other: its delay counts from its last answer.
    const qint64 due = std::max(now, busyUntil) + std::max(reply.delayMs, 0);
    busyUntil = due;
    // The wait is now held in the due tick, so the queued reply must not carry it a second time.
    reply.delayMs = 0;
    // upper_bound places a reply after those with the same tick, which keeps one device's answers
    // in the order they were asked.
    const auto at = std::upper_bound(dueReplies_.begin(), dueReplies_.end(), due,
                                     [](qint64 tick, const DueReply &r) { return tick < r.dueTick; });
    dueReplies_.insert(at, DueReply{due, std::move(reply), to});
}

void UdpFront::sendDueReplies()
{
    while (!stopping()) {
        // Read anew for each reply, since sending one may take time and make the next one due.
        const ClockReading clock = readClock();
        forgetOtherClocksTimes(clock);
        if (dueReplies_.empty() || dueReplies_.front().dueTick > clock.tickMs)
            return;
        const DueReply r = dueReplies_.front();
        dueReplies_.erase(dueReplies_.begin());
        send(r.reply, r.to);
    }
}

// Ticks of different eras cannot be compared, so nothing counted on the old clock is kept.
void UdpFront::forgetOtherClocksTimes(const ClockReading &now)
{
    if (now.era == clockEra_)
        return;
    dueReplies_.clear();
    deviceBusyUntil_.clear();
    clockEra_ = now.era;
}

void UdpFront::serve()
{
    dueReplies_.clear();
    deviceBusyUntil_.clear();
    clockEra_ = readClock().era;
    while (!stopping()) {
        sendDueReplies();
        // Waits no longer than the earliest held reply, or with -1 when none is held; a result of
        // 0 goes round again to send what has come due.
        const int ready =
            waitReadableUntil(socket_, dueReplies_.empty() ? -1 : dueReplies_.front().dueTick, clockEra_);
        if (ready < 0)
            return;
        if (ready == 0)
            continue;
        char buf[2048];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_DONTWAIT keeps the loop from blocking if the datagram poll reported is gone by now.
        // Empty datagrams are skipped as well.
        const ssize_t r = ::recvfrom(socket_, buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (r <= 0)
            continue;
        // A datagram is complete in itself: what it leaves unfinished is dropped.
        QByteArray datagram(buf, int(r));
        for (const QByteArray &request : bus_.takeRequests(datagram)) {
            int device = 0;
            std::optional<Reply> reply = bus_.dispatch(request, &device);
            if (reply)
                schedule(std::move(*reply), device, from);
        }
    }
}

// --- TCP ---------------------------------------------------------------------------------

TcpFront::TcpFront(const QString &address, quint16 port) : NetFront(address, port) {}

TcpFront::~TcpFront()
{
    stop();
}

QString TcpFront::transport() const
{
    return QStringLiteral("tcp");
}

bool TcpFront::openEndpoint(QString *error)
{
    return bindSocket(SOCK_STREAM, error);
}

void TcpFront::closeEndpoint()
{
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        ::close(it.key());
    clients_.clear();
    NetFront::closeEndpoint();
}

void TcpFront::serve()
{
    while (!stopping()) {
        // Rebuilt each round because clients come and go; entry 0 is the listening socket, so the
        // client loop starts at 1.
        std::vector<pollfd> fds;
        fds.push_back({socket_, POLLIN, 0});
        for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
            fds.push_back({it.key(), POLLIN, 0});
        const int r = waitForInput(fds, -1);
        if (r < 0)
            return;
        if (r == 0)
            continue;
        // Accepting comes before any client is closed, so a new socket cannot get the number of
        // one still listed in fds. The new client is first polled in the next round.
        if (fds[0].revents & POLLIN)
            acceptClient();
        for (size_t i = 1; i < fds.size(); ++i) {
            // A hang-up or error counts too: serveClient() then learns from recv() that the
            // connection has ended.
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            if (!serveClient(fd, clients_[fd])) {
                ::close(fd);
                clients_.remove(fd);
            }
        }
    }
}

void TcpFront::acceptClient()
{
    const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Each answer leaves as it is sent, as an adapter sends it: held back behind the
    // one before (until its acknowledgement), two answers would reach the program as
    // the line never brought them.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    clients_.insert(fd, QByteArray());
}

// The stream may split a request over several reads or bring several at once; pending joins the
// pieces from one call to the next.
bool TcpFront::serveClient(int fd, QByteArray &pending)
{
    char buf[2048];
    const ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r == 0)
        return false;
    // Nothing to read just now, or an interrupted call, does not end the connection; other errors
    // do.
    if (r < 0)
        return errno == EAGAIN || errno == EINTR;
    pending.append(buf, int(r));
    for (const QByteArray &request : bus_.takeRequests(pending)) {
        const std::optional<Reply> reply = bus_.dispatch(request);
        if (!reply)
            continue;
        bool alive = true;
        deliver(*reply, [fd, &alive](const QByteArray &chunk) {
            // MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of a
            // SIGPIPE that would end the process.
            alive = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) == chunk.size();
            return alive;
        });
        if (!alive)
            return false;
    }
    return true;
}

} // namespace sim
