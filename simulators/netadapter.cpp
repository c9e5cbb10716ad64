/*
 * Plays the network adapter's part on a front: it builds 16-byte frames, answers the mode command
 * and sends announcements. A request reaches answer(), which runs the hook, checks size, number
 * and command in turn, and either stores the mode and echoes it or returns nothing. Announcements
 * go the other way, from announce() through sendDatagram() out of the front's own listening
 * socket, so their source port is the one the adapter answers on.
 */
#include "simulators/netadapter.h"

#include "protocol/requestframe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sim {

namespace {

constexpr int FrameSize = protocol::RequestFrameSize;
constexpr quint8 ModeParameter = 4;
constexpr quint8 AnnouncementCommand = 1;

// Bytes 0-3 hold the number, 4 the command, 5 and 6 its parameters; the rest stay zero up to the
// two check bytes, for which the body is made two short.
QByteArray frameFor(uint32_t number, quint8 command, quint8 p1 = 0, quint8 p2 = 0)
{
    QByteArray body(FrameSize - 2, '\0');
    uint8_t bcd[4];
    protocol::encodeBcdNumber(number, bcd);
    for (int k = 0; k < 4; ++k)
        body[k] = char(bcd[k]);
    body[4] = char(command);
    body[5] = char(p1);
    body[6] = char(p2);
    return protocol::withCheckBytes(body);
}

} // namespace

NetworkAdapter::NetworkAdapter(uint32_t number) : SimulatedDevice(number) {}

QString NetworkAdapter::kind() const
{
    return QStringLiteral("netadapter");
}

int NetworkAdapter::mode() const
{
    QMutexLocker lock(&mutex());
    return mode_;
}

int NetworkAdapter::modeRequests() const
{
    QMutexLocker lock(&mutex());
    return modeRequests_;
}

QByteArray NetworkAdapter::announcementFrame() const
{
    return frameFor(number(), AnnouncementCommand);
}

void NetworkAdapter::setOnRequest(std::function<void(const QByteArray &)> hook)
{
    QMutexLocker lock(&mutex());
    onRequest_ = std::move(hook);
}

QByteArray NetworkAdapter::answer(const QByteArray &request)
{
    // The hook sees each request first, even one of the wrong size or for another number.
    if (onRequest_)
        onRequest_(request);
    if (request.size() != FrameSize)
        return QByteArray();
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    // Only its own number: the universal number is for the meters behind it.
    if (protocol::decodeBcdNumber(b) != number())
        return QByteArray();
    if (b[4] != protocol::CMD_CONTROL || b[5] != ModeParameter)
        return QByteArray();
    // Any byte is taken as the mode and repeated in the answer: a request ending its parameters
    // with 1 makes mode() return 1.
    mode_ = b[6];
    ++modeRequests_;
    return frameFor(number(), protocol::CMD_CONTROL, ModeParameter, b[6]);
}

AdapterUdpFront::AdapterUdpFront(const QString &address, quint16 port) : UdpFront(address, port) {}

AdapterUdpFront::~AdapterUdpFront()
{
    stop();
}

// Fails before the endpoint is open, for a host that is not a loopback address, and when the
// datagram is not taken whole.
bool AdapterUdpFront::sendDatagram(const QByteArray &bytes, const QString &host, quint16 port)
{
    uint32_t to = 0;
    if (socket_ < 0 || !parseLoopbackAddress(host, to, nullptr))
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to);
    a.sin_port = htons(port);
    return ::sendto(socket_, bytes.constData(), size_t(bytes.size()), 0,
                    reinterpret_cast<const sockaddr *>(&a), sizeof a)
           == bytes.size();
}

// Other devices on the front are passed over by the cast; the result is true once at least one
// announcement went out, and false with no adapter at all.
bool AdapterUdpFront::announce(const QString &host, quint16 port)
{
    bool any = false;
    for (const auto &device : devices()) {
        const auto *adapter = dynamic_cast<const NetworkAdapter *>(device.get());
        if (adapter && sendDatagram(adapter->announcementFrame(), host, port))
            any = true;
    }
    return any;
}

} // namespace sim
