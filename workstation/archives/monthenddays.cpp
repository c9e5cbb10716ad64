#include "workstation/archives/monthenddays.h"

#include "protocol/sectiondamage.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/monthsofdays.h"
#include "workstation/archives/recordtables.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace archives {

namespace {

constexpr qint64 kHourMsecs = 3600000, kDayMsecs = 24 * kHourMsecs;

qint64 dayOf(const protocol::SectionDamage &damage, qint64 r)
{
    return damage.time(r) / kDayMsecs;
}

// The chain's record of the time `time` (a 24:00 record is timed 23:00), -1 where none.
qint64 recordAt(const protocol::SectionDamage &damage, qint64 time)
{
    const std::vector<qint64> &chain = damage.chronological();
    const auto at = std::lower_bound(chain.begin(), chain.end(), time,
                                     [&damage](qint64 r, qint64 t) { return damage.time(r) < t; });
    return at != chain.end() && damage.time(*at) == time ? *at : -1;
}

// The records of the month's days before its last, the chain's records up to its k-th:
// each day once, none of them the chain's oldest (which may hold the hours before it),
// and no record with a damaged date before any of them whose amounts it took. Empty
// where the month is not so.
std::vector<qint64> otherDaysOfTheMonth(const protocol::SectionDamage &days, size_t k, const QDate &last)
{
    const std::vector<qint64> &chain = days.chronological();
    const qint64 firstDay = QDateTime(QDate(last.year(), last.month(), 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() / kDayMsecs;
    std::vector<qint64> month;
    for (size_t j = k + 1; j-- > 0 && dayOf(days, chain[j]) >= firstDay;) {
        const bool oneADay = dayOf(days, chain[j]) == firstDay + qint64(last.day()) - 2 - qint64(month.size());
        if (!oneADay || j == 0 || DateDamagedBetween(days, chain[j - 1], chain[j]))
            return {};
        month.push_back(chain[j]);
    }
    return month.size() + 1 == size_t(last.day()) ? month : std::vector<qint64>{};
}

// The records with a damaged date between stored places a and b (exclusive), or -1 where
// another one lies elsewhere dated `day`: its amounts are that day's too.
std::vector<qint64> spoiltOfTheDay(const protocol::SectionDamage &days, qint64 a, qint64 b, qint64 day)
{
    std::vector<qint64> between;
    for (qint64 i = 0; i < days.count(); ++i) {
        if (!days.dateDamaged(i))
            continue;
        if (i > std::min(a, b) && i < std::max(a, b))
            between.push_back(i);
        else if (days.time(i) >= 0 && days.time(i) / kDayMsecs == day)
            return {-1};
    }
    return between;
}

} // namespace

void PutMonthEndDays(DecodingSession &session, SectionRecords &daily, const std::vector<int> &systems,
                     qint64 latestTime)
{
    SectionRecords monthly(session, session.state.DumpSectionOffsets[2], session.recordsInFile(2));
    if (daily.count() < 2 || !daily.all() || !monthly.all())
        return;
    const protocol::SectionDamage days = AmountSectionDates(daily, 1, latestTime);
    const protocol::SectionDamage months = AmountSectionDates(monthly, 2, latestTime);
    const std::vector<qint64> &chain = days.chronological();
    std::vector<std::pair<qint64, RecordBuffer>> inserted;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
        // One day lacking between two neighbours of the chain, the last of its month.
        const qint64 older = chain[k], newer = chain[k + 1], day = dayOf(days, older) + 1;
        const QDate date = QDateTime::fromMSecsSinceEpoch(day * kDayMsecs, Qt::UTC).date();
        if (days.time(older) < 0 || dayOf(days, newer) != day + 1 || date.addDays(1).day() != 1)
            continue;
        const qint64 month = recordAt(months, day * kDayMsecs + 23 * kHourMsecs);
        const std::vector<qint64> others = otherDaysOfTheMonth(days, k, date);
        const std::vector<qint64> spoilt = spoiltOfTheDay(days, older, newer, day);
        if (month < 0 || others.empty() || spoilt.size() > 1 || (spoilt.size() == 1 && spoilt[0] < 0))
            continue;
        std::vector<const RecordBuffer *> parts;
        for (const qint64 r : others)
            parts.push_back(&daily.at(r));
        RecordBuffer made = AmountsLessTheirParts(monthly.at(month), parts, systems, false, 24.0);
        made[0] = uint8_t(date.day());
        made[1] = uint8_t(date.month());
        made[2] = uint8_t(date.year() - 2000);
        made[3] = 24;
        made[4] = 0;
        if (spoilt.empty())
            inserted.push_back({std::max(older, newer), made});
        else
            daily.replace(spoilt[0], made);
    }
    daily.insert(std::move(inserted));
}

} // namespace archives
