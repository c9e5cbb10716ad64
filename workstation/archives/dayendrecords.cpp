#include "workstation/archives/dayendrecords.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace archives {

namespace {

constexpr qint64 kHourMsecs = 3600000, kDayMsecs = 24 * kHourMsecs;

// The times of the day ends (each day's 23:00, as the decision times a 24:00 record)
// lying strictly between two neighbouring records of the hourly chain.
std::vector<qint64> dayEndsInGaps(const protocol::SectionDamage &hourly)
{
    std::vector<qint64> ends;
    const std::vector<qint64> &chain = hourly.chronological();
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        const qint64 from = hourly.time(chain[k]), to = hourly.time(chain[k + 1]);
        if (from < 0 || to - from <= kHourMsecs)
            continue;
        qint64 end = from - from % kDayMsecs + 23 * kHourMsecs;
        if (end <= from)
            end += kDayMsecs;
        for (; end < to; end += kDayMsecs)
            ends.push_back(end);
    }
    return ends;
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
    const std::vector<qint64> ends = dayEndsInGaps(hourlyDamage);
    if (ends.empty())
        return {};
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    const uint8_t *records = daily.all();
    if (!records)
        return {};
    // The daily section judged as its own table judges it.
    protocol::SectionDamageRules rules;
    rules.interval = protocol::SectionInterval(1);
    for (int col : CountingColumns)
        rules.columns.push_back({fieldOffset(col, system)});
    rules.latestTime = latestTime;
    const protocol::SectionDamage dailyDamage = protocol::DecideSectionDamage(records, daily.count(), RecordSize, rules);
    DayEnds made(hourly, hourlyDamage, system);
    std::vector<DayEndRecord> out;
    const std::vector<qint64> &chain = dailyDamage.chronological();
    for (const qint64 end : ends) {
        const auto at = std::lower_bound(chain.begin(), chain.end(), end,
                                         [&dailyDamage](qint64 r, qint64 t) { return dailyDamage.time(r) < t; });
        if (at != chain.end() && dailyDamage.time(*at) == end)
            out.push_back(made.make(end, daily.at(*at), dailyDamage, *at));
    }
    return out;
}

} // namespace archives
