/*
 * Lets a reader thread exchange requests and replies through sockets that live on this object's
 * thread. Set-up and sending are queued to that thread, while the reader waits on condition
 * variables; the request, its reply and the drop records are shared under mutex_. One request is
 * current at a time: post gives it a number and voids the one before, sendNow opens its wait,
 * accept judges what arrives, and the caller goes on with awaitReply, endWait and takeReply. Bytes
 * that do not belong to the current request are counted and noted as dropped.
 */
#include "console/core/consolenet.h"

#include "platform/prompter.h"
#include "protocol/requestframe.h"

#include <QMetaObject>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <utility>

namespace console {

namespace {

// How often a thread waiting for the sockets' thread looks whether it is asked to stop.
constexpr int StopLookMs = 50;

const char ConnectedText[] = "Соединился с сервером";
const char ConsoleCaption[] = "Пульт Дравел-ВУ";

// The local address the system would send from to reach `host` (the loopback or the
// interface facing it); a null address when it cannot tell.
QHostAddress addressFacing(const QHostAddress &host, quint16 port)
{
    bool ok = false;
    const quint32 ip = host.toIPv4Address(&ok);
    // A host that is not an IPv4 address ends here with a null address.
    if (!ok)
        return QHostAddress();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QHostAddress();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    // Connecting a datagram socket sends nothing; it makes the system choose a route, and
    // getsockname then tells the local address of that route. A zero port is replaced because the
    // call needs a destination port.
    to.sin_port = htons(port == 0 ? 9 : port);
    QHostAddress local;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&me), &len) == 0)
        local = QHostAddress(quint32(ntohl(me.sin_addr.s_addr)));
    ::close(fd);
    return local;
}

// The request goes to the universal number: any device may answer it.
bool isUniversal(const QByteArray &request)
{
    return request.startsWith(QByteArray::fromHex("51525354"));
}

// Lets a TCP reply end before the expected length: one of the three answer lengths with matching
// check bytes counts as complete.
bool wholeFrame(const QByteArray &bytes)
{
    const int n = int(bytes.size());
    if (n != protocol::DravelShortAnswer && n != protocol::DravelMediumAnswer && n != protocol::DravelLongAnswer)
        return false;
    return protocol::checkBytesMatch(reinterpret_cast<const uint8_t *>(bytes.constData()), n - 2);
}

} // namespace

ConsoleNet::ConsoleNet(QObject *parent) : QObject(parent) {}

ConsoleNet::~ConsoleNet() = default;

template <typename F> void ConsoleNet::queue(F &&f)
{
    // Counted on the caller's side, before the event is posted, so that idle does not miss work
    // still waiting in the event queue; it is counted off after f has run.
    ++queued_;
    QMetaObject::invokeMethod(
        this, [this, f = std::forward<F>(f)]() mutable {
            f();
            --queued_;
        },
        Qt::QueuedConnection);
}

template <typename F> void ConsoleNet::runHere(F &&f)
{
    // On the sockets' own thread the work must run directly: waiting here for a queued call would
    // block the thread that has to run it.
    if (thread() == QThread::currentThread()) {
        f();
        return;
    }
    // Shared, because a caller asked to stop returns while the work is still queued. For the same
    // reason f must hold copies, never references to the caller's locals.
    auto done = std::make_shared<QSemaphore>();
    queue([f = std::forward<F>(f), done]() mutable {
        f();
        done->release();
    });
    // A reader asked to stop does not wait: its window may be waiting for it, running
    // no event meanwhile.
    QThread *self = QThread::currentThread();
    while (!done->tryAcquire(1, StopLookMs)) {
        if (self->isInterruptionRequested())
            return;
    }
}

void ConsoleNet::setUp(Protocol protocol, const QString &host, int port)
{
    runHere([this, protocol, host, port] { setUpHere(protocol, host, port); });
}

void ConsoleNet::setUpHere(Protocol protocol, const QString &host, int port)
{
    protocol_ = protocol;
    const QHostAddress address(host.trimmed());
    const quint16 p = quint16(port);
    if (protocol == Udp) {
        const QHostAddress local = addressFacing(address, p);
        // The socket is kept only if it is bound to the device's port on the right address. One
        // that fell back to a free port does not match, so the next set-up tries the wanted port
        // again.
        const bool same = udp_ && udp_->state() == QAbstractSocket::BoundState && udp_->localPort() == p
                          && udp_->localAddress() == local;
        host_ = address;
        port_ = p;
        if (same)
            return;
        // Cleared before the socket goes, so that idle does not pick up a descriptor number that
        // is about to be closed.
        udpFd_ = -1;
        delete udp_;
        udp_ = new QUdpSocket(this);
        connect(udp_, &QUdpSocket::readyRead, this, &ConsoleNet::onUdpReadable);
        // The local port is the device's port, as the adapters expect; a wildcard bind
        // would fail while a device on this computer holds that port on its address.
        if (!udp_->bind(local, p))
            udp_->bind(local, 0);
        udpFd_ = int(udp_->socketDescriptor());
        return;
    }
    const bool active = tcp_ && tcp_->state() != QAbstractSocket::UnconnectedState;
    // A connection to the same address that is open or still being made is left alone; starting
    // again would lose its progress.
    if (active && address == host_ && p == port_)
        return;
    host_ = address;
    port_ = p;
    if (!tcp_) {
        tcp_ = new QTcpSocket(this);
        connect(tcp_, &QTcpSocket::readyRead, this, &ConsoleNet::onTcpReadable);
        connect(tcp_, &QTcpSocket::connected, this, [this] {
            // Set before the message is shown, so a reader waiting in networkRequest can go on
            // however long the message takes.
            tcpConnected_.store(true, std::memory_order_release);
            Q_EMIT connected();
            prompter().message(QString::fromUtf8(ConsoleCaption), QString::fromUtf8(ConnectedText),
                               Prompter::Information);
        });
        connect(tcp_, &QTcpSocket::disconnected, this,
                [this] { tcpConnected_.store(false, std::memory_order_release); });
        connect(tcp_, &QTcpSocket::stateChanged, this, &ConsoleNet::noteTcpState);
    }
    // Ends a connection to the former address at once, without waiting for unsent data.
    tcp_->abort();
    tcpConnected_ = false;
    tcp_->connectToHost(address, p);
    noteTcpState();
}

// Copies the socket's state into atomics, because idle must not call the socket itself from
// another thread.
void ConsoleNet::noteTcpState()
{
    const QAbstractSocket::SocketState state = tcp_->state();
    tcpConnecting_ = state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
    tcpFd_ = state == QAbstractSocket::ConnectedState ? int(tcp_->socketDescriptor()) : -1;
}

// True when no work is queued, no connection is being made and neither socket has bytes to read.
// The poll has a zero time limit, so the call does not wait.
bool ConsoleNet::idle() const
{
    if (queued_.load() > 0 || tcpConnecting_.load())
        return false;
    pollfd fds[] = {{udpFd_.load(), POLLIN, 0}, {tcpFd_.load(), POLLIN, 0}};   // -1 is skipped
    int r;
    // A signal can interrupt the poll before it has looked, so it is made again.
    do {
        r = ::poll(fds, 2, 0);
    } while (r < 0 && errno == EINTR);
    for (const pollfd &f : fds) {
        if (f.revents & POLLIN)
            return false;
    }
    return true;
}

void ConsoleNet::closeTcp()
{
    runHere([this] {
        if (tcp_)
            tcp_->abort();
        tcpConnected_ = false;
    });
}

quint64 ConsoleNet::post(const QByteArray &bytes, int replyLength)
{
    quint64 id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = ++lastId_;
        request_ = bytes;
        // The wait stays closed until sendNow has emptied the sockets; bytes arriving before that
        // are dropped as late, not taken as this request's reply.
        waitOpen_ = false;
        expected_ = replyLength;
        reply_.clear();
        complete_ = false;
        otherCommand_ = false;
    }
    queue([this, id, bytes] { sendNow(id, bytes); });
    return id;
}

void ConsoleNet::sendNow(quint64 id, const QByteArray &bytes)
{
    // What waits on the sockets now came before this request went out.
    if (udp_) {
        // Each datagram is read outside the lock, which is held just to record the drop.
        while (udp_->hasPendingDatagrams()) {
            const QByteArray stale = udp_->receiveDatagram().data();
            std::lock_guard<std::mutex> lock(mutex_);
            dropLocked(stale, "before its request");
        }
    }
    if (tcp_ && tcp_->bytesAvailable() > 0) {
        const QByteArray stale = tcp_->readAll();
        std::lock_guard<std::mutex> lock(mutex_);
        dropLocked(stale, "before its request");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id != lastId_)
            return;   // a later request took its place before it went out
        // Opened before the bytes are written, so that even an immediate reply finds the wait
        // open.
        waitOpen_ = true;
    }
    if (protocol_ == Udp) {
        if (udp_)
            udp_->writeDatagram(bytes, host_, port_);
    } else if (tcp_ && tcp_->state() == QAbstractSocket::ConnectedState) {
        // Without a connection nothing is sent and no error is reported: the request simply runs
        // out of time.
        tcp_->write(bytes);
    }
}

void ConsoleNet::onUdpReadable()
{
    if (!udp_)
        return;
    if (!udp_->hasPendingDatagrams()) {
        // The datagram this notice was for was taken before its request went out: the
        // socket notifies again only after a read, so one is made (it finds nothing).
        udp_->receiveDatagram(0);
        return;
    }
    // One notice may stand for several datagrams, so they are read until none is left. Those from
    // another sender are skipped without being counted as dropped.
    while (udp_->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_->receiveDatagram();
        // Only the device answers: another sender or port is not heard.
        if (QHostAddress(d.senderAddress().toIPv4Address()) != host_ || d.senderPort() != port_)
            continue;
        if (!d.data().isEmpty())
            accept(d.data(), true);
    }
}

void ConsoleNet::onTcpReadable()
{
    if (tcp_)
        accept(tcp_->readAll(), false);
}

void ConsoleNet::accept(const QByteArray &bytes, bool wholeDatagram)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waitOpen_ || complete_) {
        // No request waits (or its reply is in hand): an answer to an earlier request.
        dropLocked(bytes, "late");
        return;
    }
    // A datagram is judged as it stands, while TCP bytes are gathered: with 72 expected, pieces of
    // 40 and 32 bytes are joined before the reply is judged.
    reply_ += bytes;
    reply_.truncate(ReplyCapacity);
    if (!(wholeDatagram || reply_.size() >= expected_ || wholeFrame(reply_)))
        return;
    if (answersRequest()) {
        complete_ = true;
        answered_.notify_all();
        return;
    }
    // Not this request's reply: the wait goes on for it.
    const QByteArray other = reply_;
    reply_.clear();
    // A universal request accepts any device's number, so there a differing command alone decides.
    const bool sameDevice = other.size() >= 4 && (request_.left(4) == other.left(4) || isUniversal(request_));
    if (sameDevice && other.size() >= 5 && request_.size() >= 5 && other.at(4) != request_.at(4)) {
        // Wakes the waiting thread but leaves the wait open, so the right reply can still complete
        // the request until endWait.
        otherCommand_ = true;
        answered_.notify_all();
    }
    dropLocked(other, sameDevice ? "another command" : "another device");
}

// Bytes 0 to 3 are the device's number and byte 4 the command; a reply must repeat both, except
// that a universal request takes any number.
bool ConsoleNet::answersRequest() const
{
    if (reply_.size() < 5 || request_.size() < 5)
        return false;
    return (isUniversal(request_) || reply_.left(4) == request_.left(4)) && reply_.at(4) == request_.at(4);
}

// The caller must hold mutex_. Empty input is not counted, so the count moves only for bytes that
// really came.
void ConsoleNet::dropLocked(const QByteArray &bytes, const char *why)
{
    if (bytes.isEmpty())
        return;
    ++droppedCount_;
    dropNotes_ << QStringLiteral("Reply dropped (%1): <- %2")
                      .arg(QLatin1String(why), QString::fromLatin1(bytes.toHex(' ')));
    dropped_.notify_all();
}

bool ConsoleNet::takeReply(quint64 id, QByteArray &reply) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The number of a request that a later post replaced gets nothing, even if a reply is in hand.
    // The reply is copied and stays until the next post.
    if (id != lastId_ || !complete_)
        return false;
    reply = reply_;
    return true;
}

bool ConsoleNet::answeredWithAnotherCommand(quint64 id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return id == lastId_ && otherCommand_;
}

bool ConsoleNet::awaitReply(quint64 id, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Either outcome ends the wait, so true does not promise a reply; takeReply and
    // answeredWithAnotherCommand tell which it was.
    auto answered = [&] { return id == lastId_ && (complete_ || otherCommand_); };
    if (ms <= 0)
        return answered();
    return answered_.wait_for(lock, std::chrono::milliseconds(ms), answered);
}

void ConsoleNet::endWait(quint64 id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A request already replaced cannot close the wait of the one that followed it.
    if (id == lastId_)
        waitOpen_ = false;
}

int ConsoleNet::droppedReplies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedCount_;
}

QStringList ConsoleNet::takeDropNotes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands over the notes and empties the list in one step under the lock, so each note is given
    // out once.
    return std::exchange(dropNotes_, QStringList());
}

// Returns the running total, not the number of new drops. It comes back at once when the total is
// already above `seen`, so a drop made before the call is not missed.
int ConsoleNet::awaitDropped(int seen, int ms) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms > 0)
        dropped_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return droppedCount_ > seen; });
    return droppedCount_;
}

} // namespace console
