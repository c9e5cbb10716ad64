#pragma once
// A simulated network adapter in front of meters: it answers the mode command
// addressed to its own number, passes every other frame on to the meters that share
// its front, and announces itself on demand with the 16-byte frame adapters send to
// tell the exchange program their address and port.
#include "simulators/netfront.h"
#include "simulators/simulateddevice.h"

#include <functional>

namespace sim {

class NetworkAdapter : public SimulatedDevice {
public:
    // Announcing adapters are numbered 9000000 ... 9999999 (highest BCD pair 09).
    explicit NetworkAdapter(uint32_t number);

    QString kind() const override;

    int mode() const;            // last mode set (0 idle, 1 exchange), -1 before any
    int modeRequests() const;    // mode commands answered

    // Number in BCD, command 1, zeros, check bytes.
    QByteArray announcementFrame() const;

    // Called (on the front's thread) whenever a request reaches the adapter, before it
    // is answered or passed on; tests use it to make something happen mid-exchange.
    void setOnRequest(std::function<void(const QByteArray &request)> hook);

protected:
    QByteArray answer(const QByteArray &request) override;

private:
    int mode_ = -1;
    int modeRequests_ = 0;
    std::function<void(const QByteArray &)> onRequest_;
};

// The UDP side of an adapter: a UdpFront that can also send datagrams of its own
// from its address and port (announcements, or anything a test needs).
class AdapterUdpFront : public UdpFront {
public:
    explicit AdapterUdpFront(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~AdapterUdpFront() override;

    // Sends the announcement of every adapter on this front to host:port (loopback only).
    bool announce(const QString &host, quint16 port);
    bool sendDatagram(const QByteArray &bytes, const QString &host, quint16 port);
};

} // namespace sim
