#pragma once
// Decoded archive tables read back: the selected table into the processing window's
// report grid, the first and last dates of each archive kind, and what the decoder
// asks of an existing table (reading time, record count, written by this program
// version with the current settings). Beside them the look-ups of a heat system's
// name, a meter's subscriber and a heat system's place in the workstation's meter list.
#include "workstation/core/globaltables.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace ws {

struct MeterState;
struct WorkstationState;
class ArchiveFormSeam;

// The lines of a decoded table (code page 1251, lines ended by "\n"). An empty path
// is a table without lines; false when a named file cannot be read.
bool loadTableLines(const QString &path, QStringList &lines);

// The same answers from a table's lines, for the decoder's cache rule.
bool TableLinesCurrent(const QStringList &lines, const QString &programVersionText, bool F_Seven);
QString TableLinesReadingDate(const QStringList &lines);
int TableLinesRecordCount(const QStringList &lines, bool eventsTable);

// The tables one decoding wrote, by ArchiveTableIndex.
using ArchiveTablePathList = std::array<QString, kArchiveTableCount>;

class ArchiveTableReadBack {
public:
    explicit ArchiveTableReadBack(const WorkstationState &state);

    // From now on the tables of that decoding are read, whatever a later decoding
    // writes into the shared ArchiveTablePaths; until then the shared ones are.
    void keepTablePaths(const ArchiveTablePathList &paths) { ownPaths_ = paths; }

    // The kind's two date labels: the dates of the first and the last row.
    void GetBegEndDate(ArchiveFormSeam &form, int index) const;
    // The numeric scheme code behind "#" on the scheme line; 63 when there is none.
    int GetTableSchemeCode(int index) const;
    // Written by this program version with the current F_Seven setting.
    bool IsTableCurrent(int index) const;
    // The reading time as the table states it; empty when unreadable.
    QString TableReadingDate(int index) const;
    // The records the table holds (total rows and rows without data not counted).
    int TableRecordCount(int index) const;
    // The window's chosen table into its report grid, period boxes and event codes.
    void GetStructDat(ArchiveFormSeam &form) const;

private:
    QString pathOf(int index) const;
    bool load(int index, QStringList &lines) const;

    const WorkstationState &state_;
    std::optional<ArchiveTablePathList> ownPaths_;
};

// Look-ups over the meter list; the first matching entry counts. A heat system
// matches by meter number, heat-system number (0-based) and device type. Its row
// index: FindMeterKey (workstation/core/meterlookups.h).
QString FindSystemName(const std::vector<MeterState> &meters, int number, int heatSystem, const QString &type);
// The Subscriber of the first entry with that number and type.
QString FindMeterComment(const std::vector<MeterState> &meters, int number, const QString &type);

} // namespace ws
