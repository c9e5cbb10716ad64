#pragma once
// The serial link to one data collector: the port, the request and reply buffers, the
// exchange with DTR dropped while the request goes out, the tries of the sector
// commands, speed changes, the port list and the waits. Blocking: it runs on the
// reader's worker thread (or a test's thread); the run's cancel may come from any thread.
#include "collector_reader/core/collectorrules.h"
#include "platform/lateanswer.h"
#include "platform/runstop.h"
#include "platform/serialline.h"
#include "platform/workprogress.h"

#include <QString>
#include <QStringList>
#include <array>

namespace collector {

class CollectorView;

// ArchiveReadResult codes of the sector commands, with the reader's own 5.
enum SectorResult : int {
    SectorOk = 0,
    SectorNoAnswer = 1,
    SectorStopped = 2,
    SectorDamaged = 4,
    SectorNotNormal = 5,
};

class CollectorLink {
public:
    static constexpr int SectorTryLimit = 3;
    // A collector that keeps answering busy is given up after this many replies in a row.
    static constexpr int BusyReplyLimit = 30;
    static constexpr int ReplyBufferSize = 256;
    static constexpr int MaxReplyReads = 11;
    static constexpr char MessageCaption[] = "Чтение архива с УС";

    // `progress`: breathes between tries and while a reply comes in pieces; `stop`: the
    // stop of the run going on, which ends the tries and the replies awaited.
    CollectorLink(CollectorView &view, const WorkProgress &progress, const RunStop &stop);

    void setPortMap(const ComPortMap &map) { portMap_ = map; }
    const ComPortMap &portMap() const { return portMap_; }

    // The port box's text ("COM3") the next OpenComPort uses.
    void setPortName(const QString &name) { portName_ = name; }
    const QString &portName() const { return portName_; }

    // OpenComPort: 0 opened at `baud`, 1 failed (message shown).
    int OpenComPort(int baud);
    void closePort() { port_.close(); }
    bool isOpen() const { return port_.isOpen(); }
    int baud() const { return port_.speed(); }

    // Fills the request buffer (address, 127, sub-command, parameters, check bytes).
    void BuildCollectorRequest(uint8_t sub, uint8_t p6 = 0, uint8_t p7 = 0, uint8_t p8 = 0,
                               uint8_t p9 = 0, uint8_t p10 = 0, uint8_t p11 = 0,
                               uint8_t p12 = 0, uint8_t p13 = 0);
    const QByteArray &request() const { return request_; }

    // Sends the request buffer and reads a reply of `replyLength` bytes: ExchangeResult.
    // A reply whose check bytes fail is noise: it is counted, not logged.
    int CollectorExchange(int replyLength);
    // Logs how many replies since the last call were noise, when any were.
    void reportNoise();
    // Up to `tries` exchanges of the built request; true at the first accepted reply.
    // `stopCheck`: a cancelled run ends it (false) before a try.
    bool exchangeTries(int tries, int replyLength, bool stopCheck = false, int pauseAfterFailMs = 0);

    int SelectSector(int sector, int page);              // SectorResult
    int ReadSectorData(int length, int wordOffset);      // SectorResult; data at SectorDataAt
    // Switches the collector and the port to the speed of the box index: the index, or 255.
    int SetCollectorBaud(int index);

    // Mapped ports that can be opened now, "COM" + number, ascending.
    QStringList ScanComPorts();
    void WaitTicks(int ms);

    const uint8_t *reply() const { return reply_.data(); }
    const uint8_t *sectorData() const { return reply_.data() + protocol::SectorDataAt; }

    protocol::CollectorAddress address;   // CollectorAddress: bytes 0-3 of every request
    int collectorVersion = 0;
    int flashPageSize = LargePage;

    void resetAddress();
    CollectorView &view() { return view_; }

private:
    int sectorCommand(int replyLength);
    int noAnswer();
    // The reply's bytes 0-3 are the address the request went to (any for the universal one).
    bool fromCollectorAsked() const;
    // A request given up for want of a reply may still be answered: what the line
    // brings soon after is dropped before the next request to that collector.
    LateAnswers lateAnswers_;
    LateAnswers::Addressee addressee() const;
    int receive(int replyLength, int &received);

    CollectorView &view_;
    const WorkProgress &progress_;
    const RunStop &stop_;
    ComPortMap portMap_;
    QString portName_;
    SerialLine port_;
    QByteArray request_;
    qint64 requestSentAtMs_ = -1;   // when the request in hand went out (-1: none)
    std::array<uint8_t, ReplyBufferSize> reply_{};
    int sectorTries_ = 0;
    int noiseReplies_ = 0;
};

// "COM12" -> 12; 0 when the text names no port.
int comPortNumber(const QString &portName);

} // namespace collector
