#include "workstation/archives/monthsofdays.h"

#include "protocol/recordfloats.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/tablecolumns.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace archives {

namespace {

constexpr size_t kAmountSlots = 7;

struct MonthTally {
    MonthOfDays days;
    uint8_t spoiledSlots = 0;   // a bit per slot a day lacks or holds damaged
    uint64_t dayBits = 0;       // a bit per day of the month seen
    bool broken = false;    // a day twice, or a day whose row took more than its record
};

// Whether a record with a damaged date lies between stored places a and b (exclusive):
// its amounts went into the later good record's row.
bool damagedBetween(const protocol::SectionDamage &damage, qint64 a, qint64 b)
{
    for (qint64 i = std::min(a, b) + 1; i < std::max(a, b); ++i)
        if (damage.dateDamaged(i))
            return true;
    return false;
}

} // namespace

bool MonthTellsItsDays(float month, double daysSum, int parts)
{
    const float size = std::fabs(month);
    if (!std::isfinite(size))
        return false;
    const double step = double(std::nextafter(size, INFINITY) - size);
    return std::fabs(double(month) - daysSum) <= step + 0.00005 * parts;
}

double AsADailyRowPrintsIt(double amount)
{
    return RoundTo(amount, 4);
}

MonthsOfDays SumMonthsOfDays(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system)
{
    std::map<int, MonthTally> tallies;
    if (!records || damage.count() != count)
        return {};
    const std::vector<qint64> &chain = damage.chronological();
    for (size_t k = 0; k < chain.size(); ++k) {
        const qint64 r = chain[k];
        const QDate day = QDateTime::fromMSecsSinceEpoch(damage.time(r), Qt::UTC).date();
        MonthTally &t = tallies[day.year() * 100 + day.month()];
        const uint64_t bit = uint64_t(1) << day.day();
        // The oldest record, or one after damaged ones, may carry more than its own day.
        t.broken = t.broken || (t.dayBits & bit) != 0 || k == 0 || damagedBetween(damage, chain[k - 1], r);
        t.dayBits |= bit;
        const uint8_t *record = records + r * RecordSize;
        for (size_t slot = 0; slot < kAmountSlots; ++slot) {
            const int at = fieldOffset(CountingColumns[slot], system);
            const uint32_t bits = protocol::RecordFloatBits(record + at);
            if ((bits & protocol::RecordFloatExponent) == protocol::RecordFloatExponent
                || damage.readingDamaged(int(slot), r)) {
                t.spoiledSlots |= uint8_t(1U << slot);
                continue;
            }
            float value = 0.0f;
            if (bits != protocol::RecordZeroMarker)
                std::memcpy(&value, &bits, sizeof value);
            t.days.sums[slot] += AsADailyRowPrintsIt(double(value));
        }
    }
    MonthsOfDays months;
    for (const auto &[key, t] : tallies) {
        const QDate first(key / 100, key % 100, 1);
        const uint64_t allDays = ((uint64_t(1) << (first.daysInMonth() + 1)) - 1) & ~uint64_t(1);
        if (t.broken || t.dayBits != allDays)
            continue;
        MonthOfDays m = t.days;
        m.wholeSlots = uint8_t(~t.spoiledSlots & ((1U << kAmountSlots) - 1));
        m.parts = first.daysInMonth();
        months[key] = m;
    }
    return months;
}

} // namespace archives
