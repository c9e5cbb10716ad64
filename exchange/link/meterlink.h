#pragma once
// The meter link: carries one request in RequestBuffer to a meter and brings its
// answer back into AnswerBuffer, over a COM port (plain RS-232 or an RS-CAN adapter
// that echoes the request ahead of the answer), a dial-up modem line, or UDP/TCP
// through a network adapter; finds and checks the answer and returns an
// ExchangeResult (protocol/requestframe.h). It also takes in the network adapters'
// UDP announcements and forwards them to the workstation.
//
// Every wait goes through the clock seam (platform/clock.h) and pumps events, so
// message handlers and timers run inside an exchange; an answer that has arrived is
// taken at once. One instance serves the whole exchange program on its GUI thread.
#include "exchange/link/exchangelog.h"
#include "platform/serialline.h"
#include "protocol/requestframe.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QUdpSocket;
class QTcpSocket;

namespace exchange {

class ModemDialogue;

// Link settings of the meter being served, copied from its object-list row.
struct LinkSettings {
    int ComPort = 0;      // 0 = network link
    int Protocol = 0;     // 0 RS-CAN (echo ahead of the answer), 1 RS-232
    int Modem = 0;        // 0 none, 1 "ZYXEL", 2 "GSM", 3 "ACORP"
    QString IPadr;
    int TcpPort = 0;
    int ZUNETadr = 0;     // number of the network adapter in front of the meter
    int ArhivRate = 0;    // index into SpeedTable for archive reads
    int IpProtocol = 0;   // 0 UDP, 1 TCP
};

enum MeterFamily { FamilyDravel = 0, FamilyKm5 = 1, FamilyTem106 = 2 };

// Port speeds by index (speed switching, archive rate, meter search).
constexpr std::array<int, 5> SpeedTable = {9600, 19200, 38400, 57600, 115200};

// Adapter number text: hex digits of b3, b2, b1, b0 (for BCD bytes the decimal
// number with leading zeros to eight digits).
QString Format_AdapterNumber(quint8 b0, quint8 b1, quint8 b2, quint8 b3);
// "10.0.1.5" -> 0x0A000105; the first octet lands in the highest byte.
qint32 Parse_IpAddress(const QString &text);

class MeterLink : public QObject {
    Q_OBJECT
public:
    static constexpr int PortCount = 256;
    static constexpr int RequestBufferSize = 512;
    static constexpr int AnswerBufferSize = 5120;

    explicit MeterLink(ExchangeLog &log, QObject *parent = nullptr);
    ~MeterLink() override;

    ExchangeLog &log() { return log_; }
    ModemDialogue &modem() { return *modem_; }

    // --- State shared with the polling engine and the family pollers ---
    LinkSettings CurrentLink;
    quint32 CurrentMeterNumber = 0;
    int AnswerCycles = 100;          // Dravel/KM-5 serial answer time in read turns
    std::array<quint8, RequestBufferSize> RequestBuffer{};
    std::array<quint8, AnswerBufferSize> AnswerBuffer{};
    int AnswerStart = 16;            // where a Dravel answer's byte 0 lies in AnswerBuffer
    int ReplySpan = 0;               // Dravel answer length + 16, as handed to Read_Page
    bool AnswerArrived = false;
    int UdpTimeout = 1000;           // ms
    int UdpBytesReceived = 0;

    // Engine state the modem dialogue consults (Timer1 enabled, archive mode, stop).
    std::function<bool()> pollingEnabled = [] { return true; };
    std::function<bool()> archiveMode = [] { return false; };
    std::function<bool()> stopRequested = [] { return false; };

    // COM number -> device path. Defaults to /dev/ttyS(n-1); the program loads its INI.
    ComPortMap &comPortMap() { return comPorts_; }

    // --- COM ports (PortHandles) ---
    // 0 ready, 1 failed. A port whose device has gone is closed and opened anew; while
    // the device stays away it counts as ready (its exchanges get no answer, so its
    // meters show no link) and nothing more is logged until it is back.
    int Open_ComPort(int speed);
    bool isPortOpen(int n) const;
    SerialLine *port(int n);              // nullptr when not open
    SerialLine *currentPort();            // port ComPort of CurrentLink, if open
    void closePort(int n);
    // Closes every open port (archive end, speed change).
    void closeAllPorts();
    // The polling variant: queries each port's error state first ("Error: ClearCommError");
    // a port whose device has gone is only noted as lost.
    void closeAllPortsChecked();
    // Port name for texts: "COM7", "\\.\COM12".
    static QString portName(int n);

    // --- Requests and readers ---
    // RequestFrame for CurrentMeterNumber into RequestBuffer[0..15].
    void Make_Request(quint8 command, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0,
                      quint8 p4 = 0, quint8 p5 = 0);
    // family: FamilyDravel (length = ReplySpan), FamilyKm5, FamilyTem106 (length = answer length).
    int Read_Page(int n, int length, int family);
    int Read_PageDV(int n, int count);
    int Read_PageKM(int n, int count);
    int Read_PageTM(int n, int count);
    int UDP_Read_PageDV(int n, int count);
    int TCP_Read_PageDV(int n, int count);

    // Waits (pumping events) until ms have passed or AnswerArrived is set.
    void Wait_Answer(int ms);
    // Runs pending events once (user input excluded).
    void pumpMessages();
    // The same, for a try that exchanges right after it: what the pump handled of the
    // UDP socket is then all that is stale, so the exchange need not look again.
    void pumpBeforeExchange();

    // The last Dravel exchange over a COM port found the request's echo where its answer
    // was to start, and took the answer after it: the line has an RS-CAN adapter.
    bool echoSkipped() const { return echoSkipped_; }

    // Answer byte k of a Dravel answer (AnswerBuffer[AnswerStart + k]).
    quint8 answerByte(int k) const { return AnswerBuffer[AnswerStart + k]; }

    // --- Network components (UDP "NMUDP1", TCP "TcpClient1") ---
    void setUdpRemote(const QString &host, int port);
    QString udpRemoteHost() const { return udpRemoteHost_; }
    int udpRemotePort() const { return udpRemotePort_; }
    // Local UDP port; 0 lets the system choose. Announcements arrive here.
    bool setUdpLocalPort(int port);
    int udpLocalPort() const;
    // Aims UDP (IpProtocol 0) or TCP (1) at the link's host and port, answers behind
    // the 16-byte area. Until the link has been reported to the workstation, the UDP
    // socket listens on the same port, where the adapters announce themselves.
    void setUpNetworkPeer(const LinkSettings &link, bool linkReported);
    // Lets the network peer go after a poll: UDP aimed nowhere (its local port left to
    // the system until the link has been reported), an open TCP connection closed.
    void releaseNetworkPeer(bool linkReported);
    // A different host or port closes an open connection first.
    void setTcpRemote(const QString &host, int port);
    QString tcpRemoteHost() const { return tcpRemoteHost_; }
    int tcpRemotePort() const { return tcpRemotePort_; }
    bool tcpConnected() const;
    void closeTcp();

    // Handles one received datagram of k bytes (NMUDP1's data event) from an IPv4
    // sender: announcements are logged and forwarded, the answer to the waiting
    // request is stored.
    void NMUDP1DataReceived(const quint8 *datagram, int k, quint32 senderIpv4, quint16 senderPort);

    // Workstation window the announcements go to (WM_ZUNET_ADDRESS, WM_ZUNET_PORT).
    QString workstationClass;
    QString workstationCaption;

private:
    // Serial readers: traces the request of n bytes and gives the current port, or
    // logs that it is not open and gives nullptr.
    SerialLine *requestPort(int n);
    // The current port's device has gone: the port is closed and marked away (one log
    // line). The port's SerialLine is gone after a true answer.
    bool dropIfDeviceGone();
    // Closes port n, whose device has gone, and logs it once.
    void loseDevice(int n);
    // One read turn of up to `want` bytes appended at AnswerBuffer[*t], events pumped
    // after it; false on a line error.
    bool readTurnInto(SerialLine &line, int want, int *t);
    // Reads until L bytes have come (KM-5, TEM-106): no answer when the first turn
    // brings fewer than shortAnswer bytes or `turns` turns end short of L.
    enum class WholeAnswer { Complete, NoAnswer, LineError };
    WholeAnswer readWholeAnswer(SerialLine &line, int L, int shortAnswer, int turns, int *t);

    // UDP: waits up to sliceMs of real time for a datagram, then handles the queued ones
    // up to the awaited answer.
    void awaitDatagrams(int sliceMs);
    // Handles the queued datagrams on the socket itself (up to the awaited answer when
    // stopAtAnswer); the event loop's notifier never sees them.
    void receiveQueued(bool stopAtAnswer);
    // The socket's readyRead: handles what the event loop saw arrive.
    void onReadyRead();
    // Sends RequestBuffer's first n bytes to the UDP peer; false (logged) when it cannot.
    bool sendDatagram(int n);
    void ensureUdpSocket();
    bool connectTcp();
    // Trace of a datagram's head line: "[date time] <what>IP:... Port:... Bytes:... Time:..."
    void traceDatagramHead(const QString &what, const QString &host, int port, int bytes);

    struct Private;
    ExchangeLog &log_;
    std::unique_ptr<Private> d;
    std::unique_ptr<ModemDialogue> modem_;
    ComPortMap comPorts_;
    QString udpRemoteHost_ = QStringLiteral("127.0.0.1");
    int udpRemotePort_ = 0;
    QString tcpRemoteHost_;
    int tcpRemotePort_ = 0;
    bool echoSkipped_ = false;

    friend class ModemDialogue;
};

} // namespace exchange
