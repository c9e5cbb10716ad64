#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/dayendparts.h"

#include "protocol/damagerules.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace archives {

namespace dayendparts {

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

} // namespace dayendparts

using namespace dayendparts;

namespace {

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
    layout.integratorSlots = int(kTpSlot);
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
    {}

    // The record of the day ending at `gap.time`, none where no section holds it good.
    std::optional<DayEndRecord> make(const GapEnd &gap)
    {
        decideTheOthers();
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
        for (const Running &f : runningOf(hour < 0))
            if (!takenFrom(from, judged, r, f, gap, e.record))
                putAbsent(e.record, f.offset);
        if (hour >= 0) {
            const DayOfHours day = dayOfHours(gap);
            faultTimesOfTheHours(e.record, day);
            operatingTimeOfTheHours(e.record, gap);
            meansOfTheHours(e.record, day);
        } else
            for (const int offset : layout_.ownTimes)
                putValue(e.record, offset, 0.0);
        return e;
    }

    // The daily chain's record `d`, whose every integrator is spoilt (or stands still,
    // the others spoilt): its row keeps what the record holds good (its means, times,
    // counters) and takes each spoilt running value from the hour's 24:00 or the month's
    // record ending with the day, as a lost day's; none where neither tells one.
    std::optional<DayEndRecord> makeInPlace(qint64 d, qint64 older)
    {
        const qint64 time = dailyDamage_.time(d);
        const GapEnd gap{time - time % kDayMsecs + 23 * kHourMsecs, older, d};
        if (older < 0 || !withoutReadings(d))
            return std::nullopt;
        decideTheOthers();
        const qint64 hour = hourly_.all() ? dailyRecordAt(hours_, gap.time) : -1;
        const qint64 month = monthly_.all() ? dailyRecordAt(months_, gap.time) : -1;
        DayEndRecord e;
        e.time = time;
        e.replaces = d;
        e.record = daily_.at(d);
        e.hours = double(time - dailyDamage_.time(older)) / kHourMsecs;
        bool told = false;
        for (const Running &f : runningOf(true)) {
            // The record's own good value, a count started again among them.
            double v = 0.0;
            if (goodValue(daily_, dailyDamage_, d, f, v) || (f.slot >= 0 && dailyDamage_.restartsAt(f.slot, d)))
                continue;
            // An hour's operating time is its own: the day's is counted over its hours.
            const bool ownHour = f.offset == layout_.operatingTime;
            bool taken = hour >= 0 && !ownHour && takenFrom(hourly_, hours_, hour, f, gap, e.record);
            if (!taken && hour >= 0 && ownHour)
                taken = operatingTimeOfTheHours(e.record, gap);
            taken = taken || (month >= 0 && takenFrom(monthly_, months_, month, f, gap, e.record));
            if (!taken)
                putAbsent(e.record, f.offset);
            told = told || (taken && isIntegrator(f));
        }
        return told ? std::optional<DayEndRecord>(e) : std::nullopt;
    }

private:
    // The hourly and monthly sections decided, once, where a day asks them.
    void decideTheOthers()
    {
        if (std::exchange(othersDecided_, true))
            return;
        if (hourly_.all())
            hours_ = decide(hourly_, layout_.hourlyRules);
        if (monthly_.all())
            months_ = decide(monthly_, layout_.monthlyRules);
        // An hour's own operating time is at most the hour (as its table judges it).
        if (hourly_.all() && layout_.operatingTime >= 0) {
            protocol::SectionDamageRules rules;
            rules.kind = protocol::CountingKind::IntervalAmounts;
            rules.interval = layout_.hourlyRules.interval;
            rules.columns.push_back({layout_.operatingTime, layout_.mostHoursAnHour});
            rules.datesOf = &hours_;
            hoursOperatingTimes_ = decide(hourly_, rules);
        }
    }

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

    // The running values a made row takes: a month's record holds the operating time's
    // count, as a day's does.
    std::vector<Running> runningOf(bool month) const
    {
        std::vector<Running> running = layout_.running;
        if (month && layout_.operatingTime >= 0)
            running.push_back({layout_.operatingTime, layout_.operatingTimeSlot});
        return running;
    }

    // `f` of the record `r` of `from` put into `record`, where its section judged it good
    // and it fits the days around the gap; false otherwise.
    bool takenFrom(SectionRecords &from, const protocol::SectionDamage &judged, qint64 r, const Running &f,
                   const GapEnd &gap, RecordBuffer &record)
    {
        double v = 0.0;
        if (!goodValue(from, judged, r, f, v) || (f.slot >= 0 && judged.restartsAt(f.slot, r)) || !fitsTheDays(f, gap, v))
            return false;
        std::memcpy(record.data() + f.offset, from.at(r).data() + f.offset, 4);
        return true;
    }

    bool isIntegrator(const Running &f) const { return f.slot >= 0 && f.slot < layout_.integratorSlots; }

    // Every integrator of the daily record `d` spoilt, or standing at the good value
    // before it (a count the meter does not keep), one at least spoilt; none starting
    // again.
    bool withoutReadings(qint64 d)
    {
        bool spoilt = false;
        for (const Running &f : layout_.running) {
            if (!isIntegrator(f))
                continue;
            if (dailyDamage_.restartsAt(f.slot, d))
                return false;
            double own = 0.0, before = 0.0;
            if (!goodValue(daily_, dailyDamage_, d, f, own)) {
                spoilt = true;
                continue;
            }
            if (!nearestGood(f, dailyDamage_.time(d), -1, before) || own != before)
                return false;
        }
        return spoilt;
    }

    // The day ending at `gap.time` as its hourly chain tells it: its records (its 24:00
    // last), the whole hours between two of them that no stored record stands for (the
    // meter writes none while unpowered; a spoilt record may be any hour of its link),
    // and whether every hour of the day has its record (the chain reaching back to the
    // day's start, no spoilt record between).
    struct DayOfHours {
        std::vector<qint64> records;
        double withoutRecord = 0.0;
        bool whole = false;
    };
    DayOfHours dayOfHours(const GapEnd &gap) const
    {
        DayOfHours day;
        day.records = hoursOfDay(hours_, gap.time);
        day.records.push_back(dailyRecordAt(hours_, gap.time));
        const qint64 start = gap.time - 23 * kHourMsecs;   // the day's 1:00 record's time
        const std::vector<qint64> &chain = hours_.chronological();
        day.whole = hours_.time(chain.front()) <= start;
        for (size_t k = 0; k + 1 < chain.size(); ++k) {
            const qint64 from = hours_.time(chain[k]), to = hours_.time(chain[k + 1]);
            if (to <= start || from >= gap.time)
                continue;
            const qint64 spoilt = std::abs(chain[k + 1] - chain[k]) - 1;
            day.whole = day.whole && spoilt == 0;
            const qint64 first = std::max(from + kHourMsecs, start), last = std::min(to - kHourMsecs, gap.time);
            if (last >= first)
                day.withoutRecord += double(std::max<qint64>(0, (last - first) / kHourMsecs + 1 - spoilt));
        }
        return day;
    }

    // A day's mean is its hours' mean, each hour with a record once: none where an hour
    // of the day is not told or holds none.
    void meansOfTheHours(RecordBuffer &record, const DayOfHours &day)
    {
        for (const int offset : layout_.means) {
            double sum = 0.0, hour = 0.0;
            size_t n = 0;
            for (const qint64 r : day.records)
                if (valueOf(hourly_.at(r), offset, hour)) {
                    sum += hour;
                    ++n;
                }
            if (day.whole && n == day.records.size())
                putValue(record, offset, sum / double(n));
        }
    }

    // An hourly record's fault times made the day's: those its day's hours count, with
    // the hours without power those without a record; an hour without a record ran none,
    // as its own table counts it.
    void faultTimesOfTheHours(RecordBuffer &record, const DayOfHours &day)
    {
        for (const int offset : layout_.ownTimes) {
            double sum = offset == layout_.powerOffTime ? day.withoutRecord : 0.0, hour = 0.0;
            for (const qint64 r : day.records)
                if (valueOf(hourly_.at(r), offset, hour) && hour > 0.0)
                    sum += hour;
            putValue(record, offset, sum);
        }
    }

    // An hourly record's own operating time made the day's: the daily count before the
    // gap and the hours' since, where the hours span the time since then and each holds a
    // good one (else none); a spoilt hour between leaves it unknown.
    bool operatingTimeOfTheHours(RecordBuffer &record, const GapEnd &gap)
    {
        if (layout_.operatingTime < 0)
            return false;
        const Running tp{layout_.operatingTime, layout_.operatingTimeSlot};
        const qint64 from = dailyDamage_.time(gap.older);
        double count = 0.0, hour = 0.0;
        bool known = goodValue(daily_, dailyDamage_, gap.older, tp, count), spans = false;
        qint64 before = -1;
        for (const qint64 r : hours_.chronological()) {
            const qint64 link = before;
            before = r;
            if (hours_.time(r) <= from || hours_.time(r) > gap.time)
                continue;
            // A spoilt record between two hours held an hour's operating time none can tell.
            if (link >= 0 && std::abs(r - link) > 1)
                known = false;
            if (hoursOperatingTimes_.readingDamaged(0, r) || !valueOf(hourly_.at(r), tp.offset, hour) || hour < 0.0)
                known = false;
            spans = spans || hours_.time(r) <= from + kHourMsecs + kHourMsecs / 10;
            count += std::min(hour, 1.0);
        }
        if (!known || !spans) {
            putAbsent(record, tp.offset);
            return false;
        }
        putValue(record, tp.offset, count);
        return true;
    }

    SectionRecords &daily_;
    const protocol::SectionDamage &dailyDamage_;
    const DayEndLayout &layout_;
    SectionRecords hourly_, monthly_;
    protocol::SectionDamage hours_, months_, hoursOperatingTimes_;
    std::map<int, std::pair<qint64, double>> lastOfGap_;   // per field: the gap's start and its last value
    bool othersDecided_ = false;
};

} // namespace

std::vector<DayEndRecord> DailyMadeRecords(DecodingSession &session, SectionRecords &daily,
                                           const protocol::SectionDamage &dailyDamage, const DayEndLayout &layout)
{
    const std::vector<GapEnd> gaps = daysWithoutARecord(dailyDamage);
    if (gaps.empty() && dailyDamage.undamaged())
        return {};
    DailyMade made(session, daily, dailyDamage, layout);
    std::vector<DayEndRecord> out;
    auto gap = gaps.begin();
    const std::vector<qint64> &chain = dailyDamage.chronological();
    for (size_t k = 0; k <= chain.size(); ++k) {
        const qint64 d = k < chain.size() ? chain[k] : -1;
        for (; gap != gaps.end() && (d < 0 || gap->time < dailyDamage.time(d)); ++gap)
            if (std::optional<DayEndRecord> e = made.make(*gap))
                out.push_back(*e);
        if (d >= 0 && !dailyDamage.undamaged())
            if (std::optional<DayEndRecord> e = made.makeInPlace(d, k > 0 ? chain[k - 1] : -1))
                out.push_back(*e);
    }
    return out;
}

} // namespace archives
