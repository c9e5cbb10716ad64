/*
 * Works out what a row must add when a count started again inside its interval, using the finer
 * sections of the same dump. FindRestartCarries collects the restarts of each finer section,
 * narrows every restart of the table's own section down to the finest records that saw it, and
 * stores a sum per record and slot. CarriedOver looks that sum up while a row is built.
 * TakeFinerRestarts belongs earlier, as it adds to the rules by which a section is decided.
 * KeepNewCount and WriteNewCounts pass first readings on to the typed cells.
 */
#include "workstation/archives/restartcarries.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/typedrows.h"

namespace archives {

namespace {

using protocol::DecideSectionDamage;
using protocol::SectionDamage;
using protocol::SectionDamageRules;

// A restart a section saw: the new count's first record's time and reading, the time
// and reading of the count's last good record before it.
struct Seen {
    qint64 time = 0, before = 0;
    double oldEnd = 0, newStart = 0;
};
using SeenBySlot = std::vector<std::vector<Seen>>;

// The restarts of section `kind`, slot by slot, oldest first: those with a good reading
// before them in the section (the old count's end).
SeenBySlot restartsOf(DecodingSession &session, int kind, const CarryInputs &in)
{
    SeenBySlot out(in.offsets.size());
    SectionRecords records(session, session.state.DumpSectionOffsets[size_t(kind)], session.recordsInFile(kind));
    const uint8_t *all = records.all();
    if (!all)
        return out;
    SectionDamageRules rules;
    rules.interval = protocol::SectionInterval(kind);
    for (int offset : in.offsets)
        rules.columns.push_back({offset});
    rules.latestTime = in.latestTime;
    rules.oldestFirstOtherwise = in.oldestFirstOtherwise;
    rules.operatingTimeOffset = in.runningOperatingTime;
    const SectionDamage d = DecideSectionDamage(all, records.count(), RecordSize, rules);
    for (size_t slot = 0; slot < in.offsets.size(); ++slot) {
        const int offset = in.offsets[slot];
        // Divisors may be fewer than the offsets, but decimals needs an entry for every slot.
        const float divisor = slot < in.divisors.size() ? in.divisors[slot] : 1.0f;
        qint64 lastGood = -1;
        double lastReading = 0;
        for (qint64 r : d.chronological()) {
            const RecordBuffer &record = records.at(r);
            if (IsInvalidFloat(record, offset))
                continue;
            const double reading = RoundTo(double(DecodeRecordFloat(record, offset) / divisor), in.decimals[slot]);
            const bool restart = d.restartsAt(int(slot), r);
            // A restart with no good reading before it has no old end and is left out. Readings
            // 90, 100, 2, 5 with a restart at 2 give oldEnd 100 and newStart 2.
            if (restart && lastGood >= 0)
                out[slot].push_back({d.time(r), lastGood, lastReading, reading});
            // The restarting record is itself good, so a second restart measures from the new
            // count. Damaged readings leave the last good one in place.
            if (restart || !d.readingDamaged(int(slot), r)) {
                lastGood = d.time(r);
                lastReading = reading;
            }
        }
    }
    return out;
}

// The restarts of `slot` inside (from, to] as the finest section that saw them tells
// them: section `kind`'s, each taken from the section finer still where that one saw
// the restart inside the record's own interval. A restart whose old count's last good
// reading lies before `from` tells nothing of the interval's old count.
void refine(const std::vector<SeenBySlot> &sections, int kind, size_t slot, qint64 from, qint64 to,
            std::vector<Seen> &out)
{
    if (kind < 0 || sections[size_t(kind)].empty())
        return;
    for (const Seen &s : sections[size_t(kind)][slot]) {
        if (s.time <= from || s.time > to || s.before < from)
            continue;
        // The finer section is searched only between this restart's last good record and its own
        // time. If it adds nothing, the restart seen here stands; otherwise its finer ones replace
        // it, so two restarts within one day both count when the hours show them.
        const size_t before = out.size();
        refine(sections, kind - 1, slot, s.before, s.time, out);
        if (out.size() == before)
            out.push_back(s);
    }
}

bool anyRestart(const SectionDamage &section, size_t slots)
{
    for (qint64 r : section.chronological())
        for (size_t slot = 0; slot < slots; ++slot)
            if (section.restartsAt(int(slot), r))
                return true;
    return false;
}

} // namespace

bool CarriedOver(const ReadingChecks &checks, int slot, RestartCarries::Carry &carry)
{
    // The pointer and index tests must come before restartsAt and at, which rely on them. On
    // false, carry keeps what the caller had in it.
    return checks.carries && checks.decided && !checks.undamaged && checks.recordIndex >= 0
        && checks.decided->restartsAt(slot, checks.recordIndex) && checks.carries->at(checks.recordIndex, slot, carry);
}

bool CarriedOver(const ReadingChecks &checks, int slot, double &carry)
{
    RestartCarries::Carry c;
    if (!CarriedOver(checks, slot, c))
        return false;
    carry = c.sum;
    return true;
}

void KeepNewCount(ReadingChecks &checks, int col, double first)
{
    // Once newCounts is full, further new counts are dropped.
    if (first != 0.0 && checks.newCountColumns < int(checks.newCounts.size()))
        checks.newCounts[size_t(checks.newCountColumns++)] = {col, first};
}

bool TakeFinerRestarts(DecodingSession &session, const SectionDamage &decided, int kind, size_t slots,
                       SectionDamageRules &rules)
{
    const std::vector<qint64> &inTime = decided.chronological();
    if (kind == 0 || inTime.empty())
        return false;
    bool asks = false;
    // Only the newest record in time is asked about, and one damaged slot is enough to have the
    // finer section read.
    for (size_t slot = 0; slot < slots; ++slot)
        asks = asks || decided.readingDamaged(int(slot), inTime.back());
    if (!asks)
        return false;
    SectionRecords finer(session, session.state.DumpSectionOffsets[size_t(kind - 1)], session.recordsInFile(kind - 1));
    const uint8_t *records = finer.all();
    if (!records)
        return false;
    SectionDamageRules finerRules;
    finerRules.interval = protocol::SectionInterval(kind - 1);
    for (size_t slot = 0; slot < slots; ++slot)
        finerRules.columns.push_back({rules.columns[slot].offset});
    finerRules.latestTime = rules.latestTime;
    finerRules.oldestFirstOtherwise = rules.oldestFirstOtherwise;
    // The operating time offset is passed on only where the section counts by readings.
    finerRules.operatingTimeOffset = rules.kind == protocol::CountingKind::Readings ? rules.operatingTimeOffset : -1;
    const SectionDamage finerDamage = DecideSectionDamage(records, finer.count(), RecordSize, finerRules);
    bool any = false;
    for (size_t slot = 0; slot < slots; ++slot) {
        for (qint64 r : finerDamage.chronological()) {
            if (finerDamage.restartsAt(int(slot), r)) {
                // Times are appended for every slot, including those whose newest reading is good.
                // They add to what the rules already hold, so a second call with the same rules
                // would repeat them.
                rules.columns[slot].finerRestarts.push_back(finerDamage.time(r));
                any = true;
            }
        }
    }
    return any;
}

void WriteNewCounts(TypedTable &table, TypedCell *cells, const ReadingChecks &checks)
{
    for (int i = 0; i < checks.newCountColumns; ++i) {
        const auto &[column, first] = checks.newCounts[size_t(i)];
        if (cells[column].kind == CellValue::Kind::Number)
            table.setNewCount(cells[column], first);
    }
}

RestartCarries FindRestartCarries(DecodingSession &session, const SectionDamage &section, const CarryInputs &in)
{
    RestartCarries carries;
    // Tested before any finer section is read, so a table without restarts costs no further file
    // reads.
    if (in.kind == 0 || section.columnCount() < int(in.offsets.size()) || !anyRestart(section, in.offsets.size()))
        return carries;
    std::vector<SeenBySlot> finer;
    // Filled from kind 0 upwards, so the index in finer is the kind, as refine expects.
    for (int kind = 0; kind < in.kind; ++kind)
        finer.push_back(restartsOf(session, kind, in));
    for (size_t slot = 0; slot < in.offsets.size(); ++slot) {
        qint64 lastGood = -1;
        for (qint64 r : section.chronological()) {
            const bool restart = section.restartsAt(int(slot), r);
            std::vector<Seen> seen;
            if (restart && lastGood >= 0)
                refine(finer, in.kind - 1, slot, lastGood, section.time(r), seen);
            RestartCarries::Carry carry;
            // Say the last good reading is 100, the old count ends at 110, the new one starts at 2
            // and the row reads 12. An integrator carries 110 - 2 = 108, and 12 - 100 + 108 = 20,
            // which is 10 before the restart and 10 after. An operating time carries 110 and gives
            // 22, as its new count runs from 0.
            for (const Seen &s : seen)
                carry.sum += int(slot) == in.operatingTimeSlot ? s.oldEnd : s.oldEnd - s.newStart;
            if (!seen.empty()) {
                // The restarts come oldest first, so the last one is the count the row ends in.
                carry.newCount = seen.back().newStart;
                carries.set(r, int(slot), carry);
            }
            if (restart || !section.readingDamaged(int(slot), r))
                lastGood = section.time(r);
        }
    }
    return carries;
}

} // namespace archives
