#pragma once
// A count that started again inside a table row's interval where a finer section
// (hours for days, days for months) saw where, in a family whose records carry the
// meter's readings ('B' and SA-94 dumps): the row counts what that section counted
// over the interval, the old count's growth up to the restart and the new count's after
// it, so a day's row is its hours as they print and a month's its days.
#include "protocol/sectiondamage.h"
#include "workstation/archives/rowstate.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace archives {

class DecodingSession;
class TypedTable;
struct TypedCell;

// Per record and counting slot of a section: what the finer sections' restarts inside
// the record's row add to its reading less the last good one. An integrator adds its
// old counts' ends less its new counts' first readings; an operating time, which counts
// a new count from 0, its old counts' ends.
class RestartCarries {
public:
    // What a record's row carries: the sum above, and the last new count's first reading
    // (an integrator's; the row's readings block shows where its new count started).
    struct Carry {
        double sum = 0, newCount = 0;
    };
    bool empty() const { return carries_.empty(); }
    // The carry of `slot` at record `record`; false where no finer section saw its restart.
    bool at(qint64 record, int slot, Carry &carry) const
    {
        const auto found = carries_.find({record, slot});
        if (found == carries_.end())
            return false;
        carry = found->second;
        return true;
    }
    void set(qint64 record, int slot, Carry carry) { carries_[{record, slot}] = carry; }

private:
    std::map<std::pair<qint64, int>, Carry> carries_;
};

// What a table's finer sections are read with: its kind, its heat system's counting
// columns (offsets in a record, slot by slot), what their values are divided by to read
// as the rows show them (none: 1) and their readings' decimals.
struct CarryInputs {
    int kind = 0;
    std::vector<int> offsets;
    std::vector<float> divisors;
    std::vector<int> decimals;
    int operatingTimeSlot = -1;
    int runningOperatingTime = -1;   // its offset where the dates' decision weighs it ('B'); -1: none
    qint64 latestTime = -1;   // records after it are damaged (LatestRecordTime)
    bool oldestFirstOtherwise = false;   // as the family's sections are decided
};

// The carry of `slot` at the row `checks` is built for: false where its section decided
// no restart there, or no finer section saw it.
bool CarriedOver(const ReadingChecks &checks, int slot, double &carry);
// The same, and the first reading of the new count the row ends in.
bool CarriedOver(const ReadingChecks &checks, int slot, RestartCarries::Carry &carry);

// A count of column `col` started again inside the row from `first` (as shown): its cell
// shows that reading too where it is not 0, which the row's own reading and growth
// cannot tell.
void KeepNewCount(ReadingChecks &checks, int col, double first);

// The new counts KeepNewCount kept for the row `cells` of `table`, beside its cells.
void WriteNewCounts(TypedTable &table, TypedCell *cells, const ReadingChecks &checks);

// A newest reading judged damaged may be a count started again, which no later record
// of the section tells: the finer section's records, which go on after it, do. Gives
// each of the first `slots` columns of `rules` (those `decided`, section `kind`'s
// decision, was made with) the times the finer section saw it start again; false where
// no damaged newest reading asks, or the finer section saw none.
bool TakeFinerRestarts(DecodingSession &session, const protocol::SectionDamage &decided, int kind, size_t slots,
                       protocol::SectionDamageRules &rules);

// The carries of the restarts `section` (the table's own, decided) holds; none for an
// hourly table, or where no finer section saw a restart inside a row.
RestartCarries FindRestartCarries(DecodingSession &session, const protocol::SectionDamage &section,
                                  const CarryInputs &in);

} // namespace archives
