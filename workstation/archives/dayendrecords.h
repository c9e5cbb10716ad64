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
    std::vector<int> means;   // the day's, no hour's: absent
    // Times an hourly record holds of its own hour (SA-94's fault times): the row's are
    // the daily record's (its day's own) less its hours'.
    std::vector<int> ownTimes;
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

// A KM-5's hourly day whose 24:00 record is missing: the record its 24:00 row is made
// of, from the daily record of that day, holds the day's amounts less those of its hours
// present (as the rows print them), so the day's hours total its daily row and the
// readings worked back from the header keep every hour's amount. Each with the stored
// place of the hourly section it goes in before, in the order they go there; none
// where the daily section holds no good record of the day. `systems`: the heat
// systems with tables.
std::vector<std::pair<qint64, RecordBuffer>> AmountDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                                                 const std::vector<int> &systems, qint64 latestTime);

} // namespace archives
