#pragma once
// The archive processing window as the archive opening fills it: the opening reads the
// decoded dump's facts (meter, model, schemes, record counts, ...) and hands them over
// typed; the window places them in its own controls, loads the chosen report's table
// and is shown, or prints in a batch. The logic here never touches a widget.
#include "workstation/archives/decodedtables.h"
#include "workstation/core/globaltables.h"

#include "platform/cell.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace ws {

// What the window shows of one decoded dump.
struct ArchiveWindowFacts {
    // The tables the decoding wrote (by ArchiveTableIndex): the window reads these for
    // as long as it shows that dump.
    std::array<QString, kArchiveTableCount> tables;
    // The typed rows of the record tables the decoding wrote: the window's reports take
    // these, and read only the tables the decoding found current on disk.
    archives::DecodedRows rows;
    QString meterNumber;
    QString modelName;                  // "Дравел", "КМ-5", "ТЭМ-106": the caption and the
                                        // report configuration file's name
    QString meterType;                  // "Счетчик:"
    QString model;                      // "Модель:", a batch's only
    QString softwareVersion;
    QString readDate;                   // dd.mm.yy
    // Heat systems 0..7: the scheme text ("Нет": no such heat system).
    std::array<QString, 8> schemes;
    // Heat systems 0..3: the caption of its choice and its name in the meter list.
    std::array<QString, 4> heatSystemCaptions;
    std::array<QString, 4> heatSystemNames;
    // An SA-94 dump's mode, shown as the first heat system's caption once loaded.
    std::optional<QString> firstHeatSystemMode;
    // The kinds whose archive the end of the file cut off.
    bool hourlyCut = false;
    bool dailyCut = false;
    bool eventsCut = false;
    // Record counts of the kinds as the dump's header states them.
    quint32 hourlyRecords = 0;
    quint32 dailyRecords = 0;
    quint32 monthlyRecords = 0;
    quint32 yearlyRecords = 0;
    quint32 eventRecords = 0;
    bool monthsShown = false;           // the monthly and yearly kinds offered
    bool batch = false;                 // printed in a batch: the daily kind
    // The meter's configuration text, when the decoding wrote it.
    std::optional<QStringList> configuration;
};

class ArchiveFormSeam {
public:
    virtual ~ArchiveFormSeam() = default;

    // The dump's facts placed in the window and the chosen report's table loaded.
    virtual void showDump(const ArchiveWindowFacts &facts) = 0;
    // Another dump is about to be loaded into the open window: its pending settings are
    // stored as a reload stores them, its companion windows closed, its controls
    // disabled. `anotherDumpDone` follows; false leaves the window on the dump it had.
    virtual void prepareForAnotherDump() = 0;
    virtual void anotherDumpDone(bool loaded) = 0;
    // A batch's statements printed without showing the window: 4 when cancelled.
    virtual int RunBatchReports() = 0;
    virtual void showModal() = 0;
};

} // namespace ws
