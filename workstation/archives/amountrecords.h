#pragma once
// The records of one section of interval amounts (KM-5, ВИС.Т) for one heat system,
// as the rows of its table count them: which amounts the section's decision judged
// damaged, which records make no row and give their amounts to the next one, and the
// row each record's amounts end up in. The table's walk takes its amounts from here,
// and so does the anchoring of the tables' readings (readinganchors.h): both count
// the same amounts in the same rows.
#include "protocol/sectiondamage.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/monthsofdays.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/tablecolumns.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

namespace archives {

using protocol::SectionDamage;

// The integrators in the counting columns' slots: Q, M1, M2, M3, V1, V2, V3, Tp. The
// readings are running sums of thousands of amounts: kept in double, so the reading
// before a period is the one at its end less the period's amounts (a float sum drifts
// by its steps).
using Integrators = PerCountingSlot<double>;

// What a table's rows count, oldest row first: each row's end (msecs, to the hour)
// and its amounts per slot (its own record's and what records before it carried), and
// what the newest records carried to no row. The amounts of the rows and those left
// over add up to what the section's records hold.
struct AmountRows {
    std::vector<qint64> ends;
    std::vector<Integrators> amounts;
    Integrators leftOver{};
    qint64 newestEnd() const { return ends.empty() ? -1 : ends.back(); }
};

// The years a monthly table's rows hold, keyed year * 100 + 12: per slot the sum of
// the year's rows' amounts as they print. The meter's yearly record is a float of its
// own, the sum of its monthly floats: a year's row that its months' rows tell takes
// their printed sum, so the yearly row and the monthly statement's "Итого" of the year
// are one sum, to the last digit, and the year starts where its months start.
MonthsOfDays SumYearsOfMonths(const AmountRows &monthlyRows);

class AmountRecords {
public:
    // `records`: the section's n records (newest first, as stored); `damage`: its
    // decision for heat system `system`; `monthsOfDays`: the days the hourly section
    // holds whole (daily tables of daily records), the months the daily section holds
    // whole (monthly tables), or the years of the monthly rows (yearly tables);
    // `dayOfHours`: a daily table's records are hours (a ВИС.Т's).
    AmountRecords(const uint8_t *records, qint64 n, const SectionDamage &damage, int kind, int system,
                  const MonthsOfDays *monthsOfDays, bool dayOfHours = false);

    // An hourly section's first day begun after its 0:00: the hours before its first
    // record, which the first row counts (dayendrecords.h); none: nullptr.
    void startFrom(const AmountDayStart *start) { start_ = start; }
    const AmountDayStart *dayStart() const { return start_; }
    qint64 count() const { return count_; }
    const SectionDamage &damage() const { return damage_; }
    int kind() const { return kind_; }
    int system() const { return system_; }
    bool dateDamaged(qint64 r) const { return damage_.dateDamaged(r); }
    // An amount no interval can hold, judged once per record.
    bool amountDamaged(qint64 r, size_t slot) const
    {
        return slot <= kTpSlot && (damagedAmounts_[size_t(r)] >> slot & 1U) != 0;
    }
    // Whether a record of the section holds a valid value of the slot: a column the meter
    // keeps no amount of is no damage.
    bool holds(size_t slot) const { return (heldSlots_ >> slot & 1U) != 0; }
    // The end of record r's row to the hour (a clock set back by minutes keeps the
    // hour's row), -1 without a time.
    qint64 rowEnd(qint64 r) const;
    bool repeatsAGoodRecord(qint64 r) const;
    // An hourly section's 24:00 records made of their days' daily records in the places
    // of spoilt ones (dayendrecords.h), by stored place: a made one holds its day's hours
    // the section has no good record of, so the records with damaged dates around it
    // that are its day's give no row their amounts.
    void dayEndsInPlaceAt(const std::vector<qint64> &places);
    // A record that gives no row its amounts: the same record read twice, or an hour a
    // made 24:00 record counts.
    bool countedElsewhere(qint64 r) const
    {
        return repeatsAGoodRecord(r) || (size_t(r) < countedByDayEnd_.size() && countedByDayEnd_[size_t(r)]);
    }
    // A damaged amount reads as no value in the walked record.
    void maskDamagedAmounts(qint64 r, RecordBuffer &buf) const;
    // A record's valid amount of a slot, its operating time as a row counts it.
    bool recordAmount(const RecordBuffer &buf, size_t slot, float &amount, bool clampTp = true) const;
    // The sum of the days of a monthly record's month, where the daily section holds
    // them whole and the record's own amount `own` tells the same; of a yearly record's
    // year, the sum of its months' rows where `own` tells it.
    bool monthOfDaysAmount(qint64 r, size_t slot, float own, double &amount) const;
    // The operating time each record's row counts; `unplaced`, what the newest records
    // carried to no row.
    std::vector<float> rowOperatingTimes(float &unplaced) const;
    // `from` less every amount the section's rows and left-overs count: the readings at
    // the oldest record's start when `from` holds them at the newest record's end.
    Integrators lessTheAmounts(Integrators from) const;
    // What the table's rows count, row by row.
    AmountRows rows() const;

private:
    void judgeAmounts();
    // The kind of interval each record holds: an hour's in a daily table of hourly
    // records (a ВИС.Т's), whose rows place them as the hourly table does.
    int recordKind() const { return dayOfHours_ ? 0 : kind_; }
    const uint8_t *record(qint64 r) const { return records_ + r * RecordSize; }
    // The section's records are read in as record buffers (SectionRecords::all).
    const RecordBuffer &buffer(qint64 r) const { return reinterpret_cast<const RecordBuffer *>(records_)[r]; }

    const uint8_t *records_;
    qint64 count_;
    const SectionDamage &damage_;
    int kind_;
    int system_;
    const MonthsOfDays *monthsOfDays_;
    bool dayOfHours_ = false;
    // Per record, a bit per amount slot whose amount is damaged.
    std::vector<uint8_t> damagedAmounts_;
    uint8_t heldSlots_ = 0;
    const AmountDayStart *start_ = nullptr;
    std::vector<bool> countedByDayEnd_;
};

// The most hours a row may count with the operating time records with damaged dates
// carried to it.
float CarriedHoursLimit(int kind, const uint8_t *record, qint64 end, qint64 previousRowEnd);

// The hours a row of a record of amounts stands for, which its operating time and fault
// hours fill: from the start of the record's own interval (`recordKind`: an hour, the
// day, month or year its end falls in), or from the end of the row before it when that
// lies later, to the record's end. `end` and `previousRowEnd` are rows' ends as
// AmountRecords::rowEnd gives them (msecs of the start of the row's last hour; -1 where
// unknown).
float RecordRowHours(int recordKind, qint64 end, qint64 previousRowEnd);

} // namespace archives
