// The readers through a network adapter (UDP and TCP) and the adapters' announcements.
#include "exchange/link/meterlink.h"

#include "exchange/link/meterlink_p.h"
#include "platform/clock.h"
#include "platform/messagebus.h"
#include "protocol/messages.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <cstring>
#include <poll.h>

namespace exchange {

namespace {

constexpr int TcpWaitMs = 10000;
constexpr int TcpConnectWaitMs = 10000;
constexpr int BusyPauseMs = 100;
constexpr int BusyUdpTimeout = 2500;
constexpr int NormalUdpTimeout = 1000;
constexpr int ShortAnswer = 16;
constexpr int MaxDatagram = 65536;

bool checkBytesMatch(const quint8 *bytes, int covered)
{
    quint8 x = 0, s = 0;
    protocol::checkBytes(bytes, covered, x, s);
    return bytes[covered] == x && bytes[covered + 1] == s;
}

// 16 bytes from a number 09xxxxxx with command 1 and valid check bytes: an adapter
// telling where it is.
bool isAnnouncement(const QByteArray &datagram)
{
    const auto *b = reinterpret_cast<const quint8 *>(datagram.constData());
    return datagram.size() == ShortAnswer && b[3] == 9 && b[4] == 1 && checkBytesMatch(b, 14);
}

QString ipv4Text(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    bool okA = false, okB = false;
    const quint32 va = a.toIPv4Address(&okA);
    const quint32 vb = b.toIPv4Address(&okB);
    if (okA && okB)
        return va == vb;
    return !b.isNull() && a.isEqual(b);
}

QByteArray requestBytes(const std::array<quint8, MeterLink::RequestBufferSize> &buffer, int n)
{
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), n);
}

const char *requestData(const std::array<quint8, MeterLink::RequestBufferSize> &buffer)
{
    return reinterpret_cast<const char *>(buffer.data());
}

} // namespace

// --- UDP ("NMUDP1") -----------------------------------------------------------------------

void MeterLink::ensureUdpSocket()
{
    if (d->udp)
        return;
    d->udp = new QUdpSocket(this);
    d->udp->bind(QHostAddress::AnyIPv4, 0);
    connect(d->udp, &QUdpSocket::readyRead, this, [this] { drainDatagrams(); });
}

bool MeterLink::setUdpLocalPort(int port)
{
    ensureUdpSocket();
    if (port != 0 && d->udp->localPort() == port)
        return true;
    d->udp->close();
    if (d->udp->bind(QHostAddress::AnyIPv4, quint16(port),
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return true;
    log_.logLine(d->udp->errorString());
    d->udp->bind(QHostAddress::AnyIPv4, 0);
    return false;
}

int MeterLink::udpLocalPort() const
{
    return d->udp ? d->udp->localPort() : 0;
}

void MeterLink::setUdpRemote(const QString &host, int port)
{
    udpRemoteHost_ = host;
    udpRemotePort_ = port;
}

void MeterLink::awaitDatagrams(int sliceMs)
{
    if (!d->udp)
        return;
    bool readable = false;
    if (sliceMs > 0) {
        // Returns at once when a datagram is already queued.
        pollfd p{int(d->udp->socketDescriptor()), POLLIN, 0};
        readable = ::poll(&p, 1, sliceMs) > 0 && (p.revents & POLLIN);
    }
    drainDatagrams(true, readable);
}

void MeterLink::drainDatagrams(bool stopAtAnswer, bool knownPending)
{
    if (!d->udp || d->drainingUdp)
        return;
    d->drainingUdp = true;
    if (d->datagramBuffer.isEmpty())
        d->datagramBuffer.resize(MaxDatagram);
    for (bool pending = knownPending || d->udp->hasPendingDatagrams(); pending;
         pending = d->udp->hasPendingDatagrams()) {
        // The sender's address object is kept: a new one per datagram costs an allocation.
        QHostAddress &sender = d->datagramSender;
        quint16 senderPort = 0;
        const qint64 got = d->udp->readDatagram(d->datagramBuffer.data(), d->datagramBuffer.size(),
                                                &sender, &senderPort);
        if (got < 0)
            break;
        // The handler copies what it keeps, so the datagram is not copied for it.
        NMUDP1DataReceived(QByteArray::fromRawData(d->datagramBuffer.constData(), int(got)), sender,
                           senderPort);
        // What else is queued is handled by the next drain or event pass.
        if (stopAtAnswer && AnswerArrived)
            break;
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

void MeterLink::NMUDP1DataReceived(const QByteArray &datagram, const QHostAddress &sender,
                                   quint16 senderPort)
{
    const auto *b = reinterpret_cast<const quint8 *>(datagram.constData());
    const int k = int(datagram.size());
    if (isAnnouncement(datagram)) {
        const QString senderText = ipv4Text(sender);
        const QString adapter = Format_AdapterNumber(b[0], b[1], b[2], b[3]);
        log_.logLine(QStringLiteral("ZUNET %1 IP-адрес: %2 Port: %3").arg(adapter, senderText).arg(senderPort));
        const qint64 number = adapter.toLongLong();
        winmsg::postMessage(workstationClass, workstationCaption, protocol::WM_ZUNET_ADDRESS, number,
                            Parse_IpAddress(senderText));
        winmsg::postMessage(workstationClass, workstationCaption, protocol::WM_ZUNET_PORT, number,
                            senderPort);
        return;
    }
    if (!sameHost(sender, d->udpAddressOf(udpRemoteHost_)) || senderPort != udpRemotePort_)
        return;  // not from the adapter we talk to
    if (log_.tracing()) {
        traceDatagramHead(QStringLiteral("From"), ipv4Text(sender), senderPort, k);
        log_.trace(QStringLiteral("UDP<- "), datagram);
    }
    // Only the answer to the request now waiting may land in AnswerBuffer: a late
    // answer to an earlier request, or a second copy, leaves a taken answer alone.
    if (!d->udpAwaitingAnswer)
        return;
    if (k < 1) {
        log_.logLine(QStringLiteral("No data input"));
    } else {
        if (!d->udpUniversal && (k < 4 || std::memcmp(b, d->udpRequestNumber.data(), 4) != 0))
            return;  // another meter's number: not our answer, the wait goes on
        if (k <= AnswerBufferSize - AnswerStart) {
            std::memcpy(AnswerBuffer.data() + AnswerStart, b, size_t(k));
            UdpBytesReceived = k;
        }
    }
    d->udpAwaitingAnswer = false;
    AnswerArrived = true;
}

int MeterLink::UDP_Read_PageDV(int n, int L)
{
    if (log_.tracing()) {
        traceDatagramHead(QStringLiteral("To"), udpRemoteHost_, udpRemotePort_, n);
        log_.trace(QStringLiteral("UDP-> "), RequestBuffer.data(), n);
    }
    ensureUdpSocket();
    drainDatagrams();  // what came since the last exchange is stale (announcements still go on)

    AnswerArrived = false;
    UdpBytesReceived = 0;
    std::memcpy(d->udpRequestNumber.data(), RequestBuffer.data(), 4);
    d->udpUniversal = CurrentMeterNumber == protocol::UniversalMeterNumber;
    d->udpAwaitingAnswer = true;
    const QHostAddress &host = d->udpAddressOf(udpRemoteHost_);
    if (host.isNull() || udpRemotePort_ <= 0 || udpRemotePort_ > 65535) {
        log_.logLine(QStringLiteral("Invalid host"));
        AnswerArrived = true;
    } else if (d->udp->writeDatagram(requestData(RequestBuffer), n, host, quint16(udpRemotePort_)) != n) {
        log_.logLine(d->udp->errorString());
        AnswerArrived = true;
    }
    Wait_Answer(UdpTimeout);
    d->udpAwaitingAnswer = false;

    const int r = UdpBytesReceived;
    if (r >= 5 && (r >= L - 16 || r == ShortAnswer)) {
        if (answerByte(4) != RequestBuffer[4]) {
            log_.logLine(QStringLiteral("Busy resource"));
            AnswerArrived = false;
            Wait_Answer(BusyPauseMs);
            UdpTimeout = BusyUdpTimeout;
            return protocol::ExchangeOtherCommand;
        }
        UdpTimeout = NormalUdpTimeout;
        // Checked at the end of the datagram actually received.
        if (!checkBytesMatch(AnswerBuffer.data() + AnswerStart, r - 2)) {
            log_.logLine(QStringLiteral("Ошибка КС"));
            return protocol::ExchangeBadCheck;
        }
        return protocol::ExchangeOk;
    }
    log_.logLine(QStringLiteral("Error: UDP_Read_PageDV() %1 bytes read").arg(r));
    return protocol::ExchangeNoAnswer;
}

// --- TCP ("TcpClient1") -------------------------------------------------------------------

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
    // The local port is left to the system: a fixed one would stay in TIME_WAIT after
    // a close and refuse the next connection.
    d->tcp->connectToHost(host, quint16(tcpRemotePort_));
    auto settled = [this] {
        const auto s = d->tcp->state();
        return s == QAbstractSocket::ConnectedState || s == QAbstractSocket::UnconnectedState;
    };
    linkwait::waitUntil(TcpConnectWaitMs, [&](int slice) {
        if (!settled() && slice > 0)
            d->tcp->waitForConnected(slice);
        return settled();
    });
    if (d->tcp->state() != QAbstractSocket::ConnectedState) {
        log_.logLine(d->tcp->errorString());
        d->tcp->abort();
        return false;
    }
    d->tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

int MeterLink::TCP_Read_PageDV(int n, int L)
{
    log_.trace(QStringLiteral("TCP-> "), RequestBuffer.data(), n);
    const int want = L - 16;
    QByteArray got;
    if (want > 0 && AnswerStart + want <= AnswerBufferSize && connectTcp()) {
        // Bytes left over from an earlier exchange belong to no request now.
        d->tcp->readAll();
        while (d->tcp->waitForReadyRead(0))
            d->tcp->readAll();
        d->tcp->write(requestBytes(RequestBuffer, n));
        d->tcp->flush();

        // A short answer naming another command is whole at 16 bytes; any other answer
        // is gathered until it has its full length or the wait ends.
        auto complete = [&] {
            if (got.size() >= want)
                return true;
            const auto *b = reinterpret_cast<const quint8 *>(got.constData());
            return got.size() == ShortAnswer && b[4] != RequestBuffer[4] && checkBytesMatch(b, 14);
        };
        auto gather = [&] { got += d->tcp->read(want - got.size()); };
        linkwait::waitUntil(TcpWaitMs, [&](int slice) {
            gather();
            if (complete() || d->tcp->state() != QAbstractSocket::ConnectedState)
                return true;
            if (slice > 0 && d->tcp->waitForReadyRead(slice))
                gather();
            return complete();
        });
        if (got.isEmpty())
            log_.logLine(QStringLiteral("No answer"));
    }
    const int r = int(got.size());
    std::memcpy(AnswerBuffer.data() + AnswerStart, got.constData(), size_t(r));

    if (r > 0 && (r >= want || r == ShortAnswer)) {
        // A short answer is checked at its own end, not at the expected length.
        const int length = r >= want ? want : ShortAnswer;
        if (length >= 5 && answerByte(4) != RequestBuffer[4]) {
            log_.logLine(QStringLiteral("Busy resource:"));
            log_.trace(QStringLiteral("TCP<- "), AnswerBuffer.data() + AnswerStart, length);
            return protocol::ExchangeOtherCommand;
        }
        if (length < 3 || !checkBytesMatch(AnswerBuffer.data() + AnswerStart, length - 2)) {
            log_.logLine(QStringLiteral("Ошибка КС:"));
            log_.trace(QStringLiteral("TCP<- "), AnswerBuffer.data() + AnswerStart, length);
            return protocol::ExchangeBadCheck;
        }
        log_.trace(QStringLiteral("TCP<- "), AnswerBuffer.data() + AnswerStart, length);
        return protocol::ExchangeOk;
    }
    log_.logLine(QStringLiteral("Error: TCP_Read_PageDV() %1 bytes read").arg(r));
    log_.trace(QStringLiteral("TCP<- "), AnswerBuffer.data() + AnswerStart, r);
    return protocol::ExchangeNoAnswer;
}

} // namespace exchange
