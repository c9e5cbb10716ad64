#include "workstation/archives/dayendrecords.h"

#include "protocol/damagerules.h"
#include "workstation/archives/amountrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace archives {

namespace {

constexpr qint64 kHourMsecs = 3600000, kDayMsecs = 24 * kHourMsecs;

// A day end (each day's 23:00, as the decision times a 24:00 record) lying strictly
// between two neighbouring records of the hourly chain, and their stored places: a
// record of a clock set back by minutes (24:30) holds its hour's row, the day's end.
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
        for (; end < to - to % kHourMsecs; end += kDayMsecs)
            ends.push_back({end, chain[k], chain[k + 1]});
    }
    return ends;
}

// The days lying strictly between the days of two neighbouring records of the daily
// chain, which no record of it is dated, each by its end (the day's 23:00, as the
// decision times a 24:00 record): a record of a clock set back by minutes is its day's.
std::vector<GapEnd> daysWithoutARecord(const protocol::SectionDamage &daily)
{
    std::vector<GapEnd> ends;
    const std::vector<qint64> &chain = daily.chronological();
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        const qint64 from = daily.time(chain[k]), to = daily.time(chain[k + 1]);
        if (from < 0)
            continue;
        for (qint64 day = from / kDayMsecs + 1; day < to / kDayMsecs; ++day)
            ends.push_back({day * kDayMsecs + 23 * kHourMsecs, chain[k], chain[k + 1]});
    }
    return ends;
}

// The rules of a daily section's decision of `kind` over `columns`.
protocol::SectionDamageRules dailyRules(std::vector<protocol::CountingColumn> columns, protocol::CountingKind kind,
                                        qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.interval = protocol::SectionInterval(1);
    rules.kind = kind;
    rules.columns = std::move(columns);
    rules.latestTime = latestTime;
    return rules;
}

protocol::SectionDamage decide(SectionRecords &section, const protocol::SectionDamageRules &rules)
{
    return protocol::DecideSectionDamage(section.all(), section.count(), RecordSize, rules);
}

// The daily chain's record of the day end `end`, -1 where it holds none.
qint64 dailyRecordAt(const protocol::SectionDamage &daily, qint64 end)
{
    const std::vector<qint64> &chain = daily.chronological();
    const auto at = std::lower_bound(chain.begin(), chain.end(), end,
                                     [&daily](qint64 r, qint64 t) { return daily.time(r) < t; });
    return at != chain.end() && daily.time(*at) == end ? *at : -1;
}

// The hourly chain's records of the day ending at `end`: from its 1:00 record (timed
// 0:00) on.
std::vector<qint64> hoursOfDay(const protocol::SectionDamage &hourly, qint64 end)
{
    const std::vector<qint64> &chain = hourly.chronological();
    auto r = std::lower_bound(chain.begin(), chain.end(), end - 23 * kHourMsecs,
                              [&hourly](qint64 k, qint64 t) { return hourly.time(k) < t; });
    std::vector<qint64> hours;
    for (; r != chain.end() && hourly.time(*r) < end; ++r)
        hours.push_back(*r);
    return hours;
}

void putAbsent(RecordBuffer &record, int offset)
{
    std::memset(record.data() + offset, 0xFF, 4);
}

void putValue(RecordBuffer &record, int offset, double value)
{
    const float v = float(value);
    std::memcpy(record.data() + offset, &v, sizeof v);
}

// A value of the record that is one (not the no-value mark), else none.
bool valueOf(const RecordBuffer &record, int offset, double &value)
{
    if (IsInvalidFloat(record, offset))
        return false;
    value = double(DecodeRecordFloat(record, offset));
    return std::isfinite(value);
}

using Running = DayEndLayout::Running;

// A record's value of `f`, where its section's decision leaves it one to count from;
// false otherwise.
bool goodValue(SectionRecords &hourly, const protocol::SectionDamage &damage, qint64 r, const Running &f,
                 double &value)
{
    return (f.slot < 0 || !damage.readingDamaged(f.slot, r)) && valueOf(hourly.at(r), f.offset, value);
}

class DayEnds {
public:
    DayEnds(SectionRecords &hourly, const protocol::SectionDamage &hourlyDamage, const DayEndLayout &layout)
        : hourly_(hourly), hourlyDamage_(hourlyDamage), layout_(layout)
    {
    }

    // The row's record of the day end at `time` from the daily record `d` of `daily`.
    DayEndRecord make(qint64 time, SectionRecords &daily, const protocol::SectionDamage &dailyDamage, qint64 d)
    {
        DayEndRecord e;
        e.time = time;
        e.record = daily.at(d);
        // The hour's means are not the day's.
        for (const int offset : layout_.means)
            putAbsent(e.record, offset);
        const std::pair<qint64, qint64> around = recordsAround(time);
        if (around.first >= 0)
            e.hours = double(time - std::max(hourlyDamage_.time(around.first), time - kDayMsecs)) / kHourMsecs;
        for (const Running &f : layout_.running) {
            const bool judgedGood = f.slot < 0 || (!dailyDamage.readingDamaged(f.slot, d) && !dailyDamage.restartsAt(f.slot, d));
            if (!judgedGood || IsInvalidFloat(e.record, f.offset) || !fitsBetween(e.record, f, around))
                putAbsent(e.record, f.offset);
        }
        if (!layout_.ownTimes.empty() || layout_.operatingTime >= 0) {
            const std::vector<qint64> hours = hoursOfDay(hourlyDamage_, time);
            ownTimes(e.record, hours);
            operatingTime(e.record, hours, dayGrowth(daily, dailyDamage, d), e.hours);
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

    // The daily value lies between the good hourly values on both sides of the gap (at
    // the chain's start: at or below its first) and above the day end's before it in
    // the same gap: a count started again in the gap, or a value that is none of the
    // meter's, gives the row none.
    bool fitsBetween(const RecordBuffer &record, const Running &f, std::pair<qint64, qint64> around)
    {
        const float v = DecodeRecordFloat(record, f.offset);
        double before = 0.0, after = 0.0;
        const bool chainStart = around.first < 0;
        const bool hasBefore = !chainStart && goodValue(hourly_, hourlyDamage_, around.first, f, before);
        const bool hasAfter = chainStart ? firstGoodOfDay(f, around.second, after)
                                         : around.second >= 0 && goodValue(hourly_, hourlyDamage_, around.second, f, after);
        if ((!hasBefore && !chainStart) || !hasAfter || (hasBefore && double(v) < before) || double(v) > after)
            return false;
        // Several day ends in one gap: each at least the one before it.
        const auto last = lastOfGap_.find(f.offset);
        const bool fits = last == lastOfGap_.end() || last->second.first != around.first || v >= last->second.second;
        lastOfGap_[f.offset] = {around.first, v};
        return fits;
    }

    // The first good hourly value of `f` on the day of the chain's first record `first`,
    // from it on: a spoilt first value leaves the day's next good one to bound the
    // day's start, as the row that counts from there is that one's.
    bool firstGoodOfDay(const Running &f, qint64 first, double &value)
    {
        const qint64 firstTime = hourlyDamage_.time(first);
        // The day's last record, its 24:00, is timed 23:00.
        const qint64 dayEnd = firstTime - firstTime % kDayMsecs + 23 * kHourMsecs;
        for (const qint64 r : hourlyDamage_.chronological()) {
            if (hourlyDamage_.time(r) > dayEnd)
                return false;
            if (goodValue(hourly_, hourlyDamage_, r, f, value))
                return true;
        }
        return false;
    }

    // The times of the row's own hour: the day's less its hours' (none below 0).
    void ownTimes(RecordBuffer &record, const std::vector<qint64> &hours)
    {
        for (const int offset : layout_.ownTimes) {
            double rest = 0.0, hour = 0.0;
            if (!valueOf(record, offset, rest))
                rest = 0.0;
            for (const qint64 r : hours)
                if (valueOf(hourly_.at(r), offset, hour) && hour > 0.0)
                    rest -= hour;
            putValue(record, offset, std::max(0.0, rest));
        }
    }

    // The operating time the daily record's count grew by over its day, the record
    // before it of the day before and both judged good; -1 where it tells none.
    double dayGrowth(SectionRecords &daily, const protocol::SectionDamage &dailyDamage, qint64 d) const
    {
        const int slot = layout_.operatingTimeSlot, offset = layout_.operatingTime;
        const qint64 before = dailyRecordAt(dailyDamage, dailyDamage.time(d) - kDayMsecs);
        double to = 0.0, from = 0.0;
        if (offset < 0 || before < 0 || !valueOf(daily.at(d), offset, to) || !valueOf(daily.at(before), offset, from))
            return -1.0;
        for (const qint64 r : {d, before})
            if (dailyDamage.readingDamaged(slot, r))
                return -1.0;
        return dailyDamage.restartsAt(slot, d) || to < from ? -1.0 : to - from;
    }

    // The row's own operating time: the day's less what its hours count (at most an
    // hour each), none where the day tells none or more is left than the `standsFor`
    // hours of the row hold.
    void operatingTime(RecordBuffer &record, const std::vector<qint64> &hours, double day, double standsFor)
    {
        const int offset = layout_.operatingTime;
        if (offset < 0)
            return;
        double hour = 0.0;
        for (const qint64 r : hours) {
            const bool judged = layout_.hoursOperatingTimes && layout_.hoursOperatingTimes->readingDamaged(0, r);
            if (!judged && valueOf(hourly_.at(r), offset, hour) && hour > 0.0)
                day -= std::min(hour, 1.0);
        }
        // Float rounding of the day's count leaves a trace below 0.
        constexpr double kRoundingRoom = 0.005;
        if (day < -kRoundingRoom || day > layout_.mostHoursAnHour * standsFor)
            putAbsent(record, offset);
        else
            putValue(record, offset, std::max(0.0, day));
    }

    SectionRecords &hourly_;
    const protocol::SectionDamage &hourlyDamage_;
    const DayEndLayout &layout_;
    std::map<int, std::pair<qint64, float>> lastOfGap_;   // per field: the gap's start and its last value
};

} // namespace

DayEndLayout MainBranchDayEndLayout(int system, qint64 latestTime)
{
    DayEndLayout layout;
    std::vector<protocol::CountingColumn> columns;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot) {
        layout.running.push_back({fieldOffset(CountingColumns[slot], system), int(slot)});
        columns.push_back({fieldOffset(CountingColumns[slot], system)});
    }
    for (int col : {tablecolumn::M1MinusM2, tablecolumn::M2MinusM1})
        layout.running.push_back({fieldOffset(col, system), -1});
    for (int i = 0; i < int(CounterOffsets.size()); ++i)
        layout.running.push_back({counterOffset(i, system), -1});
    for (int col = tablecolumn::FirstMean; col <= tablecolumn::LastMean; ++col)
        if (RecordFieldOffsets[size_t(col)] != NotInRecord)
            layout.means.push_back(fieldOffset(col, system));
    layout.dailyRules = dailyRules(std::move(columns), protocol::CountingKind::Readings, latestTime);
    // As the tables' own decisions: the running operating time weighs the dates.
    layout.dailyRules.operatingTimeOffset = fieldOffset(tablecolumn::Tp, system);
    layout.hourlyRules = layout.monthlyRules = layout.dailyRules;
    layout.hourlyRules.interval = protocol::SectionInterval(0);
    layout.monthlyRules.interval = protocol::SectionInterval(2);
    // A month's operating time reading grows by at most an hour an hour, as its table judges it.
    layout.monthlyRules.columns[kTpSlot].maxPerHour = protocol::kDamageRules.operatingHoursPerHour;
    return layout;
}

namespace {

bool sameColumn(const protocol::CountingColumn &a, const protocol::CountingColumn &b)
{
    return a.offset == b.offset && a.maxPerHour == b.maxPerHour && a.maxPerDay == b.maxPerDay
        && a.finerRatePerHour == b.finerRatePerHour && a.finerRestarts == b.finerRestarts;
}

// Whether two sets of rules decide a section's dates alike: the dates take nothing else
// but a running operating time, whose growth a link of dates may not outlast.
bool sameDateRules(const protocol::SectionDamageRules &a, const protocol::SectionDamageRules &b)
{
    return a.oldestFirstOtherwise == b.oldestFirstOtherwise && a.orderKnown == b.orderKnown
        && a.interval == b.interval && a.latestTime == b.latestTime && a.kind == b.kind
        && a.operatingTimeOffset == b.operatingTimeOffset;
}

// Whether two sets of rules decide a section alike (the dates they take over aside).
bool sameRules(const protocol::SectionDamageRules &a, const protocol::SectionDamageRules &b)
{
    return sameDateRules(a, b) && a.kind == b.kind && a.operatingTimeOffset == b.operatingTimeOffset
        && a.longestIntervalHours == b.longestIntervalHours
        && std::equal(a.columns.begin(), a.columns.end(), b.columns.begin(), b.columns.end(), sameColumn);
}

} // namespace

DailyDecisions::DailyDecisions(DecodingSession &session)
    : daily_(std::make_unique<SectionRecords>(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1)))
{
}

DailyDecisions::~DailyDecisions() = default;

const protocol::SectionDamage *DailyDecisions::decide(const protocol::SectionDamageRules &rules)
{
    for (const auto &[known, decision] : decided_)
        if (sameRules(known, rules))
            return &decision;
    if (!daily_->all())
        return nullptr;
    protocol::SectionDamageRules own = rules;
    // The dates are the section's, whatever the columns: decided once.
    own.datesOf = nullptr;
    for (const auto &[known, decision] : decided_)
        if (sameDateRules(known, rules))
            own.datesOf = &decision;
    protocol::SectionDamage decision = protocol::DecideSectionDamage(daily_->all(), daily_->count(), RecordSize, own);
    own.datesOf = nullptr;
    decided_.emplace_back(std::move(own), std::move(decision));
    return &decided_.back().second;
}

HourlyMadeRecords HourlyDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                      const protocol::SectionDamage &hourlyDamage, const DayEndLayout &layout,
                                      DailyDecisions *shared)
{
    const std::vector<qint64> &chain = hourlyDamage.chronological();
    if (chain.empty() || hourlyDamage.time(chain.front()) < 0)
        return {};
    // The chain's first day starts at the day before's 24:00 (timed 23:00); the gaps'
    // day ends all lie after it.
    const qint64 first = hourlyDamage.time(chain.front());
    std::vector<GapEnd> ends{{first - first % kDayMsecs - kHourMsecs, -1, chain.front()}};
    const std::vector<GapEnd> gaps = dayEndsInGaps(hourlyDamage);
    ends.insert(ends.end(), gaps.begin(), gaps.end());
    std::optional<DailyDecisions> own;
    if (!shared)
        shared = &own.emplace(session);
    const protocol::SectionDamage *decided = shared->decide(layout.dailyRules);
    if (!decided)
        return {};
    SectionRecords &daily = shared->section();
    const protocol::SectionDamage &dailyDamage = *decided;
    DayEnds made(hourly, hourlyDamage, layout);
    HourlyMadeRecords out;
    for (const GapEnd &end : ends) {
        const qint64 d = dailyRecordAt(dailyDamage, end.time);
        if (d < 0)
            continue;
        DayEndRecord e = made.make(end.time, daily, dailyDamage, d);
        if (end.older < 0)
            out.start = e;
        else
            out.gaps.push_back(e);
    }
    return out;
}

namespace {

// The rows of days the daily chain lacks, made of the hourly or monthly section's record
// ending with the day.
class DailyMade {
public:
    DailyMade(DecodingSession &session, SectionRecords &daily, const protocol::SectionDamage &dailyDamage,
              const DayEndLayout &layout)
        : daily_(daily), dailyDamage_(dailyDamage), layout_(layout),
          hourly_(session, session.state.DumpSectionOffsets[0], session.recordsInFile(0)),
          monthly_(session, session.state.DumpSectionOffsets[2], session.recordsInFile(2))
    {
        if (hourly_.all())
            hours_ = decide(hourly_, layout.hourlyRules);
        if (monthly_.all())
            months_ = decide(monthly_, layout.monthlyRules);
        // An hour's own operating time is at most the hour (as its table judges it).
        if (hourly_.all() && layout.operatingTime >= 0) {
            protocol::SectionDamageRules rules;
            rules.kind = protocol::CountingKind::IntervalAmounts;
            rules.interval = layout.hourlyRules.interval;
            rules.columns.push_back({layout.operatingTime, layout.mostHoursAnHour});
            rules.datesOf = &hours_;
            hoursOperatingTimes_ = decide(hourly_, rules);
        }
    }

    // The record of the day ending at `gap.time`, none where no section holds it good.
    std::optional<DayEndRecord> make(const GapEnd &gap)
    {
        const qint64 hour = hourly_.all() ? dailyRecordAt(hours_, gap.time) : -1;
        const qint64 month = monthly_.all() ? dailyRecordAt(months_, gap.time) : -1;
        if (hour < 0 && month < 0)
            return std::nullopt;
        SectionRecords &from = hour >= 0 ? hourly_ : monthly_;
        const protocol::SectionDamage &judged = hour >= 0 ? hours_ : months_;
        const qint64 r = hour >= 0 ? hour : month;
        DayEndRecord e;
        e.time = gap.time;
        e.record = from.at(r);
        e.hours = double(gap.time - dailyDamage_.time(gap.older)) / kHourMsecs;
        for (const int offset : layout_.means)
            putAbsent(e.record, offset);
        std::vector<Running> running = layout_.running;
        // A month's record holds the operating time's count, as a day's does.
        if (hour < 0 && layout_.operatingTime >= 0)
            running.push_back({layout_.operatingTime, layout_.operatingTimeSlot});
        for (const Running &f : running) {
            double v = 0.0;
            if (!goodValue(from, judged, r, f, v) || (f.slot >= 0 && judged.restartsAt(f.slot, r))
                || !fitsTheDays(f, gap, v))
                putAbsent(e.record, f.offset);
        }
        if (hour >= 0)
            ownTimesOfTheHours(e.record, gap);
        else
            for (const int offset : layout_.ownTimes)
                putValue(e.record, offset, 0.0);
        return e;
    }

private:
    // `v` lies at or above the daily value before the gap and the day end's before it
    // in the gap, and at or below the one after the gap where the count did not start
    // again in it.
    bool fitsTheDays(const Running &f, const GapEnd &gap, double v)
    {
        double before = 0.0, after = 0.0;
        if (!nearestGood(f, gap.time, -1, before) || v < before)
            return false;
        if (nearestGood(f, gap.time, 1, after) && after >= before && v > after)
            return false;
        const auto last = lastOfGap_.find(f.offset);
        const bool fits = last == lastOfGap_.end() || last->second.first != gap.older || v >= last->second.second;
        lastOfGap_[f.offset] = {gap.older, v};
        return fits;
    }

    // The daily chain's good value of `f` nearest before (`step` -1) or after (1) the
    // time `at`, the one the made row counts from or up to.
    bool nearestGood(const Running &f, qint64 at, int step, double &value)
    {
        const std::vector<qint64> &chain = dailyDamage_.chronological();
        auto r = std::lower_bound(chain.begin(), chain.end(), at,
                                  [this](qint64 k, qint64 t) { return dailyDamage_.time(k) < t; });
        if (step < 0) {
            while (r != chain.begin())
                if (goodValue(daily_, dailyDamage_, *--r, f, value))
                    return true;
            return false;
        }
        for (; r != chain.end(); ++r)
            if (goodValue(daily_, dailyDamage_, *r, f, value))
                return true;
        return false;
    }

    // An hourly record's own times made the day's: the fault times its day's hours
    // count, the operating time the daily count before the gap and the hours' since,
    // where the hours span the time since then and each holds a good one (else none); an
    // hour without a record ran none, as its own table counts it.
    void ownTimesOfTheHours(RecordBuffer &record, const GapEnd &gap)
    {
        std::vector<qint64> hours = hoursOfDay(hours_, gap.time);
        hours.push_back(dailyRecordAt(hours_, gap.time));
        for (const int offset : layout_.ownTimes) {
            double sum = 0.0, hour = 0.0;
            for (const qint64 r : hours)
                if (valueOf(hourly_.at(r), offset, hour) && hour > 0.0)
                    sum += hour;
            putValue(record, offset, sum);
        }
        if (layout_.operatingTime < 0)
            return;
        const Running tp{layout_.operatingTime, layout_.operatingTimeSlot};
        const qint64 from = dailyDamage_.time(gap.older);
        double count = 0.0, hour = 0.0;
        bool known = goodValue(daily_, dailyDamage_, gap.older, tp, count), spans = false;
        for (const qint64 r : hours_.chronological()) {
            if (hours_.time(r) <= from || hours_.time(r) > gap.time)
                continue;
            if (hoursOperatingTimes_.readingDamaged(0, r) || !valueOf(hourly_.at(r), tp.offset, hour) || hour < 0.0)
                known = false;
            spans = spans || hours_.time(r) <= from + kHourMsecs + kHourMsecs / 10;
            count += std::min(hour, 1.0);
        }
        if (!known || !spans)
            putAbsent(record, tp.offset);
        else
            putValue(record, tp.offset, count);
    }

    SectionRecords &daily_;
    const protocol::SectionDamage &dailyDamage_;
    const DayEndLayout &layout_;
    SectionRecords hourly_, monthly_;
    protocol::SectionDamage hours_, months_, hoursOperatingTimes_;
    std::map<int, std::pair<qint64, double>> lastOfGap_;   // per field: the gap's start and its last value
};

} // namespace

std::vector<DayEndRecord> DailyMadeRecords(DecodingSession &session, SectionRecords &daily,
                                           const protocol::SectionDamage &dailyDamage, const DayEndLayout &layout)
{
    const std::vector<GapEnd> gaps = daysWithoutARecord(dailyDamage);
    if (gaps.empty())
        return {};
    DailyMade made(session, daily, dailyDamage, layout);
    std::vector<DayEndRecord> out;
    for (const GapEnd &gap : gaps)
        if (std::optional<DayEndRecord> e = made.make(gap))
            out.push_back(*e);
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
        putValue(e, offset, rest);
    }
    for (const int s : systems)
        withoutOperatingTime(e, s);
    return e;
}

} // namespace

namespace {

// The dates of an hourly section of amounts.
protocol::SectionDamage amountHourDates(SectionRecords &hourly, qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.kind = protocol::CountingKind::IntervalAmounts;
    rules.interval = protocol::SectionInterval(0);
    rules.latestTime = latestTime;
    return protocol::DecideSectionDamage(hourly.all(), hourly.count(), RecordSize, rules);
}

} // namespace

namespace {

// The rows of the first day (to `end`, its 23:00) in the walk's order, each a record
// holding the amounts and operating time the row prints: a record whose date is spoilt,
// or another of an hour that has its row (a clock set back by minutes), gives them to
// the next row with a value of that field, which counts at most the hours since the row
// before it.
std::vector<RecordBuffer> firstDayRows(SectionRecords &hourly, const protocol::SectionDamage &dates, qint64 end,
                                       const std::vector<int> &systems)
{
    const qint64 n = dates.count();
    std::vector<RecordBuffer> out;
    std::vector<std::array<float, kTpSlot + 1>> carried(systems.size());
    qint64 previousRowEnd = -1;
    for (qint64 k = 0; k < n; ++k) {
        const qint64 r = dates.storedOldestFirst() ? k : n - 1 - k;
        RecordBuffer record = hourly.at(r);
        const qint64 t = dates.time(r), rowEnd = t < 0 ? t : t - t % kHourMsecs;
        if (!dates.dateDamaged(r) && rowEnd > end)
            break;
        const bool carries = dates.dateDamaged(r) || rowEnd == previousRowEnd;
        const float limit = previousRowEnd < 0 ? -1.0f : CarriedHoursLimit(0, record.data(), rowEnd, previousRowEnd);
        for (size_t i = 0; i < systems.size(); ++i) {
            for (size_t slot = 0; slot <= kTpSlot; ++slot) {
                const int at = fieldOffset(CountingColumns[slot], systems[i]);
                if (IsInvalidFloat(record, at))
                    continue;
                float own = DecodeRecordFloat(record, at);
                if (slot == kTpSlot)
                    own = std::clamp(own, 0.0f, 1.0f);
                float &before = carried[i][slot];
                if (carries)
                    before += own;
                else
                    putValue(record, at, slot == kTpSlot ? AmountRowOperatingTime(own, std::exchange(before, 0.0f), limit)
                                                         : own + std::exchange(before, 0.0f));
            }
        }
        if (carries)
            continue;
        previousRowEnd = rowEnd;
        out.push_back(record);
    }
    return out;
}

} // namespace

std::optional<AmountDayStart> AmountDayStartRecord(DecodingSession &session, SectionRecords &hourly,
                                                   const std::vector<int> &systems, qint64 latestTime)
{
    const protocol::SectionDamage hourlyDates = amountHourDates(hourly, latestTime);
    const std::vector<qint64> &chain = hourlyDates.chronological();
    const qint64 first = chain.empty() ? -1 : hourlyDates.time(chain.front());
    if (first <= 0 || first % kDayMsecs == 0)
        return std::nullopt;
    const qint64 dayStart = first - first % kDayMsecs, end = dayStart + 23 * kHourMsecs;
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (!daily.all())
        return std::nullopt;
    const protocol::SectionDamage dailyDates =
        decide(daily, dailyRules({}, protocol::CountingKind::IntervalAmounts, latestTime));
    const qint64 d = dailyRecordAt(dailyDates, end);
    if (d < 0)
        return std::nullopt;
    const std::vector<RecordBuffer> printed = firstDayRows(hourly, hourlyDates, end, systems);
    std::vector<const RecordBuffer *> hours;
    for (const RecordBuffer &h : printed)
        hours.push_back(&h);
    AmountDayStart start;
    start.record = amountDayEnd(daily.at(d), hours, systems);
    start.before = dayStart - kHourMsecs;
    return start;
}

std::vector<std::pair<qint64, RecordBuffer>> AmountDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                                                 const std::vector<int> &systems, qint64 latestTime,
                                                                 const AmountDayStart *start)
{
    const protocol::SectionDamage hourlyDates = amountHourDates(hourly, latestTime);
    const std::vector<GapEnd> ends = dayEndsInGaps(hourlyDates);
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (ends.empty() || !daily.all())
        return {};
    const protocol::SectionDamage dailyDates =
        decide(daily, dailyRules({}, protocol::CountingKind::IntervalAmounts, latestTime));
    std::vector<std::pair<qint64, RecordBuffer>> out;
    for (const GapEnd &end : ends) {
        const qint64 d = dailyRecordAt(dailyDates, end.time);
        if (d < 0)
            continue;
        std::vector<const RecordBuffer *> hours;
        // The first day's hours before its first record are its first row's, the daily
        // record less what its rows print: the day end holds what they leave.
        const bool firstDay = start && start->before + 24 * kHourMsecs == end.time;
        const std::vector<RecordBuffer> rows =
            firstDay ? firstDayRows(hourly, hourlyDates, end.time, systems) : std::vector<RecordBuffer>();
        for (const RecordBuffer &row : rows)
            hours.push_back(&row);
        if (firstDay)
            hours.push_back(&start->record);
        else
            for (const qint64 r : hoursOfDay(hourlyDates, end.time))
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
