#pragma once
// The service commands that the workstation asks the exchange program for: the meter
// search over every openable serial port and speed (findMeterOnPorts), and the dialogue with
// a УС2 data collector (listCollectorUnits, clearCollectorFlash, deleteMeterArchive). They run on
// the engine's thread with polling paused by the message handler, over a plain RS-232
// line (no RS-CAN echo, no modem); nothing else runs on that thread meanwhile.
#include "exchange/engine/exchangecontext.h"

#include <QStringList>
#include <functional>
#include <QVector>

namespace exchange::dravel {
struct DravelSession;
}

namespace exchange::service {

class ServiceCommandSet : public ServiceCommands {
public:
    explicit ServiceCommandSet(ExchangeContext &ctx);

    // The Dravel routines' shared state: the commands record their retry limit in it
    // (the impulse-input control reuses it). Optional.
    void setDravelSession(dravel::DravelSession *session) { session_ = session; }

    bool findComPorts() override;
    bool findMeterOnPorts() override;
    quint32 foundMeter() const override { return foundMeter_; }
    bool listCollectorUnits() override;
    int unitCount() const override { return int(units_.size()); }
    qint64 unitAddress(int k) const override;
    int clearCollectorFlash() override;
    int deleteMeterArchive(qint32 number) override;
    int collectorPort() const override { return collectorPort_; }
    void freeUnitList() override { units_.clear(); }

    // Longest directory listing deleteMeterArchive follows; a collector that never
    // ends its listing is given up on there.
    static constexpr int MaxListing = 4096;

private:
    enum class Try { Answered, Failed, Stopped };

    // Opens COM n anew at the speed on a plain line (the port is closed first, so the
    // speed takes effect); false when it cannot be opened.
    bool openPortAt(int n, int speed);
    void closeCurrentPort();
    static int portNumberOf(const QString &item);
    void announceConnecting(const QString &item, int speed);
    void setRetryCount(int tries);

    // findMeterOnPorts on one port: 0 Dravel, 1 KM-5, 2 TEM-106 found, -1 nothing, -2 the
    // port could not be opened. A stop (the close) ends the search before its next
    // request: nothing found.
    int searchPort(const QString &item, quint32 *number);
    bool stopped() const;
    // The port closed after a stop; nothing found.
    int stoppedOn();
    // listCollectorUnits's steps after the collector answered on its port.
    bool readUnitList();
    bool readUnitCount(int *count);

    // One request (already in the link, `length` bytes) with up to `tries`
    // tries; with `honourStop`, a stop request (the close) ends it before a try.
    // `beforeRetry` runs between tries and may give up (false).
    Try collectorRequest(int length, int answerLength, int tries, bool honourStop,
                         const std::function<bool(int attempt)> &beforeRetry = {});
    // The file command `sub` with `text` for the collector, with its tries.
    Try fileCommand(quint8 sub, const QString &text, int answerLength,
                    const std::function<bool(int attempt)> &beforeRetry = {});
    // Reopens the collector port at the next speed of the clearing sequence.
    bool reopenForRetry(int attempt);
    // Repeats NextEntry with `pattern` until the end of the listing.
    Try listEntries(const QString &pattern, QStringList &into);
    int eraseMeterFolder(qint32 number);

    ExchangeContext &ctx_;
    dravel::DravelSession *session_ = nullptr;
    quint32 foundMeter_ = 0;
    QStringList portList_;   // "COM" + n of every port that could be opened at the last search
    quint32 collectorNumber_ = 0;
    int collectorPort_ = 0;
    QVector<qint64> units_;
    int lastAnswerCommand_ = -1;   // byte 4 of the last answer that came, -1 for none
};

} // namespace exchange::service
