// The exchanges through a network adapter (UDP and TCP) and the adapters'
// announcements.
#include "exchange/link/meterlink.h"

#include "exchange/link/meterlink_p.h"
#include "platform/clock.h"
#include "platform/messagebus.h"
#include "protocol/messages.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace exchange {

namespace {

constexpr int TcpWaitMs = 10000;
constexpr int TcpConnectWaitMs = 10000;
constexpr int ShortAnswer = protocol::DravelShortAnswer;
constexpr int MaxDatagram = 65536;

// 16 bytes from a number 09xxxxxx with command 1 and valid check bytes: an adapter
// telling where it is.
bool isAnnouncement(const quint8 *b, int k)
{
    return k == ShortAnswer && b[3] == 9 && b[4] == 1 && protocol::checkBytesMatch(b, 14);
}

// The system's address of host:port; returns its length.
socklen_t socketAddress(const QHostAddress &host, quint16 port, sockaddr_storage &to)
{
    bool isV4 = false;
    const quint32 v4 = host.toIPv4Address(&isV4);
    if (isV4) {
        auto *a = reinterpret_cast<sockaddr_in *>(&to);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(v4);
        a->sin_port = htons(port);
        return sizeof(sockaddr_in);
    }
    auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
    a->sin6_family = AF_INET6;
    const Q_IPV6ADDR v6 = host.toIPv6Address();
    std::memcpy(&a->sin6_addr, &v6, sizeof v6);
    a->sin6_scope_id = host.scopeId().toUInt();
    a->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
}

QString ipv4Text(quint32 address)
{
    return QHostAddress(address).toString();
}

// How many bytes at the start of `got` cannot begin an answer: the answer begins with
// the request's meter number (bytes 0-3); a tail that begins the number may still be it.
int noiseAheadOfNumber(const QByteArray &got, const quint8 *request)
{
    const auto *b = reinterpret_cast<const quint8 *>(got.constData());
    const int size = int(got.size());
    for (int i = 0; i < size; ++i) {
        const int compared = std::min(4, size - i);
        if (std::memcmp(b + i, request, size_t(compared)) == 0)
            return i;
    }
    return size;
}

} // namespace

// --- UDP ("NMUDP1") -----------------------------------------------------------------------

void MeterLink::ensureUdpSocket()
{
    if (d->udp)
        return;
    d->udp = new QUdpSocket(this);
    d->udp->bind(QHostAddress::AnyIPv4, 0);
    connect(d->udp, &QUdpSocket::readyRead, this, [this] { onReadyRead(); });
}

bool MeterLink::setUdpLocalPort(int port)
{
    ensureUdpSocket();
    if (port != 0 && d->udp->localPort() == port)
        return true;
    d->udp->close();
    d->hasBehindAnswer = false;
    if (d->udp->bind(QHostAddress::AnyIPv4, quint16(port),
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return true;
    log_.logLine(d->udp->errorString());
    d->udp->bind(QHostAddress::AnyIPv4, 0);
    return false;
}

void MeterLink::setUdpRemote(const QString &host, int port)
{
    udpRemoteHost_ = host;
    udpRemotePort_ = port;
}

void MeterLink::setUpNetworkPeer(const LinkSettings &link, bool linkReported)
{
    if (link.ipProtocol == 0) {
        setUdpRemote(link.ipAddress, link.networkPort);
        if (!linkReported)
            setUdpLocalPort(link.networkPort);
    } else if (link.ipProtocol == 1) {
        setTcpRemote(link.ipAddress, link.networkPort);
    }
    answerStart_ = 16;
}

void MeterLink::releaseNetworkPeer(bool linkReported)
{
    setUdpRemote(QStringLiteral("127.0.0.1"), 0);
    if (!linkReported)
        setUdpLocalPort(0);
    if (tcpConnected())
        closeTcp();
}

void MeterLink::awaitDatagrams(int sliceMs)
{
    if (!d->udp)
        return;
    if (sliceMs > 0) {
        // Returns at once when a datagram is already queued.
        pollfd p{int(d->udp->socketDescriptor()), POLLIN, 0};
        if (::poll(&p, 1, sliceMs) <= 0 || !(p.revents & POLLIN))
            return;
    }
    receiveQueued(true);
}

void MeterLink::handleDatagramBehindAnswer()
{
    if (!d->hasBehindAnswer)
        return;
    d->hasBehindAnswer = false;
    const QByteArray behind = std::exchange(d->behindAnswer, QByteArray());
    handleDatagram(reinterpret_cast<const quint8 *>(behind.constData()), int(behind.size()), d->behindIpv4,
                   d->behindPort);
}

void MeterLink::receiveQueued(bool stopAtAnswer)
{
    const int fd = d->udp ? int(d->udp->socketDescriptor()) : -1;
    if (fd < 0 || d->drainingUdp)
        return;
    d->drainingUdp = true;
    handleDatagramBehindAnswer();
    // Awaiting the answer, one call takes it and looks behind it: a second look after
    // it (MeterLink::checkStep) would cost a system call as dear as the exchange's own.
    const unsigned slots = stopAtAnswer ? 2 : 1;
    if (d->datagramBuffer.size() < qsizetype(slots) * MaxDatagram)
        d->datagramBuffer.resize(qsizetype(slots) * MaxDatagram);
    auto *buffer = reinterpret_cast<quint8 *>(d->datagramBuffer.data());
    while (!(stopAtAnswer && waitEnded_)) {
        std::array<sockaddr_in, 2> from{};
        std::array<iovec, 2> pieces{};
        std::array<mmsghdr, 2> messages{};
        for (unsigned i = 0; i < slots; ++i) {
            pieces[i] = {buffer + i * MaxDatagram, size_t(MaxDatagram)};
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
            messages[i].msg_hdr.msg_iov = &pieces[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = ::recvmmsg(fd, messages.data(), slots, MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // nothing more queued
        for (int i = 0; i < got; ++i) {
            const auto *datagram = buffer + size_t(i) * MaxDatagram;
            const int length = int(messages[size_t(i)].msg_len);
            const sockaddr_in &sender = from[size_t(i)];
            if (sender.sin_family != AF_INET)
                continue;
            if (stopAtAnswer && waitEnded_) {
                // Behind the answer: for the next look, after the answer is taken.
                d->behindAnswer = QByteArray(reinterpret_cast<const char *>(datagram), length);
                d->behindIpv4 = ntohl(sender.sin_addr.s_addr);
                d->behindPort = ntohs(sender.sin_port);
                d->hasBehindAnswer = true;
                break;
            }
            handleDatagram(datagram, length, ntohl(sender.sin_addr.s_addr), ntohs(sender.sin_port));
            // The answer came first and the line held nothing behind it.
            if (stopAtAnswer && waitEnded_ && got == 1)
                d->nothingBehind = true;
        }
        // What else is queued is handled by the next drain or event pass.
    }
    d->drainingUdp = false;
}

void MeterLink::onReadyRead()
{
    // Read through the socket object: that is what lets it notify again.
    if (!d->udp || d->drainingUdp)
        return;
    d->drainingUdp = true;
    handleDatagramBehindAnswer();
    if (d->datagramBuffer.isEmpty())
        d->datagramBuffer.resize(MaxDatagram);
    while (d->udp->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got = d->udp->readDatagram(d->datagramBuffer.data(), d->datagramBuffer.size(), &sender,
                                                &senderPort);
        if (got < 0)
            break;
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        if (isV4)
            handleDatagram(reinterpret_cast<const quint8 *>(d->datagramBuffer.constData()), int(got), v4,
                               senderPort);
    }
    d->drainingUdp = false;
}

void MeterLink::traceDatagramHead(const QString &what, const QString &host, int port, int bytes)
{
    const QString head = QStringLiteral("%1IP:%2 Port:%3 Bytes:%4").arg(what, host).arg(port).arg(bytes);
    if (log_.traceToMemo())
        log_.logLine(head);
    if (log_.traceToFile()) {
        const QString when = currentClock().now().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
        log_.writeLog(QStringLiteral("[%1] %2 Time:%3\n").arg(when, head).arg(currentClock().tickMs()));
    }
}

void MeterLink::handleDatagram(const quint8 *b, int k, quint32 senderIpv4, quint16 senderPort)
{
    if (isAnnouncement(b, k)) {
        const QString senderText = ipv4Text(senderIpv4);
        const QString adapter = adapterNumberText(b[0], b[1], b[2], b[3]);
        log_.logLine(QStringLiteral("ZUNET %1 IP-адрес: %2 Port: %3").arg(adapter, senderText).arg(senderPort));
        const qint64 number = adapter.toLongLong();
        winmsg::postMessage(workstationClass, workstationCaption, protocol::WM_ZUNET_ADDRESS, number,
                            ipv4Value(senderText));
        winmsg::postMessage(workstationClass, workstationCaption, protocol::WM_ZUNET_PORT, number,
                            senderPort);
        return;
    }
    const Private::UdpPeer &peer = d->udpPeerOf(udpRemoteHost_);
    if (!peer.valid || senderIpv4 != peer.ipv4 || senderPort != udpRemotePort_)
        return;  // not from the adapter we talk to
    if (log_.tracing()) {
        traceDatagramHead(QStringLiteral("From"), ipv4Text(senderIpv4), senderPort, k);
        log_.trace(QStringLiteral("UDP<- "), b, k);
    }
    // Only the answer to the request now waiting may land among the received bytes: a late
    // answer to an earlier request, or a second copy, leaves a taken answer alone.
    if (!d->udpAwaitingAnswer) {
        lateDatagramDropped(b, k);
        return;
    }
    if (k < 1) {
        log_.logLine(QStringLiteral("No data input"));
        d->udpAwaitingAnswer = false;
        waitEnded_ = true;
        return;
    }
    if (!d->udpUniversal && (k < 4 || std::memcmp(b, d->udpRequestNumber.data(), 4) != 0))
        return;  // another meter's number: not our answer, the wait goes on
    if (!answersAwaitedRequest(b, k)) {
        // The answer to another request of ours: the wait goes on. It is the late answer
        // of a try given up, or else the line is out of step.
        ++d->lateDatagrams;
        log_.traceText(QStringLiteral("Late answer: dropped"));
        if (!d->udpUniversal)
            strayAnswer(QByteArray(reinterpret_cast<const char *>(b), k));
        return;
    }
    if (d->held) {
        // A copy of the answer held is none; a second answer for one request is: which of
        // the two is its own, nothing tells.
        if (k == datagramBytes_ && std::memcmp(answer_.data() + answerStart_, b, size_t(k)) == 0)
            return;
        d->secondAnswer = true;
        d->udpAwaitingAnswer = false;
        waitEnded_ = true;
        return;
    }
    if (k <= AnswerBufferSize - answerStart_) {
        std::memcpy(answer_.data() + answerStart_, b, size_t(k));
        datagramBytes_ = k;
    }
    const Taking taking = takingOf(b, k);
    if (taking.now) {
        d->udpAwaitingAnswer = false;
        waitEnded_ = true;
        return;
    }
    d->held = true;
    d->heldTaking = taking;
    d->heldAtMs = currentClock().tickMs();
    d->confirmUntil = d->heldAtMs + taking.windowMs;
}

bool MeterLink::answersAwaitedRequest(const quint8 *b, int k) const
{
    // The answer of the awaited length, or a 16-byte one naming another command (the
    // adapter busy with it). Any other datagram, a 16-byte one with this very command
    // among them, answers another request and must not end this request's wait.
    const int expected = d->udpAnswerLength;
    return expected <= 0 || k < 5 || k == expected || (k == ShortAnswer && b[4] != request_[4]);
}

void MeterLink::lateDatagramDropped(const quint8 *b, int k)
{
    ++d->lateDatagrams;
    log_.traceText(QStringLiteral("Late answer: dropped"));
    if (d->countStrays && meterNumber != protocol::UniversalMeterNumber && k >= 4
        && std::memcmp(b, request_.data(), 4) == 0)
        strayAnswer(QByteArray(reinterpret_cast<const char *>(b), k));
}

void MeterLink::takeStrayDatagrams()
{
    d->countStrays = true;
    receiveQueued(false);
    d->countStrays = false;
}

bool MeterLink::sendDatagram(int n)
{
    const Private::UdpPeer &peer = d->udpPeerOf(udpRemoteHost_);
    if (!peer.valid || udpRemotePort_ <= 0 || udpRemotePort_ > 65535) {
        log_.logLine(QStringLiteral("Invalid host"));
        return false;
    }
    const int fd = int(d->udp->socketDescriptor());
    if (fd < 0) {
        log_.logLine(d->udp->errorString());
        return false;
    }
    // Sent on the socket itself: the socket object's datagram call costs more than
    // the exchange it carries.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(peer.ipv4);
    to.sin_port = htons(quint16(udpRemotePort_));
    ssize_t sent = -1;
    do {
        sent = ::sendto(fd, request_.data(), size_t(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
                        sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent != n) {
        log_.logLine(sent < 0 ? qt_error_string(errno) : QStringLiteral("Датаграмма отправлена не целиком"));
        return false;
    }
    return true;
}

int MeterLink::exchangeDatagram(int n, int answerLength)
{
    ensureUdpSocket();
    datagramBytes_ = 0;
    d->nothingBehind = false;
    // What came since the last exchange is stale (announcements still go on), and so is
    // what comes soon after a try given up.
    takeStrayDatagrams();
    if (!dropLateAnswers())
        return 0;
    if (quietFirst_) {
        quietFirst_ = false;
        waitQuiet();
        if (waitCancelled_)
            return 0;
    }
    if (log_.tracing()) {
        traceDatagramHead(QStringLiteral("To"), udpRemoteHost_, udpRemotePort_, n);
        log_.trace(QStringLiteral("UDP-> "), request_.data(), n);
    }

    waitEnded_ = false;
    std::memcpy(d->udpRequestNumber.data(), request_.data(), 4);
    d->udpAnswerLength = answerLength;
    d->udpUniversal = meterNumber == protocol::UniversalMeterNumber;
    d->udpAwaitingAnswer = true;
    d->held = false;
    d->secondAnswer = false;
    requestSentAtMs_ = -1;
    if (sendDatagram(n))
        requestSent(n);
    else
        waitEnded_ = true;
    waitForAnswer(udpTimeoutMs_);
    d->udpAwaitingAnswer = false;
    const bool held = d->held;
    d->held = false;
    if (d->secondAnswer) {
        datagramBytes_ = 0;
        foundOutOfStep();
        return 0;
    }
    confirmed_ = false;
    if (held && !takenAlone(d->heldTaking, d->heldAtMs))
        datagramBytes_ = 0;
    return datagramBytes_;
}

// --- TCP ("TcpClient1") -------------------------------------------------------------------

void MeterLink::takeStrayTcpBytes(int requestLength)
{
    if (!tcpConnected())
        return;
    QByteArray bytes = d->tcp->readAll();
    while (d->tcp->waitForReadyRead(0))
        bytes += d->tcp->readAll();
    if (bytes.isEmpty())
        return;
    log_.trace(QStringLiteral("Late answer: <- "), bytes);
    if (strayOfMeter(bytes, requestLength))
        strayAnswer(bytes);
}

bool MeterLink::secondAnswerOverTcp(const QByteArray &answer, const Taking &taking)
{
    // What follows the answer: a copy of it (as often as it comes) is none.
    QByteArray behind;
    auto readOn = [&](int slice) {
        if (d->tcp->bytesAvailable() <= 0 && !(slice > 0 && d->tcp->waitForReadyRead(slice)))
            return false;
        behind += d->tcp->readAll();
        for (qsizetype at = 0; at < behind.size(); at += answer.size()) {
            if (!answer.startsWith(behind.mid(at, answer.size())))
                return true;
        }
        return false;
    };
    bool second = linkwait::waitUntil(taking.windowMs, readOn);
    if (!second) {
        // One look after the far end had its chance, also when the window is none.
        currentClock().sleepMs(0);
        second = readOn(0) || (d->tcp->waitForReadyRead(0) && readOn(0));
    }
    return second;
}

void MeterLink::setTcpRemote(const QString &host, int port)
{
    if (host != tcpRemoteHost_ || port != tcpRemotePort_)
        closeTcp();
    tcpRemoteHost_ = host;
    tcpRemotePort_ = port;
}

bool MeterLink::tcpConnected() const
{
    return d->tcp && d->tcp->state() == QAbstractSocket::ConnectedState;
}

void MeterLink::closeTcp()
{
    if (d->tcp)
        d->tcp->abort();
}

bool MeterLink::connectTcp()
{
    if (!d->tcp)
        d->tcp = new QTcpSocket(this);
    if (d->tcp->state() == QAbstractSocket::ConnectedState)
        return true;
    d->tcp->abort();
    const QHostAddress host(tcpRemoteHost_);
    if (host.isNull() || tcpRemotePort_ <= 0 || tcpRemotePort_ > 65535) {
        log_.logLine(QStringLiteral("Invalid host"));
        return false;
    }
    // Connected here and handed to the socket once up: the socket's own connect
    // completes only in an event loop or in its blocking wait, which gives the connect
    // up for good at the first slice that ends before the peer answers. The local
    // port is left to the system: a fixed one would stay in TIME_WAIT after a close and
    // refuse the next connection.
    sockaddr_storage to{};
    const socklen_t toLength = socketAddress(host, quint16(tcpRemotePort_), to);
    const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log_.logLine(qt_error_string(errno));
        return false;
    }
    int r = -1;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&to), toLength);
    } while (r < 0 && errno == EINTR);
    int error = r == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        error = ETIMEDOUT;   // unless the peer answers within the wait
        linkwait::waitUntil(TcpConnectWaitMs, [&](int slice) {
            if (cancelNow()) {
                waitCancelled_ = true;
                return true;
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, std::max(slice, 0)) <= 0)
                return false;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            return true;
        });
    }
    if (waitCancelled_) {
        ::close(fd);
        return false;
    }
    if (error != 0) {
        ::close(fd);
        log_.logLine(qt_error_string(error));
        return false;
    }
    if (!d->tcp->setSocketDescriptor(fd)) {
        ::close(fd);
        log_.logLine(d->tcp->errorString());
        return false;
    }
    d->tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

int MeterLink::exchangeOverTcp(int n, int want, const std::function<bool(const QByteArray &)> &whole)
{
    log_.trace(QStringLiteral("TCP-> "), request_.data(), n);
    QByteArray got;
    waitCancelled_ = false;
    requestSentAtMs_ = -1;
    if (want > 0 && answerStart_ + want <= AnswerBufferSize && connectTcp()) {
        // Bytes left over from an earlier exchange belong to no request now, nor do
        // those soon after a try given up.
        takeStrayTcpBytes(n);
        if (!dropLateAnswers())
            return 0;
        if (quietFirst_) {
            quietFirst_ = false;
            waitQuiet();
            if (waitCancelled_)
                return 0;
        }
        d->tcp->write(requestBytes(n));
        d->tcp->flush();
        requestSent(n);

        auto complete = [&] { return got.size() >= want || whole(got); };
        const bool anyNumber = meterNumber == protocol::UniversalMeterNumber;
        auto gather = [&] {
            got += d->tcp->read(want - got.size());
            // Bytes ahead of the meter's number are noise, as on a serial line.
            if (!anyNumber)
                got.remove(0, noiseAheadOfNumber(got, request_.data()));
        };
        linkwait::waitUntil(TcpWaitMs, [&](int slice) {
            gather();
            if (complete() || d->tcp->state() != QAbstractSocket::ConnectedState)
                return true;
            if (cancelNow()) {
                waitCancelled_ = true;
                return true;
            }
            if (slice > 0 && d->tcp->waitForReadyRead(slice))
                gather();
            return complete();
        });
        if (got.isEmpty() && !waitCancelled_)
            log_.logLine(QStringLiteral("No answer"));
        if (!got.isEmpty() && complete() && !waitCancelled_) {
            // What follows an answer taken at once goes with the next request's stale bytes.
            const Taking taking = takingOf(reinterpret_cast<const quint8 *>(got.constData()), int(got.size()));
            const qint64 arrivedAt = currentClock().tickMs();
            if (!taking.now && secondAnswerOverTcp(got, taking)) {
                foundOutOfStep();
                return 0;
            }
            if (!taking.now && !takenAlone(taking, arrivedAt))
                got.clear();
        }
    }
    const int r = int(got.size());
    std::memcpy(answer_.data() + answerStart_, got.constData(), size_t(r));
    return r;
}

} // namespace exchange
