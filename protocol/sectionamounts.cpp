// The amounts of a section of interval amounts (KM-5, ВИС.Т): each judged on its own,
// against the column's bound and what the meter counts in the hours it ran.
#include "protocol/damagerules.h"
#include "protocol/recordfloats.h"
#include "protocol/recordtimes.h"
#include "protocol/sectiondecision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace protocol::decision {

namespace {

// The values a median without one of them needs, by rank among n values counted from 0
// (0 where there is none).
struct OrderStatistics {
    double lowerMiddle = 0, afterLowerMiddle = 0;   // ranks (n-1)/2 and (n-1)/2 + 1
    double middle = 0;                              // rank n/2

    // The median of the others when `own` is one of the values (own >= 0), else of all:
    // the rank others/2 of the others, one rank higher among all where own lies at or
    // below it.
    double medianOfOthers(double own) const
    {
        if (own < 0.0)
            return middle;
        return own <= lowerMiddle ? afterLowerMiddle : lowerMiddle;
    }
};

// Only a few order statistics are asked: they are picked, not sorted for.
OrderStatistics orderStatistics(std::vector<double> values)
{
    OrderStatistics s;
    const size_t n = values.size();
    if (n == 0)
        return s;
    const auto at = [&values](size_t rank) { return values.begin() + std::ptrdiff_t(rank); };
    const size_t lower = (n - 1) / 2;
    std::nth_element(values.begin(), at(lower), values.end());
    s.lowerMiddle = values[lower];
    if (lower + 1 < n)
        s.afterLowerMiddle = *std::min_element(at(lower + 1), values.end());
    // Above rank `lower` lie only values at least as large: rank n/2 is one of them.
    s.middle = n / 2 == lower ? s.lowerMiddle : s.afterLowerMiddle;
    return s;
}

// The float of a record's column: false where it is no number (00 00 7F FF reads 0).
bool recordValue(const uint8_t *record, int offset, int size, double &value)
{
    return offset >= 0 && offset + 4 <= size && RecordReading(record + offset, value);
}

// Per stored record, the operating hours its amounts are judged over (its own, within
// its interval, at least a quarter of it, all of it where spoiled), and those a rate is
// taken over (its own within its interval; -1 for a damaged date or operating time).
struct AmountHours {
    std::vector<double> judged, rated;
};

AmountHours amountHours(const uint8_t *records, int size, const SectionDates &dates, const SectionDamageRules &rules)
{
    const double interval = rules.longestIntervalHours;
    AmountHours h;
    h.judged.assign(dates.times.size(), interval);
    h.rated.assign(dates.times.size(), -1.0);
    for (size_t i = 0; i < dates.times.size(); ++i) {
        double tp = 0.0;
        if (!recordValue(records + qint64(i) * size, rules.operatingTimeOffset, size, tp))
            continue;
        h.judged[i] = std::max(std::clamp(tp, 0.0, interval), interval * kDamageRules.leastHoursShare);
        if (dates.onChain[i])
            h.rated[i] = std::min(tp, interval);
    }
    return h;
}

// A column the meter keeps no amounts of holds 0 in every record: a few amounts above 0
// among them, each run of them with a record of 0 on either side, are a spoilt flash's
// (1000 m3 of V2 in an hour), not a count beginning (that goes on to the newest record).
// Where every such amount on the chain is one, those of damaged dates are damaged too.
void markAmountsOfAColumnKeptNone(const std::vector<double> &value, const std::vector<uint8_t> &valid,
                                  const SectionDates &dates, std::vector<uint8_t> &damaged)
{
    const std::vector<qint64> &chain = dates.chronological;
    const auto positive = [&](size_t i) { return valid[i] && value[i] > 0.0; };
    const auto zero = [&](size_t i) { return valid[i] && value[i] == 0.0; };
    size_t positives = 0, judged = 0;
    for (const qint64 i : chain)
        positives += positive(size_t(i)) ? 1 : 0;
    if (chain.size() <= size_t(kDamageRules.shortSectionRecords) || positives == 0
        || double(positives) > kDamageRules.keptNoneShare * double(chain.size()))
        return;
    size_t runStart = 0;
    for (size_t p = 0; p < chain.size(); ++p) {
        if (positive(size_t(chain[p])))
            continue;
        if (p > runStart && runStart > 0 && zero(size_t(chain[runStart - 1])) && zero(size_t(chain[p]))) {
            for (size_t q = runStart; q < p; ++q)
                damaged[size_t(chain[q])] = 1;
            judged += p - runStart;
        }
        runStart = p + 1;
    }
    for (size_t i = 0; judged == positives && i < value.size(); ++i)
        if (!dates.onChain[i] && positive(i))
            damaged[i] = 1;
}

// The amounts of one column each stands alone: not a number, negative or more than
// many times the median amount an interval holds is damaged (a record whose date is
// damaged too: its amount goes to the next row). Returns the most an interval holds.
double judgeAmounts(const uint8_t *records, int size, const SectionDates &dates, const CountingColumn &column,
                    std::vector<uint8_t> &damaged, double &perHour)
{
    const double stepHours = dates.step > 0 ? double(dates.step) / kMsecsPerHour : 1.0;
    const size_t n = dates.times.size();
    std::vector<double> value(n, 0.0), rises;
    std::vector<uint8_t> valid(n, 0);
    for (size_t i = 0; i < n; ++i)
        valid[i] = recordValue(records + qint64(i) * size, column.offset, size, value[i]);
    // Those set no bound.
    std::vector<uint8_t> keptNone(n, 0);
    markAmountsOfAColumnKeptNone(value, valid, dates, keptNone);
    for (size_t i = 0; i < n; ++i)
        if (valid[i] && dates.onChain[i] && value[i] > 0.0 && !keptNone[i])
            rises.push_back(value[i] / stepHours);
    const double bound = growthBound(column, rises);
    perHour = bound;
    damaged.assign(n, 1);
    for (size_t i = 0; i < n; ++i)
        damaged[i] = !keptNone[i] && valid[i] && value[i] >= 0.0 && withinBound(value[i], stepHours, bound, 0.0) ? 0 : 1;
    return std::isfinite(bound) ? bound * stepHours * kDamageRules.boundRoundingFactor + kDamageRules.floatRoundingShare : std::numeric_limits<double>::infinity();
}

// The amounts of one column more than the meter counts in the hours it ran: many times
// the median amount per operating hour of the section's other records with good dates
// and amounts (the finer sections' where fewer than two others tell). The record's own
// rate stays out of the median: in a section of a few months one spiked month would
// make it. Returns the median of all, 0 where fewer than three tell.
double markTooFast(const uint8_t *records, int size, const CountingColumn &column, const AmountHours &h,
                   std::vector<uint8_t> &damaged)
{
    const size_t n = damaged.size();
    std::vector<double> own(n, -1.0), rates;
    for (size_t i = 0; i < n; ++i) {
        double amount = 0.0;
        if (h.rated[i] > 0.0 && !damaged[i] && recordValue(records + qint64(i) * size, column.offset, size, amount))
            own[i] = amount / h.rated[i];
        if (own[i] >= 0.0)
            rates.push_back(own[i]);
    }
    const OrderStatistics ranks = orderStatistics(rates);
    for (size_t i = 0; i < n; ++i) {
        double amount = 0.0;
        if (damaged[i] || !recordValue(records + qint64(i) * size, column.offset, size, amount))
            continue;
        const size_t others = rates.size() - (own[i] >= 0.0 ? 1 : 0);
        const double typical = others >= 2 ? ranks.medianOfOthers(own[i]) : column.finerRatePerHour;
        if (typical > 0.0 && amount > kDamageRules.fastestRateFactor * typical * h.judged[i])
            damaged[i] = 1;
    }
    return rates.size() >= 3 ? ranks.middle : 0.0;
}

// The hours of the interval a record's amounts stand for: an hour or a day, else the
// month or the year its date bytes name (the longest such where they name none).
double ownIntervalHours(const uint8_t *record, double longest)
{
    const int year = 2000 + record[2], month = record[1];
    if (longest <= 24.0 || !IsCalendarDate(year, month, 1))
        return longest;
    if (longest > 31 * 24.0)
        return IsCalendarDate(year, 2, 29) ? 366 * 24.0 : 365 * 24.0;
    int days = 31;
    while (days > 28 && !IsCalendarDate(year, month, days))
        --days;
    return days * 24.0;
}

// A month's or a year's record holds its own interval's operating time: one beyond
// the interval's hours (with the room an hour an hour has) is no amount, however few
// records the section holds to compare it with (a month's spiked 2,2e6 h). The oldest
// record may hold the hours since the meter was set going: only beyond every hour since
// 2000 is it none. (An hour's or a day's row counts at most its interval.)
std::vector<uint8_t> judgeOperatingTimes(const uint8_t *records, int size, const SectionDates &dates,
                                         const SectionDamageRules &rules)
{
    const size_t n = dates.times.size();
    const size_t oldest = dates.oldestFirst ? 0 : n - 1;
    const double perHour = kDamageRules.operatingHoursPerHour;
    std::vector<uint8_t> damaged(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *record = records + qint64(i) * size;
        double tp = 0.0;
        if (!recordValue(record, rules.operatingTimeOffset, size, tp))
            continue;
        if (i != oldest)
            damaged[i] = !withinBound(tp, ownIntervalHours(record, rules.longestIntervalHours), perHour, 0.0);
        else if (dates.times[i] >= 0)
            damaged[i] = !withinBound(tp, HoursSinceEarliestDate(dates.times[i]), perHour, 0.0);
    }
    return damaged;
}

} // namespace

AmountsDecided decideAmounts(const uint8_t *records, int size, const SectionDates &dates, const SectionDamageRules &rules)
{
    AmountsDecided out;
    const AmountHours hours = amountHours(records, size, dates, rules);
    for (const CountingColumn &column : rules.columns) {
        std::vector<uint8_t> damaged;
        double perHour = 0.0;
        out.bound.push_back(judgeAmounts(records, size, dates, column, damaged, perHour));
        out.perHour.push_back(perHour);
        out.rate.push_back(rules.operatingTimeOffset >= 0 ? markTooFast(records, size, column, hours, damaged) : 0.0);
        out.damaged.push_back(std::move(damaged));
    }
    // The operating time's, in the slot after the amounts'.
    if (rules.operatingTimeOffset >= 0 && rules.longestIntervalHours > 24.0 && !dates.times.empty())
        out.damaged.push_back(judgeOperatingTimes(records, size, dates, rules));
    return out;
}

} // namespace protocol::decision
