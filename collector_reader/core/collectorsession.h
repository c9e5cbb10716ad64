#pragma once
// The collector reader's logic behind its main window: the collector search and
// connection, the meter table, the reading run with its dump writers, erasing, and
// the EEPROM's network addresses. Every operation blocks until done; the window runs
// them one at a time on a worker thread. The window's Stop stops the operation going on,
// from any thread; a stopped run names no first archive.
#include "collector_reader/core/collectorlink.h"
#include "collector_reader/core/collectorview.h"
#include "collector_reader/core/metertable.h"
#include "collector_reader/core/sectorlayout.h"

#include <QMutex>
#include <QString>
#include <atomic>

namespace protocol { class DumpWriter; struct DumpHeader; }

namespace collector {

struct SectionAreas;

// FirstReadMeter: the first archive read completely in the present run.
struct ArchiveRef {
    int kind = -1;      // 0 Dravel, 1 KM-5
    int number = -1;
};

class CollectorSession {
public:
    static constexpr int SearchAttemptsPerPort = 5;
    static constexpr int NetAddressRows = 32;

    // `workFolder`: where dumps and bd_bak/ go; `workFolderUsable` false keeps Read off.
    // `progress`: the operations' gauge and breath.
    CollectorSession(CollectorView &view, WorkProgress &progress, const ComPortMap &ports,
                     const QString &workFolder, bool workFolderUsable = true);
    ~CollectorSession();

    CollectorMeterTable &table() { return table_; }
    CollectorLink &link() { return link_; }
    const CollectorEeprom &eeprom() const { return eeprom_; }
    bool connected() const { return connected_.load(); }
    ArchiveRef firstReadMeter() const;
    QString workFolder() const { return workFolder_; }

    // The port and speed boxes. The window sets them from the operator's choice.
    void selectPort(int index);
    void setSpeedIndex(int index);
    int speedIndex() const { return speedIndex_.load(); }
    QStringList ports() const;

    // ResetMeterGrid.
    void ResetMeterGrid();
    // The start: ScanComPorts, then one collector search from 9600.
    void startUp();
    // Asks first when already connected; two searches at the present speed.
    void connectCollector();
    // One pass of the search over the port box; true when connected.
    bool collectorSearch();
    int ConnectCollector();
    int ReadSectorHeaderRow(int row);
    bool ReadEepromTable();
    bool EraseSector(int sector);

    void readMarkedArchives();    // the whole reading run
    void eraseMarkedArchives();
    void clearCollector();        // erases every sector

    // Network addresses: the grid text of row r (1-32), and the writers.
    QString netAddressText(int row) const;
    bool WriteNetAddress(int row, const QString &eightDigits);
    bool EraseNetAddress(int row);

    // SetCollectorBaud, keeping the speed box in step.
    int SetCollectorBaud(int index);
    // The network-address window's write and erase of the marked rows: `marked` and `texts`
    // are its grid's rows 1-32 (index 0 is row 1).
    void writeNetAddresses(const QVector<bool> &marked, const QStringList &texts);
    void eraseNetAddresses(const QVector<bool> &marked, const QStringList &texts);

    // FormClose: the port is closed when connected.
    void closePort();

    // From any thread: the operation going on ends at its next exchange (the window's
    // Stop); nothing later is stopped.
    void stopRunning();
    // From any thread: the program closes; every operation stops, now and later.
    void stopForClose();
    // The operation going on has been asked to stop.
    bool stopRequested() const { return runStop_.requested(); }

private:
    // Reading run.
    void ReadMarkedMeter();
    void endMeter(int status);
    void FinishReadRun();
    int ReadDravelArchive();
    int ReadKm5Archive();
    using HeaderConverter = void (*)(protocol::DumpHeader &header, int kind, const uint8_t *data);
    int readHeadAndCounts(protocol::DumpHeader &header, uint32_t &number, HeaderConverter convert);
    int readDravelHead(protocol::DumpHeader &header, uint32_t &number);
    int readKm5Head(protocol::DumpHeader &header, uint32_t &number);
    int readChain(int sector, QVector<int> &chain);
    int dravelChain(int rowSector, QVector<int> &chain);
    // Makes the dated copy, creates the dump and reserves its configuration block and
    // sections; false with the meter's status after telling why.
    bool openDump(protocol::DumpWriter &writer, protocol::DumpHeader &header, SectionAreas &areas, int &status);
    int writeEntry(protocol::DumpWriter &writer, SectionAreas &areas, int section, uint32_t i, const QByteArray &entry);
    int finishDump(protocol::DumpWriter &writer, protocol::DumpHeader &header, int status);
    int writeFailed(const protocol::DumpWriter &writer);
    int ReadRecordPage(uint8_t *halfA, uint8_t *halfB);
    void showSectionProgress(int section, int i, int n);
    // The gauge at `position` of 0..`maximum`, through the run's progress.
    void moveGauge(int position, int maximum);
    void noteFirstRead(int kind, uint32_t number);

    // Erasing.
    void eraseMarkedRow(int row);
    void reconnectAfterErase();
    void publishTableState();
    void publishActions();
    Prompter::Answer message(const QString &text, Prompter::Icon icon = Prompter::NoIcon,
                             Prompter::Buttons buttons = Prompter::OkOnly);
    QString sectorErrorText(int sector) const;

    CollectorView &view_;
    WorkProgress &progress_;
    // Each operation is a run of its own: a stop reaches the runs going on when it is
    // asked, never a later one.
    RunStop runStop_;
    CollectorLink link_;
    CollectorMeterTable table_;
    CollectorEeprom eeprom_{};
    QString workFolder_;
    bool workFolderUsable_;

    mutable QMutex boxMutex_;
    QStringList ports_;
    int portIndex_ = -1;
    std::atomic<int> speedIndex_{0};
    std::atomic<bool> connected_{false};

    // Meter-table state: whether rows are listed, the run's rows.
    bool hasRows_ = false;
    bool writeFailureSaid_ = false;   // a run shows its first failed write, not every one
    ActionStates actions_;
    int currentRow_ = 0;
    int previousRow_ = 0;
    mutable QMutex firstMutex_;
    ArchiveRef firstRead_;
};

} // namespace collector
