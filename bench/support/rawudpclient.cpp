/*
 * Keeps one unconnected datagram socket for the object's life and names the destination at each
 * send.
 */
#include "bench/support/rawudpclient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

RawUdpClient::RawUdpClient(quint32 hostOrder, quint16 port)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(hostOrder);
}

RawUdpClient::~RawUdpClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RawUdpClient::exchange(const QByteArray &request, bool discardFirst)
{
    char buffer[512];
    // MSG_DONTWAIT makes recv return -1 once the queue is empty, which ends the loop; an empty
    // datagram returns 0 and draining goes on.
    while (discardFirst && ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
    if (::sendto(fd_, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr *>(&to_),
                 sizeof to_)
        != request.size())
        return -1;
    pollfd p{fd_, POLLIN, 0};
    // Zero means the second ran out, a negative value that poll failed.
    if (::poll(&p, 1, 1000) <= 0)
        return -1;
    return int(::recv(fd_, buffer, sizeof buffer, 0));
}

} // namespace bench
