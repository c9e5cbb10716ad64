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
#include "workstation/archives/amountrecords.h"
#include "workstation/archives/damageshare.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/monthenddays.h"
#include "workstation/archives/monthsofdays.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/readinganchors.h"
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
#include <optional>
#include <utility>
#include <vector>

namespace archives {

using protocol::DecideSectionDamage;
using protocol::SectionDamageRules;
using protocol::SectionInterval;

namespace {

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

// Whether the section of `kind` is the one before it (a ВИС.Т's daily table sums the
// hourly records).
bool SameRecordsAsFiner(const DecodingSession &session, int kind)
{
    return kind > 0 && session.state.DumpSectionOffsets[kind] == session.state.DumpSectionOffsets[kind - 1]
        && session.recordsInFile(kind) == session.recordsInFile(kind - 1);
}

// The kind of interval the records of `kind`'s section hold: a ВИС.Т's daily table
// walks its hourly records.
int RecordKindOf(const DecodingSession &session, int kind)
{
    while (kind > 0 && SameRecordsAsFiner(session, kind))
        --kind;
    return kind;
}

// Per heat system and amount slot, the median amount per operating hour of each
// section (0 where too few records tell), measured before any coarser table is judged
// by it.
using SectionRates = std::array<double, 7>;

class SecondBranchTable {
public:
    // `anchor`: the integrators the table works back from (readinganchors.h).
    SecondBranchTable(DecodingSession &session, SectionRecords &section, const AmountRecords &amounts,
                      const Integrators &anchor)
        : session_(session), section_(section), amounts_(amounts), anchor_(anchor), count_(section.count()),
          numbers_(session.context.F_Seven, session.context.tables.ColumnFormats),
          emptyPipe_(session.state.EmptyPipeIntervals)
    {
        const int kind = amounts.kind();
        row_.resetForTable(amounts.system(), kind);
        integrators_ = anchor;
        row_.amountReadings = &integrators_;
        settings_.F_EmptyPipe = session.context.F_EmptyPipe;
        settings_.emptyPipeCounts = &session.state.EmptyPipeEventCounts;
        settings_.emptyPipe = &emptyPipe_;
        settings_.columnDecimals = session.context.tables.ColumnDecimals;
        settings_.intervalAmounts = true;
        settings_.integrators = &integrators_;
        settings_.runningValues = &session.state.ColumnRunningValues2;
        settings_.carriedAmounts = &carried_;
        recordKind_ = RecordKindOf(session, kind);
        row_.table.dayOfHours = kind == 1 && recordKind_ == 0;
    }

    void write(std::pair<int, int> flowChannels);

private:
    bool dateDamaged(qint64 r) const { return amounts_.dateDamaged(r); }
    int offsetOf(size_t slot) const { return fieldOffset(CountingColumns[slot], row_.table.system); }
    void startReadings();
    void carrySkippedAmounts(qint64 r, const RecordBuffer &buf);
    void walkRecord(qint64 r, TableRows &rows);
    void closeNewestDay(TableRows &rows);

    DecodingSession &session_;
    SectionRecords &section_;
    // The section's records as its rows count them, judged before any table.
    const AmountRecords &amounts_;
    const Integrators anchor_;
    qint64 count_;   // the records less those dropped so far
    int recordKind_ = 0;   // the kind of interval each record holds
    // The last valid operating time of the table (0 before its first): a row without
    // one takes it.
    float lastTp_ = 0.0f;
    CellNumbers numbers_;
    EmptyPipeIndex emptyPipe_;
    RowState row_;
    Integrators integrators_;
    PerCountingSlot<float> carried_{};   // amounts of skipped records, for the next row
    qint64 previousRowEnd_ = -1;   // the end of the last row made
    RecordBuffer buf_{};   // the record walked, which the filler rows read too
    RecordRowSettings settings_;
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
    WriteRecordTable(session_, writer_, row_, buf_, numbers_, count_, flowChannels, [this] { startReadings(); },
                     [this](qint64 r, TableRows &rows) {
                         walkRecord(r, rows);
                         if (r == 0)
                             closeNewestDay(rows);
                     });
}

// Back from the anchor at the newest record's end to the oldest record's start.
void SecondBranchTable::startReadings()
{
    integrators_ = amounts_.lessTheAmounts(anchor_);
    // Within what the floats round apart, a new meter's count begins at 0 (a column
    // whose header cannot anchor stays unknown).
    for (double &start : integrators_) {
        if (start < 0.0)
            start = 0.0;
    }
    // A row before the first with an amount shows the table's own start, never what
    // the table written before it ended with.
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot)
        session_.state.ColumnRunningValues2[size_t(CountingColumns[slot])] = integrators_[slot];
    // The hours before an hourly section's first record, from its day's 0:00: the first
    // row counts them, and the filler rows in their place give no hours.
    if (const AmountDayStart *start = amounts_.dayStart()) {
        for (size_t slot = 0; slot <= kTpSlot; ++slot)
            amounts_.recordAmount(start->record, slot, carried_[slot], false);
        if (carried_[kTpSlot] > 0.0f)
            ++row_.skipped.count;
        previousRowEnd_ = start->before;
    }
}

// A record without a good date keeps its growth and its operating time: the next row
// counts them, so the readings after it stay those the anchor gives. The same record
// read twice carries nothing, nor an hour a 24:00 row made of its daily record holds.
void SecondBranchTable::carrySkippedAmounts(qint64 r, const RecordBuffer &buf)
{
    if (amounts_.countedElsewhere(r))
        return;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot) {
        float amount = 0.0f;
        if (!amounts_.amountDamaged(r, slot) && amounts_.recordAmount(buf, slot, amount))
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
    // A daily table of hourly records places them as the hourly table does: another
    // record of an hour that has its row (the clock set back by minutes) gives its
    // amounts to the next row, so its day counts that hour once.
    if (row_.table.dayOfHours && previousRowEnd_ >= 0 && amounts_.rowEnd(r) == previousRowEnd_) {
        carrySkippedAmounts(r, buf_);
        --count_;
        return;
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(amounts_.damage().time(r), Qt::UTC);
    amounts_.maskDamagedAmounts(r, buf_);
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
    const qint64 end = amounts_.rowEnd(r);
    if (r == section_.count() - 1 && !amounts_.dayStart()) {
        // A month's record holds a month's hours, an hour's record an hour's (a daily
        // table of hourly records too): only more than its own interval breaks it.
        const int tpAt = fieldOffset(tablecolumn::Tp, row_.table.system);
        const float most = RecordRowHours(recordKind_, end, -1);
        row_.walk.rowBroken = !IsInvalidFloat(buf, tpAt) && DecodeRecordFloat(buf, tpAt) > most;
    }
    row_.balance.lastTp = lastTp_;
    // The amounts the record gives its day's row (a column the section holds none of
    // shows its zeros as before).
    row_.day.amountRecords = true;
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        if (!amounts_.holds(slot) || !IsInvalidFloat(buf, offsetOf(slot)))
            row_.day.amountSlots |= uint8_t(1U << slot);
    for (int col = tablecolumn::FirstMean; col <= tablecolumn::LastMean; ++col)
        if (RecordFieldOffsets[size_t(col)] != NotInRecord && !IsInvalidFloat(buf, fieldOffset(col, row_.table.system)))
            row_.day.meanColumns |= uint16_t(1U << (col - tablecolumn::FirstMean));
    // Hours carried to an hourly record count within its hour's day (a daily table's too).
    settings_.carriedHoursLimit = CarriedHoursLimit(recordKind_, buf.data(), end, previousRowEnd_);
    settings_.rowHours = RecordRowHours(recordKind_, end, previousRowEnd_);
    settings_.monthOfDaysSlots = 0;
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        if (!IsInvalidFloat(buf, offsetOf(slot))
            && amounts_.monthOfDaysAmount(r, slot, DecodeRecordFloat(buf, offsetOf(slot)), settings_.monthOfDays[slot]))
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
    const SectionDamage &damage = amounts_.damage();
    const std::vector<qint64> &chain = damage.chronological();
    const bool dailyRecords = chain.size() >= 2
        && damage.time(chain[chain.size() - 1]) - damage.time(chain[chain.size() - 2]) > kHalfADay;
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
        // The walk goes down the stored places, newest first as the meter stores: a
        // section whose dates tell it is stored the other way round (two records
        // swapped) is held as the walk goes, and its dates decided again.
        if (dates_.count() != decided_.count() && decided_.storedOldestFirst()) {
            section.reverse();
            heldReversed_[size_t(kind)] = true;
            decided_ = decide(kind, system, section);
        }
        if (dates_.count() != decided_.count())
            dates_ = decided_;
        return decided_;
    }
    // Whether the section of `kind` is held the other way round from its stored order.
    bool heldReversed(int kind) const { return heldReversed_[size_t(kind)]; }

private:
    SectionDamage decide(int kind, int system, SectionRecords &section);

    DecodingSession &session_;
    int kind_ = -1;
    SectionDamage dates_;     // the section's first decision, whose dates the others share
    SectionDamage decided_;   // the heat system's decision of the table being written
    // The rates of the section being decided, and of the finer ones (hourly, then daily:
    // a finer section's rates stand where a coarser one has none).
    std::array<SectionRates, 4> rates_{}, previous_{};
    std::array<bool, 4> heldReversed_{};
};

SectionDamage SectionDecisions::decide(int kind, int system, SectionRecords &section)
{
    const qint64 n = section.count();
    const uint8_t *records = section.all();
    SectionDamageRules rules;
    rules.kind = protocol::CountingKind::IntervalAmounts;
    // A section of the finer one's records (a ВИС.Т's days of hours) is judged by its
    // records' interval, so its table drops the amounts the finer table drops.
    const int recordKind = RecordKindOf(session_, kind);
    rules.interval = SectionInterval(recordKind);
    // A record dated after the dump was read is damaged (five years on, say), however
    // well it keeps to the section's order.
    rules.latestTime = protocol::LatestRecordTime(session_.state.DumpHeader.data());
    rules.operatingTimeOffset = fieldOffset(CountingColumns[kTpSlot], system);
    rules.longestIntervalHours = intervalLength(recordKind);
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

namespace {

// The heat systems that get tables.
std::vector<int> TableSystems(DecodingSession &session)
{
    std::vector<int> systems;
    for (int s = 0; s < HeatSystems; ++s)
        if (RecordTableColumnSet(session, s) != 255)
            systems.push_back(s);
    return systems;
}

// A day of hourly records whose 24:00 record is missing gets one made of its daily
// record (dayendrecords.h), once, before the hourly section is judged or walked: every
// table and anchor then counts the same hours. A ВИС.Т's days are its hours: none.
// The hours before its first record, counted by its first row, likewise.
class HourlyDayEnds {
public:
    void addTo(DecodingSession &session, int kind, SectionRecords &section)
    {
        if (kind != 0 || added_ || SameRecordsAsFiner(session, 1))
            return;
        added_ = true;
        const std::vector<int> systems = TableSystems(session);
        const qint64 latest = protocol::LatestRecordTime(session.state.DumpHeader.data());
        start_ = AmountDayStartRecord(session, section, systems, latest);
        std::vector<bool> replacing;
        const std::vector<std::pair<qint64, RecordBuffer>> ends =
            AmountDayEndRecords(session, section, systems, latest, start_ ? &*start_ : nullptr, &replacing);
        std::vector<std::pair<qint64, RecordBuffer>> inserted;
        for (size_t k = 0; k < ends.size(); ++k) {
            if (replacing[k]) {
                section.replace(ends[k].first, ends[k].second);
                inPlace_.push_back(ends[k].first);
            } else {
                inserted.push_back(ends[k]);
            }
        }
        // The places of those in place once the others are in, as insert() merges them.
        for (qint64 &place : inPlace_)
            place += std::count_if(inserted.begin(), inserted.end(), [place](const auto &e) { return e.first <= place; });
        section.insert(std::move(inserted));
    }
    // The amounts of the hourly section as its rows count them, the made records known.
    void shape(AmountRecords &amounts) const
    {
        if (amounts.kind() != 0)
            return;
        amounts.startFrom(start_ ? &*start_ : nullptr);
        amounts.dayEndsInPlaceAt(inPlace_);
    }

private:
    bool added_ = false;
    std::optional<AmountDayStart> start_;
    std::vector<qint64> inPlace_;   // the stored places of those made in a spoilt 24:00's
};

// A month's last day the daily chain lacks gets a record made of the month's
// (monthenddays.h), once, before the daily section is judged or walked. A ВИС.Т's days
// are its hours: none.
class MonthEndDays {
public:
    void addTo(DecodingSession &session, int kind, SectionRecords &section)
    {
        if (kind != 1 || added_ || SameRecordsAsFiner(session, 1))
            return;
        added_ = true;
        PutMonthEndDays(session, section, TableSystems(session), protocol::LatestRecordTime(session.state.DumpHeader.data()));
    }

private:
    bool added_ = false;
};

// The reading time the header states (msecs), -1 when it is no time.
qint64 ReadingTime(const DecodingSession &session)
{
    const qint64 latest = protocol::LatestRecordTime(session.state.DumpHeader.data());
    return latest < 0 ? -1 : latest - 24 * 3600000LL;
}

// What the tables of a dump are judged and anchored by, decided over every section
// before any table is written (or found current): a table's readings need the finer
// sections' amounts after its newest record, and no table depends on which were kept.
struct SecondBranchInputs {
    std::array<std::array<SectionDamage, 4>, 4> decided;   // [kind][system]
    // The days each heat system's hourly section holds whole, for a daily table of
    // daily records; the months its daily section holds whole, for its monthly table;
    // the years its monthly rows hold, for its yearly table.
    std::array<MonthsOfDays, 4> daysOfHours;
    std::array<MonthsOfDays, 4> monthsOfDays;
    std::array<MonthsOfDays, 4> yearsOfMonths;
    std::array<ReadingAnchors, 4> anchors;
    bool dailyRecords = true;   // the daily section holds records of its own, not the hours
    // The kinds whose section the decisions hold the other way round from its stored
    // order; the tables' walks hold it so too.
    std::array<bool, 4> heldReversed{};

    const MonthsOfDays *monthsFor(int kind, size_t system) const
    {
        return kind == 1 ? (dailyRecords ? &daysOfHours[system] : nullptr)
             : kind == 2 ? &monthsOfDays[system]
             : kind == 3 ? &yearsOfMonths[system]
                         : nullptr;
    }
};

void DecideSecondBranch(DecodingSession &session, SecondBranchInputs &in)
{
    SectionDecisions decisions(session);
    const qint64 readAt = ReadingTime(session);
    in.dailyRecords = !SameRecordsAsFiner(session, 1);
    for (int s = 0; s < 4; ++s) {
        std::array<uint32_t, 8> bits{};
        const Integrators header = HeaderIntegrators(session, s, bits);
        in.anchors[size_t(s)] = ReadingAnchors(header, bits, readAt);
    }
    HourlyDayEnds dayEnds;
    MonthEndDays monthEnds;
    ForEachRecordSection(session, [&](int kind, int s, SectionRecords &section) {
        dayEnds.addTo(session, kind, section);
        monthEnds.addTo(session, kind, section);
        const size_t system = size_t(std::clamp(s, 0, 3));
        const SectionDamage &decided = in.decided[size_t(kind)][system] = decisions.of(kind, s, section);
        AmountRecords amounts(section.all(), section.count(), decided, kind, s, in.monthsFor(kind, system),
                              kind == 1 && !in.dailyRecords);
        dayEnds.shape(amounts);
        if (kind == 0)
            in.daysOfHours[system] = SumDaysOfHours(section.all(), section.count(), decided, s,
                                                    [&amounts](qint64 r) { return amounts.countedElsewhere(r); });
        if (kind == 1)
            in.monthsOfDays[system] = SumMonthsOfDays(section.all(), section.count(), decided, s,
                                                      in.dailyRecords ? &in.daysOfHours[system] : nullptr);
        if (kind == 2)
            in.yearsOfMonths[system] = SumYearsOfMonths(amounts.rows());
        Integrators held{}, mostPerHour{};
        held = amounts.lessTheAmounts(held);
        for (size_t slot = 0; slot < held.size(); ++slot) {
            held[slot] = -held[slot];
            mostPerHour[slot] = decided.amountBoundPerHour(int(slot));
        }
        in.anchors[system].add(kind, amounts.rows(), held, mostPerHour, SameRecordsAsFiner(session, kind));
    });
    for (ReadingAnchors &anchors : in.anchors)
        anchors.decide();
    for (int kind = 0; kind < 4; ++kind)
        in.heldReversed[size_t(kind)] = decisions.heldReversed(kind);
}

} // namespace

void WriteSecondBranchTables(DecodingSession &session)
{
    SecondBranchInputs in;
    DecideSecondBranch(session, in);
    HourlyDayEnds dayEnds;
    MonthEndDays monthEnds;
    int reversedKind = -1;   // each kind's section is read in once, for all its heat systems
    ForEachRecordTable(session, [&](int kind, int s, SectionRecords &section, std::pair<int, int> channels) {
        dayEnds.addTo(session, kind, section);
        monthEnds.addTo(session, kind, section);
        if (in.heldReversed[size_t(kind)] && reversedKind != kind) {
            section.reverse();
            reversedKind = kind;
        }
        const size_t system = size_t(std::clamp(s, 0, 3));
        AmountRecords amounts(section.all(), section.count(), in.decided[size_t(kind)][system], kind, s,
                              in.monthsFor(kind, system), kind == 1 && !in.dailyRecords);
        dayEnds.shape(amounts);
        SecondBranchTable(session, section, amounts, in.anchors[system].anchor(kind)).write(channels);
    });
}

} // namespace archives
