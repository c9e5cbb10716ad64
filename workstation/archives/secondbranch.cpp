// Record tables of the dumps other than 'B' (ВИС.Т, KM-5 and the rest): every record
// holds the amounts of its own interval, so a row shows the amount beside the
// integrator at the record's end, worked out backwards from the header's integrators.
// Hourly, monthly and yearly tables get a row per record; daily rows are the sums of
// a day's records. A table still current on disk is kept as it is.
#include "protocol/dumpbytes.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablewriters.h"

#include <QFileInfo>
#include <array>
#include <cmath>
#include <cstring>

namespace archives {

namespace {

// The integrator slots Q, M1, M2, M3, V1, V2, V3, Tp, and their columns.
using Integrators = std::array<float, 8>;
constexpr std::array<int, 8> kIntegratorSlotColumns = CountingColumns;

// A table is kept when it states this reading time, as many records as the section
// holds now, and this program version with the current number setting.
bool tableIsCurrent(const DecodingSession &session, const QString &path, qint64 count)
{
    QStringList lines;
    if (!QFileInfo::exists(path) || !ws::loadTableLines(path, lines) || lines.isEmpty())
        return false;
    return ws::TableLinesReadingDate(lines) == session.state.ReadingTimeText
        && ws::TableLinesRecordCount(lines, false) == count
        && ws::TableLinesCurrent(lines, session.context.ProgramVersionText, session.context.F_Seven);
}

constexpr size_t kV1Slot = 4, kV3Slot = 6, kTpSlot = 7;

// The header's integrators of heat system s: the values at the newest record's end.
Integrators headerIntegrators(const DecodingSession &session, int system)
{
    Integrators values{};
    for (size_t slot = 0; slot < values.size(); ++slot) {
        const uint32_t bits = protocol::le::getU32(session.state.DumpHeader.data() + 80 + 4 * (11 * system + int(slot)));
        std::memcpy(&values[slot], &bits, sizeof bits);
    }
    // The exchange program and the collector reader put a KM-5's volume total (its
    // totals item 4) into the V3 place of the header, while its records carry the
    // volume as V1 and no V3.
    if (HasKm5Magic(session.state.DumpHeader)) {
        values[kV1Slot] = values[kV3Slot];
        values[kV3Slot] = 0.0f;
    }
    return values;
}

class SecondBranchTable {
public:
    SecondBranchTable(DecodingSession &session, SectionRecords &section, int kind, int system, float &lastTp)
        : session_(session), section_(section), count_(section.count()), lastTp_(lastTp),
          numbers_(session.context.F_Seven, session.context.tables.ColumnFormats),
          emptyPipe_(session.state.EmptyPipeIntervals)
    {
        row_.resetForTable(system, kind);
        // Each table starts from the header's own integrators, so a record one table
        // drops never shifts the values of the next.
        integrators_ = headerIntegrators(session, system);
        row_.amountReadings = &integrators_;
        settings_.F_EmptyPipe = session.context.F_EmptyPipe;
        settings_.emptyPipeCounts = &session.state.EmptyPipeEventCounts;
        settings_.emptyPipe = &emptyPipe_;
        settings_.columnDecimals = session.context.tables.ColumnDecimals;
        settings_.intervalAmounts = true;
        settings_.integrators = &integrators_;
        settings_.runningValues = &session.state.ColumnRunningValues2;
        settings_.carriedAmounts = &carried_;
        // Daily tables keep a row per day, not per record.
        writer_.setRowsMostlyDropped(kind == 1);
    }

    void write(std::pair<int, int> flowChannels);

private:
    void subtractAmounts();
    bool recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp = true) const;
    void carrySkippedAmounts(const RecordBuffer &buf);
    void walkRecord(qint64 r, TableRows &rows);

    DecodingSession &session_;
    SectionRecords &section_;
    qint64 count_;   // the records less those dropped so far
    float &lastTp_;  // the last valid operating time of the decoding
    CellNumbers numbers_;
    EmptyPipeIndex emptyPipe_;
    RowState row_;
    Integrators integrators_;
    Integrators carried_{};   // amounts of skipped records, for the next row
    RecordRowSettings settings_;
    RecordBuffer buf_{};   // the record walked, which the filler rows read too
    ArchiveTableWriter writer_;
};

void SecondBranchTable::write(std::pair<int, int> flowChannels)
{
    const int s = row_.system, kind = row_.kind;
    const QString path = NameRecordTable(session_, kind, s);
    if (tableIsCurrent(session_, path, count_)) {
        session_.context.tables.ArchiveTablePaths[recordTableIndex(kind, s)] = path;
        return;
    }
    WriteRecordTable(session_, writer_, row_, buf_, numbers_, count_, flowChannels,
                     [this] { subtractAmounts(); }, [this](qint64 r, TableRows &rows) { walkRecord(r, rows); });
}

// Back from the integrators at the newest record's end to the oldest record's start;
// an invalid value is no amount.
void SecondBranchTable::subtractAmounts()
{
    for (qint64 r = 0; r < section_.count(); ++r) {
        const RecordBuffer &buf = section_.at(r);
        QDateTime time;
        const bool skipped = !RecordDateTime(buf, time);
        // The oldest record may be a first row that covers more than its interval.
        const bool firstRow = r == section_.count() - 1;
        for (size_t slot = 0; slot < kIntegratorSlotColumns.size(); ++slot) {
            float amount = 0.0f;
            if (recordAmount(buf, slot, amount, !firstRow) && !(skipped && slot == kTpSlot))
                integrators_[slot] -= amount;
        }
    }
    // A reading is never negative: a header total below what the section's own amounts
    // add up to is no reading at the newest record's end (a collector's KM-5 head keeps
    // its date and time where Q and M1 would be), so that column counts from 0 at the
    // oldest record.
    for (float &start : integrators_) {
        if (!std::isfinite(start) || start < 0.0f)
            start = 0.0f;
    }
}

// A record's valid amount of an integrator slot, its operating time as a row counts it.
bool SecondBranchTable::recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp) const
{
    const int at = fieldOffset(kIntegratorSlotColumns[slot], row_.system);
    if (IsInvalidFloat(buf, at))
        return false;
    amount = DecodeRecordFloat(buf, at);
    if (slot == kTpSlot && clampTp)
        amount = row_.operatingTimeAmount(amount);
    return true;
}

// A record without a date keeps its growth: the next row counts it, so the readings
// after it stay those the header gives. Its operating time has no day to go to and
// never entered the readings.
void SecondBranchTable::carrySkippedAmounts(const RecordBuffer &buf)
{
    for (size_t slot = 0; slot < kTpSlot; ++slot) {
        float amount = 0.0f;
        if (recordAmount(buf, slot, amount))
            carried_[slot] += amount;
    }
}

void SecondBranchTable::walkRecord(qint64 r, TableRows &rows)
{
    session_.progressAdvance();
    section_.read(r, buf_);
    const RecordBuffer &buf = buf_;
    QDateTime time;
    if (!RecordDateTime(buf, time)) {
        carrySkippedAmounts(buf);
        --count_;
        return;
    }
    row_.RecordTime = time;
    const int hour = buf[3];
    const QDate date = time.date();
    // A day whose 24:00 record is missing still gets its own row, made of the records
    // it has, before a later day's record comes in.
    if (row_.kind == 1 && !row_.DayTotalsWritten && row_.rowDate.isValid() && row_.rowDate < date)
        rows.AddDailyRec(row_.rowDate);
    const TableRows::Placement placed = rows.PlaceRecord(hour);
    if (placed == TableRows::Placement::Repeat)
        --count_;
    if (placed != TableRows::Placement::Row)
        return;

    if (r == count_ - 1) {
        const int tpAt = fieldOffset(tablecolumn::Tp, row_.system);
        row_.RowBroken = !IsInvalidFloat(buf, tpAt) && DecodeRecordFloat(buf, tpAt) > row_.intervalHours();
    }
    row_.lastTp = lastTp_;
    // A daily table takes the record's sums into its day's row; the others show it.
    TableText &out = writer_.text();
    const size_t rowStart = out.size();
    DecodeRecordRow(out, buf, row_, numbers_, settings_);
    if (row_.kind == 1)
        out.truncate(rowStart);
    else
        writer_.endRow();
    lastTp_ = row_.lastTp;
    row_.rowDate = date;
    row_.RowBroken = false;
    row_.DayTotalsWritten = false;
    if (hour == 24 && row_.kind == 0)
        rows.AddDayItogRec(date);
    else if (hour == 24 && row_.kind == 1)
        rows.AddDailyRec(date);
    row_.YearChanged = false;
}

} // namespace

void WriteSecondBranchTables(DecodingSession &session)
{
    // The operating time of a record without a valid one: the last valid of the
    // decoding, 0 before the first.
    float lastTp = 0.0f;
    ForEachRecordTable(session, [&](int kind, int s, SectionRecords &section, std::pair<int, int> channels) {
        SecondBranchTable(session, section, kind, s, lastTp).write(channels);
    });
}

} // namespace archives
