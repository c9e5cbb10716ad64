// Record tables of SA-94 dumps: heat system 1 only, each section in its stored order;
// hourly tables close each day with a total row.
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/sa94rows.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablethreads.h"

#include <cstring>

namespace archives {

namespace {

constexpr uint8_t kNoTablesFrom = 63;
constexpr float kHeatFactorWithoutConfig = 1.163f;

// The records of section k that lie whole in the file (0 for one past its end).
qint64 storedRecords(ArchiveDecodeState &st, int k)
{
    qint64 &count = st.DumpSectionCounts[k];
    const qint64 offset = st.DumpSectionOffsets[k];
    if (offset + RecordSize * count > st.DumpFileSize)
        count = (st.DumpFileSize - offset) / RecordSize;
    count = std::max<qint64>(count, 0);
    return count;
}

class Sa94Table {
public:
    Sa94Table(DecodingSession &session, int kind, bool withConfig)
        : session_(session), numbers_(false, session.context.tables.ColumnFormats)
    {
        settings_.kind = kind;
        settings_.withConfig = withConfig;
        settings_.heatFactor = withConfig ? 1.0f : kHeatFactorWithoutConfig;
        row_.resetForTable(0, kind);
        writer_.setNumberThreads(NumberThreadCount(session.context.tableThreads, 1));
    }

    void write(qint64 stored);

private:
    void walkRecord(TableRows &rows);

    DecodingSession &session_;
    CellNumbers numbers_;
    Sa94RowSettings settings_;
    RowState row_;
    RecordBuffer buf_{};
    ArchiveTableWriter writer_;
    qint64 skipped_ = 0;
    bool anyRow_ = false;
};

void Sa94Table::write(qint64 stored)
{
    const int kind = settings_.kind;
    OpenRecordTable(session_, writer_, kind, 0);
    row_.schemeCode = session_.state.schemeCode(0);
    row_.schemeFlowCount = session_.context.schemes.LastSchemeFlowCount();
    SectionRecords section(session_, session_.state.DumpSectionOffsets[kind], stored);
    session_.progressShow(stored);
    TableRows rows(session_, row_, writer_, buf_, numbers_);
    for (qint64 i = 0; i < stored; ++i) {
        session_.progressAdvance();
        section.read(i, buf_);
        walkRecord(rows);
    }
    if (kind == 0 && anyRow_ && !row_.DayTotalsWritten)
        rows.AddItogRecSa94(row_.rowDate);
    session_.state.DumpSectionCounts[kind] = stored - skipped_;
    session_.closeTable(writer_);
    session_.progressHide();
}

void Sa94Table::walkRecord(TableRows &rows)
{
    const int hour = buf_[3];
    // Hour 0 marks an empty record; 25 and above, or minute 60 and above, no time.
    // A date that does not exist reads 1 January 2000, as its row shows it.
    if (!RecordDateTime(buf_, row_.RecordTime)) {
        ++skipped_;
        return;
    }
    const QDate date = row_.RecordTime.date();
    row_.PreviousRecordTime = row_.RecordTime;
    Sa94RecordRow(writer_.text(), buf_, row_, settings_);
    writer_.endRow();
    row_.rowDate = date;
    row_.DayTotalsWritten = false;
    anyRow_ = true;
    if (settings_.kind == 0 && hour == 24)
        rows.AddItogRecSa94(date);
}

} // namespace

void WriteSa94ArchiveTables(DecodingSession &session, bool withConfig)
{
    ArchiveDecodeState &st = session.state;
    for (int kind = 0; kind < ArchiveKinds; ++kind) {
        const qint64 stored = storedRecords(st, kind);
        if (st.DumpHeader[12] >= kNoTablesFrom)
            continue;
        Sa94Table table(session, kind, withConfig);
        table.write(stored);
    }
}

} // namespace archives
