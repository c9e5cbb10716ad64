// Record tables of 'B' dumps: the records carry the meter's readings, so each row's
// increments are taken between consecutive records; missing hours and days get
// filler rows, hourly tables a total row per day, and the daily record of 1 January
// its mean temperatures from the hourly table.
#include "platform/codepage.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/damageshare.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/restartcarries.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablewriters.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace archives {

using protocol::DecideSectionDamage;
using protocol::SectionDamageRules;
using protocol::SectionInterval;

namespace {

class MainBranchTable {
public:
    MainBranchTable(DecodingSession &session, SectionRecords &section, SectionDamage &datesOf, DailyDecisions &daily,
                    int kind, int system, std::vector<NewYearDayMeans> &corrections)
        : session_(session), section_(section), datesOf_(datesOf), daily_(daily),
          count_(section.count()),
          corrections_(corrections),
          numbers_(session.context.F_Seven, session.context.tables.ColumnFormats),
          emptyPipe_(session.state.EmptyPipeIntervals)
    {
        row_.resetForTable(system, kind);
        settings_.F_EmptyPipe = session.context.F_EmptyPipe;
        settings_.emptyPipeCounts = &session.state.EmptyPipeEventCounts;
        settings_.emptyPipe = &emptyPipe_;
        settings_.columnDecimals = session.context.tables.ColumnDecimals;
    }

    void write(std::pair<int, int> flowChannels);

private:
    void skip(qint64 r);
    void decideDamage();
    CarryInputs carryInputs(const SectionDamageRules &rules) const;
    void placeTimelessRecords(std::vector<qint64> &times) const;
    void walkRecord(qint64 r, TableRows &rows);
    void writeDayEnds(qint64 before, qint64 next, TableRows &rows);
    void startFromTheDayBefore();
    void writeRow(const RecordBuffer &record, qint64 r, const QDate &date, TableRows &rows);
    void januaryCorrection(qint64 r, const QDate &date);
    void storeJanuaryMeans(const QDate &date, const TableRows &rows);

    DecodingSession &session_;
    SectionRecords &section_;
    SectionDamage &datesOf_;                      // the section's dates, decided once for all heat systems
    DailyDecisions &daily_;                       // the dump's daily section, decided once for each heat system
    qint64 count_;
    std::vector<NewYearDayMeans> &corrections_;
    CellNumbers numbers_;
    EmptyPipeIndex emptyPipe_;
    RowState row_;
    RecordRowSettings settings_;
    RecordBuffer buf_{};                          // the rows' record before the walk's first
    ArchiveTableWriter writer_;
    SectionDamage damage_;
    RestartCarries carries_;
    bool damageFree_ = false;
    std::vector<uint8_t> laterInItsHour_;         // per record: the next good record falls in its hour
    std::vector<DayEndRecord> dayEnds_;           // days' ends without a record: hourly from the daily ones, daily from the hours or months
    std::optional<DayEndRecord> dayStart_;        // hourly: the readings at the first day's 0:00, from the daily ones
    size_t nextDayEnd_ = 0;
};

void MainBranchTable::write(std::pair<int, int> flowChannels)
{
    decideDamage();
    WriteRecordTable(
        session_, writer_, row_, buf_, numbers_, count_, flowChannels, [this] { startFromTheDayBefore(); },
        [this](qint64 r, TableRows &rows) { walkRecord(r, rows); });
}

void MainBranchTable::skip(qint64 r)
{
    row_.skipped.readingsBefore = row_.readings.previous;
    // A skipped record that starts a count again (the earlier of two records of one
    // hour): the next row counts from its new reading.
    const RecordBuffer &record = section_.at(r);
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot) {
        const int col = CountingColumns[slot];
        if (damage_.restartsAt(int(slot), r) && !IsInvalidFloat(record, fieldOffset(col, row_.table.system)))
            row_.skipped.readingsBefore[size_t(col)] =
                RoundTo(double(DecodeRecordFloat(record, fieldOffset(col, row_.table.system))), settings_.columnDecimals[col]);
    }
    ++row_.skipped.count;
    row_.skipped.lastIndex = r;
    row_.balance.tpGap = true;
    --count_;
}

// Which of the section's dates and readings are damaged, decided over all its records
// before any row is made.
void MainBranchTable::decideDamage()
{
    const qint64 n = section_.count();
    // The section is read in whole once: every heat system's walk takes its records
    // where they lie.
    const uint8_t *records = section_.all();
    if (!records)
        return;
    SectionDamageRules rules;
    rules.interval = SectionInterval(row_.table.kind);
    for (int col : CountingColumns)
        rules.columns.push_back({fieldOffset(col, row_.table.system)});
    // A month's or a year's operating time reading grows by at most an hour an hour: a
    // section of a few records tells no typical growth a spike could be judged by (the
    // days' and hours' many records do).
    if (row_.table.kind >= 2)
        rules.columns[kTpSlot].maxPerHour = protocol::kDamageRules.operatingHoursPerHour;
    rules.operatingTimeOffset = rules.columns[kTpSlot].offset;
    rules.datesOf = datesOf_.count() == n ? &datesOf_ : nullptr;
    // A record dated after the dump was read is damaged (unless the header's clock
    // disagrees with most records: then it tells nothing).
    rules.latestTime = protocol::LatestRecordTime(session_.state.DumpHeader.data());
    // A daily table's first decision is the one its heat system's day ends were made of.
    const SectionDamage *decided = row_.table.kind == 1 && daily_.section().count() == n ? daily_.decide(rules) : nullptr;
    damage_ = decided ? *decided : DecideSectionDamage(records, n, RecordSize, rules);
    // The walk goes down the stored places, newest first as the meter stores: a section
    // whose dates and readings tell it is stored the other way round is walked as they do.
    if (damage_.storedOldestFirst() && !rules.datesOf) {
        section_.reverse();
        records = section_.all();
        damage_ = DecideSectionDamage(records, n, RecordSize, rules);
    }
    if (TakeFinerRestarts(session_, damage_, row_.table.kind, rules.columns.size(), rules))
        damage_ = DecideSectionDamage(records, n, RecordSize, rules);
    NoteSectionDamage(session_.state, row_.table.kind, damage_);
    damageFree_ = damage_.undamaged();
    if (!damageFree_)
        carries_ = FindRestartCarries(session_, damage_, carryInputs(rules));
    if (!rules.datesOf)
        datesOf_ = damage_;
    std::vector<qint64> &damagedTimes = row_.skipped.damagedTimes;
    damagedTimes.clear();
    for (qint64 r = 0; r < damage_.count(); ++r)
        if (damage_.dateDamaged(r) && damage_.time(r) >= 0)
            damagedTimes.push_back(damage_.time(r));
    placeTimelessRecords(damagedTimes);
    std::sort(damagedTimes.begin(), damagedTimes.end());
    // A clock set back by minutes writes two records of one hour: the later one ends the
    // hour and makes its row. Were the earlier one to make it, the later one's growth
    // would wait for the next row, and a restart there counts none.
    laterInItsHour_.assign(row_.table.kind == 0 ? size_t(damage_.count()) : 0, 0);
    const std::vector<qint64> &inTime = damage_.chronological();
    constexpr qint64 kHourMsecs = 3600000;
    for (size_t k = 0; row_.table.kind == 0 && k + 1 < inTime.size(); ++k)
        laterInItsHour_[size_t(inTime[k])]
            = damage_.time(inTime[k]) / kHourMsecs == damage_.time(inTime[k + 1]) / kHourMsecs ? 1 : 0;
    if (row_.table.kind == 0) {
        HourlyMadeRecords made = HourlyDayEndRecords(
            session_, section_, damage_, MainBranchDayEndLayout(row_.table.system, rules.latestTime), &daily_);
        dayEnds_ = std::move(made.gaps);
        dayStart_ = made.start;
    }
    // A day the daily chain lacks gets its row from its hour or its month where they tell it.
    if (row_.table.kind == 1)
        dayEnds_ = DailyMadeRecords(session_, section_, damage_, MainBranchDayEndLayout(row_.table.system, rules.latestTime));
}

CarryInputs MainBranchTable::carryInputs(const SectionDamageRules &rules) const
{
    CarryInputs in;
    in.kind = row_.table.kind;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot) {
        in.offsets.push_back(rules.columns[slot].offset);
        in.decimals.push_back(settings_.columnDecimals[size_t(CountingColumns[slot])]);
    }
    in.operatingTimeSlot = CountingSlot(tablecolumn::Tp);
    in.runningOperatingTime = rules.operatingTimeOffset;
    in.latestTime = rules.latestTime;
    return in;
}

// A damaged record, with a time or without, stands for an interval near its stored
// place that the chain lacks (one of two swapped records, spoiled, leaves the other's
// hour empty): the filler row of that interval gives no hours either, as at a damaged
// record's own time, and the next good row counts them. Its interval: the one its
// place after the chain's record before it gives, else the nearest empty one.
void MainBranchTable::placeTimelessRecords(std::vector<qint64> &times) const
{
    const qint64 n = damage_.count(), step = SectionInterval(row_.table.kind);
    const std::vector<qint64> &chain = damage_.chronological();
    if (row_.table.kind > 1 || chain.empty() || damage_.damagedDates() == 0)
        return;
    const auto place = [&](qint64 r) { return damage_.storedOldestFirst() ? r : n - 1 - r; };
    std::vector<qint64> held;   // the chain's times, oldest first
    std::vector<std::pair<qint64, qint64>> byPlace;
    for (qint64 r : chain) {
        held.push_back(damage_.time(r));
        byPlace.emplace_back(place(r), damage_.time(r));
    }
    std::sort(byPlace.begin(), byPlace.end());
    for (qint64 r = 0; r < n; ++r) {
        // A damaged date tells nothing sure of where the record lay (a repeat of another
        // record's, a year off): its place does, as for one without a time.
        if (!damage_.dateDamaged(r))
            continue;
        const auto after = std::upper_bound(byPlace.begin(), byPlace.end(), std::pair<qint64, qint64>{place(r), -1});
        if (after == byPlace.begin())
            continue;
        const auto &[before, time] = *(after - 1);
        const qint64 guess = time + (place(r) - before) * step;
        for (const qint64 k : {0, 1, -1, 2, -2}) {
            const qint64 t = guess + k * step;
            if (t > time && !std::binary_search(held.begin(), held.end(), t)) {
                times.push_back(t);
                break;
            }
        }
    }
}

void MainBranchTable::walkRecord(qint64 r, TableRows &rows)
{
    row_.newYear.set = false;
    session_.progressAdvance();
    // The walk goes down: the record two ahead is on its way while this one is written.
    if (r >= 2) {
        section_.prefetch(r - 2, 0, 28);
        section_.prefetch(r - 2, fieldOffset(tablecolumn::M1, row_.table.system),
                          fieldOffset(tablecolumn::T4, row_.table.system) + 4);
    }
    if (nextDayEnd_ < dayEnds_.size() && !damage_.dateDamaged(r))
        writeDayEnds(damage_.time(r), r, rows);
    // A day whose every integrator is spoilt: its row is made of its hour or its month.
    const DayEndRecord *made = nullptr;
    if (nextDayEnd_ < dayEnds_.size() && dayEnds_[nextDayEnd_].replaces == r)
        made = &dayEnds_[nextDayEnd_++];
    const RecordBuffer &record = made ? made->record : section_.at(r);
    rows.setRecord(record);
    // The section's decision holds every record's time and tells the records off its
    // chain, the table's first alike: nothing is worked out again.
    const qint64 msecs = damage_.time(r);
    if (damage_.dateDamaged(r)) {
        skip(r);
        return;
    }
    // The day of a decided time is counted from its milliseconds (UTC), not asked of a
    // date-time: one less calendar conversion per record.
    constexpr qint64 kDayMsecs = 86400000, kJulianDayOfEpoch = 2440588;
    // A UTC time takes the new milliseconds in place: no date-time made and dropped per record.
    if (row_.walk.recordTime.timeSpec() == Qt::UTC)
        row_.walk.recordTime.setMSecsSinceEpoch(msecs);
    else
        row_.walk.recordTime = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (size_t(r) < laterInItsHour_.size() && laterInItsHour_[size_t(r)]) {
        skip(r);
        return;
    }
    const int hour = record[3];
    const QDate date = QDate::fromJulianDay(msecs / kDayMsecs + kJulianDayOfEpoch);
    if (row_.table.kind == 1 && date.month() == 1 && date.day() == 1)
        januaryCorrection(r, date);

    const TableRows::Placement placed = rows.PlaceRecord(hour);
    if (placed == TableRows::Placement::Repeat)
        skip(r);
    if (placed != TableRows::Placement::Row)
        return;

    if (r == count_ - 1 && !dayStart_) {
        const int tpAt = fieldOffset(tablecolumn::Tp, row_.table.system);
        row_.walk.rowBroken = !IsInvalidFloat(record, tpAt) && DecodeRecordFloat(record, tpAt) > row_.table.intervalHours();
    }
    row_.damage.nextRecord = r > 0 ? &section_.at(r - 1) : nullptr;
    // A made row's values are those its own sections judged good.
    row_.damage.decided = made ? nullptr : &damage_;
    row_.damage.undamaged = made || damageFree_;
    row_.damage.recordIndex = made ? -1 : r;
    row_.damage.carries = carries_.empty() || made ? nullptr : &carries_;
    writeRow(record, r, date, rows);
}

// The row of a record placed in the table, and an hourly day's total after its 24:00.
// A day's end made of its daily record (`r` < 0) has no means of its own hour: the
// day's means stay those of the hours that have them.
void MainBranchTable::writeRow(const RecordBuffer &record, qint64 r, const QDate &date, TableRows &rows)
{
    const int meanRows = row_.day.rowCount, workedRows = row_.day.workedMeans.rows;
    TypedCell *cells = writer_.newRow();
    row_.damage.newCountColumns = 0;
    DecodeRecordRow(cells, record, row_, rows.forms(), settings_);
    WriteNewCounts(writer_.rows(), cells, row_.damage);
    if (r < 0) {
        row_.day.rowCount = meanRows;
        row_.day.workedMeans.rows = workedRows;
    }
    row_.damage.nextRecord = nullptr;
    writer_.endRow();
    row_.walk.rowDate = date;
    row_.walk.rowBroken = false;
    row_.day.totalsWritten = false;
    if (row_.table.kind == 0 && record[3] == 24 && count_ != 0) {
        rows.setHourlyRecordsLeft(count_);
        if (date.month() == 1 && date.day() == 1)
            storeJanuaryMeans(date, rows);
        rows.AddItogRec(date);
    }
    row_.walk.yearChanged = false;
}

// The 24:00 rows of days the chain passes without their record, before the good record
// `next` at `before`: made of another section's readings at the day's end (an hourly
// table's of the daily record, a daily one's of the hour's or the month's), so the day's
// growth and hours up to its end stay in its day.
void MainBranchTable::writeDayEnds(qint64 before, qint64 next, TableRows &rows)
{
    constexpr qint64 kDayMsecs = 86400000, kJulianDayOfEpoch = 2440588;
    for (; nextDayEnd_ < dayEnds_.size() && dayEnds_[nextDayEnd_].time < before; ++nextDayEnd_) {
        const DayEndRecord &e = dayEnds_[nextDayEnd_];
        // A row made in place of a record is written where the walk meets it.
        if (e.replaces >= 0)
            continue;
        rows.setRecord(e.record);
        row_.walk.recordTime = QDateTime::fromMSecsSinceEpoch(e.time, Qt::UTC);
        if (rows.PlaceRecord(24) != TableRows::Placement::Row)
            continue;
        row_.damage.nextRecord = &section_.at(next);
        row_.damage.decided = nullptr;
        row_.damage.undamaged = true;
        row_.damage.recordIndex = -1;
        row_.damage.carries = nullptr;
        writeRow(e.record, -1, QDate::fromJulianDay(e.time / kDayMsecs + kJulianDayOfEpoch), rows);
    }
}

// The hourly table's first day counts from the daily record of the day before: its
// readings, operating time, time counters and M1'-M2' registers are the last ones the
// first row counts from, and its 0:00 the last instant with operating time, so the
// first row spans the hours since then (the filler rows before it give none). Without
// the operating time the first row starts the count as before.
void MainBranchTable::startFromTheDayBefore()
{
    const int tpAt = fieldOffset(tablecolumn::Tp, row_.table.system);
    if (!dayStart_ || IsInvalidFloat(dayStart_->record, tpAt)) {
        dayStart_.reset();
        return;
    }
    const RecordBuffer &start = dayStart_->record;
    ColumnReadings &readings = row_.readings;
    for (int col : CountingColumns) {
        const int at = fieldOffset(col, row_.table.system);
        if (IsInvalidFloat(start, at))
            continue;
        readings.current[size_t(col)] = readings.previous[size_t(col)] =
            RoundTo(double(DecodeRecordFloat(start, at)), settings_.columnDecimals[col]);
        readings.known[size_t(col)] = true;
    }
    for (int col : {tablecolumn::M1MinusM2, tablecolumn::M2MinusM1}) {
        const int at = fieldOffset(col, row_.table.system);
        if (IsInvalidFloat(start, at))
            continue;
        readings.current[size_t(col)] = readings.previous[size_t(col)] = double(DecodeRecordFloat(start, at));
        readings.known[size_t(col)] = true;
    }
    for (int i = 0; i < CounterCount; ++i)
        if (!IsInvalidFloat(start, counterOffset(i, row_.table.system)))
            row_.balance.counterPrevious[size_t(i)] = DecodeRecordFloat(start, counterOffset(i, row_.table.system));
    row_.balance.lastTpTime = QDateTime::fromMSecsSinceEpoch(dayStart_->time, Qt::UTC);
    row_.balance.tpGap = true;
}

void MainBranchTable::storeJanuaryMeans(const QDate &date, const TableRows &rows)
{
    const TableRows::DayMeans means = rows.dayMeans();
    NewYearDayMeans e;
    e.date = date;
    e.t1 = float(means.t1);
    e.t2 = float(means.t2);
    e.t3 = float(rows.perRow(tablecolumn::T3));
    e.t4 = float(rows.perRow(tablecolumn::T4));
    e.system = row_.table.system;
    corrections_.push_back(e);
}

// t1..t4 of a daily record of 1 January: the hourly day means, else the mean of the
// neighbouring days within the section.
void MainBranchTable::januaryCorrection(qint64 r, const QDate &date)
{
    for (const NewYearDayMeans &e : corrections_) {
        if (e.date == date && e.system == row_.table.system) {
            row_.newYear.means = {e.t1, e.t2, e.t3, e.t4};
            row_.newYear.set = true;
            return;
        }
    }
    struct Neighbour {
        bool present = false;
        std::array<float, 4> t{};
    };
    auto neighbour = [&](qint64 at, bool older) {
        Neighbour n;
        if (at < 0 || at >= section_.count())
            return n;
        RecordBuffer b{};
        section_.read(at, b);
        n.present = true;
        for (int i = 0; i < 4; ++i)
            n.t[i] = DecodeRecordFloat(b, fieldOffset(tablecolumn::T1 + i, row_.table.system));
        const bool plausible = older ? (b[1] == 12 && b[0] >= 20) : (b[1] == 1 && b[0] <= 20);
        if (!plausible)
            n.t[0] = n.t[1] = 0.0f;
        return n;
    };
    const Neighbour older = neighbour(r + 1, true), newer = neighbour(r - 1, false);
    if (!older.present && !newer.present)
        return;   // the record keeps its own values
    for (int i = 0; i < 4; ++i) {
        if (older.present && newer.present)
            row_.newYear.means[i] = (older.t[i] + newer.t[i]) * 0.5f;
        else
            row_.newYear.means[i] = older.present ? older.t[i] : newer.t[i];
    }
    row_.newYear.set = true;
}

} // namespace

void WriteMainBranchTables(DecodingSession &session)
{
    std::vector<NewYearDayMeans> corrections;
    SectionDamage datesOf;
    DailyDecisions daily(session);
    int datesOfKind = -1;
    ForEachRecordTable(session, [&](int kind, int s, SectionRecords &section, std::pair<int, int> channels) {
        if (kind != datesOfKind) {
            datesOfKind = kind;
            datesOf = SectionDamage();
        }
        MainBranchTable(session, section, datesOf, daily, kind, s, corrections).write(channels);
    });
}

} // namespace archives
