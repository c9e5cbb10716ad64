#pragma once
// A 'B' dump's hourly day whose last records are missing or damaged: the daily record of
// that day holds the meter's readings at its 24:00, so the day's 24:00 row counts the
// growth up to there and the next day's first row counts from there, and no hour's
// heat goes to the next day (docs/damaged-records.md, "Day's end from its daily record").
#include "protocol/sectiondamage.h"
#include "workstation/archives/recordfields.h"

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
};

// Heat system `system`'s hourly walk's made records, from the daily section:
// - `gaps`: the day ends the hourly chain passes without a record of their own, oldest
//   first; none where the daily section has no good record of the day;
// - `start`: the readings at the chain's first day's 0:00, the daily record of the day
//   before, so the day's first row counts the growth and hours since then, as the
//   day's daily row does (docs/damaged-records.md, "Where an archive's first hourly day
//   starts"); its values are judged as a day end's, the first hourly values bounding
//   them; none where the daily section holds no good record of that day.
struct HourlyMadeRecords {
    std::optional<DayEndRecord> start;
    std::vector<DayEndRecord> gaps;
};
HourlyMadeRecords HourlyDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                  const protocol::SectionDamage &hourlyDamage, int system, qint64 latestTime);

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
