#pragma once
// The meter link: the transport between the exchange program and a meter. It
// carries a request to a meter and brings the meter's bytes back over a COM port
// (plain RS-232 or an RS-CAN adapter that echoes the request ahead of the answer), a
// dial-up modem line, or UDP/TCP through a network adapter. How an answer is framed
// and checked belongs to each meter family (exchange/dravel/dravelframing.h,
// exchange/km5/km5framing.h, exchange/tem106/temframing.h). It also takes in the
// network adapters' UDP announcements and forwards them to the workstation.
//
// Every wait goes through the clock seam (platform/clock.h), which runs no event: on
// the exchange program's line thread each pause step takes the commands meant to reach
// running work (a stop, a close); an answer that has arrived is taken at once. One
// instance serves the whole exchange program on its line thread.
#include "exchange/link/exchangelog.h"
#include "platform/lateanswer.h"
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
    int comPort = 0;             // 0 = network link
    int serialProtocol = 0;      // 0 RS-CAN (echo ahead of the answer), 1 RS-232
    int modemType = 0;           // 0 none, 1 "ZYXEL", 2 "GSM", 3 "ACORP"
    QString ipAddress;           // the network adapter's host
    int networkPort = 0;         // its UDP or TCP port
    int adapterNumber = 0;       // number of the network adapter in front of the meter
    int archiveSpeedIndex = 0;   // index into SpeedTable for archive reads
    int ipProtocol = 0;          // 0 UDP, 1 TCP
};

enum MeterFamily { FamilyDravel = 0, FamilyKm5 = 1, FamilyTem106 = 2 };

// Port speeds by index (speed switching, archive rate, meter search).
constexpr std::array<int, 5> SpeedTable = {9600, 19200, 38400, 57600, 115200};

// Adapter number text: hex digits of b3, b2, b1, b0 (for BCD bytes the decimal
// number with leading zeros to eight digits).
QString adapterNumberText(quint8 b0, quint8 b1, quint8 b2, quint8 b3);
// "10.0.1.5" -> 0x0A000105; the first octet lands in the highest byte.
qint32 ipv4Value(const QString &text);

// The request's n bytes that came back at the start of the t bytes received are our
// own request, never the answer: they are taken out (as often as they repeat) and
// their count returned.
int dropOwnRequest(quint8 *received, int t, const quint8 *request, int n);

// An archive reading keeps a record only when the line stayed in step while it was read
// (and while the next one was read): else both are read again. This many rounds in a
// row out of step end the reading with the reason.
constexpr int MaxOutOfStepRounds = 3;
constexpr char OutOfStepText[] = "Ответы счетчика не по порядку: чтение архива прервано";

class MeterLink;
// Runs one exchange of a family's reader (`exchange` returns its ExchangeResult); when
// it found the line out of step (two answers for one request, or one behind the answer
// taken that no try owed), the request goes once more; out of step again, the try has
// no answer.
template <class Exchange>
int exchangeInStep(MeterLink &link, Exchange exchange);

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
    LinkSettings settings;            // the link of the meter being served
    quint32 meterNumber = 0;          // the number requests go to
    int answerTurns = 100;            // Dravel/KM-5 serial answer time in read turns

    // Engine state the modem dialogue consults (Timer1 enabled, archive mode, stop).
    std::function<bool()> pollingEnabled = [] { return true; };
    std::function<bool()> archiveMode = [] { return false; };
    std::function<bool()> stopRequested = [] { return false; };

    // While one stands, the waits of the link's exchanges (a serial read turn, the
    // wait for a datagram, a TCP connect or answer, a pause) look at stopRequested() in every slice and end in
    // the slice where it holds; such an exchange gives ExchangeCancelled and logs
    // nothing. Tries that a stop ends stand in one; the requests that close a stopped
    // read (the adapter's mode, the line's speed) do not, and run their course.
    class CancellableWaits {
    public:
        explicit CancellableWaits(MeterLink &link) : link_(link), before_(link.waitsCancellable_)
        {
            link.waitsCancellable_ = true;
            link.waitCancelled_ = false;
        }
        ~CancellableWaits() { link_.waitsCancellable_ = before_; }
        CancellableWaits(const CancellableWaits &) = delete;
        CancellableWaits &operator=(const CancellableWaits &) = delete;

    private:
        MeterLink &link_;
        bool before_;
    };
    // The last wait ended by the cancel.
    bool waitCancelled() const { return waitCancelled_; }

    // COM number -> device path. Defaults to /dev/ttyS(n-1); the program loads its INI.
    ComPortMap &comPortMap() { return comPorts_; }

    // --- COM ports ---
    // 0 ready, 1 failed. A port whose device has gone is closed and opened anew; while
    // the device stays away each open fails quietly (it was logged once when it went,
    // and its rows are marked as not answering) until the device is back, which is
    // logged. A modem's initialisation that a stop ends fails it too, unlogged.
    int openComPort(int speed);
    bool isPortOpen(int n) const;
    SerialLine *port(int n);              // nullptr when not open
    SerialLine *currentPort();            // port comPort of the link settings, if open
    void closePort(int n);
    // Closes every open port (archive end, speed change).
    void closeAllPorts();
    // The polling variant: queries each port's error state first ("Error: ClearCommError");
    // a port whose device has gone is only noted as lost.
    void closeAllPortsChecked();
    // Port name for texts: "COM7", "\\.\COM12".
    static QString portName(int n);

    // --- The request ---
    // RequestFrame for meterNumber into the request's first 16 bytes.
    void makeRequest(quint8 command, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0,
                     quint8 p4 = 0, quint8 p5 = 0);
    // A family's own frame into the request's first bytes; the bytes after it stay.
    void setRequest(const QByteArray &frame);
    // The request's first n bytes, as they go out.
    QByteArray requestBytes(int n) const;
    quint8 requestByte(int k) const { return request_[size_t(k)]; }
    const quint8 *request() const { return request_.data(); }

    // --- The answer received ---
    // What the line brought, from its first byte (a KM-5 or TEM-106 answer, a modem's
    // reply; over the network the 16 bytes ahead of a Dravel answer).
    const quint8 *received() const { return answer_.data(); }
    // Where a Dravel answer's byte 0 lies among the received bytes: 16 where an RS-CAN
    // echo or the network adapter's area comes first, 0 on a plain RS-232 line.
    int answerStart() const { return answerStart_; }
    // The Dravel answer (received() + answerStart()) and its byte k.
    const quint8 *answer() const { return answer_.data() + answerStart_; }
    quint8 answerByte(int k) const { return answer_[size_t(answerStart_ + k)]; }

    // --- Serial exchanges (the families' serial framing builds on these) ---
    // Drops the late answer of a try given up on the port (dropLateAnswers), traces the
    // request of n bytes and gives the current port, or logs that it is not open and
    // gives nullptr (also when the cancel ended the wait: waitCancelled()).
    SerialLine *requestPort(int n);
    // The same, then the port purged and the request's first n bytes written to it; a
    // short write is logged as `writeFailure` and the read may go on. nullptr when
    // the port is not open or its device has gone.
    SerialLine *sendOnPort(int n, const QString &writeFailure);
    // The current port's device has gone: the port is closed and marked away (one log
    // line). The port's SerialLine is gone after a true answer.
    bool dropIfDeviceGone();
    // One read turn of up to `want` bytes appended at received()[*t], events let run
    // after it; false on a line error. A turn the cancel ended brings nothing
    // (waitCancelled()).
    bool readTurnInto(SerialLine &line, int want, int *t);
    // Reads until L bytes have come (KM-5, TEM-106): no answer when the first turn
    // brings fewer than shortAnswer bytes or `turns` turns end short of L. The
    // request's first requestLength bytes coming back ahead of the answer are our own
    // request, never the answer: they are dropped.
    enum class WholeAnswer { Complete, NoAnswer, LineError, Cancelled };
    WholeAnswer readWholeAnswer(SerialLine &line, int L, int shortAnswer, int turns, int *t,
                                int requestLength);
    // Moves the answer found at received()[answerAt] to answerStart() (the `length` -
    // answerStart() bytes from there): what came ahead of it was no answer. With an
    // echo found (echoAt >= 0) the area ahead of the answer shows the request.
    void takeAnswerAt(int echoAt, int answerAt, int length);

    // --- Network exchanges ---
    // Sends the request's first n bytes to the UDP peer and waits up to the UDP
    // time-out (setUdpTimeoutMs) for the answer of the meter asked (any meter's for the
    // universal number), which lands at answerStart(). The bytes the answer holds; 0
    // when none came.
    // A datagram of the meter asked is its answer when it has answerLength bytes or more
    // (any length when 0) or is a 16-byte short answer; a shorter one answers another
    // request: dropped with a trace line, the wait goes on.
    int exchangeDatagram(int n, int answerLength = 0);
    void setUdpTimeoutMs(int ms) { udpTimeoutMs_ = ms; }
    // Sends the request's first n bytes over TCP (connecting first) and gathers up to
    // `want` answer bytes at answerStart() until `whole` holds for what came, the
    // connection ends, the wait runs out or the cancel ends it (the connect's wait as
    // well as the answer's). The bytes received.
    int exchangeOverTcp(int n, int want, const std::function<bool(const QByteArray &)> &whole);

    // --- Waits ---
    // Waits ms on the clock seam (the line thread's commands taken at each step); the
    // cancel ends it sooner (CancellableWaits).
    void pause(int ms);

    // --- Tries given up ---
    // A try that got no answer in its time was given up, yet the meter may still answer
    // it: before the next request to the same meter on the same line, what the line
    // brings is dropped (traced "Late answer: <- ") by the rule of platform/lateanswer.h,
    // so the answer to a given-up try is never taken for its successor's, however alike
    // the two answers are (KM-5 parameters, Dravel blocks of one length).
    // The readers call it when a try ends with no answer; the late answer is awaited
    // twice as long as the try waited (LateAnswers::windowAfter).
    void tryGivenUp();
    // Before a request goes out: drops the late answer of a try given up. False when the
    // cancel ended the wait (waitCancelled()).
    bool dropLateAnswers();

    // --- Answers in step ---
    // An answer repeats its request's meter and command only, so the answer of a try
    // given up, or a second copy of an answer, could pass for the answer of a later
    // request. An answer that came whole is therefore taken at once only while the line
    // is in step with the meter; while the meter owes the answer of a try given up to
    // another request, or the answer is the very copy of the last one taken for another
    // request, it is taken only once no second answer followed it within windowMs.
    struct Taking {
        bool now = true;
        int windowMs = 0;
        bool whileOwed = false;   // the meter owes the answer of another request
    };
    Taking takingOf(const quint8 *answer, int length) const;
    // An answer held for a second one stood alone (it came at arrivedAtMs): it is taken
    // (true) unless, while the meter owed another request's answer, it came later than
    // this request's own answer comes: then it is that late answer, dropped (false).
    bool takenAlone(const Taking &taking, qint64 arrivedAtMs);
    // The answer of `length` bytes was taken for the request in hand.
    void answerTaken(const quint8 *answer, int length);
    // Two answers came for the request in hand: the line is out of step. Both are
    // dropped, the line is let fall quiet, and outOfStepNow() holds until the next
    // request goes out; the family's reader sends the request again.
    void foundOutOfStep();
    bool outOfStepNow() const { return outOfStepNow_; }
    // How often the line was found out of step so far: also by an answer of the meter
    // that came when no request awaited one and no try owed one, so that an answer
    // taken earlier may have been another request's. A reading that met it is no success.
    int outOfStepCount() const { return outOfStep_; }
    // Looks once more at the line after the last answer taken (its far end given its
    // chance first) and gives outOfStepCount(): what a reading checks before it keeps
    // the answers of a record.
    int checkStep();
    // After the last answer of a reading no request follows to find the line out of
    // step: the line is watched, on the shared line wait, as long as an answer held for
    // a second one waits for it (twice the meter's answer time and the quiet time after
    // it: LateAnswers::confirmMs). An answer of the meter that comes meanwhile, other than a copy
    // of the last one or the answer a try given up owed, puts the line out of step and
    // ends the watch. Gives outOfStepCount(); the cancel ends it too (waitCancelled()).
    int watchAfterLastAnswer();
    // Over a COM port, after `answer` (`length` bytes) that ended at received()[answerEnd]
    // of the *t bytes received: true when a second answer came behind it, looking on for
    // windowMs and once more after the far end had its chance. A copy of the answer
    // itself is no second answer. The bytes that came go to received() from *t on.
    bool secondAnswerOnSerial(SerialLine &line, const quint8 *answer, int length, int answerEnd, int *t,
                              int windowMs);
    // Takes the serial answer of `length` bytes that ended at received()[answerEnd] of
    // the t bytes received; what came behind it is read off the line, and another answer
    // of the meter among it puts the line out of step (outOfStepCount()).
    void keepSerialAnswer(SerialLine &line, const quint8 *answer, int length, int answerEnd, int t);
    // Over a COM port, an answer of `length` bytes that names another command than the
    // request's (it ended at received()[answerEnd] of the t bytes received): the meter
    // sent it for an earlier request. It is read off the line with what came behind it;
    // unless it pays a try given up or copies the answer taken last, the line is out of
    // step (outOfStepCount()).
    void answerOfAnotherCommand(SerialLine &line, const quint8 *answer, int length, int answerEnd, int t);
    // A whole answer of `length` bytes at the start of the *t received over a COM port,
    // its check bytes good: taken when the line is in step (ExchangeOk); a second answer
    // behind it, or the late answer of a try given up, is none (ExchangeNoAnswer).
    int takeWholeSerialAnswer(SerialLine &line, const quint8 *answer, int length, int *t);

    // The last Dravel exchange over a COM port found the request's echo where its answer
    // was to start, and took the answer after it: the line has an RS-CAN adapter.
    bool echoSkipped() const { return echoSkipped_; }
    void setEchoSkipped(bool skipped) { echoSkipped_ = skipped; }

    // --- Network components (UDP "NMUDP1", TCP "TcpClient1") ---
    void setUdpRemote(const QString &host, int port);
    // Local UDP port; 0 lets the system choose. Announcements arrive here.
    bool setUdpLocalPort(int port);
    // Aims UDP (ipProtocol 0) or TCP (1) at the link's host and port, answers behind
    // the 16-byte area. Until the link has been reported to the workstation, the UDP
    // socket listens on the same port, where the adapters announce themselves.
    void setUpNetworkPeer(const LinkSettings &link, bool linkReported);
    // Lets the network peer go after a poll: UDP aimed nowhere (its local port left to
    // the system until the link has been reported), an open TCP connection closed.
    void releaseNetworkPeer(bool linkReported);
    // A different host or port closes an open connection first.
    void setTcpRemote(const QString &host, int port);
    bool tcpConnected() const;
    void closeTcp();

    // Handles one received datagram of k bytes (NMUDP1's data event) from an IPv4
    // sender: announcements are logged and forwarded, the answer to the waiting
    // request is stored.
    void handleDatagram(const quint8 *datagram, int k, quint32 senderIpv4, quint16 senderPort);

    // Workstation window the announcements go to (WM_ZUNET_ADDRESS, WM_ZUNET_PORT).
    QString workstationClass;
    QString workstationCaption;

private:
    // Closes port n, whose device has gone, and logs it once.
    void loseDevice(int n);
    // Port n's line is lost: logged once (memo and trace file) until it opens again.
    void markAway(int n, const QString &logText);
    // Waits until ms have passed or the wait is ended (the line thread's commands taken
    // meanwhile).
    void waitForAnswer(int ms);

    // UDP: waits up to sliceMs of real time for a datagram, then handles the queued ones
    // up to the awaited answer.
    void awaitDatagrams(int sliceMs);
    // Handles the queued datagrams on the socket itself (up to the awaited answer when
    // stopAtAnswer); the event loop's notifier never sees them.
    void receiveQueued(bool stopAtAnswer);
    // The datagram the receive of an answer found behind it, if any, handled as the
    // queue's first.
    void handleDatagramBehindAnswer();
    // The socket's readyRead: handles what the event loop saw arrive.
    void onReadyRead();
    // Sends the request's first n bytes to the UDP peer; false (logged) when it cannot.
    bool sendDatagram(int n);
    void ensureUdpSocket();
    // Connects to the TCP peer unless connected; false (logged) when it cannot, false
    // and waitCancelled() unlogged when the cancel ended the wait.
    bool connectTcp();
    // Trace of a datagram's head line: "[date time] <what>IP:... Port:... Bytes:... Time:..."
    void traceDatagramHead(const QString &what, const QString &host, int port, int bytes);
    // A datagram of k bytes from the meter's address and port answers the awaited request.
    bool answersAwaitedRequest(const quint8 *datagram, int k) const;
    // A datagram that came with no request waiting: dropped with a trace line.
    void lateDatagramDropped(const quint8 *datagram, int k);
    // Over TCP, after an answer gathered whole that takingOf() holds: true when a second
    // one came behind it within the wait `taking` asks for.
    bool secondAnswerOverTcp(const QByteArray &answer, const Taking &taking);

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
    std::array<quint8, RequestBufferSize> request_{};
    std::array<quint8, AnswerBufferSize> answer_{};
    int answerStart_ = 16;
    bool waitEnded_ = false;     // an answer has arrived
    bool waitsCancellable_ = false;   // a CancellableWaits stands
    bool waitCancelled_ = false;      // the last wait ended by the cancel
    bool cancelNow() const { return waitsCancellable_ && stopRequested(); }
    int udpTimeoutMs_ = 1000;
    int datagramBytes_ = 0;      // bytes of the answering datagram

    LateAnswers lateAnswers_;
    // When the request in hand went out (-1: it did not); the readers' waits count from it.
    qint64 requestSentAtMs_ = -1;
    int requestLength_ = protocol::RequestFrameSize;   // of the request in hand
    void requestSent(int n);
    // The request in hand as it went out.
    QByteArray requestInHand() const { return requestBytes(requestLength_); }
    // The last answer taken and its request: a copy of it that comes for another
    // request is no answer of that one.
    QByteArray lastAnswer_;
    QByteArray lastAnswerRequest_;
    int outOfStep_ = 0;
    bool outOfStepNow_ = false;
    bool confirmed_ = false;     // no second answer followed the one in hand in a wait for it
    bool sameAsLastRequest() const;
    // Bytes of the meter asked with a request of requestLength bytes (its frames repeat its number).
    bool strayOfMeter(const QByteArray &bytes, int requestLength) const;
    // `bytes` are copies of the answer taken last (the last one maybe begun only).
    bool onlyCopiesOfLastAnswer(const QByteArray &bytes) const;
    // What the UDP socket or the TCP connection holds now, read and dropped; the meter's
    // answers among it are stray ones.
    void takeStrayDatagrams();
    void takeStrayTcpBytes(int requestLength);
    bool quietFirst_ = false;    // an answer came that none awaited: the line falls quiet first
    // An answer of the meter that came when none was awaited: it pays a try given up,
    // or else the line was out of step.
    void strayAnswer(const QByteArray &bytes);
    // Bytes left on a COM port before a request: an answer of the meter among them is a
    // stray one. They are read and dropped.
    void takeStrayBytes(SerialLine &line, int requestLength);
    // Drops what the line brings until it has been quiet a while (at most the longest
    // late-answer window).
    void waitQuiet();
    // The line and meter of the request in hand.
    LateAnswers::Addressee addressee() const;
    // Drops what the line brings within sliceMs; the bytes (or datagrams) dropped. The
    // bytes of a serial line or a TCP connection are added to *taken when given.
    int dropFromLine(int sliceMs, QByteArray *taken = nullptr);

    friend class ModemDialogue;
};

template <class Exchange>
int exchangeInStep(MeterLink &link, Exchange exchange)
{
    for (int round = 0;; ++round) {
        const int before = link.outOfStepCount();
        const int result = exchange();
        // An answer of the meter that came behind the one taken, where none was owed:
        // the one taken may be another request's, so it is asked again.
        const bool strayBehind = result == protocol::ExchangeOk && link.checkStep() != before;
        if (!link.outOfStepNow() && !strayBehind)
            return result;
        if (link.waitCancelled())
            return protocol::ExchangeCancelled;
        if (round > 0)
            return protocol::ExchangeNoAnswer;
    }
}

} // namespace exchange
