// Record tables of the dumps other than 'B' (ВИС.Т, KM-5 and the rest): every record
// holds the amounts of its own interval, so a row shows the amount beside the
// integrator at the record's end, worked out backwards from the header's integrators.
// Hourly, monthly and yearly tables get a row per record; daily rows are the sums of
// a day's records. A table still current on disk is kept as it is.
//
// Damage (docs/damaged-records.md) is decided over the whole section before the walk:
// a record whose date is damaged makes no row and its amounts and operating time go
// into the next row; an amount beyond what the meter counts in an interval, or in the
// hours it ran, is no amount at all, so the readings stay anchored at the header's
// integrators whatever a record holds.
#include "protocol/dumpbytes.h"
#include "protocol/recordfloats.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/damageshare.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/monthsofdays.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablewriters.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace archives {

using protocol::DecideSectionDamage;
using protocol::SectionDamageRules;
using protocol::SectionInterval;

namespace {

// The integrators in the counting columns' slots: Q, M1, M2, M3, V1, V2, V3, Tp. The
// readings are running sums of thousands of amounts: kept in double, so the reading
// before a period is the one at its end less the period's amounts (a float sum drifts
// by its steps).
using Integrators = std::array<double, 8>;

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
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof bits);
        values[slot] = double(value);
    }
    // The exchange program and the collector reader put a KM-5's volume total (its
    // totals item 4) into the V3 place of the header, while its records carry the
    // volume as V1 and no V3.
    if (HasKm5Magic(session.state.DumpHeader)) {
        values[kV1Slot] = values[kV3Slot];
        values[kV3Slot] = 0.0;
    }
    return values;
}

// The end of a record's row to the hour (a clock set back by minutes keeps the
// hour's row), -1 without a time. `end`: the record's end when known already (>= 0).
qint64 rowEndMsecs(const uint8_t *record, qint64 end = -1)
{
    const qint64 t = end >= 0 ? end : protocol::RecordEndMsecs(record);
    return t < 0 ? t : t - qint64(record[4]) * 60000;
}

// The hours of the interval a record's row stands for: an hour, a day, the month or
// the year of its date.
float ownIntervalHours(int kind, const uint8_t *record)
{
    const QDate date(2000 + record[2], std::max(1, int(record[1])), 1);
    switch (kind) {
    case 0: return 1.0f;
    case 1: return 24.0f;
    case 2: return 24.0f * float(date.daysInMonth());
    default: return 24.0f * float(date.daysInYear());
    }
}

// The most hours a row may count with the operating time records with damaged dates
// carried to it: the hours since the row before it ended (a record whose date was
// damaged may lie anywhere), its own interval's where no row lies before it, and in an
// hourly table the hours its day has had.
float carriedHoursLimit(int kind, const uint8_t *record, qint64 end, qint64 previousRowEnd)
{
    float limit = end >= 0 && previousRowEnd >= 0 ? float(end - previousRowEnd) / 3600000.0f
                                                  : ownIntervalHours(kind, record);
    if (kind == 0)
        limit = std::min(limit, float(record[3]));
    return limit;
}

// The hours an interval of a table's records lasts at most.
double intervalLength(int kind)
{
    switch (kind) {
    case 0: return 1.0;
    case 1: return 24.0;
    case 2: return 31.0 * 24.0;
    default: return 366.0 * 24.0;
    }
}

// Per heat system and amount slot, the median amount per operating hour of each
// section (0 where too few records tell), measured before any coarser table is judged
// by it.
using SectionRates = std::array<double, 7>;

class SecondBranchTable {
public:
    SecondBranchTable(DecodingSession &session, SectionRecords &section, const SectionDamage &damage, int kind,
                      int system, const MonthsOfDays *monthsOfDays = nullptr)
        : session_(session), section_(section), damage_(damage), monthsOfDays_(monthsOfDays), count_(section.count()),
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
    }

    void write(std::pair<int, int> flowChannels);

private:
    void takeDamage();
    bool dateDamaged(qint64 r) const { return damage_.dateDamaged(r); }
    bool amountDamaged(qint64 r, size_t slot) const;
    qint64 rowEnd(qint64 r, const uint8_t *record) const;
    bool repeatsAGoodRecord(qint64 r) const;
    void maskDamagedAmounts(qint64 r, RecordBuffer &buf) const;
    void subtractAmounts();
    std::vector<float> rowOperatingTimes(float &unplaced) const;
    bool recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp = true) const;
    bool monthOfDaysAmount(qint64 r, size_t slot, float own, double &amount) const;
    void carrySkippedAmounts(qint64 r, const RecordBuffer &buf);
    void walkRecord(qint64 r, TableRows &rows);
    void closeNewestDay(TableRows &rows);

    DecodingSession &session_;
    SectionRecords &section_;
    // The section's dates and this heat system's amounts, decided before any table.
    const SectionDamage &damage_;
    // The months the daily section holds whole (monthly tables only).
    const MonthsOfDays *monthsOfDays_;
    // Per record, a bit per amount slot whose amount is damaged (judged once).
    std::vector<uint8_t> damagedAmounts_;
    // A bit per amount slot of which a record of the section holds a valid value: a
    // column the meter keeps no amount of is no damage.
    uint8_t heldSlots_ = 0;
    const uint8_t *records_ = nullptr;   // the whole section, once the damage is decided
    qint64 count_;   // the records less those dropped so far
    // The last valid operating time of the table (0 before its first): a row without
    // one takes it.
    float lastTp_ = 0.0f;
    CellNumbers numbers_;
    EmptyPipeIndex emptyPipe_;
    RowState row_;
    Integrators integrators_;
    std::array<float, 8> carried_{};   // amounts of skipped records, for the next row
    qint64 previousRowEnd_ = -1;   // the end of the last row made
    RecordRowSettings settings_;
    RecordBuffer buf_{};   // the record walked, which the filler rows read too
    ArchiveTableWriter writer_;
};

void SecondBranchTable::write(std::pair<int, int> flowChannels)
{
    const int s = row_.table.system, kind = row_.table.kind;
    const QString path = NameRecordTable(session_, kind, s);
    if (tableIsCurrent(session_, path, count_)) {
        session_.context.tables.ArchiveTablePaths[recordTableIndex(kind, s)] = path;
        return;
    }
    takeDamage();
    WriteRecordTable(session_, writer_, row_, buf_, numbers_, count_, flowChannels, [this] { subtractAmounts(); },
                     [this](qint64 r, TableRows &rows) {
                         walkRecord(r, rows);
                         if (r == 0)
                             closeNewestDay(rows);
                     });
}

// The amounts judged damaged, once per record, and the slots the section holds an
// amount of: a column the meter keeps no amount of is no damage.
void SecondBranchTable::takeDamage()
{
    const qint64 n = section_.count();
    records_ = section_.all();
    damagedAmounts_.assign(size_t(n), 0);
    heldSlots_ = 0;
    if (!records_ || damage_.count() != n)
        return;
    std::array<int, kTpSlot> at{};
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        at[slot] = fieldOffset(CountingColumns[slot], row_.table.system);
    for (qint64 r = 0; r < n; ++r) {
        const uint8_t *record = records_ + r * RecordSize;
        uint8_t damaged = 0;
        for (size_t slot = 0; slot < kTpSlot; ++slot) {
            const uint32_t bits = protocol::RecordFloatBits(record + at[slot]);
            if ((bits & protocol::RecordFloatExponent) != protocol::RecordFloatExponent)
                heldSlots_ |= uint8_t(1U << slot);
            if (damage_.readingDamaged(int(slot), r))
                damaged |= uint8_t(1U << slot);
        }
        // A record the meter wrote ran for some of its interval: an operating time of 0
        // or the 7FFF mark is a damaged value, never a power cut.
        const uint32_t tp = protocol::RecordFloatBits(record + fieldOffset(CountingColumns[kTpSlot], row_.table.system));
        if (tp == 0 || tp == protocol::RecordZeroMarker)
            damaged |= uint8_t(1U << kTpSlot);
        damagedAmounts_[size_t(r)] = damaged;
    }
}

// An amount no interval can hold: negative, far beyond what the column's records
// count (a spike), or more than the meter counts in the hours it ran. A value that is
// no number is no amount already. Judged with the rates (measureHourlyRates).
bool SecondBranchTable::amountDamaged(qint64 r, size_t slot) const
{
    return slot <= kTpSlot && (damagedAmounts_[size_t(r)] >> slot & 1U) != 0;
}

// The end of record r's row, from the time the decision read.
qint64 SecondBranchTable::rowEnd(qint64 r, const uint8_t *record) const
{
    return rowEndMsecs(record, damage_.time(r));
}

// A record off the chain that is byte for byte the chain's record of its time: the
// same record read twice, whose amounts were counted once already.
bool SecondBranchTable::repeatsAGoodRecord(qint64 r) const
{
    if (!records_ || !damage_.dateDamaged(r) || damage_.time(r) < 0)
        return false;
    const std::vector<qint64> &good = damage_.chronological();
    const qint64 time = damage_.time(r);
    const auto at = std::lower_bound(good.begin(), good.end(), time,
                                     [this](qint64 i, qint64 t) { return damage_.time(i) < t; });
    return at != good.end() && damage_.time(*at) == time
        && std::memcmp(records_ + r * RecordSize, records_ + *at * RecordSize, RecordSize) == 0;
}

// A damaged amount reads as no value in the walked record: its row shows none and
// adds none, and it never entered the readings.
void SecondBranchTable::maskDamagedAmounts(qint64 r, RecordBuffer &buf) const
{
    if (damagedAmounts_[size_t(r)] == 0)
        return;
    for (size_t slot = 0; slot <= kTpSlot; ++slot)
        if (amountDamaged(r, slot))
            std::memset(buf.data() + fieldOffset(CountingColumns[slot], row_.table.system), 0xFF, 4);
}

// Back from the integrators at the newest record's end to the oldest record's start;
// an invalid or damaged value is no amount.
void SecondBranchTable::subtractAmounts()
{
    float unplaced = 0.0f;
    const std::vector<float> hours = rowOperatingTimes(unplaced);
    // Hours that no row took (the newest records' dates damaged) passed before the
    // header's reading all the same.
    integrators_[kTpSlot] -= double(unplaced);
    for (qint64 r = 0; r < section_.count(); ++r) {
        const RecordBuffer &buf = section_.at(r);
        const bool skipped = dateDamaged(r);
        if (skipped && repeatsAGoodRecord(r))
            continue;
        // The oldest record may be a first row that covers more than its interval.
        const bool firstRow = r == section_.count() - 1;
        for (size_t slot = 0; slot < kTpSlot; ++slot) {
            float amount = 0.0f;
            if (amountDamaged(r, slot))
                continue;
            double days = 0.0;
            if (recordAmount(buf, slot, amount, !firstRow))
                integrators_[slot] -= monthOfDaysAmount(r, slot, amount, days) ? days : double(amount);
        }
        if (!skipped)
            integrators_[kTpSlot] -= double(hours[size_t(r)]);
    }
    // A reading is never negative: a header total below what the section's own amounts
    // add up to is no reading at the newest record's end (a collector's KM-5 head keeps
    // its date and time where Q and M1 would be), so that column counts from 0 at the
    // oldest record.
    for (double &start : integrators_) {
        if (!std::isfinite(start) || start < 0.0)
            start = 0.0;
    }
    // A row before the first with an amount shows the table's own start, never what
    // the table written before it ended with.
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot)
        session_.state.ColumnRunningValues2[size_t(CountingColumns[slot])] = integrators_[slot];
}

// The operating time each record's row counts, oldest first as the walk makes the
// rows: its own and what records with damaged dates before it carried (0 for a
// record that makes no row, and for a row without a valid one, whose carried hours
// go on to the next row); `unplaced`, what the newest records carried to no row.
std::vector<float> SecondBranchTable::rowOperatingTimes(float &unplaced) const
{
    const qint64 n = section_.count();
    std::vector<float> hours(size_t(n), 0.0f);
    float carried = 0.0f;
    qint64 previousRowEnd = -1;
    for (qint64 r = n - 1; r >= 0; --r) {
        const RecordBuffer &buf = section_.at(r);
        const bool skipped = dateDamaged(r);
        const bool firstRow = r == n - 1 && !skipped;
        float own = 0.0f;
        if (!recordAmount(buf, kTpSlot, own, !firstRow)) {
            if (!skipped)
                previousRowEnd = rowEnd(r, buf.data());
            continue;
        }
        // A record of an hour that has its row already (hourly tables) carries too.
        const bool repeatedHour = row_.table.kind == 0 && !skipped && rowEnd(r, buf.data()) == previousRowEnd;
        if (skipped || repeatedHour) {
            if (!repeatsAGoodRecord(r))
                carried += own;
            continue;
        }
        const qint64 end = rowEnd(r, buf.data());
        const float limit = carriedHoursLimit(row_.table.kind, buf.data(), end, previousRowEnd);
        previousRowEnd = end;
        hours[size_t(r)] = firstRow ? own : AmountRowOperatingTime(own, std::exchange(carried, 0.0f), limit);
    }
    unplaced = carried;
    return hours;
}

// The sum of the days of a monthly record's month, where the daily section holds them
// whole and the record's own amount `own` tells the same to the precision both hold
// (monthsofdays.h): a damaged monthly amount keeps its own rule.
bool SecondBranchTable::monthOfDaysAmount(qint64 r, size_t slot, float own, double &amount) const
{
    if (!monthsOfDays_ || slot >= kTpSlot || dateDamaged(r))
        return false;
    const QDate month = QDateTime::fromMSecsSinceEpoch(damage_.time(r), Qt::UTC).date();
    const auto m = monthsOfDays_->find(month.year() * 100 + month.month());
    if (m == monthsOfDays_->end() || (m->second.wholeSlots >> slot & 1U) == 0
        || !MonthTellsItsDays(own, m->second.sums[slot], month.daysInMonth()))
        return false;
    amount = m->second.sums[slot];
    return true;
}

// A record's valid amount of an integrator slot, its operating time as a row counts it.
bool SecondBranchTable::recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp) const
{
    const int at = fieldOffset(CountingColumns[slot], row_.table.system);
    if (IsInvalidFloat(buf, at))
        return false;
    amount = DecodeRecordFloat(buf, at);
    if (slot == kTpSlot && clampTp)
        amount = row_.table.operatingTimeAmount(amount);
    return true;
}

// A record without a good date keeps its growth and its operating time: the next row
// counts them, so the readings after it stay those the header gives. The same record
// read twice carries nothing.
void SecondBranchTable::carrySkippedAmounts(qint64 r, const RecordBuffer &buf)
{
    if (repeatsAGoodRecord(r))
        return;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot) {
        float amount = 0.0f;
        if (!amountDamaged(r, slot) && recordAmount(buf, slot, amount))
            carried_[slot] += amount;
    }
    // The rows in place of the record give no hours: the next row counts them.
    if (carried_[kTpSlot] > 0.0f)
        ++row_.skipped.count;
}

void SecondBranchTable::walkRecord(qint64 r, TableRows &rows)
{
    session_.progressAdvance();
    section_.read(r, buf_);
    if (dateDamaged(r)) {
        carrySkippedAmounts(r, buf_);
        --count_;
        return;
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(damage_.time(r), Qt::UTC);
    maskDamagedAmounts(r, buf_);
    const RecordBuffer &buf = buf_;
    row_.walk.recordTime = time;
    const int hour = buf[3];
    const QDate date = time.date();
    // A day whose 24:00 record is missing still gets its own row, made of the records
    // it has, before a later day's record comes in.
    if (row_.table.kind == 1 && !row_.day.totalsWritten && row_.walk.rowDate.isValid() && row_.walk.rowDate < date)
        rows.AddDailyRec(row_.walk.rowDate);
    const TableRows::Placement placed = rows.PlaceRecord(hour);
    if (placed == TableRows::Placement::Repeat) {
        // Another record of an hour that has its row (the clock set back by minutes):
        // its amounts go into the next row.
        carrySkippedAmounts(r, buf_);
        --count_;
    }
    if (placed != TableRows::Placement::Row)
        return;

    // Only the section's oldest record may be a first row covering more than its
    // interval: a row after a record whose date was damaged has that record before it.
    if (r == section_.count() - 1) {
        const int tpAt = fieldOffset(22, row_.table.system);
        row_.walk.rowBroken = !IsInvalidFloat(buf, tpAt) && DecodeRecordFloat(buf, tpAt) > row_.table.intervalHours();
    }
    row_.balance.lastTp = lastTp_;
    // The amounts the record gives its day's row (a column the section holds none of
    // shows its zeros as before).
    row_.day.amountRecords = true;
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        if ((heldSlots_ >> slot & 1U) == 0 || !IsInvalidFloat(buf, fieldOffset(CountingColumns[slot], row_.table.system)))
            row_.day.amountSlots |= uint8_t(1U << slot);
    const qint64 end = rowEnd(r, buf.data());
    settings_.carriedHoursLimit = carriedHoursLimit(row_.table.kind, buf.data(), end, previousRowEnd_);
    settings_.monthOfDaysSlots = 0;
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        if (!IsInvalidFloat(buf, fieldOffset(CountingColumns[slot], row_.table.system))
            && monthOfDaysAmount(r, slot, DecodeRecordFloat(buf, fieldOffset(CountingColumns[slot], row_.table.system)),
                                 settings_.monthOfDays[slot]))
            settings_.monthOfDaysSlots |= uint8_t(1U << slot);
    previousRowEnd_ = end;
    // A daily table takes the record's sums into its day's row; the others show it.
    DecodeRecordRow(writer_.newRow(), buf, row_, rows.forms(), settings_);
    if (row_.table.kind == 1)
        writer_.rows().dropLastRow();
    else
        writer_.endRow();
    lastTp_ = row_.balance.lastTp;
    row_.walk.rowDate = date;
    row_.walk.rowBroken = false;
    row_.day.totalsWritten = false;
    if (hour == 24 && row_.table.kind == 0)
        rows.AddDayItogRec(date);
    else if (hour == 24 && row_.table.kind == 1)
        rows.AddDailyRec(date);
    row_.walk.yearChanged = false;
}

// A daily table of daily records whose newest record lies before 24:00 (the clock set
// back before it) still makes its day's row: that record is its day. A day of hourly
// records that ends before 24:00 is a day not over yet, and makes none.
void SecondBranchTable::closeNewestDay(TableRows &rows)
{
    constexpr qint64 kHalfADay = 12 * 3600000LL;
    const std::vector<qint64> &chain = damage_.chronological();
    const bool dailyRecords = chain.size() >= 2
        && damage_.time(chain[chain.size() - 1]) - damage_.time(chain[chain.size() - 2]) > kHalfADay;
    if (row_.table.kind == 1 && !row_.day.totalsWritten && row_.walk.rowDate.isValid() && dailyRecords)
        rows.AddDailyRec(row_.walk.rowDate);
}

} // namespace

// The damage of every record table of a section, decided before any table is written
// (or found current): the dates once for the section, the amounts per heat system, each
// coarser section judged by the rates its finer sections measured. A table's result
// never depends on which of the others were written.
class SectionDecisions {
public:
    explicit SectionDecisions(DecodingSession &session) : session_(session) {}
    const SectionDamage &of(int kind, int system, SectionRecords &section)
    {
        if (kind != kind_) {
            kind_ = kind;
            dates_ = SectionDamage();
            previous_ = rates_;
            rates_ = {};
        }
        decided_ = decide(kind, system, section);
        if (dates_.count() != decided_.count())
            dates_ = decided_;
        return decided_;
    }

private:
    SectionDamage decide(int kind, int system, SectionRecords &section);

    DecodingSession &session_;
    int kind_ = -1;
    SectionDamage dates_;     // the section's first decision, whose dates the others share
    SectionDamage decided_;   // the heat system's decision of the table being written
    // The rates of the section being decided, and of the finer ones (hourly, then daily:
    // a finer section's rates stand where a coarser one has none).
    std::array<SectionRates, 4> rates_{}, previous_{};
};

SectionDamage SectionDecisions::decide(int kind, int system, SectionRecords &section)
{
    const qint64 n = section.count();
    const uint8_t *records = section.all();
    SectionDamageRules rules;
    rules.kind = protocol::CountingKind::IntervalAmounts;
    rules.interval = SectionInterval(kind);
    // A record dated after the dump was read is damaged (five years on, say), however
    // well it keeps to the section's order.
    rules.latestTime = protocol::LatestRecordTime(session_.state.DumpHeader.data());
    rules.operatingTimeOffset = fieldOffset(CountingColumns[kTpSlot], system);
    rules.longestIntervalHours = intervalLength(kind);
    const size_t s = size_t(std::clamp(system, 0, 3));
    // The amounts of Q, M1, M2, M3, V1, V2, V3; the operating time is bounded by its
    // interval where a row counts it.
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        rules.columns.push_back({fieldOffset(CountingColumns[slot], system), 0.0, previous_[s][slot]});
    rules.datesOf = dates_.count() == n ? &dates_ : nullptr;
    SectionDamage d = records ? DecideSectionDamage(records, n, RecordSize, rules) : SectionDamage();
    NoteSectionDamage(session_.state, kind, d);
    for (size_t slot = 0; slot < kTpSlot; ++slot) {
        const double own = d.amountRatePerHour(int(slot));
        rates_[s][slot] = own > 0.0 ? own : previous_[s][slot];
    }
    return d;
}

void WriteSecondBranchTables(DecodingSession &session)
{
    SectionDecisions decisions(session);
    // The months each heat system's daily section holds whole, for its monthly table.
    std::array<MonthsOfDays, 4> monthsOfDays;
    ForEachRecordTable(session, [&](int kind, int s, SectionRecords &section, std::pair<int, int> channels) {
        const SectionDamage &decided = decisions.of(kind, s, section);
        const size_t system = size_t(std::clamp(s, 0, 3));
        if (kind == 1)
            monthsOfDays[system] = SumMonthsOfDays(section.all(), section.count(), decided, s);
        SecondBranchTable(session, section, decided, kind, s, kind == 2 ? &monthsOfDays[system] : nullptr)
            .write(channels);
    });
}

} // namespace archives
