#pragma once
// The console's link to one Dravel heat computer: the COM port (plain RS-232, an
// RS-CAN adapter that echoes each request, or a half-duplex line keyed by DTR), a
// Hayes modem on it, or UDP/TCP through a network adapter (ConsoleNet on the window
// thread). It builds the 16-byte request frame with its check bytes, finds how the
// line must be driven, and finds or checks the device's number.
//
// One link serves one reader thread at a time; the window uses it only after the
// reader has ended. Waits go through the clock seam and run events only on the
// application's thread.
#include "platform/lateanswer.h"
#include "platform/serialline.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace console {

class ConsoleNet;

class EComPortError : public std::runtime_error {
public:
    explicit EComPortError(const char *message) : std::runtime_error(message) {}
};

class ConsoleLink {
public:
    static constexpr int BufferSize = 72;
    // Line modes of DeviceRequest: plain, echoing RS-CAN adapter, DTR-keyed line.
    enum LineMode { ModePlain = 0, ModeEcho = 1, ModeKeyed = 2 };

    std::array<uint8_t, BufferSize> SendBuffer{};
    std::array<uint8_t, BufferSize> ReplyBuffer{};
    std::array<uint8_t, 4> DeviceAddress{};

    bool EchoMode = false;
    bool PlainMode = false;
    bool KeyedMode = false;
    bool HighBitReply = false;
    bool LinkConfirmed = false;
    bool ModemAnswered = false;   // never cleared
    bool ModemLine = false;       // never cleared

    bool EthernetMode = false;
    QString LinkIpAddress = QStringLiteral("127.0.0.1");
    int LinkPort = 2001;
    int NetProtocol = 1;          // cbProtocol: 0 UDP, 1 TCP
    int NetReplyLength = 0;

    ConsoleLink();
    ~ConsoleLink();
    ConsoleLink(const ConsoleLink &) = delete;
    ConsoleLink &operator=(const ConsoleLink &) = delete;

    // "COMn" -> device ([ComPorts] of tarvimonel.INI).
    ComPortMap &comPorts() { return comPorts_; }
    void setNet(ConsoleNet *net) { net_ = net; }
    ConsoleNet *net() const { return net_; }
    SerialLine &line() { return line_; }
    // Names of the exchanges as they run ("plain", "echo", "keyed", "net", "modem:AT"),
    // for the tests and a debug log.
    std::function<void(const QString &)> trace;

    // --- Port ---
    // Serial: opens the named COM port at `baud` (8N1, DTR and RTS off), closing an
    // open one first; 76800 needs a port that takes custom speeds. Ethernet: closes a
    // COM port left open and sets up UDP or TCP. mode 1 (overlapped) is taken as 0.
    bool OpenPort(const QString &portName, int mode, int baud);
    // The device path of a "COMn" name; empty for another name or an unmapped port.
    QString DevicePathOf(const QString &portName) const;
    // The port's device has gone (a serial line that hung up); never for Ethernet.
    bool LineGone();
    void ClosePort();
    // Read interval, read multiplier, read constant, write multiplier, write constant (ms).
    void SetTimeouts(int readInterval, int readMultiplier, int readConstant, int writeMultiplier,
                     int writeConstant);

    // --- Frames ---
    void PutChecksum(int n);
    bool CheckChecksum(int n) const;
    bool ReplyIsEcho() const;
    // The number's decimal digits as BCD, least significant pair first.
    void SetDeviceAddress(quint32 number);
    // DeviceAddress as hex pairs, byte 3 first (the decimal number of a BCD address).
    QString AddressText() const;

    // --- Serial exchanges (factor f: 3f ms, -1 a fixed value) ---
    // A write drops the late reply of a request given up to the same device first; a
    // read that brings no valid reply gives its request up.
    bool WritePlain(int n, int writeFactor);
    bool ReadPlain(int n, int readFactor);
    bool WriteKeyed(int n);
    bool ReadKeyed(int n);
    bool WriteEchoRead(bool send, bool read, int n, int replyLength, int writeFactor, int readFactor);
    int bytesRead() const { return bytesRead_; }

    // One AT command and its answer line ("ERROR" when nothing is collected).
    void ModemCommand(const QString &command, int limitMs, QString &answer);

    // --- Requests ---
    // Waits up to limitMs for the reply to the network request in hand (or its answer
    // with another command).
    bool WaitReply(int limitMs);
    bool DeviceRequest(uint8_t code, int mode, int length, int replyLength, int writeFactor,
                       int readFactor, int tries, int pauseMs, const QByteArray &data);
    bool DetectLineMode();
    bool FindDevice();
    bool CheckDevice();

    // The reply in hand as bytes (the network reply's own length, else the bytes read).
    QByteArray replyBytes() const;

private:
    bool networkRequest(int length, int replyLength, int tries, int pauseMs);
    // Late replies the network link dropped within sliceMs (the late-answer wait's drop).
    int dropNetReplies(int sliceMs);
    // The network link's trace lines of dropped replies, through `trace`.
    void traceDroppedReplies();
    bool serialExchange(int mode, int length, int replyLength, int writeFactor, int readFactor);
    bool readInto(int n);
    // Every serial request and probe keeps one time rule (platform/lateanswer.h): before
    // it goes out, the late reply of a request given up is dropped; a read that brings
    // no reply gives its request up.
    void dropLateReply();
    bool readReply(int n);
    bool isUniversal(const uint8_t *four) const;
    // The data collector's probe (the request in SendBuffer, command 127) answered by a
    // collector on a plain line.
    bool collectorAnswers();
    bool hasVersionDot() const;
    void note(const QString &what) const;

    SerialLine line_;
    LateAnswers lateAnswers_;
    // The line and device of the request in SendBuffer.
    LateAnswers::Addressee addressee() const;
    ComPortMap comPorts_;
    ConsoleNet *net_ = nullptr;
    quint64 netRequest_ = 0;
    int netDropsSeen_ = 0;   // replies the network link had dropped when last looked
    int bytesRead_ = 0;
};

// Waits ms milliseconds of the clock seam (events run only on the application's thread).
void SpinWait(int ms);

} // namespace console
