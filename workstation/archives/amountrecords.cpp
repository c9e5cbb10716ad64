#include "workstation/archives/amountrecords.h"

#include "protocol/recordfloats.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/rowstate.h"
#include "workstation/archives/tablecolumns.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <utility>

namespace archives {

namespace {

int slotOffset(size_t slot, int system)
{
    return fieldOffset(CountingColumns[slot], system);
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

} // namespace

// The hours since the row before it ended (a record whose date was damaged may lie
// anywhere), its own interval's where no row lies before it, and in an hourly table
// the hours its day has had.
float CarriedHoursLimit(int kind, const uint8_t *record, qint64 end, qint64 previousRowEnd)
{
    float limit = end >= 0 && previousRowEnd >= 0 ? float(end - previousRowEnd) / 3600000.0f
                                                  : ownIntervalHours(kind, record);
    if (kind == 0)
        limit = std::min(limit, float(record[3]));
    return limit;
}

float RecordRowHours(int recordKind, qint64 end, qint64 previousRowEnd)
{
    constexpr qint64 hourMs = 3600000;
    if (recordKind == 0 || end < 0)
        return recordKind == 0 ? 1.0f : 24.0f;
    // The row ends an hour after the start of its last hour, `end`; its own interval is
    // the day, month or year its last instant lies in.
    const QDate last = QDateTime::fromMSecsSinceEpoch(end + hourMs - 1, Qt::UTC).date();
    const QDate first = recordKind == 1 ? last
                      : recordKind == 2 ? QDate(last.year(), last.month(), 1)
                                        : QDate(last.year(), 1, 1);
    qint64 start = QDateTime(first, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    if (previousRowEnd >= 0 && previousRowEnd + hourMs > start && previousRowEnd < end)
        start = previousRowEnd + hourMs;
    return float(double(end + hourMs - start) / double(hourMs));
}

AmountRecords::AmountRecords(const uint8_t *records, qint64 n, const SectionDamage &damage, int kind, int system,
                             const MonthsOfDays *monthsOfDays, bool dayOfHours)
    : records_(records), count_(std::max<qint64>(n, 0)), damage_(damage), kind_(kind), system_(system),
      monthsOfDays_(monthsOfDays), dayOfHours_(dayOfHours)
{
    judgeAmounts();
}

// The amounts judged damaged, once per record, and the slots the section holds an
// amount of.
void AmountRecords::judgeAmounts()
{
    damagedAmounts_.assign(size_t(count_), 0);
    heldSlots_ = 0;
    if (!records_ || damage_.count() != count_)
        return;
    std::array<int, kTpSlot + 1> at{};
    for (size_t slot = 0; slot <= kTpSlot; ++slot)
        at[slot] = slotOffset(slot, system_);
    for (qint64 r = 0; r < count_; ++r) {
        const uint8_t *bytes = record(r);
        uint8_t damaged = 0;
        for (size_t slot = 0; slot < kTpSlot; ++slot) {
            const uint32_t bits = protocol::RecordFloatBits(bytes + at[slot]);
            if ((bits & protocol::RecordFloatExponent) != protocol::RecordFloatExponent)
                heldSlots_ |= uint8_t(1U << slot);
            if (damage_.readingDamaged(int(slot), r))
                damaged |= uint8_t(1U << slot);
        }
        // A record the meter wrote ran for some of its interval: an operating time of 0
        // or the 7FFF mark is a damaged value, never a power cut. The oldest record is
        // the one before the meter counted (no reading before it): its 0 is no hours.
        // One beyond its interval's hours the section's decision judged damaged.
        const uint32_t tp = protocol::RecordFloatBits(bytes + at[kTpSlot]);
        if ((tp == 0 && r != count_ - 1) || tp == protocol::RecordZeroMarker
            || (damage_.columnCount() > int(kTpSlot) && damage_.readingDamaged(int(kTpSlot), r)))
            damaged |= uint8_t(1U << kTpSlot);
        damagedAmounts_[size_t(r)] = damaged;
    }
}

qint64 AmountRecords::rowEnd(qint64 r) const
{
    const qint64 t = damage_.time(r);
    return t < 0 ? t : t - qint64(record(r)[4]) * 60000;
}

// A record off the chain that is byte for byte the chain's record of its time: the
// same record read twice, whose amounts were counted once already.
bool AmountRecords::repeatsAGoodRecord(qint64 r) const
{
    if (!records_ || !damage_.dateDamaged(r) || damage_.time(r) < 0)
        return false;
    const std::vector<qint64> &good = damage_.chronological();
    const qint64 time = damage_.time(r);
    const auto at = std::lower_bound(good.begin(), good.end(), time,
                                     [this](qint64 i, qint64 t) { return damage_.time(i) < t; });
    return at != good.end() && damage_.time(*at) == time && std::memcmp(record(r), record(*at), RecordSize) == 0;
}

// A made day end stands in the place of its day's 24:00 record in a gap whose every
// hour has its record: each record of the gap is the hour its place tells, counted from
// the good record before the gap. Those of a day a made record ends count in it already;
// the next day's go to its next row as ever.
void AmountRecords::dayEndsInPlaceAt(const std::vector<qint64> &places)
{
    constexpr qint64 hourMs = 3600000, dayMs = 24 * hourMs;
    countedByDayEnd_.assign(size_t(count_), false);
    std::vector<bool> made(size_t(count_), false);
    for (const qint64 m : places)
        if (m >= 0 && m < count_)
            made[size_t(m)] = true;
    const auto inGap = [&](qint64 r) { return made[size_t(r)] || dateDamaged(r); };
    // The walk goes from the last stored place to the first.
    for (qint64 older = count_ - 1; older > 0; --older) {
        if (inGap(older) || damage_.time(older) < 0 || !inGap(older - 1))
            continue;
        qint64 newer = older - 1;
        std::vector<qint64> days;
        for (; newer >= 0 && inGap(newer); --newer)
            if (made[size_t(newer)])
                days.push_back((damage_.time(older) + (older - newer) * hourMs) / dayMs);
        for (qint64 r = older - 1; r > newer && !days.empty(); --r) {
            const qint64 day = (damage_.time(older) + (older - r) * hourMs) / dayMs;
            countedByDayEnd_[size_t(r)] = !made[size_t(r)] && std::find(days.begin(), days.end(), day) != days.end();
        }
        older = newer + 1;
    }
}

// Its row shows none and adds none, and it never entered the readings.
void AmountRecords::maskDamagedAmounts(qint64 r, RecordBuffer &buf) const
{
    if (damagedAmounts_[size_t(r)] == 0)
        return;
    for (size_t slot = 0; slot <= kTpSlot; ++slot)
        if (amountDamaged(r, slot))
            std::memset(buf.data() + slotOffset(slot, system_), 0xFF, 4);
}

bool AmountRecords::recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp) const
{
    const int at = slotOffset(slot, system_);
    if (IsInvalidFloat(buf, at))
        return false;
    amount = DecodeRecordFloat(buf, at);
    if (slot == kTpSlot && clampTp) {
        TableFacts facts;
        facts.kind = kind_;
        facts.dayOfHours = dayOfHours_;
        amount = facts.operatingTimeAmount(amount);
    }
    return true;
}

MonthsOfDays SumYearsOfMonths(const AmountRows &monthlyRows)
{
    MonthsOfDays years;
    for (size_t i = 0; i < monthlyRows.ends.size(); ++i) {
        if (monthlyRows.ends[i] < 0)
            continue;
        MonthOfDays &year = years[QDateTime::fromMSecsSinceEpoch(monthlyRows.ends[i], Qt::UTC).date().year() * 100 + 12];
        for (size_t slot = 0; slot < kTpSlot; ++slot)
            year.sums[slot] += AsADailyRowPrintsIt(monthlyRows.amounts[i][slot]);
        year.wholeSlots = uint8_t((1U << kTpSlot) - 1);
        ++year.parts;
    }
    return years;
}

// (monthsofdays.h): a damaged monthly amount keeps its own rule. A daily record's day
// of hours likewise.
bool AmountRecords::monthOfDaysAmount(qint64 r, size_t slot, float own, double &amount) const
{
    if (!monthsOfDays_ || slot >= kTpSlot || dateDamaged(r))
        return false;
    const QDate month = QDateTime::fromMSecsSinceEpoch(damage_.time(r), Qt::UTC).date();
    const auto m = monthsOfDays_->find(kind_ == 1 ? DayKey(month) : month.year() * 100 + (kind_ == 3 ? 12 : month.month()));
    if (m == monthsOfDays_->end() || (m->second.wholeSlots >> slot & 1U) == 0
        || !MonthTellsItsDays(own, m->second.sums[slot], m->second.parts))
        return false;
    amount = m->second.sums[slot];
    return true;
}

// Oldest first as the walk makes the rows: its own and what records with damaged dates
// before it carried (0 for a record that makes no row, and for a row without a valid
// one, whose carried hours go on to the next row).
std::vector<float> AmountRecords::rowOperatingTimes(float &unplaced) const
{
    std::vector<float> hours(size_t(count_), 0.0f);
    float carried = 0.0f;
    qint64 previousRowEnd = -1;
    if (start_) {
        recordAmount(start_->record, kTpSlot, carried, false);
        previousRowEnd = start_->before;
    }
    for (qint64 r = count_ - 1; r >= 0; --r) {
        const bool skipped = dateDamaged(r);
        const bool firstRow = r == count_ - 1 && !skipped && !start_;
        float own = 0.0f;
        // A damaged one reads as no value, as in the walked record.
        if (amountDamaged(r, kTpSlot) || !recordAmount(buffer(r), kTpSlot, own, !firstRow)) {
            if (!skipped)
                previousRowEnd = rowEnd(r);
            continue;
        }
        // A record of an hour that has its row already (hourly records) carries too.
        const bool repeatedHour = recordKind() == 0 && !skipped && rowEnd(r) == previousRowEnd;
        if (skipped || repeatedHour) {
            if (!countedElsewhere(r))
                carried += own;
            continue;
        }
        const qint64 end = rowEnd(r);
        const float limit = CarriedHoursLimit(recordKind(), record(r), end, previousRowEnd);
        previousRowEnd = end;
        hours[size_t(r)] = firstRow ? own : AmountRowOperatingTime(own, std::exchange(carried, 0.0f), limit);
    }
    unplaced = carried;
    return hours;
}

// Back by the rows' amounts as they print: the rows' readings then add them up again to
// the reading at the newest row's end, to the digit.
Integrators AmountRecords::lessTheAmounts(Integrators from) const
{
    const AmountRows counted = rows();
    for (size_t slot = 0; slot < from.size(); ++slot) {
        // What no row took (the newest records' dates damaged) came before the newest
        // record's end all the same.
        double reading = AsARowPrintsIt(from[slot] - counted.leftOver[slot], slot);
        for (const Integrators &amounts : counted.amounts)
            reading = AsARowPrintsIt(reading - amounts[slot], slot);
        from[slot] = reading;
    }
    return from;
}

// A record with a damaged date, or another record of an hour that has its row, gives
// its amounts to the next row with an amount of that slot; the same record read twice
// gives nothing. The carried amounts are summed in single precision and each row's
// amount is rounded as it prints, as the table's walk counts them.
AmountRows AmountRecords::rows() const
{
    AmountRows out;
    float unplaced = 0.0f;
    const std::vector<float> hours = rowOperatingTimes(unplaced);
    std::array<float, kTpSlot> carried{};
    for (size_t slot = 0; start_ && slot < kTpSlot; ++slot)
        recordAmount(start_->record, slot, carried[slot]);
    qint64 previousRowEnd = -1;
    for (qint64 r = count_ - 1; r >= 0; --r) {
        const qint64 end = rowEnd(r);
        const bool makesNoRow = dateDamaged(r) || (recordKind() == 0 && end == previousRowEnd);
        std::array<float, kTpSlot> own{};
        std::array<bool, kTpSlot> held{};
        for (size_t slot = 0; slot < kTpSlot; ++slot)
            held[slot] = !amountDamaged(r, slot) && recordAmount(buffer(r), slot, own[slot]);
        if (makesNoRow) {
            if (!countedElsewhere(r))
                for (size_t slot = 0; slot < kTpSlot; ++slot)
                    carried[slot] += held[slot] ? own[slot] : 0.0f;
            continue;
        }
        previousRowEnd = end;
        Integrators counted{};
        for (size_t slot = 0; slot < kTpSlot; ++slot) {
            if (!held[slot])
                continue;
            const float before = std::exchange(carried[slot], 0.0f);
            double days = 0.0;
            const double amount = monthOfDaysAmount(r, slot, own[slot], days) ? days + double(before)
                                                                               : double(own[slot] + before);
            counted[slot] = AsARowPrintsIt(amount, slot);
        }
        counted[kTpSlot] = AsARowPrintsIt(double(hours[size_t(r)]), kTpSlot);
        out.ends.push_back(end);
        out.amounts.push_back(counted);
    }
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        out.leftOver[slot] = double(carried[slot]);
    out.leftOver[kTpSlot] = double(unplaced);
    return out;
}

} // namespace archives
