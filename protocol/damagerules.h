#pragma once
// The tuned numbers of the damage decision, in one table: `kDamageRules`.
// docs/damaged-records.md cites each by its name here; the rules that use them live in
// sectiondates.cpp, sectionreadings.cpp and sectionamounts.cpp.
#include <cstddef>

namespace protocol {

struct DamageRules {
    // ---- Dates
    // A chain link's offset (its time less its place's intervals) may fall by this share
    // of an interval: a clock set back by less than one.
    double clockBackShare = 0.75;
    // ... and rise by a year or by this many intervals, whichever is more: a clock set
    // forward, days the meter wrote no record.
    double clockForwardDays = 366;
    double clockForwardIntervals = 3;
    // Links from this many records before one are judged record by record; a link over
    // more records fits (a clock set back a long way repeats many times).
    size_t linksJudgedOneByOne = 8;
    // A record lies regularly when it is one to this many intervals from a record that
    // many places away, within this share of an interval.
    size_t regularNeighbours = 3;
    double regularShare = 0.125;
    // The reading time tells which chain ends at the section's newest record when that
    // lies within this many intervals of it.
    double readingTimeIntervals = 3;
    // A section of this many records or fewer (a KM-5's months) keeps the records that
    // lie where the reading time puts their places, within this share of an interval.
    long long shortSectionRecords = 6;
    double placeRoomShare = 0.125;
    // A record may end this many hours after the dump's reading time; more than this
    // share of a section's records lying later tells the dump's clock is off instead.
    double hoursAfterReading = 24;
    double laterRecordsShare = 0.5;

    // ---- Readings
    // A step more than this many times the column's median growth per hour is more than
    // the meter counts: heat use changes with the season by far less.
    double boundFactor = 100;
    // Room for float32 rounding above the bound: a factor of it, and a share of the
    // reading and as much again.
    double boundRoundingFactor = 1.01;
    double floatRoundingShare = 1e-6;
    // Fewer rising steps than this give no median a spike or two cannot move: the
    // slowest of the steps over at most `longStepIntervals` intervals sets the bound.
    size_t fewRises = 5;
    double longStepIntervals = 3;
    // A step below this share of the column's highest reading is a meter standing
    // still (or a count just started again): it tells no growth.
    double standstillShare = 1e-5;
    // A drop is a reading below the lower median of this many readings before it.
    size_t levelReadings = 5;
    // A new count after a restart grows at most this many times the section's median.
    double steadyFactor = 4;
    // The last readings before a drop, up to this many, lying more than `spikeFactor`
    // times the section's growth above the reading before them are spikes.
    size_t mostSpikesBeforeADrop = 3;
    double spikeFactor = 10;
    // An operating time grows by at most an hour an hour, with a tenth's room for
    // records dated a few days off their month's end (where a meter's own count tells:
    // SA-94 readings and hours, a header's total).
    double operatingHoursPerHour = 1.1;
    // A daily record's grows by at most a day's hours from the day before's (by the
    // records' dates: a clock set back within its day keeps the day).
    double operatingHoursPerDay = 24;
    // The scheme whose integrators step back ("Расходомер", code 59): a lower reading
    // is its negative growth, never damage.
    int schemeThatStepsBack = 59;
    // A header integrator may lie this share of itself, and this much, below what its
    // records' amounts add up to: the meter's float total and its float amounts round
    // apart, so a new meter's tables begin a little below 0.
    double headerRoundingShare = 1e-5;
    double headerRoundingUnit = 1e-3;

    // ---- Amounts
    // An amount above this many times the median amount per operating hour of the
    // section's other records, over its hours, is more than the meter counts.
    double fastestRateFactor = 10;
    // Those hours are at least this share of the record's interval.
    double leastHoursShare = 0.25;
    // A column holding amounts above 0 in at most this share of its section's records,
    // each run of them between records of 0, keeps none: those amounts are damaged.
    double keptNoneShare = 0.1;
};

inline constexpr DamageRules kDamageRules{};

} // namespace protocol
