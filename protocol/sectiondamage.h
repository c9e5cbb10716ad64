#pragma once
// Which records of one section of a dump are damaged, decided once over all the
// section's records before any row, repair or merge uses them (docs/damaged-records.md):
// - a date is damaged when the record has no time or a date that does not exist, or
//   when it lies off the longest chain of records whose times follow the section's
//   stored order (a clock change that later records keep to stays on the chain); in a
//   section of a few records, those where the reading time puts their places win over a
//   chain that takes as many dates out of their places;
// - a reading of a counting column is damaged when it is not a number (an all-ones
//   exponent; 00 00 7F FF reads 0), or lies off the longest non-decreasing chain of the
//   good-dated records, where a step that grows faster than the meter can count does
//   not join the chain;
// - a restart is a drop after which the count stays below the old level to the
//   section's end, or grows from the new level like the section until it passes it:
//   readings the count later climbs back over at its usual rate are damage; a drop on
//   the newest record is a restart only where a finer section saw it;
// Sections whose records hold their interval's amounts instead of readings have no
// chain: an amount is damaged when it is not a number, negative, beyond the bound, or
// more than the meter counts in the hours it ran.
#include "protocol/damagerules.h"

#include <QtGlobal>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace protocol {

enum class CountingKind {
    Readings,          // each record holds the meter's reading at its end
    IntervalAmounts,   // each record holds what its own interval counted
};

struct CountingColumn {
    int offset = 0;            // of the float32 in the record
    double maxPerHour = 0.0;   // what the meter can count in an hour; 0: from the section
    double maxPerDay = 0.0;    // and from one day's record to the next day's; 0: no such bound
    // Interval amounts: the typical amount per operating hour of the finer sections
    // (AmountRatePerHour of the daily, else hourly decision), for a section whose own
    // records are too few to tell; 0: none.
    double finerRatePerHour = 0.0;
    // Readings: the times (msecs since 1970, oldest first) of the records of a finer
    // section of the same meter where this count started again. A drop on the newest
    // record, which no later record of this section tells from a spoiled reading, is a
    // restart where one of them lies in its interval.
    std::vector<qint64> finerRestarts = {};
};

// The dates' decision, shared by the decisions of every heat system of a section.
struct SectionDates {
    bool oldestFirst = false;
    qint64 step = 0;   // msecs between records
    std::vector<qint64> times;
    std::vector<uint8_t> onChain;
    std::vector<qint64> chronological;
};

class SectionDamage {
public:
    qint64 count() const { return qint64(dates_->times.size()); }
    bool storedOldestFirst() const { return dates_->oldestFirst; }
    // The end of record i's interval (msecs since 1970), -1 without a time.
    qint64 time(qint64 i) const { return dates_->times[size_t(i)]; }
    bool dateDamaged(qint64 i) const { return !dates_->onChain[size_t(i)]; }
    int columnCount() const { return int(readingDamaged_.size()); }
    // A column without damage keeps no list: its readings are damaged where dates are.
    // Interval amounts are judged on every record, its date damaged or not: whether the
    // amount may go into the next row.
    bool readingDamaged(int column, qint64 i) const
    {
        const std::vector<uint8_t> &damaged = readingDamaged_[size_t(column)];
        return damaged.empty() ? dateDamaged(i) : damaged[size_t(i)] != 0;
    }
    // The first reading of a new count after the meter restarted.
    bool restartsAt(int column, qint64 i) const
    {
        const std::vector<uint8_t> &restart = restart_[size_t(column)];
        return !restart.empty() && restart[size_t(i)] != 0;
    }
    // Whether an amount of one interval is one column `column` of a section of interval
    // amounts may hold (not negative, within the column's bound).
    bool amountFits(int column, double amount) const
    {
        const size_t c = size_t(column);
        return amount >= 0.0 && (c >= amountBound_.size() || amount <= amountBound_[c]);
    }
    // Interval amounts: the most column `column` counts in an hour (infinite where the
    // section's records are too few to tell).
    double amountBoundPerHour(int column) const
    {
        return size_t(column) < amountPerHour_.size() ? amountPerHour_[size_t(column)]
                                                      : std::numeric_limits<double>::infinity();
    }
    // Interval amounts: the median amount per operating hour of the section's records
    // with good dates and amounts, 0 where fewer than three tell. A coarser section of
    // the same meter takes it as its column's finerRatePerHour.
    double amountRatePerHour(int column) const
    {
        return size_t(column) < amountRate_.size() ? amountRate_[size_t(column)] : 0.0;
    }
    // Records with a good date, oldest first.
    const std::vector<qint64> &chronological() const { return dates_->chronological; }
    qint64 damagedDates() const { return count() - qint64(dates_->chronological.size()); }
    // The calendar days from record `i` to the next record on the chain of good dates;
    // 0 where `i` is not a record or none follows it.
    int daysToNextOnChain(qint64 i) const;
    // No damaged date, no damaged reading, no restart: nothing to ask record by record.
    bool undamaged() const
    {
        if (damagedDates() != 0)
            return false;
        for (const std::vector<uint8_t> &damaged : readingDamaged_)
            if (!damaged.empty())
                return false;
        return true;
    }

private:
    friend SectionDamage DecideSectionDamage(const uint8_t *, qint64, int, const struct SectionDamageRules &);
    std::shared_ptr<const SectionDates> dates_ = std::make_shared<const SectionDates>();
    std::vector<std::vector<uint8_t>> readingDamaged_;
    std::vector<std::vector<uint8_t>> restart_;
    std::vector<double> amountBound_;   // per column of interval amounts: the most one interval holds
    std::vector<double> amountRate_;    // per column of interval amounts: its median per operating hour
    std::vector<double> amountPerHour_; // per column of interval amounts: the most it counts in an hour
};

struct SectionDamageRules {
    bool oldestFirstOtherwise = false;   // the stored order when the times do not tell
    bool orderKnown = false;             // the stored order is oldestFirstOtherwise, whatever the times
    std::vector<CountingColumn> columns;
    CountingKind kind = CountingKind::Readings;
    // The offset of the operating time (-1: none): interval amounts' own hours, judged as
    // the column after `columns` (readingDamaged); readings' running count, whose growth
    // no link of dates may outlast. Interval amounts: the most hours one record's interval
    // lasts (31 days for a month).
    int operatingTimeOffset = -1;
    double longestIntervalHours = 0.0;
    qint64 interval = 0;                 // msecs between records (a month's mean); 0: the usual step
    // No record ends after this (msecs since 1970; -1: no such time): a record dated
    // later is damaged, unless more than half the records are, when this clock tells
    // nothing.
    qint64 latestTime = -1;
    // The dates as this decision of the same records decided them (another heat system's
    // columns of one section): taken over, not decided again.
    const SectionDamage *datesOf = nullptr;
};

// The interval between the records of section k (0 hourly, 1 daily, 2 monthly, 3 yearly).
qint64 SectionInterval(int section);

// Decides the damage of the n records of `size` bytes at `records` (each beginning
// with its date and time bytes).
SectionDamage DecideSectionDamage(const uint8_t *records, qint64 n, int size, const SectionDamageRules &rules);

// ---- Rules a table's rows apply record by record, to the readings as the rows hold
// them (the last good reading before the record): the section's decision says which
// readings are off their chain and where a count started again; these say what a row
// makes of that. In line: rows ask them cell by cell.

// Whether the integrators of a heat system of scheme `schemeCode` step back (the flow
// meter of kDamageRules.schemeThatStepsBack, "Расходомер"): a lower reading is its
// negative growth, never damage.
inline bool IntegratorsStepBack(int schemeCode)
{
    return schemeCode == kDamageRules.schemeThatStepsBack;
}

// Whether an integrator's reading `current` is damage its row shows no growth for,
// after the last good reading `last`: it lies below it (a drop the decision did not
// take for a restart), or above it and off its column's chain (`offTheChain`).
inline bool IntegratorReadingIsDamage(double current, double last, bool offTheChain, int schemeCode)
{
    return !IntegratorsStepBack(schemeCode) && (current < last || (current > last && offTheChain));
}

// Whether an operating time `current` is damage (its row counts no hours, and marks no
// power cut): off its chain and above the last good one, or off its chain after one
// (`known`).
inline bool OperatingTimeIsDamage(double current, double last, bool offTheChain, bool known)
{
    return offTheChain && (current > last || known);
}

// Whether a count below its last reading started again from 0 (an operating time, the
// meter's own M1'-M2' register): its growth counts from 0. A negative value is none.
inline bool CountStartedAgainFromZero(double current, double last)
{
    return current < last && current >= 0.0;
}

// Whether an integrator below its last reading at the year's first record started
// again with the year: its growth counts from 0.
inline bool CountStartedAgainWithTheYear(double current, double last)
{
    return current < last;
}

// Whether a reading of the meter's own register (hourly M1'-M2', M2'-M1') below the last
// one is the spoiled record's and not the register started again: the next record
// (`hasNext`, `next`) returns to the last one or above.
inline bool RegisterReadingIsSpoiled(double current, double last, bool hasNext, double next)
{
    return current < last && hasNext && next >= last;
}

// Whether an integrator of a dump's header (`bits`: its float32; the meter's reading
// when the dump was read) can anchor the readings of tables of interval amounts, judged
// as any reading: not a number, the 7FFF mark or negative is none; nor is one whose
// tables would begin below 0 (`lowestStart`: the least of its tables' readings before
// their oldest records, worked back from it), nor one beyond what the meter counts at
// its fastest (`mostPerHour`) in every hour its clock can have run (`hoursRun`: since
// 01.01.2000, the earliest date a record holds, to the reading).
bool HeaderReadingAnchors(uint32_t bits, double lowestStart, double mostPerHour, double hoursRun);

// The hours from 01.01.2000 (the earliest date a record holds) to `msecs`.
double HoursSinceEarliestDate(qint64 msecs);

// The latest time a dump's records can end: a day after the reading time in its header
// (bytes 24..29: day, month, year - 2000, hour, minute, second); -1 when that time does
// not exist.
qint64 LatestRecordTime(const uint8_t *header);

} // namespace protocol
