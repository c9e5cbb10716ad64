#include "console/core/consolenet.h"

#include "platform/prompter.h"
#include "protocol/requestframe.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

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
    if (!ok)
        return QHostAddress();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QHostAddress();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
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

template <typename F> void ConsoleNet::runHere(F &&f)
{
    if (thread() == QThread::currentThread()) {
        f();
        return;
    }
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this, [f = std::forward<F>(f), done]() mutable {
            f();
            done->release();
        },
        Qt::QueuedConnection);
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
        const bool same = udp_ && udp_->state() == QAbstractSocket::BoundState && udp_->localPort() == p
                          && udp_->localAddress() == local;
        host_ = address;
        port_ = p;
        if (same)
            return;
        delete udp_;
        udp_ = new QUdpSocket(this);
        connect(udp_, &QUdpSocket::readyRead, this, &ConsoleNet::onUdpReadable);
        // The local port is the device's port, as the adapters expect; a wildcard bind
        // would fail while a device on this computer holds that port on its address.
        if (!udp_->bind(local, p))
            udp_->bind(local, 0);
        return;
    }
    const bool active = tcp_ && tcp_->state() != QAbstractSocket::UnconnectedState;
    if (active && address == host_ && p == port_)
        return;
    host_ = address;
    port_ = p;
    if (!tcp_) {
        tcp_ = new QTcpSocket(this);
        connect(tcp_, &QTcpSocket::readyRead, this, &ConsoleNet::onTcpReadable);
        connect(tcp_, &QTcpSocket::connected, this, [this] {
            tcpConnected_.store(true, std::memory_order_release);
            Q_EMIT connected();
            prompter().message(QString::fromUtf8(ConsoleCaption), QString::fromUtf8(ConnectedText),
                               Prompter::Information);
        });
        connect(tcp_, &QTcpSocket::disconnected, this,
                [this] { tcpConnected_.store(false, std::memory_order_release); });
    }
    tcp_->abort();
    tcpConnected_ = false;
    tcp_->connectToHost(address, p);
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
        QMutexLocker lock(&mutex_);
        id = ++lastId_;
        expected_ = replyLength;
        reply_.clear();
        complete_ = false;
    }
    QMetaObject::invokeMethod(this, [this, id, bytes] { sendNow(id, bytes); }, Qt::QueuedConnection);
    return id;
}

void ConsoleNet::sendNow(quint64 id, const QByteArray &bytes)
{
    // What waits on the sockets now answers an earlier request.
    if (udp_) {
        while (udp_->hasPendingDatagrams())
            udp_->receiveDatagram();
    }
    if (tcp_)
        tcp_->readAll();
    {
        QMutexLocker lock(&mutex_);
        if (id != lastId_)
            return;   // a later request took its place before it went out
        reply_.clear();
        complete_ = false;
    }
    if (protocol_ == Udp) {
        if (udp_)
            udp_->writeDatagram(bytes, host_, port_);
    } else if (tcp_ && tcp_->state() == QAbstractSocket::ConnectedState) {
        tcp_->write(bytes);
    }
}

void ConsoleNet::onUdpReadable()
{
    while (udp_ && udp_->hasPendingDatagrams()) {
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
    QMutexLocker lock(&mutex_);
    if (complete_)
        return;   // one reply per request
    reply_ += bytes;
    reply_.truncate(ReplyCapacity);
    complete_ = wholeDatagram || reply_.size() >= expected_ || wholeFrame(reply_);
}

bool ConsoleNet::takeReply(quint64 id, QByteArray &reply) const
{
    QMutexLocker lock(&mutex_);
    if (id != lastId_ || !complete_)
        return false;
    reply = reply_;
    return true;
}

void ConsoleNet::dropReply(quint64 id)
{
    QMutexLocker lock(&mutex_);
    if (id != lastId_)
        return;
    reply_.clear();
    complete_ = false;
}

} // namespace console
