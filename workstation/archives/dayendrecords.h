#pragma once
// An hourly day whose last records are missing or damaged ('B' and SA-94 dumps): the
// daily record of that day holds the meter's readings at its 24:00, so the day's 24:00
// row counts the growth up to there and the next day's first row counts from there, and
// no hour's heat goes to the next day (docs/damaged-records.md, "Day's end from its daily record").
#include "protocol/sectiondamage.h"
#include "workstation/archives/recordfields.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace archives {

class DecodingSession;
class SectionRecords;

// A day's 24:00 that the hourly chain passes without a record of its own, and the record
// its row is made from: the daily record's running values (readings, operating time, time
// counters, the M1'-M2' registers), each one only where the daily section judged it good
// and it lies between the hourly readings around the gap, else absent; the hour's means
// are absent (the daily record holds the day's).
struct DayEndRecord {
    qint64 time = 0;   // the hourly 24:00 record's time in the decision: the day's 23:00
    RecordBuffer record{};
    // The hours since the hourly chain's record before it, at most a day: those the row
    // counts the growth of, and stands for where no filler row does (SA-94).
    double hours = 1.0;
    // The daily chain's record whose row it is (every integrator of it spoilt), -1 for a
    // day without a record of its own.
    qint64 replaces = -1;
};

// Where a family's records hold what a day end is made of.
struct DayEndLayout {
    // A running value taken from the daily record: its offset and its slot among the
    // counting columns of both sections' decisions (-1: one no decision judges).
    struct Running {
        int offset;
        int slot;
    };
    std::vector<Running> running;
    // The running slots below this one are the meter's integrators.
    int integratorSlots = 0;
    std::vector<int> means;   // the day's, no hour's: absent
    // Times an hourly record holds of its own hour (SA-94's fault times): the row's are
    // the daily record's (its day's own) less its hours'.
    std::vector<int> ownTimes;
    // The one of `ownTimes` holding hours without power (SA-94; -1: none): a day made of
    // its hours counts those without a record too, as the meter writes none unpowered.
    int powerOffTime = -1;
    // An hourly record's own operating time (SA-94; -1: none), a running count in the
    // daily record (slot `operatingTimeSlot` of its decision): the row's is the day's
    // growth less its hours', none above `mostHoursAnHour` an hour it stands for. `hoursOperatingTimes`: the
    // hourly section's own operating times judged as amounts (column 0).
    int operatingTime = -1;
    int operatingTimeSlot = -1;
    double mostHoursAnHour = 0.0;
    const protocol::SectionDamage *hoursOperatingTimes = nullptr;
    // The daily section's decision, as its own table takes it.
    protocol::SectionDamageRules dailyRules;
    // The hourly and monthly sections' decisions, as their own tables take them (a
    // daily row made of their records, DailyMadeRecords).
    protocol::SectionDamageRules hourlyRules, monthlyRules;
};

// The layout of heat system `system` of a 'B' dump.
DayEndLayout MainBranchDayEndLayout(int system, qint64 latestTime);

// The hourly walk's made records, from the daily section:
// - `gaps`: the day ends the hourly chain passes without a record of their own, oldest
//   first; none where the daily section has no good record of the day;
// - `start`: the readings at the chain's first day's 0:00, the daily record of the day
//   before, so the day's first row counts the growth and hours since then, as the
//   day's daily row does (docs/damaged-records.md, "Where an archive's first hourly day
//   starts"); its values are judged as a day end's, each bounded by its first good
//   hourly value of that day; none where the daily section holds no good record of that day.
struct HourlyMadeRecords {
    std::optional<DayEndRecord> start;
    std::vector<DayEndRecord> gaps;
};
// The daily section of one dump, read once and decided once for each set of rules: the
// hourly tables' day ends of every heat system and the daily tables take it from here,
// so a heat system's daily table takes the decision its day ends were made of (the same
// rules) and the dates are decided once for all heat systems.
class DailyDecisions {
public:
    explicit DailyDecisions(DecodingSession &session);
    ~DailyDecisions();
    DailyDecisions(const DailyDecisions &) = delete;
    DailyDecisions &operator=(const DailyDecisions &) = delete;

    SectionRecords &section() { return *daily_; }
    // The section's decision under `rules` (their datesOf aside); null for an empty section.
    const protocol::SectionDamage *decide(const protocol::SectionDamageRules &rules);

private:
    std::unique_ptr<SectionRecords> daily_;
    std::deque<std::pair<protocol::SectionDamageRules, protocol::SectionDamage>> decided_;   // kept in place
};

// `shared`: the dump's daily section and its decisions, else the section is read and
// decided here.
HourlyMadeRecords HourlyDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                      const protocol::SectionDamage &hourlyDamage, const DayEndLayout &layout,
                                      DailyDecisions *shared = nullptr);

// The days the daily chain passes without a record of its own (a spoilt date, a record
// lost), and the records their rows are made of, oldest first: the hourly section's 24:00
// record of that day, else the month's record ending with it, holds the meter's readings
// at the day's end, so the day's growth and hours stay in its day and the period before
// ends where the next one starts (docs/damaged-records.md, "A spoilt day's row from its
// hour or its month"). Its running values each where its own section judged it good and
// it lies between the daily values around the gap (not below the day end's before it);
// the means of its hours where each hour of the day is told, else none. An hourly
// record's own times (SA-94) become the day's: its hours' summed, the hours without a
// record without power, the operating time onto the daily count before the gap, where
// every hour since then tells it; a month's record tells none of its fault times. None
// where neither section holds a good record of the day.
// A day of the chain whose every integrator is spoilt gets its row alike, in place of its
// record's (`replaces`): the record's good values kept, each spoilt running value taken
// from the hour or the month.
std::vector<DayEndRecord> DailyMadeRecords(DecodingSession &session, SectionRecords &daily,
                                           const protocol::SectionDamage &dailyDamage, const DayEndLayout &layout);

// A KM-5's hourly day whose 24:00 record is missing: the record its 24:00 row is made
// of, from the daily record of that day, holds the day's amounts less those of its hours
// present (as the rows print them), so the day's hours total its daily row and the
// readings worked back from the header keep every hour's amount. Each with the stored
// place of the hourly section it goes in before, in the order they go there; none
// where the daily section holds no good record of the day. `systems`: the heat
// systems with tables. `replacing` (given): per record, whether it stands in the place
// of the day's 24:00 record whose date is spoilt (a gap whose every hour has its
// record), the place it names, instead of going in before it.
struct AmountDayStart;
std::vector<std::pair<qint64, RecordBuffer>> AmountDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                                                 const std::vector<int> &systems, qint64 latestTime,
                                                                 const AmountDayStart *start = nullptr,
                                                                 std::vector<bool> *replacing = nullptr);

// The dates of a section of amounts of `kind` (0 hourly to 3 yearly), decided alone.
protocol::SectionDamage AmountSectionDates(SectionRecords &section, int kind, qint64 latestTime);

// A record of amounts made of the record `whole` of a longer interval less its `parts`
// present: each amount, the operating time and the time counters the whole's less the
// parts' (as their rows print them where `asPrinted`, else as the records hold them),
// absent where the whole's or a part's is no value or the parts hold more; no means, no
// registers. An operating time the parts hold whole leaves the row none, its `rowHours`
// without power (what its other counters leave).
RecordBuffer AmountsLessTheirParts(const RecordBuffer &whole, const std::vector<const RecordBuffer *> &parts,
                                   const std::vector<int> &systems, bool asPrinted, double rowHours);

// A KM-5's hourly section whose first day begins after its 0:00 (the meter's hourly
// archive reaches back no further): the amounts and operating time of the hours before
// its first record, the daily record of that day less its hours present (as the rows
// print them; each absent where one is no value or the hours hold more), and the end of
// the row before them (the day before's 24:00, as AmountRecords::rowEnd gives it). The
// day's first row counts them, so the day totals its daily row and its readings start
// where the day before's end. None where the daily section holds no good record of the
// day, or the first record is the day's 1:00.
struct AmountDayStart {
    RecordBuffer record{};
    qint64 before = -1;
};
std::optional<AmountDayStart> AmountDayStartRecord(DecodingSession &session, SectionRecords &hourly,
                                                   const std::vector<int> &systems, qint64 latestTime);

} // namespace archives
