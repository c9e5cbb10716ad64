#pragma once
// Inside the meter link: the port table, the network sockets, the state of a UDP
// wait, and the wait primitives every reader shares.
#include "exchange/link/meterlink.h"

#include <QByteArray>
#include <QHostAddress>
#include <functional>

class QUdpSocket;
class QTcpSocket;

namespace exchange {

struct MeterLink::Private {
    std::array<std::unique_ptr<SerialLine>, PortCount> ports;
    QUdpSocket *udp = nullptr;
    QTcpSocket *tcp = nullptr;

    // A UDP request is out and its answer not yet taken: only then may a datagram
    // from the adapter land in AnswerBuffer.
    bool udpAwaitingAnswer = false;
    std::array<quint8, 4> udpRequestNumber{};   // bytes 0-3 of the request
    bool udpUniversal = false;     // request to the universal number: any number answers
    bool drainingUdp = false;
    QByteArray datagramBuffer;     // one datagram at a time is read into it
    QHostAddress datagramSender;   // and its sender into this

    // The UDP peer's host as an address, parsed once per host text: every exchange
    // sends to it and every datagram is compared with it.
    const QHostAddress &udpAddressOf(const QString &host)
    {
        if (!udpAddressParsed || host != udpAddressText) {
            udpAddress = QHostAddress(host);
            udpAddressText = host;
            udpAddressParsed = true;
        }
        return udpAddress;
    }
    QHostAddress udpAddress;
    QString udpAddressText;
    bool udpAddressParsed = false;
};

namespace linkwait {

// Longest real-time block inside one readiness check: short enough that the clock
// seam keeps its pace, long enough that an answer in flight wakes the check at once.
constexpr int IoSliceMs = 2;
// Under the real clock a check blocks on the I/O up to this long between event pumps.
constexpr int SystemSliceMs = 5;

// Waits on the clock seam up to ms until ready(slice) holds; ready may block up to
// `slice` ms of real time waiting for I/O. Checks once before any pause.
bool waitUntil(int ms, const std::function<bool(int sliceMs)> &ready);

// One read turn of a serial reader: waits (on the clock seam) as long as the line's
// time-outs give a read of `want` bytes, then takes what came, the rest of a burst
// gathered under the line's interval rule. *failed is set on a line error.
QByteArray readTurn(SerialLine &line, int want, bool *failed);

// Turn length of a read of `want` bytes under the line's time-outs (capped at 1000 ms,
// the longest a reader waits for one read).
int turnMs(const SerialLine &line, int want);

} // namespace linkwait

} // namespace exchange
