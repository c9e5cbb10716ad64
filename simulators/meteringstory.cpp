/*
 * Simulates a heating season hour by hour for two heat systems, and derives from it the readings,
 * means, periods and events a meter would have archived. The constructor fills one list of hours
 * in a fixed order: weather and flows first, then incidents that flag or overwrite some of those
 * hours, then running sums, then the periods. After that the queries only read: readings and means
 * of an interval come from the sums at its two ends, not from walking its hours. Intervals are
 * pairs of hour indexes counted from the season's midnight start, with the end excluded.
 */
#include "simulators/meteringstory.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double Pi = 3.14159265358979323846;

// A small, fixed pseudo-random sequence: the same seed gives the same season.
class SeasonRandom {
public:
    // A zero state would stay zero through all the shifts below; the added constant keeps seed 0
    // away from it.
    explicit SeasonRandom(uint32_t seed) : x_(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t next()
    {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    // Uniform in [-1, 1].
    double unit() { return double(next() % 20001) / 10000.0 - 1.0; }
    int below(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }

private:
    uint32_t x_;
};

// Hot-water draw over the day: low at night, peaks in the morning and the evening.
double hotWaterDemand(double hourOfDay)
{
    // The width divides a squared distance, so it is in hours squared. Around 8:00 the draw
    // reaches about 1.4, around 20:30 about 1.6, and at night it falls back towards 0.5.
    const auto peak = [](double h, double at, double width) { return std::exp(-(h - at) * (h - at) / width); };
    return 0.5 + 0.9 * peak(hourOfDay, 8.0, 3.0) + 1.1 * peak(hourOfDay, 20.5, 4.0);
}

// Density of water (t/m3) near the temperature, to turn masses into volumes.
double density(double t)
{
    // At 70 degrees this gives 1 - 0.00045 * 66 = 0.9703, so 1 t takes up about 1.03 m3. Below 4
    // degrees the density stays at 1.
    return 1.0 - 0.00045 * std::max(0.0, t - 4.0);
}

} // namespace

MeteringStory::MeteringStory(const QDate &first, const QDateTime &until, uint32_t seed)
    : first_(first, QTime(0, 0))
{
    // Only whole hours count: an end at 10:59 on the first day gives 10 hours. An end before the
    // start gives an empty season.
    const qint64 hours = std::max<qint64>(0, first_.secsTo(until) / 3600);
    hours_.resize(int(hours));
    makeWeather(seed);
    placeIncidents(seed);
    sumUp();
    makePeriods();
}

QDateTime MeteringStory::hourEnd(int i) const
{
    return first_.addSecs(3600LL * (i + 1));
}

int MeteringStory::hourAt(const QDateTime &t) const
{
    return int(first_.secsTo(t) / 3600);
}

// The order and number of draws are part of the result: one more call to random here shifts all
// later values of the same seed.
void MeteringStory::makeWeather(uint32_t seed)
{
    SeasonRandom random(seed);
    const double heatingFlow = 7.0 + double(seed % 5);   // t/h, the object's size
    double dayOffset = 0;
    for (int i = 0; i < hours_.size(); ++i) {
        Hour &h = hours_[i];
        const int day = i / 24;
        const double hourOfDay = i % 24 + 0.5;
        // Drawn once a day and carried over at 60 %, so warm and cold spells last several days.
        // The sum could creep up to 5 degrees, hence the clamp.
        if (i % 24 == 0)
            dayOffset = std::clamp(0.6 * dayOffset + 2.0 * random.unit(), -4.0, 4.0);
        // Autumn into winter: from +9 °C down to -12 °C over three months; coldest
        // before dawn, warmest in the afternoon.
        const double base = std::max(-12.0, 9.0 - 21.0 * day / 90.0) + dayOffset;
        h.tOut = float(base + 3.5 * std::cos(2.0 * Pi * (hourOfDay - 15.0) / 24.0));
        h.t3 = float(5.0 + 0.2 * std::sin(2.0 * Pi * day / 30.0));
        // Heating: the supply follows the outdoor temperature (the heating chart).
        const double t1 = std::clamp(70.0 + (10.0 - h.tOut) * 1.4, 65.0, 110.0);
        h.t1[0] = float(t1);
        h.t2[0] = float(45.0 + (t1 - 70.0) * 0.4);
        // At most about 11.2 t/h, well below the 20 t/h limit, so ordinary hours never look like a
        // flow incident.
        h.g1[0] = float(heatingFlow * (1.0 + 0.015 * random.unit()));
        h.g2[0] = float(h.g1[0] * 0.985);
        h.p1[0] = float(6.0 + 0.1 * std::sin(2.0 * Pi * hourOfDay / 24.0));
        h.p2[0] = float(4.5 + 0.05 * std::sin(2.0 * Pi * hourOfDay / 24.0));
        // Hot water: steady temperatures, draw by the time of day.
        const double demand = hotWaterDemand(hourOfDay);
        h.t1[1] = float(62.0 + 1.5 * std::sin(2.0 * Pi * hourOfDay / 24.0));
        h.t2[1] = float(44.0 + 0.5 * random.unit());
        h.g1[1] = float(2.2 * demand);
        h.g2[1] = float(h.g1[1] * 0.55);
        h.p1[1] = 5.2f;
        h.p2[1] = 4.4f;
    }
}

void MeteringStory::placeIncidents(uint32_t seed)
{
    SeasonRandom random(seed ^ 0x5EA5u);
    const int days = hours_.size() / 24;
    const auto at = [this](int hour, int seconds) { return first_.addSecs(3600LL * hour + seconds); };
    // Short seasons put some incidents before the start or past the end; those are dropped whole,
    // events included.
    const auto valid = [this](int from, int to) { return from >= 0 && to <= hours_.size() && from < to; };

    // Hours without power: one in the last ten days, two earlier; none spans midnight.
    const int outageDays[] = {days - 4 - random.below(5), 18 + random.below(7), 52 + random.below(9)};
    const int outageLength[] = {3, 5, 2};
    for (int k = 0; k < 3; ++k) {
        // Starts between 2:00 and 15:00, so even the five-hour outage is over by 20:00. The draw
        // comes before the validity check, so a dropped outage still uses up its number and the
        // later incidents keep theirs.
        const int from = outageDays[k] * 24 + 2 + random.below(14);
        const int to = from + outageLength[k];
        if (!valid(from, to))
            continue;
        for (int i = from; i < to; ++i)
            hours_[i].powered = false;
        // The event times lie inside the first and last flagged hour, yet these hours count as
        // unpowered in full. The 0x80 bit marks the start of a state; the same code without it
        // marks the end.
        events_.append({at(from, 2 * 60 + 13), uint8_t(PowerFailure | 0x80), 0x04});
        events_.append({at(to, -3 * 60 - 40), PowerFailure, 0x04});
        events_.append({at(to, -3 * 60 - 38), uint8_t(ProgramRestart | 0x80), 0x01});
    }

    // An empty pipe on the heating supply's flow meter (head 1), 9:00 to 15:00.
    const int emptyFrom = (days - 12 - random.below(3)) * 24 + 9;
    if (valid(emptyFrom, emptyFrom + 6)) {
        for (int i = emptyFrom; i < emptyFrom + 6; ++i)
            hours_[i].emptyPipe = true;
        events_.append({at(emptyFrom, 5 * 60 + 31), uint8_t(EmptyPipe | 0x80), 1});
        events_.append({at(emptyFrom + 6, -9 * 60 - 12), EmptyPipe, 1});
    }

    // The heating flow above its limit (20 t/h) for a few evening hours, twice.
    for (const int day : {38 + random.below(6), days - 8}) {
        const int from = day * 24 + 17;
        // The range check must come first, as it guards the index into the hours.
        if (!valid(from, from + 4) || hours_[from].emptyPipe)
            continue;
        for (int i = from; i < from + 4; ++i) {
            hours_[i].flowHigh = true;
            // The flows are overwritten too, so the running sums must be built after this.
            hours_[i].g1[0] = 21.5f;
            hours_[i].g2[0] = 21.2f;
        }
        events_.append({at(from, 60 + 7), uint8_t(FlowOutOfRange | 0x80), 0});
        events_.append({at(from + 4, -2 * 60 - 29), FlowOutOfRange, 0});
    }

    // The case opened for a check, twice.
    for (const int day : {31 + random.below(5), days - 6}) {
        const int from = day * 24 + 11;
        if (!valid(from, from + 1))
            continue;
        events_.append({at(from, 12 * 60 + 40), uint8_t(CaseOpened | 0x80), 0});
        events_.append({at(from, 27 * 60 + 5), CaseOpened, 0});
    }

    // Incidents were added kind by kind, so the list is in time order only from here on.
    std::sort(events_.begin(), events_.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
}

void MeteringStory::sumUp()
{
    const int n = hours_.size();
    // Entry i holds the state after i hours, so there is one entry more than hours and entry 0 is
    // the start. The difference of two entries covers the hours between them.
    poweredBefore_ = QVector<int>(n + 1, 0);
    for (int s = 0; s < Systems; ++s) {
        after_[size_t(s)] = QVector<Readings>(n + 1);
        meanSums_[size_t(s)] = QVector<std::array<double, 6>>(n + 1, std::array<double, 6>{});
    }
    for (int i = 0; i < n; ++i) {
        const Hour &h = hours_[i];
        poweredBefore_[i + 1] = poweredBefore_[i] + (h.powered ? 1 : 0);
        for (int s = 0; s < Systems; ++s) {
            Readings r = after_[size_t(s)][i];
            std::array<double, 6> m = meanSums_[size_t(s)][i];
            // Each hour goes to exactly one of tu, te and tp, and lack of power wins over an empty
            // pipe. Only tp hours add mass, volume and heat; a high flow is counted on top of tp.
            if (!h.powered) {
                r.tu += 1;
            } else if (s == 0 && h.emptyPipe) {
                r.te += 1;
            } else {
                // A flow in t/h held for one hour is the same number of tonnes.
                const double m1 = h.g1[size_t(s)], m2 = h.g2[size_t(s)];
                r.tp += 1;
                r.m1 += m1;
                r.m2 += m2;
                r.v1 += m1 / density(h.t1[size_t(s)]);
                r.v2 += m2 / density(h.t2[size_t(s)]);
                r.leak += std::max(0.0, m1 - m2);
                // For example, 10 t cooling from 98 to 56.2 degrees add 10 * 41.8 / 1000 = 0.418.
                r.q += m1 * (double(h.t1[size_t(s)]) - double(h.t2[size_t(s)])) / 1000.0;
                if (s == 0 && h.flowHigh)
                    r.flowHigh += 1;
            }
            // Empty-pipe hours count here although they add no heat. The condition must match that
            // of poweredBefore_, which is the divisor of the means, and the order of the values
            // must match the indexes used in means().
            if (h.powered) {
                const double values[6] = {h.tOut, h.t3, h.t1[size_t(s)], h.t2[size_t(s)], h.p1[size_t(s)],
                                          h.p2[size_t(s)]};
                for (int k = 0; k < 6; ++k)
                    m[size_t(k)] += values[k];
            }
            after_[size_t(s)][i + 1] = r;
            meanSums_[size_t(s)][i + 1] = m;
        }
    }
}

void MeteringStory::makePeriods()
{
    // Each section starts with the record of the period before the season, when the
    // meter's readings were still 0, so the season's first period has its increments.
    const int n = hours_.size();
    periods_[0].append({-1, 0});
    for (int i = 0; i < n; ++i) {
        if (hours_[i].powered)
            periods_[0].append({i, i + 1});
    }
    periods_[1].append({-24, 0});
    for (int d = 0; 24 * (d + 1) <= n; ++d)
        periods_[1].append({24 * d, 24 * (d + 1)});
    const QDate monthStart(first_.date().year(), first_.date().month(), 1);
    // Both ends may be negative: for a season from 15 January this is -1080 to -336, all of
    // December. The clamping in readingsAfter() and means() turns such hours into the season's
    // start.
    periods_[2].append({hourAt(QDateTime(monthStart.addMonths(-1), QTime(0, 0))), hourAt(QDateTime(monthStart, QTime(0, 0)))});
    const QDate yearStart(first_.date().year(), 1, 1);
    periods_[3].append({hourAt(QDateTime(yearStart.addYears(-1), QTime(0, 0))), hourAt(QDateTime(yearStart, QTime(0, 0)))});
    for (int kind = 2; kind <= 3; ++kind) {
        // The first period starts with the season, not the calendar: from 15 January the first
        // month is hours 0 to 408. A month or year not finished by the last hour gets no record.
        QDate start = first_.date();
        for (;;) {
            const QDate next = kind == 2 ? QDate(start.year(), start.month(), 1).addMonths(1)
                                         : QDate(start.year() + 1, 1, 1);
            const int from = hourAt(QDateTime(start, QTime(0, 0)));
            const int to = hourAt(QDateTime(next, QTime(0, 0)));
            if (to > n)
                break;
            periods_[size_t(kind)].append({from, to});
            start = next;
        }
    }
}

MeteringStory::Readings MeteringStory::readingsAfter(int system, int hours) const
{
    return after_[size_t(system)][std::clamp(hours, 0, int(hours_.size()))];
}

MeteringStory::Means MeteringStory::means(int system, const Period &period) const
{
    const int first = std::clamp(period.firstHour, 0, int(hours_.size()));
    const int end = std::clamp(period.endHour, 0, int(hours_.size()));
    const int n = poweredBefore_[end] - poweredBefore_[first];
    Means m;
    // No powered hour, as in the periods before the season: the default means are returned and a
    // division by zero is avoided.
    if (n == 0)
        return m;
    const auto &to = meanSums_[size_t(system)][end];
    const auto &from = meanSums_[size_t(system)][first];
    const auto mean = [&](int k) { return float((to[size_t(k)] - from[size_t(k)]) / n); };
    m.tOut = mean(0);
    m.t3 = mean(1);
    m.t1 = mean(2);
    m.t2 = mean(3);
    m.p1 = mean(4);
    m.p2 = mean(5);
    return m;
}

void MeteringStory::stampOf(const Period &period, int *day, int *month, int *year, int *hourOfDay) const
{
    // The start of the last hour is used because the end of a day is already the next date. Hours
    // 24 to 48 end at midnight, but are stamped with the season's second day and hour 24.
    const QDateTime lastHourStart = first_.addSecs(3600LL * (period.endHour - 1));
    *day = lastHourStart.date().day();
    *month = lastHourStart.date().month();
    *year = lastHourStart.date().year();
    *hourOfDay = lastHourStart.time().hour() + 1;
}

} // namespace sim
