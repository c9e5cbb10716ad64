#pragma once
// Inside the meter link: the port table, the network sockets, the state of a UDP
// wait, and the wait primitives every reader shares.
#include "exchange/link/meterlink.h"
#include "platform/linewait.h"

#include <QByteArray>
#include <QHostAddress>
#include <functional>

class QUdpSocket;
class QTcpSocket;

namespace exchange {

struct MeterLink::Private {
    std::array<std::unique_ptr<SerialLine>, PortCount> ports;
    // Ports whose line is lost: the device went away while open, or the port could not
    // be opened; each open tries the device again, quietly, until it is back.
    std::array<bool, PortCount> deviceAway{};
    bool away(int n) const { return n >= 0 && n < PortCount && deviceAway[size_t(n)]; }
    QUdpSocket *udp = nullptr;
    QTcpSocket *tcp = nullptr;

    // A UDP request is out and its answer not yet taken: only then may a datagram
    // from the adapter land among the received bytes.
    bool udpAwaitingAnswer = false;
    std::array<quint8, 4> udpRequestNumber{};   // bytes 0-3 of the request
    bool udpUniversal = false;     // request to the universal number: any number answers
    bool drainingUdp = false;
    int udpAnswerLength = 0;       // the awaited answer's length; 0 = any
    int lateDatagrams = 0;         // datagrams of the meter dropped as answers to other requests
    // The answer that came is held until no second one followed it (MeterLink::takingOf).
    bool held = false;
    MeterLink::Taking heldTaking;
    qint64 heldAtMs = 0;
    qint64 confirmUntil = 0;
    bool secondAnswer = false;     // a second answer came for the request: out of step
    bool countStrays = false;      // datagrams handled now came with no request waiting
    QByteArray datagramBuffer;     // the datagrams of one receive are read into it
    // The receive that took an answer looked behind it in the same call: a datagram it
    // found there waits here, handled by the next look at the line as if still queued;
    // `nothingBehind` says the line held nothing more at that moment.
    bool hasBehindAnswer = false;
    QByteArray behindAnswer;
    quint32 behindIpv4 = 0;
    quint16 behindPort = 0;
    bool nothingBehind = false;

    // The UDP peer's host, parsed once per host text: every exchange sends to it and
    // every datagram's sender is compared with it. Only an IPv4 peer can be reached
    // from the IPv4 socket; anything else leaves `valid` false.
    struct UdpPeer {
        QString text;
        bool parsed = false;
        bool valid = false;
        quint32 ipv4 = 0;
    };
    const UdpPeer &udpPeerOf(const QString &host)
    {
        if (!udpPeer.parsed || host != udpPeer.text) {
            const QHostAddress address(host);
            bool isV4 = false;
            udpPeer.ipv4 = address.toIPv4Address(&isV4);
            udpPeer.valid = !address.isNull() && isV4;
            udpPeer.text = host;
            udpPeer.parsed = true;
        }
        return udpPeer;
    }
    UdpPeer udpPeer;
};

namespace linkwait {

// The wait every line reader shares (platform/linewait.h).
using linewait::waitUntil;

// One read turn of a serial reader: waits (on the clock seam) as long as the line's
// time-outs give a read of `want` bytes, then takes what came, the rest of a burst
// gathered under the line's interval rule. *failed is set on a line error. When
// `cancelled` holds in a slice of the wait, the turn ends there with nothing read and
// *wasCancelled set.
QByteArray readTurn(SerialLine &line, int want, bool *failed, const std::function<bool()> &cancelled = {},
                    bool *wasCancelled = nullptr);

// Turn length of a read of `want` bytes under the line's time-outs (capped at 1000 ms,
// the longest a reader waits for one read).
int turnMs(const SerialLine &line, int want);

} // namespace linkwait

} // namespace exchange
