#pragma once
// What the meter families, the service commands and the regional export get from
// the exchange engine, and the interfaces through which the engine calls them.
// Each family (Dravel, KM-5, TEM-106) plugs in a FamilyPoller; the service commands
// and the export plug in their own interface. Tests plug in fakes.
#include "exchange/engine/workerstate.h"
#include "exchange/engine/databasewrites.h"
#include "exchange/engine/objectcache.h"
#include "exchange/link/exchangelog.h"
#include "exchange/link/meterlink.h"

#include <QSqlDatabase>
#include <QString>

namespace exchange {

class ExchangeContext {
public:
    virtual ~ExchangeContext() = default;

    virtual MeterLink &link() = 0;
    virtual ExchangeLog &log() = 0;
    virtual WorkerState &flags() = 0;
    // The exchange program's own connection to the dispatcher database; not open
    // when the database could not be opened.
    virtual QSqlDatabase database() = 0;
    // A write to that database in one transaction, which never waits long for another
    // program's lock: made now, kept under `key` and made once the lock ends (a later
    // write of the same key replaces it), or refused with *error (databasewrites.h).
    virtual WriteOutcome writeToDatabase(const QString &key, DatabaseWrite write, QString *error) = 0;
    // The poll timer enabled: every poll routine checks it before each request (off: result 3).
    virtual bool pollingEnabled() const = 0;
    // Posts to the workstation's window; lost without error when it is missing.
    virtual void postToWorkstation(quint32 msg, qint64 wParam, qint64 lParam) = 0;
    // Status bar texts: panel 1 (messages, long texts) and panel 2 (where the work is:
    // the state, a read's progress, its result), which is the text of flags().Progress.
    virtual void setStatusText(int panel, const QString &text) = 0;
    virtual QString statusText(int panel) const = 0;
    // Folder the dump files go to (chosen by the archive request handler), with a
    // trailing '/'.
    virtual QString archiveFolder() const = 0;
    // Shows the main window (a reader that must ask the operator something).
    virtual void showWindow() = 0;
};

// One meter family's poll and archive read. Called on the engine's thread with
// the link settings, meterNumber and the port already set up for the row.
class FamilyPoller {
public:
    virtual ~FamilyPoller() = default;
    // The per-poll state (answer marks, limit masks) is cleared for every family
    // before each row is polled.
    virtual void resetPollState() = 0;
    // The poll of one row; returns a PollResult.
    virtual int poll(const ObjectRow &row) = 0;
    // False for a family without archives (readArchive is then never called).
    virtual bool readsArchives() const = 0;
    // Sets flags().ArchiveResult; a stop asked during the read ends that read only.
    virtual void readArchive(qint32 number, int request) = 0;
};

// A family that keeps no poll state, reads no archive and whose meters never answer:
// the base of a family (or a test's stand-in) that only polls.
class NoFamilyPoller : public FamilyPoller {
public:
    void resetPollState() override {}
    int poll(const ObjectRow &) override { return PollNoAnswer; }
    bool readsArchives() const override { return false; }
    void readArchive(qint32, int) override {}
};

// Meter search and the collector dialogue (service commands).
class ServiceCommands {
public:
    virtual ~ServiceCommands() = default;
    // Looks for the serial ports that open; false when there is none.
    virtual bool findComPorts() = 0;
    // Asks on every port and speed for a meter; posts its own WM_METER_SEARCH
    // replies; true when a meter answered. A stop (flags().StopRequested) ends it
    // before its next request.
    virtual bool findMeterOnPorts() = 0;
    // Number of the meter the last successful search found.
    virtual quint32 foundMeter() const = 0;
    // Reads the list of units a data collector polls; true when it was read.
    virtual bool listCollectorUnits() = 0;
    virtual int unitCount() const = 0;
    // Address of unit k (1-based) of the last list; only asked for 1 <= k <= unitCount().
    virtual qint64 unitAddress(int k) const = 0;
    virtual int clearCollectorFlash() = 0; // 0 cleared, 1 failed, 2 stopped
    virtual int deleteMeterArchive(qint32 number) = 0;
    // COM port of the collector found by the last list read, 0 when none.
    virtual int collectorPort() const = 0;
    virtual void freeUnitList() = 0;
};

// No search and no collector: no port is found, nothing is read, every command fails.
class NoServiceCommands : public ServiceCommands {
public:
    bool findComPorts() override { return false; }
    bool findMeterOnPorts() override { return false; }
    quint32 foundMeter() const override { return 0; }
    bool listCollectorUnits() override { return false; }
    int unitCount() const override { return 0; }
    qint64 unitAddress(int) const override { return -1; }
    int clearCollectorFlash() override { return 1; }
    int deleteMeterArchive(qint32) override { return 1; }
    int collectorPort() const override { return 0; }
    void freeUnitList() override {}
};

// The impulse-input control run before every row of a pass and before an archive read.
class ImpulseInputControl {
public:
    virtual ~ImpulseInputControl() = default;
    virtual void controlImpulseInputs() = 0;
};

// The regional export's row loop. The engine runs the tick's frame around it:
// the guard, the requery and cache check, holding the poll timer back, and everything
// that follows the loop.
class RegionalExport {
public:
    virtual ~RegionalExport() = default;
    virtual void exportRows() = 0;
};

} // namespace exchange
