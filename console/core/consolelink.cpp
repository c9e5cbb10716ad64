/*
 * Builds request frames in SendBuffer, sends them over a serial line or through ConsoleNet, and
 * leaves the answer in ReplyBuffer. FindDevice and CheckDevice probe a serial line through
 * DetectLineMode, whose flags tell how to drive it, and take the device's number from the reply;
 * DeviceRequest then refuses a serial line without a modem until LinkConfirmed is set. The methods
 * share both buffers: a read overwrites the last reply, and the addressee of a late reply is
 * worked out from the request in SendBuffer, so the frame must be there before a write and stay
 * until its read ends.
 */
#include "console/core/consolelink.h"

#include "console/core/consolenet.h"
#include "platform/clock.h"
#include "platform/linewait.h"
#include "protocol/requestframe.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace console {

namespace {

// Address bytes of a request any device may answer. A reply that still carries them does not tell
// the device's own number in its first four bytes.
constexpr uint8_t UniversalBytes[4] = {0x51, 0x52, 0x53, 0x54};
// A reply with this command byte sends the search and the check to their next pass at once,
// without the pause between passes.
constexpr uint8_t CommandAskAgain = 241;
constexpr int FindPausesMs = 400;
constexpr int CheckPauseMs = 200;
constexpr int Passes = 3;
constexpr int MinReply = 3;

// Time-out constant of a factor: 3f ms, or `fixed` when f is -1.
int factorMs(int f, int fixed)
{
    // A factor of 200 gives 600 ms.
    return f == -1 ? fixed : 3 * f;
}

} // namespace

void SpinWait(int ms)
{
    currentClock().sleepMs(ms);
}

ConsoleLink::ConsoleLink() = default;
ConsoleLink::~ConsoleLink() = default;

void ConsoleLink::note(const QString &what) const
{
    if (trace)
        trace(what);
}

// For the network, true means only that the sockets were asked for: a TCP connection may still be
// under way, and networkRequest waits for it.
bool ConsoleLink::OpenPort(const QString &portName, int, int baud)
{
    if (EthernetMode) {
        // A meter line left open from an earlier connection would get the modem probe.
        line_.close();
        if (net_)
            net_->setUp(NetProtocol == 0 ? ConsoleNet::Udp : ConsoleNet::Tcp, LinkIpAddress, LinkPort);
        return true;
    }
    line_.close();
    const QString path = DevicePathOf(portName);
    // A name that is not a COM name, an unmapped port and a failed open end alike: false, with the
    // earlier port already closed.
    if (path.isEmpty() || !line_.open(path))
        return false;
    const bool speedSet = SerialLine::isSupportedSpeed(baud) ? line_.setSpeed(baud) : line_.setCustomSpeed(baud);
    if (!speedSet) {
        // A port left open at a wrong speed would look usable to ModemCommand, which asks only
        // whether the line is open.
        line_.close();
        return false;
    }
    line_.setDtr(false);
    line_.purge();
    return true;
}

QString ConsoleLink::DevicePathOf(const QString &portName) const
{
    // One to three digits, in either letter case: " com3 " is trimmed and gives port 3, while
    // "COM1000" gives an empty path.
    static const QRegularExpression comName(QStringLiteral("^COM(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = comName.match(portName.trimmed());
    return m.hasMatch() ? comPorts_.devicePath(m.captured(1).toInt()) : QString();
}

bool ConsoleLink::LineGone()
{
    return !EthernetMode && line_.isOpen() && line_.deviceGone();
}

void ConsoleLink::ClosePort()
{
    // The sockets belong to ConsoleNet and stay set up; closeTcp there ends a TCP connection.
    if (EthernetMode)
        return;
    line_.close();
}

void ConsoleLink::SetTimeouts(int readInterval, int readMultiplier, int readConstant, int, int)
{
    SerialLine::Timeouts t;
    // Negative values are raised to 0 before the cast: -1 as an unsigned number would be a wait of
    // about 49 days.
    t.interval = quint32(std::max(readInterval, 0));
    t.multiplier = quint32(std::max(readMultiplier, 0));
    t.constant = quint32(std::max(readConstant, 0));
    line_.setTimeouts(t);
}

// The last two of the n bytes are the check bytes, computed over those before them: in a 16-byte
// frame bytes 0 to 13 are covered and 14 and 15 are written. An n outside 3 to BufferSize leaves
// the frame as it is.
void ConsoleLink::PutChecksum(int n)
{
    if (n < 3 || n > BufferSize)
        return;
    protocol::checkBytes(SendBuffer.data(), n - 2, SendBuffer[size_t(n - 2)], SendBuffer[size_t(n - 1)]);
}

bool ConsoleLink::CheckChecksum(int n) const
{
    if (n < MinReply || n > BufferSize)
        return false;
    return protocol::checkBytesMatch(ReplyBuffer.data(), n - 2);
}

// Compares the whole request, check bytes included, so it holds only after the request went
// through PutChecksum. The reads zero ReplyBuffer first, so bytes of an older reply cannot pass
// for an echo.
bool ConsoleLink::ReplyIsEcho() const
{
    return std::equal(SendBuffer.begin(), SendBuffer.begin() + protocol::RequestFrameSize, ReplyBuffer.begin());
}

void ConsoleLink::SetDeviceAddress(quint32 number)
{
    protocol::encodeBcdNumber(number, DeviceAddress.data());
}

// The address is stored with its lowest pair first, so the bytes 78 56 34 12 (hex) read as
// "12345678".
QString ConsoleLink::AddressText() const
{
    QString text;
    for (int k = 3; k >= 0; --k)
        text += QStringLiteral("%1").arg(DeviceAddress[size_t(k)], 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

QByteArray ConsoleLink::replyBytes() const
{
    // NetReplyLength keeps the network reply's own size even when more came than ReplyBuffer
    // holds, hence the clamp.
    const int n = EthernetMode ? NetReplyLength : bytesRead_;
    return QByteArray(reinterpret_cast<const char *>(ReplyBuffer.data()), std::clamp(n, 0, BufferSize));
}

// n is the most that is asked for, not a required length: with 72 asked, a 16-byte reply is
// accepted when its own last two bytes check. bytesRead_ and ReplyBuffer are filled even when the
// result is false, and DetectLineMode relies on that.
bool ConsoleLink::readInto(int n)
{
    const QByteArray got = line_.read(std::min(n, BufferSize));
    bytesRead_ = int(got.size());
    std::memcpy(ReplyBuffer.data(), got.constData(), size_t(got.size()));
    return bytesRead_ >= MinReply && CheckChecksum(bytesRead_);
}

void ConsoleLink::dropLateReply()
{
    // The reply to a request given up may still come: it is not this request's.
    lateAnswers_.dropLateAnswer(addressee(), line_);
}

// The addressee comes from SendBuffer, so the request must still be there unchanged when its read
// fails.
bool ConsoleLink::readReply(int n)
{
    const qint64 startedAt = currentClock().tickMs();
    const bool ok = readInto(n);
    // The window for its late reply counts from how long this read waited for it.
    if (!ok)
        lateAnswers_.givenUp(addressee(), int(currentClock().tickMs() - startedAt));
    return ok;
}

bool ConsoleLink::WritePlain(int n, int writeFactor)
{
    note(QStringLiteral("plain"));
    SetTimeouts(500, 5, 100, 5, factorMs(writeFactor, 10));
    // Comes before the purge, which clears only what has already arrived, while a late reply may
    // still be on its way. The check bytes can be put in afterwards, since the addressee uses just
    // the first five bytes.
    dropLateReply();
    line_.purge();
    PutChecksum(n);
    return line_.write(QByteArray(reinterpret_cast<const char *>(SendBuffer.data()), n)) == n;
}

bool ConsoleLink::ReadPlain(int n, int readFactor)
{
    // Zeros stand in for whatever does not arrive, so that callers looking at single bytes after a
    // short or failed read do not see an older reply.
    ReplyBuffer.fill(0);
    SetTimeouts(500, 5, factorMs(readFactor, 100), 5, 10);
    return readReply(n);
}

// Sends with DTR low and leaves it high for the reply, so ReadKeyed must follow directly: it does
// not touch DTR itself.
bool ConsoleLink::WriteKeyed(int n)
{
    note(QStringLiteral("keyed"));
    PutChecksum(n);
    SetTimeouts(2, 2, 500, 0, 0);
    dropLateReply();
    line_.purge();
    if (!line_.setDtr(false))
        return false;
    // Byte by byte, each sent before the next goes (the transmit-empty event).
    for (int k = 0; k < n; ++k) {
        if (line_.write(QByteArray(1, char(SendBuffer[size_t(k)]))) != 1)
            return false;
        line_.drain();
    }
    // The line is turned round only after the last byte was drained, or the end of the request
    // could be cut off. The purge then discards what came in while sending.
    line_.setDtr(true);
    line_.purge();
    return true;
}

bool ConsoleLink::ReadKeyed(int n)
{
    ReplyBuffer.fill(0);
    SetTimeouts(50, 5, 200, 0, 0);
    return readReply(n);
}

// Reads twice after sending: first the n bytes of the echo, then up to replyLength bytes of the
// device's answer. With send false it just reads an answer, and with read false it stops once the
// echo has checked.
bool ConsoleLink::WriteEchoRead(bool send, bool read, int n, int replyLength, int writeFactor, int readFactor)
{
    note(QStringLiteral("echo"));
    SetTimeouts(500, 5, factorMs(readFactor, 100), 5, factorMs(writeFactor, 10));
    PutChecksum(n);
    ReplyBuffer.fill(0);
    if (send) {
        dropLateReply();
        line_.purge();
        if (line_.write(QByteArray(reinterpret_cast<const char *>(SendBuffer.data()), n)) != n)
            return false;
        // The adapter's echo: its check bytes must hold, its contents are not compared.
        if (!readReply(n))
            return false;
    }
    if (!read)
        return true;
    // Clears the echo, so that a missing answer cannot be taken for the request's own bytes.
    ReplyBuffer.fill(0);
    return readReply(replyLength);
}

void ConsoleLink::ModemCommand(const QString &command, int limitMs, QString &answer)
{
    note(QStringLiteral("modem:") + command);
    // Stays the answer when the port is closed or a byte cannot be written. Once the command is
    // out it is replaced by the collected text, which is empty if no text came in time.
    answer = QStringLiteral("ERROR");
    if (!line_.isOpen())
        return;   // no port: nothing can answer
    QByteArray bytes = command.toLatin1();
    // The Hayes escape sequence is three bare characters; a line end belongs to commands only.
    if (command != QLatin1String("+++"))
        bytes += "\r\n";
    // What an earlier answer left on the line is not this command's answer.
    line_.purge();
    for (const char c : bytes) {
        if (line_.write(QByteArray(1, c)) != 1)
            return;
    }
    ReplyBuffer.fill(0);
    Clock &clock = currentClock();
    // The limit counts from the end of sending, not from the call.
    const qint64 deadline = clock.tickMs() + limitMs;
    // Text is collected once one CR and one LF have been seen, so an echoed command before them is
    // skipped. From "AT", CR, CR, LF, "OK", CR, LF it keeps "OK": the first CR and the LF open the
    // text, the last pair sets cr2 and lf2. The next byte after that pair, or the deadline, ends
    // the loop.
    bool lf1 = false, cr1 = false, cr2 = false, lf2 = false;
    QString text;
    // The first read always waits its full per-byte time for the answer to begin;
    // after the deadline only bytes already on the line are still taken, and no more
    // than a buffer's worth: a line that keeps sending garbage ends the command too.
    int afterDeadline = 0;
    do {
        SetTimeouts(500, 100, 500, 5, 10);
        const QByteArray got = line_.read(1);
        // In a do-while, continue goes to the condition, so a silent line still ends at the
        // deadline.
        if (got.isEmpty())
            continue;   // a read that timed out brings nothing new
        const char b = got.at(0);
        ReplyBuffer[0] = uint8_t(b);
        if (!lf1 && b == '\n') {
            lf1 = true;
        } else if (!cr1 && b == '\r') {
            cr1 = true;
        } else if (lf1 && cr1) {
            if (b == '\r')
                cr2 = true;
            else if (b == '\n')
                lf2 = true;
            else if (cr2 && lf2)
                break;
            else {
                text.append(QLatin1Char(b));
                // One byte of answer text is enough; from then on DetectLineMode no longer tries
                // the keyed line.
                ModemAnswered = true;
            }
        }
    } while (clock.tickMs() < deadline || (line_.bytesAvailable() > 0 && ++afterDeadline <= BufferSize));
    answer = text;
}

bool ConsoleLink::WaitReply(int limitMs)
{
    if (!net_)
        return false;
    return linewait::waitUntil(limitMs, [&](int slice) { return net_->awaitReply(netRequest_, slice); });
}

// Builds the frame once and repeats it up to `tries` times on a serial line, pausing between tries
// but not before the first or after the last. With tries at 0 nothing is sent and the result is
// false.
bool ConsoleLink::DeviceRequest(uint8_t code, int mode, int length, int replyLength, int writeFactor,
                                int readFactor, int tries, int pauseMs, const QByteArray &data)
{
    // A network or modem line leads to a device without the search, so it counts as confirmed
    // here.
    if (EthernetMode || ModemLine)
        LinkConfirmed = true;
    if (!LinkConfirmed)
        return false;
    SendBuffer.fill(0);
    std::copy(DeviceAddress.begin(), DeviceAddress.end(), SendBuffer.begin());
    SendBuffer[4] = code;
    // Data starts after the four address bytes and the command. PutChecksum later writes over
    // bytes length-2 and length-1, so a 16-byte request has room for 9 data bytes, 5 to 13; what
    // goes beyond is overwritten or not sent.
    for (int k = 0; k < data.size() && 5 + k < BufferSize; ++k)
        SendBuffer[size_t(5 + k)] = uint8_t(data.at(k));
    if (EthernetMode)
        return networkRequest(length, replyLength, tries, pauseMs);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            SpinWait(pauseMs);
        if (serialExchange(mode, length, replyLength, writeFactor, readFactor))
            return true;
    }
    return false;
}

// The read is skipped when the write fails, and a mode outside the three gives false with nothing
// sent.
bool ConsoleLink::serialExchange(int mode, int length, int replyLength, int writeFactor, int readFactor)
{
    switch (mode) {
    case ModePlain:
        return WritePlain(length, writeFactor) && ReadPlain(replyLength, readFactor);
    case ModeEcho:
        return WriteEchoRead(true, true, length, replyLength, writeFactor, readFactor);
    case ModeKeyed:
        return WriteKeyed(length) && ReadKeyed(replyLength);
    default:
        return false;
    }
}

// Only an answer to another command leads to a further try. Silence, a missing connection or a
// reply that does not check returns false at once, whatever `tries` says.
bool ConsoleLink::networkRequest(int length, int replyLength, int tries, int pauseMs)
{
    if (!net_)
        return false;
    const bool udp = net_->protocol() == ConsoleNet::Udp;
    bool pauseFirst = false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (pauseFirst)
            SpinWait(pauseMs);
        pauseFirst = true;
        note(QStringLiteral("net"));
        PutChecksum(length);
        const QByteArray request(reinterpret_cast<const char *>(SendBuffer.data()), length);
        // A try that fails leaves replyBytes empty instead of showing the previous reply.
        NetReplyLength = 0;
        // The reply to a try given up may still come: it is not this try's.
        lateAnswers_.dropLateAnswer(addressee(), [this](int slice) { return dropNetReplies(slice); });
        traceDroppedReplies();
        qint64 sentAt = currentClock().tickMs();
        if (udp) {
            netRequest_ = net_->post(request, replyLength);
        } else {
            // The connection may still be under way: its connect event is awaited for
            // as long as an unanswered request would wait.
            if (!net_->tcpConnected())
                currentClock().sleepMs(1000, [this] { return net_->tcpConnected(); });
            if (!net_->tcpConnected())
                return false;
            // Taken again, so that the time spent connecting does not count as time spent waiting
            // for the reply.
            sentAt = currentClock().tickMs();
            netRequest_ = net_->post(request, replyLength);
            WaitReply(10000);
        }
        // Over TCP this follows the 10 s wait and returns at once if that one was answered; over
        // UDP it is the whole wait.
        WaitReply(1000);
        // From here on arriving bytes count as late. A reply completed between the end of the wait
        // and this call is still taken below.
        net_->endWait(netRequest_);
        traceDroppedReplies();
        QByteArray reply;
        if (!net_->takeReply(netRequest_, reply)) {
            if (net_->answeredWithAnotherCommand(netRequest_)) {
                // An answer to another command: asked again after a short wait, no pause.
                SpinWait(100);
                pauseFirst = false;
                continue;
            }
            lateAnswers_.givenUp(addressee(), int(currentClock().tickMs() - sentAt));
            // Replies dropped up to now belong to earlier waits; counting from here keeps them
            // from passing for the late reply of the request just given up.
            netDropsSeen_ = net_->droppedReplies();
            return false;
        }
        ReplyBuffer.fill(0);
        std::memcpy(ReplyBuffer.data(), reply.constData(), size_t(std::min<int>(reply.size(), BufferSize)));
        NetReplyLength = int(reply.size());
        // A reply shorter than asked is examined only at one of the three frame lengths: with 32
        // asked, 16 bytes go on to the check bytes and 20 are refused. The refused bytes remain in
        // ReplyBuffer.
        const bool examined = NetReplyLength >= replyLength || NetReplyLength == 16 || NetReplyLength == 32
                              || NetReplyLength == 72;
        if (!examined || NetReplyLength < MinReply)
            return false;
        return CheckChecksum(NetReplyLength);
    }
    return false;
}

int ConsoleLink::dropNetReplies(int sliceMs)
{
    const int now = net_->awaitDropped(netDropsSeen_, sliceMs);
    // Moving the mark makes each drop count once: with 3 seen and 5 now, 2 are returned and the
    // next call starts from 5.
    const int got = now - netDropsSeen_;
    netDropsSeen_ = now;
    return got;
}

void ConsoleLink::traceDroppedReplies()
{
    for (const QString &line : net_->takeDropNotes())
        note(line);
}

// Sends the frame its caller put in SendBuffer, plain first. On success exactly one of the four
// mode flags is set and ReplyBuffer holds the device's reply, not the echo; on failure none is
// set.
bool ConsoleLink::DetectLineMode()
{
    KeyedMode = HighBitReply = EchoMode = PlainMode = false;
    bool ok = WritePlain(protocol::RequestFrameSize, 200) && ReadPlain(BufferSize, 200);
    if (ok) {
        if (ReplyIsEcho()) {
            ok = WriteEchoRead(true, true, protocol::RequestFrameSize, BufferSize, -1, 200);
            EchoMode = ok;
        } else if (ReplyBuffer[3] & 0x80) {
            HighBitReply = true;
            // The mark is taken off so that byte 3 can be copied into an address: 0x92 becomes
            // 0x12.
            ReplyBuffer[3] &= 0x7F;
        } else {
            PlainMode = true;
        }
        return ok;
    }
    // Echo and answer may arrive in one read, 16 and 16 bytes for example; the check over all 32
    // can then fail although the first 16 are the request.
    if (ReplyIsEcho()) {
        ok = WriteEchoRead(true, true, protocol::RequestFrameSize, BufferSize, -1, 200);
        EchoMode = ok;
    } else if (!ModemAnswered) {
        // Tried last, because it moves DTR, which a modem may take as an order to hang up.
        ok = WriteKeyed(protocol::RequestFrameSize) && ReadKeyed(BufferSize);
        KeyedMode = ok;
    }
    return ok;
}

LateAnswers::Addressee ConsoleLink::addressee() const
{
    LateAnswers::Addressee to;
    to.line = EthernetMode ? QStringLiteral("%1:%2:%3")
                                 .arg(NetProtocol == 0 ? QStringLiteral("udp") : QStringLiteral("tcp"), LinkIpAddress)
                                 .arg(LinkPort)
                           : line_.devicePath();
    // A universal request leaves the device empty, as any device's late reply may belong to it.
    if (!isUniversal(SendBuffer.data()))
        to.device = QByteArray(reinterpret_cast<const char *>(SendBuffer.data()), 4);
    // A reply repeats its request's command; a reply to another command is not taken.
    to.command = SendBuffer[4];
    return to;
}

bool ConsoleLink::collectorAnswers()
{
    // Only a collector's own reply repeats its command: a Dravel's late version reply
    // must not pass for one.
    return WritePlain(protocol::RequestFrameSize, 200) && ReadPlain(BufferSize, 200) && !ReplyIsEcho()
        && ReplyBuffer[4] == protocol::CMD_COLLECTOR;
}

bool ConsoleLink::isUniversal(const uint8_t *four) const
{
    return std::memcmp(four, UniversalBytes, 4) == 0;
}

bool ConsoleLink::hasVersionDot() const
{
    // Bytes 5 to 9 are the first five after the command; a dot there marks a version text.
    return std::any_of(ReplyBuffer.begin() + 5, ReplyBuffer.begin() + 10, [](uint8_t b) { return b == '.'; });
}

// True means that an address was taken into DeviceAddress, or that the network is in use, where
// the address stays as it was. LinkConfirmed is separate: on a serial line it becomes true only
// for a version text under the device's own number with command byte 0.
bool ConsoleLink::FindDevice()
{
    if (EthernetMode) {
        LinkConfirmed = true;
        return true;
    }
    LinkConfirmed = false;
    SendBuffer.fill(0);
    std::copy(std::begin(UniversalBytes), std::end(UniversalBytes), SendBuffer.begin());
    SendBuffer[4] = protocol::CMD_VERSION;
    for (int pass = 0; pass < Passes; ++pass) {
        const bool ok = DetectLineMode();
        if (ok && ReplyBuffer[4] == CommandAskAgain)
            continue;
        if (ok && ReplyBuffer[4] != protocol::CMD_COLLECTOR) {
            if (!isUniversal(ReplyBuffer.data()) && hasVersionDot()) {
                std::copy(ReplyBuffer.begin(), ReplyBuffer.begin() + 4, DeviceAddress.begin());
                LinkConfirmed = ReplyBuffer[4] == 0;
            } else if (HighBitReply) {
                std::copy(ReplyBuffer.begin(), ReplyBuffer.begin() + 4, DeviceAddress.begin());
            } else {
                // The reply came under the universal number or without a version text, so the
                // number is read from its data, bytes 5 to 8.
                std::copy(ReplyBuffer.begin() + 5, ReplyBuffer.begin() + 9, DeviceAddress.begin());
            }
            return true;
        }
        if (!ok) {
            // Perhaps a data collector: it answers its own request.
            SendBuffer[4] = protocol::CMD_COLLECTOR;
            SendBuffer[5] = 0;
            if (collectorAnswers()) {
                PlainMode = true;
                // A collector answering under the universal number has not told its own, so the
                // search goes on.
                if (!isUniversal(ReplyBuffer.data())) {
                    std::copy(ReplyBuffer.begin(), ReplyBuffer.begin() + 4, DeviceAddress.begin());
                    return true;
                }
            }
        }
        SpinWait(FindPausesMs);
    }
    return false;
}

// Can change DeviceAddress: a reply under another number, or without a version text, replaces it
// with data bytes 5 to 8 and still returns true. LinkConfirmed keeps its earlier value except
// where a matching version reply sets it.
bool ConsoleLink::CheckDevice()
{
    if (EthernetMode)
        return true;
    std::fill(SendBuffer.begin(), SendBuffer.begin() + protocol::RequestFrameSize, 0);
    std::copy(DeviceAddress.begin(), DeviceAddress.end(), SendBuffer.begin());
    SendBuffer[4] = protocol::CMD_VERSION;
    for (int pass = 0; pass < Passes; ++pass) {
        // The result is not needed: the flags choose how the request is sent once more below, and
        // with none of the three set ok stays false and the collector is tried.
        DetectLineMode();
        bool ok = false;
        if (KeyedMode)
            ok = WriteKeyed(protocol::RequestFrameSize) && ReadKeyed(BufferSize);
        else if (PlainMode)
            ok = WritePlain(protocol::RequestFrameSize, 200) && ReadPlain(protocol::RequestFrameSize, 200);
        else if (EchoMode)
            ok = WriteEchoRead(true, true, protocol::RequestFrameSize, BufferSize, -1, 200);
        if (ok && ReplyBuffer[4] == CommandAskAgain)
            continue;
        if (ok && ReplyBuffer[4] != protocol::CMD_COLLECTOR) {
            if (std::equal(DeviceAddress.begin(), DeviceAddress.end(), ReplyBuffer.begin()) && hasVersionDot()) {
                LinkConfirmed = ReplyBuffer[4] == 0;
            } else {
                std::copy(ReplyBuffer.begin() + 5, ReplyBuffer.begin() + 9, DeviceAddress.begin());
            }
            return true;
        }
        SendBuffer[4] = protocol::CMD_COLLECTOR;
        if (collectorAnswers()) {
            PlainMode = true;
            if (!isUniversal(ReplyBuffer.data())) {
                std::copy(ReplyBuffer.begin(), ReplyBuffer.begin() + 4, DeviceAddress.begin());
                return true;
            }
        }
        SpinWait(CheckPauseMs);
    }
    return false;
}

} // namespace console
