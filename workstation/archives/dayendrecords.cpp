#include "workstation/archives/dayendrecords.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace archives {

namespace {

constexpr qint64 kHourMsecs = 3600000, kDayMsecs = 24 * kHourMsecs;

// A day end (each day's 23:00, as the decision times a 24:00 record) lying strictly
// between two neighbouring records of the hourly chain, and their stored places.
struct GapEnd {
    qint64 time;
    qint64 older, newer;
};

std::vector<GapEnd> dayEndsInGaps(const protocol::SectionDamage &hourly)
{
    std::vector<GapEnd> ends;
    const std::vector<qint64> &chain = hourly.chronological();
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        const qint64 from = hourly.time(chain[k]), to = hourly.time(chain[k + 1]);
        if (from < 0 || to - from <= kHourMsecs)
            continue;
        qint64 end = from - from % kDayMsecs + 23 * kHourMsecs;
        if (end <= from)
            end += kDayMsecs;
        for (; end < to; end += kDayMsecs)
            ends.push_back({end, chain[k], chain[k + 1]});
    }
    return ends;
}

// The daily section's decision, as its own table judges it where `columns` are its
// counting columns' offsets.
protocol::SectionDamage decideDaily(SectionRecords &daily, std::vector<protocol::CountingColumn> columns,
                                    protocol::CountingKind kind, qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.interval = protocol::SectionInterval(1);
    rules.kind = kind;
    rules.columns = std::move(columns);
    rules.latestTime = latestTime;
    return protocol::DecideSectionDamage(daily.all(), daily.count(), RecordSize, rules);
}

// The daily chain's record of the day end `end`, -1 where it holds none.
qint64 dailyRecordAt(const protocol::SectionDamage &daily, qint64 end)
{
    const std::vector<qint64> &chain = daily.chronological();
    const auto at = std::lower_bound(chain.begin(), chain.end(), end,
                                     [&daily](qint64 r, qint64 t) { return daily.time(r) < t; });
    return at != chain.end() && daily.time(*at) == end ? *at : -1;
}

void putAbsent(RecordBuffer &record, int offset)
{
    std::memset(record.data() + offset, 0xFF, 4);
}

// A running value of the record (a reading, the operating time, a time counter, an
// M1'-M2' register) and how the rows around the gap held it.
struct RunningField {
    int offset;
    int slot;   // among the counting columns; -1 for a value the decision does not judge
};

std::vector<RunningField> runningFields(int system)
{
    std::vector<RunningField> fields;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot)
        fields.push_back({fieldOffset(CountingColumns[slot], system), int(slot)});
    for (int col : {tablecolumn::M1MinusM2, tablecolumn::M2MinusM1})
        fields.push_back({fieldOffset(col, system), -1});
    for (int i = 0; i < int(CounterOffsets.size()); ++i)
        fields.push_back({counterOffset(i, system), -1});
    return fields;
}

// The hourly record's value of `f`, where it is one to count from; false otherwise.
bool hourlyValue(SectionRecords &hourly, const protocol::SectionDamage &damage, qint64 r, const RunningField &f,
                 float &value)
{
    const RecordBuffer &record = hourly.at(r);
    if (IsInvalidFloat(record, f.offset) || (f.slot >= 0 && damage.readingDamaged(f.slot, r)))
        return false;
    value = DecodeRecordFloat(record, f.offset);
    return true;
}

class DayEnds {
public:
    DayEnds(SectionRecords &hourly, const protocol::SectionDamage &hourlyDamage, int system)
        : hourly_(hourly), hourlyDamage_(hourlyDamage), system_(system), fields_(runningFields(system))
    {
    }

    // The row's record of the day end at `time` from the daily record `d`.
    DayEndRecord make(qint64 time, const RecordBuffer &daily, const protocol::SectionDamage &dailyDamage, qint64 d)
    {
        DayEndRecord e;
        e.time = time;
        e.record = daily;
        // The hour's means are not the day's.
        for (int col = tablecolumn::FirstMean; col <= tablecolumn::LastMean; ++col)
            if (RecordFieldOffsets[size_t(col)] != NotInRecord)
                putAbsent(e.record, fieldOffset(col, system_));
        const std::pair<qint64, qint64> around = recordsAround(time);
        for (const RunningField &f : fields_) {
            const bool judgedGood = f.slot < 0 || (!dailyDamage.readingDamaged(f.slot, d) && !dailyDamage.restartsAt(f.slot, d));
            if (!judgedGood || IsInvalidFloat(e.record, f.offset) || !fitsBetween(e.record, f, around))
                putAbsent(e.record, f.offset);
        }
        return e;
    }

private:
    // The hourly chain's records before and after `time`.
    std::pair<qint64, qint64> recordsAround(qint64 time) const
    {
        const std::vector<qint64> &chain = hourlyDamage_.chronological();
        const auto after = std::upper_bound(chain.begin(), chain.end(), time,
                                            [this](qint64 t, qint64 r) { return t < hourlyDamage_.time(r); });
        return {after == chain.begin() ? -1 : *(after - 1), after == chain.end() ? -1 : *after};
    }

    // The daily value lies between the good hourly values on both sides of the gap and
    // above the day end's before it in the same gap: a count started again in the gap,
    // or a value that is none of the meter's, gives the row none.
    bool fitsBetween(const RecordBuffer &record, const RunningField &f, std::pair<qint64, qint64> around)
    {
        const float v = DecodeRecordFloat(record, f.offset);
        float before = 0.0f, after = 0.0f;
        const bool hasBefore = around.first >= 0 && hourlyValue(hourly_, hourlyDamage_, around.first, f, before);
        const bool hasAfter = around.second >= 0 && hourlyValue(hourly_, hourlyDamage_, around.second, f, after);
        if (!hasBefore || !hasAfter || v < before || v > after)
            return false;
        // Several day ends in one gap: each at least the one before it.
        const auto last = lastOfGap_.find(f.offset);
        const bool fits = last == lastOfGap_.end() || last->second.first != around.first || v >= last->second.second;
        lastOfGap_[f.offset] = {around.first, v};
        return fits;
    }

    SectionRecords &hourly_;
    const protocol::SectionDamage &hourlyDamage_;
    int system_;
    std::vector<RunningField> fields_;
    std::map<int, std::pair<qint64, float>> lastOfGap_;   // per field: the gap's start and its last value
};

} // namespace

std::vector<DayEndRecord> DayEndRecordsOfHourlyGaps(DecodingSession &session, SectionRecords &hourly,
                                                    const protocol::SectionDamage &hourlyDamage, int system,
                                                    qint64 latestTime)
{
    const std::vector<GapEnd> ends = dayEndsInGaps(hourlyDamage);
    if (ends.empty())
        return {};
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (!daily.all())
        return {};
    std::vector<protocol::CountingColumn> columns;
    for (int col : CountingColumns)
        columns.push_back({fieldOffset(col, system)});
    const protocol::SectionDamage dailyDamage =
        decideDaily(daily, std::move(columns), protocol::CountingKind::Readings, latestTime);
    DayEnds made(hourly, hourlyDamage, system);
    std::vector<DayEndRecord> out;
    for (const GapEnd &end : ends) {
        const qint64 d = dailyRecordAt(dailyDamage, end.time);
        if (d >= 0)
            out.push_back(made.make(end.time, daily.at(d), dailyDamage, d));
    }
    return out;
}

namespace {

// The value of a running field of amounts, rounded as its cells print it.
bool printedAmount(const RecordBuffer &record, int offset, int decimals, double &value)
{
    if (IsInvalidFloat(record, offset))
        return false;
    const double v = double(DecodeRecordFloat(record, offset));
    if (!std::isfinite(v) || v < 0.0)
        return false;
    value = RoundTo(v, decimals);
    return true;
}

// Per heat system, the fields of amounts a day end of amounts holds and the decimals
// they print with: the amounts and the operating time, the time counters.
std::vector<std::pair<int, int>> amountFields(int system)
{
    std::vector<std::pair<int, int>> fields;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot)
        fields.push_back({fieldOffset(CountingColumns[slot], system), slot == kTpSlot ? 2 : 4});
    for (int i = 1; i < int(CounterOffsets.size()); ++i)
        fields.push_back({counterOffset(i, system), 2});
    return fields;
}

// A day end whose day's operating time its hours hold whole ran none of its hour: an
// operating time of 0 is no value a record can hold, so it shows none, and the hour its
// other counters leave is without power, as its day's row balances it ("П"); the day's
// hourly balance then holds its 24 hours (it counted 23 against the daily row's 24).
void withoutOperatingTime(RecordBuffer &e, int system)
{
    const int tp = fieldOffset(CountingColumns[kTpSlot], system);
    if (IsInvalidFloat(e, tp) || DecodeRecordFloat(e, tp) != 0.0f)
        return;
    putAbsent(e, tp);
    float others = 0.0f;
    for (int i = 1; i < int(CounterOffsets.size()); ++i)
        if (!IsInvalidFloat(e, counterOffset(i, system)))
            others += DecodeRecordFloat(e, counterOffset(i, system));
    const int tu = counterOffset(0, system);
    const float own = IsInvalidFloat(e, tu) ? 0.0f : DecodeRecordFloat(e, tu);
    const float v = std::max(own, float(RoundTo(std::max(0.0, 1.0 - double(others)), 2)));
    std::memcpy(e.data() + tu, &v, sizeof v);
}

// The day end's record of amounts: the daily record `day` whose amounts each hold the
// day's less its `hours` present (as they print), each absent where the day's or an
// hour's is no value, or the hours hold more than the day; no means, no registers.
RecordBuffer amountDayEnd(const RecordBuffer &day, const std::vector<const RecordBuffer *> &hours,
                          const std::vector<int> &systems)
{
    RecordBuffer e = day;
    std::vector<std::pair<int, int>> fields{{counterOffset(0, 0), 2}};
    for (const int s : systems) {
        for (int col = tablecolumn::FirstMean; col <= tablecolumn::LastMean; ++col)
            if (RecordFieldOffsets[size_t(col)] != NotInRecord && col != tablecolumn::TAtm)
                putAbsent(e, fieldOffset(col, s));
        for (int col : {tablecolumn::M1MinusM2, tablecolumn::M2MinusM1})
            putAbsent(e, fieldOffset(col, s));
        const std::vector<std::pair<int, int>> own = amountFields(s);
        fields.insert(fields.end(), own.begin(), own.end());
    }
    if (RecordFieldOffsets[tablecolumn::TAtm] != NotInRecord)
        putAbsent(e, fieldOffset(tablecolumn::TAtm, 0));
    for (const auto &[offset, decimals] : fields) {
        double rest = 0.0, hour = 0.0;
        bool known = printedAmount(day, offset, decimals, rest);
        for (const RecordBuffer *h : hours) {
            known = known && printedAmount(*h, offset, decimals, hour);
            rest -= hour;
        }
        rest = RoundTo(rest, decimals);
        if (!known || rest < 0.0) {
            putAbsent(e, offset);
            continue;
        }
        const float v = float(rest);
        std::memcpy(e.data() + offset, &v, sizeof v);
    }
    for (const int s : systems)
        withoutOperatingTime(e, s);
    return e;
}

} // namespace

std::vector<std::pair<qint64, RecordBuffer>> AmountDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                                                 const std::vector<int> &systems, qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.kind = protocol::CountingKind::IntervalAmounts;
    rules.interval = protocol::SectionInterval(0);
    rules.latestTime = latestTime;
    const protocol::SectionDamage hourlyDates = protocol::DecideSectionDamage(hourly.all(), hourly.count(), RecordSize, rules);
    const std::vector<GapEnd> ends = dayEndsInGaps(hourlyDates);
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (ends.empty() || !daily.all())
        return {};
    const protocol::SectionDamage dailyDates = decideDaily(daily, {}, protocol::CountingKind::IntervalAmounts, latestTime);
    const std::vector<qint64> &chain = hourlyDates.chronological();
    std::vector<std::pair<qint64, RecordBuffer>> out;
    for (const GapEnd &end : ends) {
        const qint64 d = dailyRecordAt(dailyDates, end.time);
        if (d < 0)
            continue;
        // The day's hours the chain holds: from its 1:00 record (timed 0:00) on.
        std::vector<const RecordBuffer *> hours;
        for (const qint64 r : chain)
            if (hourlyDates.time(r) >= end.time - 23 * kHourMsecs && hourlyDates.time(r) < end.time)
                hours.push_back(&hourly.at(r));
        // Stored newest first, a later day end of one gap lies nearer the front.
        const qint64 place = std::max(end.older, end.newer);
        const auto before = end.older > end.newer
            ? std::find_if(out.begin(), out.end(), [place](const auto &p) { return p.first == place; })
            : out.end();
        out.insert(before, {place, amountDayEnd(daily.at(d), hours, systems)});
    }
    return out;
}

} // namespace archives
