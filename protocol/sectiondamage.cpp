/*
 * Decides which readings of a section of dump records are damaged and gathers the verdicts in one
 * SectionDamage. The dates are settled first, because both ways of judging the columns work from
 * them. The other functions supply interval lengths and time limits, and count the days between
 * records on the chain.
 */
#include "protocol/sectiondamage.h"

#include "protocol/damagerules.h"
#include "protocol/recordtimes.h"
#include "protocol/sectiondecision.h"

#include <algorithm>
#include <utility>

namespace protocol {

using decision::kMsecsPerHour;

qint64 SectionInterval(int section)
{
    constexpr qint64 hour = qint64(kMsecsPerHour);
    switch (section) {
    case 0: return hour;
    // Twelve of these months, 12 * 730.5 h, make the 8766 h of the year below.
    case 1: return 24 * hour;
    case 2: return 730 * hour + 30 * 60000;   // a mean month: 30.44 days
    case 3: return 8766 * hour;               // 365.25 days
    default: return 0;
    }
}

double HoursSinceEarliestDate(qint64 msecs)
{
    return double(msecs - CalendarMsecs(2000, 1, 1, 0, 0, 0)) / kMsecsPerHour;
}

qint64 LatestRecordTime(const uint8_t *h)
{
    // The hour here runs from 0 to 23, unlike a record's hour byte, which runs from 1 to 24.
    const int year = 2000 + h[26], month = h[25], day = h[24], hour = h[27], minute = h[28], second = h[29];
    if (hour > 23 || minute > 59 || second > 59 || !IsCalendarDate(year, month, day))
        return -1;
    return CalendarMsecs(year, month, day, hour, minute, second)
        + qint64(kDamageRules.hoursAfterReading * kMsecsPerHour);
}

SectionDamage DecideSectionDamage(const uint8_t *records, qint64 n, int size, const SectionDamageRules &rules)
{
    SectionDamage d;
    // A negative count becomes an empty section; size_t(n) below would otherwise turn it into a
    // huge size.
    n = std::max<qint64>(n, 0);
    // Shared, not copied: every heat system of a section has its dates.
    d.dates_ = rules.datesOf && rules.datesOf->count() == n ? rules.datesOf->dates_
                                                            : decision::decideDates(records, n, size, rules);
    const SectionDates &dates = *d.dates_;
    if (rules.kind == CountingKind::IntervalAmounts) {
        decision::AmountsDecided amounts = decision::decideAmounts(records, size, dates, rules);
        d.readingDamaged_ = std::move(amounts.damaged);
        // Sized from the damage flags just moved in, which can hold one column more than
        // rules.columns, the operating time's. No restart is marked for interval amounts.
        d.restart_.assign(d.readingDamaged_.size(), std::vector<uint8_t>(size_t(n), 0));
        d.amountBound_ = std::move(amounts.bound);
        d.amountPerHour_ = std::move(amounts.perHour);
        d.amountRate_ = std::move(amounts.rate);
        return d;
    }
    decision::ColumnsDecided readings = decision::decideReadings(records, n, size, dates, rules.columns);
    d.readingDamaged_ = std::move(readings.damaged);
    d.restart_ = std::move(readings.restart);
    return d;
}

int SectionDamage::daysToNextOnChain(qint64 i) const
{
    if (i < 0 || i >= count())
        return 0;
    const qint64 now = time(i);
    const std::vector<qint64> &chain = chronological();
    // The binary search relies on the chain's times ascending; records ending at the same moment
    // as this one are passed over.
    const auto after = std::upper_bound(chain.begin(), chain.end(), now,
                                        [this](qint64 t, qint64 r) { return t < time(r); });
    if (now < 0 || after == chain.end())
        return 0;
    const qint64 day = 24 * 3600 * qint64(1000);
    // One millisecond is taken off so that an interval ending at midnight belongs to the day it
    // closes: from 23:00 to 00:00 is 0 days, from 23:00 to 01:00 is 1.
    return int((time(*after) - 1) / day - (now - 1) / day);
}

} // namespace protocol
