// Record tables of SA-94 dumps: heat system 1 only, each section in its stored order;
// hourly tables close each day with a total row.
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/sa94rows.h"
#include "workstation/archives/tablerows.h"

#include <algorithm>
#include <array>

namespace archives {

namespace {

constexpr uint8_t kNoTablesFrom = 63;
constexpr float kHeatFactorWithoutConfig = 1.163f;

// The records of section k that lie whole in the file before the next section (0 for
// one past its end).
qint64 storedRecords(ArchiveDecodeState &st, int k)
{
    qint64 &count = st.DumpSectionCounts[k];
    count = SectionRecordsHeld({st.DumpSectionOffsets, st.DumpSectionCounts}, k, st.DumpFileSize);
    return count;
}

// What the walk over the records carries from one record to the next.
struct Sa94Walk {
    RowState row;
    RecordBuffer buf{};      // what the day's totals are written over (no field of it read)
    qint64 skipped = 0;      // records without a time
    bool anyRow = false;
    std::array<uint8_t, 3> rowDay{};   // the date bytes of the last row

    // The date of the last row, worked out only when a total row needs it.
    QDate rowDate() const { return RecordDate(rowDay[0], rowDay[1], rowDay[2]); }
};

class Sa94Table {
public:
    Sa94Table(DecodingSession &session, int kind, bool withConfig, qint64 stored)
        : session_(session), numbers_(false, session.context.tables.ColumnFormats),
          offset_(session.state.DumpSectionOffsets[kind]), stored_(stored)
    {
        settings_.kind = kind;
        settings_.withConfig = withConfig;
        settings_.heatFactor = withConfig ? 1.0f : kHeatFactorWithoutConfig;
    }

    void write();

private:
    void walkRecord(Sa94Walk &walk, TableRows &rows, const RecordBuffer &record);

    DecodingSession &session_;
    CellNumbers numbers_;
    Sa94RowSettings settings_;
    ArchiveTableWriter writer_;
    const qint64 offset_;
    const qint64 stored_;
};

void Sa94Table::write()
{
    const int kind = settings_.kind;
    OpenRecordTable(session_, writer_, kind, 0);
    Sa94Walk walk;
    walk.row.resetForTable(0, kind);
    walk.row.table.schemeCode = session_.state.schemeCode(0);
    walk.row.table.schemeFlowCount = session_.context.schemes.LastSchemeFlowCount();
    session_.progressShow(stored_);
    SectionRecords section(session_, offset_, stored_);
    TableRows rows(session_, walk.row, writer_, walk.buf, numbers_);
    for (qint64 i = 0; i < stored_; ++i) {
        session_.progressAdvance();
        walkRecord(walk, rows, section.at(i));
    }
    walk.row.walk.rowDate = walk.rowDate();
    if (kind == 0 && walk.anyRow && !walk.row.day.totalsWritten)
        rows.AddItogRecSa94(walk.rowDate());
    session_.state.DumpSectionCounts[kind] = stored_ - walk.skipped;
    session_.closeTable(writer_);
    session_.progressHide();
}

// The row of `record`, and after hour 24 of the hourly table the day's total.
void Sa94Table::walkRecord(Sa94Walk &walk, TableRows &rows, const RecordBuffer &record)
{
    RowState &row = walk.row;
    // Hour 0 marks an empty record; 25 and above, or minute 60 and above, no time.
    // A date that does not exist reads 1 January 2000, as its row shows it.
    if (!RecordHasTime(record)) {
        ++walk.skipped;
        return;
    }
    Sa94RecordRow(writer_.text(), record, row, settings_);
    writer_.endRow();
    walk.rowDay = {record[0], record[1], record[2]};
    row.day.totalsWritten = false;
    walk.anyRow = true;
    if (settings_.kind == 0 && record[3] == 24) {
        row.walk.rowDate = walk.rowDate();
        rows.AddItogRecSa94(row.walk.rowDate);
    }
}

} // namespace

void WriteSa94ArchiveTables(DecodingSession &session, bool withConfig)
{
    ArchiveDecodeState &st = session.state;
    std::array<qint64, ArchiveKinds> stored{};
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        stored[size_t(kind)] = storedRecords(st, kind);
    if (st.DumpHeader[12] >= kNoTablesFrom)
        return;
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        Sa94Table(session, kind, withConfig, stored[size_t(kind)]).write();
}

} // namespace archives
