#pragma once
// A plain UDP client on loopback: one datagram out, then poll() until one is back and
// recv() it - the same wait the meter link makes, without anything around it. The
// baseline the benchmarks hold the meter link against.
#include <QByteArray>
#include <QtGlobal>

#include <netinet/in.h>

namespace bench {

class RawUdpClient {
public:
    // hostOrder: 127.x.y.z in host byte order.
    RawUdpClient(quint32 hostOrder, quint16 port);
    ~RawUdpClient();
    RawUdpClient(const RawUdpClient &) = delete;
    RawUdpClient &operator=(const RawUdpClient &) = delete;

    // Sends `request` and waits up to a second for one datagram: its size, or -1.
    // discardFirst: first takes whatever is already queued off the socket, as the meter
    // link does before every request so that a late answer is never taken for this one.
    int exchange(const QByteArray &request, bool discardFirst = false);

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

} // namespace bench
