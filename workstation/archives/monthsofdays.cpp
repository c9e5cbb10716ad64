#include "workstation/archives/monthsofdays.h"

#include "protocol/recordfloats.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/tablecolumns.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace archives {

namespace {

// The amounts' slots: those before the operating time's.
constexpr size_t kAmountSlots = kTpSlot;
constexpr qint64 kHourMsecs = 3600000;

struct MonthTally {
    MonthOfDays days;
    uint8_t spoiledSlots = 0;   // a bit per slot a day lacks or holds damaged
    uint64_t dayBits = 0;       // a bit per day of the month seen
    bool broken = false;    // a day twice, or a day whose row took more than its record
};

// The amounts the records with damaged dates between stored places `older` and `newer`
// (exclusive) gave the newer one's row, summed in the walk's order as it sums them
// (`givesNoRow`: those that gave none); false where none gave any.
bool carriedBetween(const uint8_t *records, const protocol::SectionDamage &damage, int system, qint64 older,
                    qint64 newer, const RecordsGivingNoRow &givesNoRow, std::array<float, kAmountSlots> &carried)
{
    bool any = false;
    const qint64 step = older > newer ? -1 : 1;
    for (qint64 i = older + step; i != newer; i += step) {
        if (!damage.dateDamaged(i) || (givesNoRow && givesNoRow(i)))
            continue;
        any = true;
        for (size_t slot = 0; slot < kAmountSlots; ++slot) {
            const uint32_t bits = protocol::RecordFloatBits(records + i * RecordSize + fieldOffset(CountingColumns[slot], system));
            float value = 0.0f;
            if ((bits & protocol::RecordFloatExponent) == protocol::RecordFloatExponent || damage.readingDamaged(int(slot), i))
                continue;
            if (bits != protocol::RecordZeroMarker)
                std::memcpy(&value, &bits, sizeof value);
            carried[slot] += value;
        }
    }
    return any;
}

} // namespace

bool DateDamagedBetween(const protocol::SectionDamage &damage, qint64 a, qint64 b)
{
    for (qint64 i = std::min(a, b) + 1; i < std::max(a, b); ++i)
        if (damage.dateDamaged(i))
            return true;
    return false;
}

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

namespace {

// The parts of each whole: a day's hours (hour bytes 1 to 24) or a month's days.
struct Parts {
    bool hours = false;
    int keyOf(const QDate &d) const { return hours ? DayKey(d) : d.year() * 100 + d.month(); }
    int partOf(const QDate &d, const uint8_t *record) const { return hours ? int(record[3]) : d.day(); }
    int countIn(int key) const { return hours ? 24 : QDate(key / 100, key % 100, 1).daysInMonth(); }
};

MonthsOfDays sumWholes(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system,
                       const Parts &parts, const MonthsOfDays *daysOfHours, const RecordsGivingNoRow &givesNoRow = {})
{
    std::map<int, MonthTally> tallies;
    if (!records || damage.count() != count)
        return {};
    const std::vector<qint64> &chain = damage.chronological();
    for (size_t k = 0; k < chain.size(); ++k) {
        const qint64 r = chain[k];
        const QDate day = QDateTime::fromMSecsSinceEpoch(damage.time(r), Qt::UTC).date();
        const uint8_t *record = records + r * RecordSize;
        MonthTally &t = tallies[parts.keyOf(day)];
        const int part = parts.partOf(day, record);
        const uint64_t bit = part >= 0 && part < 64 ? uint64_t(1) << part : 0;
        // The oldest record, or one after damaged ones, may carry more than its own part;
        // an hour's row after the day before's 24:00 or an hour of its day carries hours
        // of its own day, which its day's sum holds as the row prints them.
        std::array<float, kAmountSlots> carried{};
        const bool carries = k > 0 && carriedBetween(records, damage, system, chain[k - 1], r, givesNoRow, carried);
        const qint64 dayStart = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const bool ownDays = parts.hours && k > 0 && damage.time(chain[k - 1]) >= dayStart - kHourMsecs;
        t.broken = t.broken || bit == 0 || (t.dayBits & bit) != 0 || k == 0 || (carries && !ownDays);
        t.dayBits |= bit;
        const auto hoursOfDay = daysOfHours ? daysOfHours->find(DayKey(day)) : MonthsOfDays::const_iterator();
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
            value += carried[slot];
            // A day its hours hold whole prints their sum.
            const bool ofHours = daysOfHours && hoursOfDay != daysOfHours->end()
                && (hoursOfDay->second.wholeSlots >> slot & 1U) != 0
                && MonthTellsItsDays(value, hoursOfDay->second.sums[slot], hoursOfDay->second.parts);
            t.days.sums[slot] += ofHours ? hoursOfDay->second.sums[slot] : AsADailyRowPrintsIt(double(value));
        }
    }
    MonthsOfDays wholes;
    for (const auto &[key, t] : tallies) {
        const int n = parts.countIn(key);
        const uint64_t all = ((uint64_t(1) << (n + 1)) - 1) & ~uint64_t(1);
        // A day may lack hours the meter wrote no record of (it stood): its own amount
        // then tells whether they held nothing.
        const bool whole = parts.hours ? t.dayBits != 0 && (t.dayBits & ~all) == 0 : t.dayBits == all;
        if (t.broken || !whole)
            continue;
        MonthOfDays m = t.days;
        m.wholeSlots = uint8_t(~t.spoiledSlots & ((1U << kAmountSlots) - 1));
        m.parts = parts.hours ? __builtin_popcountll(t.dayBits) : n;
        wholes[key] = m;
    }
    return wholes;
}

} // namespace

int DayKey(const QDate &day)
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

MonthsOfDays SumMonthsOfDays(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system,
                             const MonthsOfDays *daysOfHours)
{
    return sumWholes(records, count, damage, system, Parts{false}, daysOfHours);
}

MonthsOfDays SumDaysOfHours(const uint8_t *records, qint64 count, const protocol::SectionDamage &damage, int system,
                            const RecordsGivingNoRow &givesNoRow)
{
    return sumWholes(records, count, damage, system, Parts{true}, nullptr, givesNoRow);
}

} // namespace archives
