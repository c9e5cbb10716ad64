#pragma once
// Decoded archive tables read back: the selected table into the processing window's
// report grid, the first and last dates of each archive kind, and what the decoder
// asks of an existing table (reading time, record count, written by this program
// version with the current settings). Beside them the look-ups of a heat system's
// name, a meter's subscriber and a heat system's place in the workstation's meter list.
#include "platform/cell.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/core/globaltables.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class WorkProgress;

namespace ws {

struct MeterState;
struct WorkstationState;

// The lines of a decoded table (code page 1251, lines ended by "\n"). An empty path
// is a table without lines; false when a named file cannot be read.
bool loadTableLines(const QString &path, QStringList &lines);

// The same answers from a table's lines, for the decoder's cache rule.
bool TableLinesCurrent(const QStringList &lines, const QString &programVersionText, bool F_Seven);
QString TableLinesReadingDate(const QStringList &lines);
int TableLinesRecordCount(const QStringList &lines, bool eventsTable);

// The tables one decoding wrote, by ArchiveTableIndex.
using ArchiveTablePathList = std::array<QString, kArchiveTableCount>;

// The drop-down boxes a table fills beside the report grid.
enum class TableBox { PeriodFrom, PeriodTo, EventCodes };

// Where a table is read into: the window's report grid, its period boxes and its
// event codes.
class ArchiveTableTarget {
public:
    virtual ~ArchiveTableTarget() = default;
    virtual int gridColumnCount() const = 0;
    virtual void setGridRowCount(int rows) = 0;
    virtual void setGridCell(Cell at, const QString &text) = 0;
    // The value of a record table's cell just set: the typed row's from the decoding
    // that wrote the table, else what ReadTableCells reads of the file.
    virtual void setGridValue(Cell at, const archives::CellValue &value)
    {
        (void)at;
        (void)value;
    }
    virtual int boxCount(TableBox box) const = 0;
    virtual QString boxText(TableBox box) const = 0;
    virtual void clearBox(TableBox box) = 0;
    virtual void addBoxItem(TableBox box, const QString &item) = 0;
    virtual void insertBoxItem(TableBox box, int index, const QString &item) = 0;
    virtual QString boxItem(TableBox box, int index) const = 0;
    virtual void setBoxIndex(TableBox box, int index) = 0;
    // The grid's cells are all written: the grid may show them.
    virtual void gridLoaded() = 0;
};

// The first and last dates of a table for the date edits of its kind: `kind` is the
// table index / 8, 4 for the events table and -1 for an index beyond them (no edits);
// a date is there when the table names it (a table without rows or that cannot be
// read names both empty).
struct TableDates {
    int kind = -1;
    std::optional<QString> first;
    std::optional<QString> last;
};

class ArchiveTableReadBack {
public:
    explicit ArchiveTableReadBack(const WorkstationState &state);

    // From now on the tables of that decoding are read, whatever a later decoding
    // writes into the shared ArchiveTablePaths; until then the shared ones are. Its
    // record tables come as the typed rows it wrote (`rows`); one it did not write (kept
    // on disk as current) is read from its file.
    void keepDecoding(const ArchiveTablePathList &paths, const archives::DecodedRows &rows)
    {
        ownPaths_ = paths;
        rows_ = rows;
    }

    // The dates of the first and the last row.
    TableDates GetBegEndDate(int index) const;
    // The numeric scheme code behind "#" on the scheme line; 63 when there is none.
    int GetTableSchemeCode(int index) const;
    // Written by this program version with the current F_Seven setting.
    bool IsTableCurrent(int index) const;
    // The reading time as the table states it; empty when unreadable.
    QString TableReadingDate(int index) const;
    // The records the table holds (total rows and rows without data not counted).
    int TableRecordCount(int index) const;
    // Table `index` into the report grid, period boxes and event codes; `progress`
    // follows the rows and breathes at each. A record table's cells come with their
    // values: the typed rows of the decoding kept, else the file read by ReadTableCells.
    // A table that cannot be read is told the operator unless `quiet`.
    void GetStructDat(ArchiveTableTarget &target, int index, WorkProgress &progress, bool quiet = false) const;

private:
    QString pathOf(int index) const;
    bool load(int index, QStringList &lines) const;
    // The lines of table `index` to show: its file's, or a decoded record table's rows
    // as its writer writes them (the header block's lines left empty) and `values`, what
    // they show. False when the file cannot be read.
    bool showLines(int index, QStringList &lines, std::optional<archives::TableCells> &values) const;

    const WorkstationState &state_;
    std::optional<ArchiveTablePathList> ownPaths_;
    archives::DecodedRows rows_;
};

// Look-ups over the meter list; the first matching entry counts. A heat system
// matches by meter number, heat-system number (0-based) and device type. Its row
// index: FindMeterKey (workstation/core/meterlookups.h).
QString FindSystemName(const std::vector<MeterState> &meters, int number, int heatSystem, const QString &type);
// The Subscriber of the first entry with that number and type.
QString FindMeterComment(const std::vector<MeterState> &meters, int number, const QString &type);

} // namespace ws
