#include "protocol/sectiondamage.h"

#include "protocol/recordfloats.h"
#include "protocol/recordtimes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace protocol {

namespace {

constexpr double kMsecsPerHour = 3600000.0;
// A step more than this many times the column's typical growth per hour is more than
// the meter counts: heat use changes with the season by far less.
constexpr double kTypicalGrowthFactor = 100.0;
// A drop is a restart only when this many records at least follow it (to the
// section's end, if it ends sooner): one or two low records are damaged readings.
constexpr int kFewestRestartRecords = 3;
// Readings before a drop that tell the level the meter had reached.
constexpr int kLevelRecords = 5;
// A new count after a restart grows at most this many times the section's typical
// growth per hour.
constexpr double kSteadyFactor = 4.0;
// Fewer rising steps than this give no median that a spike or two cannot move.
constexpr size_t kFewRises = 5;
// A step over more than this many of the section's intervals (a date far off that
// still keeps its place) tells little of the meter's growth per hour.
constexpr double kLongStepIntervals = 3.0;
// A step that grows by less than this share of the column's highest reading is a meter
// standing still (or a count just started again): it tells no growth either.
constexpr double kStandstillShare = 1e-5;

// Prefix maxima over ranks: the best chain ending at a key not above a rank.
class ChainTree {
public:
    explicit ChainTree(size_t ranks) : best_(ranks + 1, {-1, -1}) {}
    void put(size_t rank, int64_t score, qint64 at)
    {
        for (size_t i = rank + 1; i < best_.size(); i += i & (~i + 1))
            if (score > best_[i].first)
                best_[i] = {score, at};
    }
    // Best over ranks 0..rank-1.
    std::pair<int64_t, qint64> below(size_t rank) const
    {
        std::pair<int64_t, qint64> out{-1, -1};
        for (size_t i = rank; i > 0; i -= i & (~i + 1))
            if (best_[i].first > out.first)
                out = best_[i];
        return out;
    }

private:
    std::vector<std::pair<int64_t, qint64>> best_;
};

// The longest chain of the sequence's keys (strictly rising, or never falling), in
// O(n log n); among chains of one length the one with the most `regular` members and
// the most links `bonus` (of the best link before it, member, member) favours.
// Returns whether each member is on it.
template <typename Key, typename Bonus>
std::vector<uint8_t> longestChain(const std::vector<Key> &keys, const std::vector<uint8_t> &regular, bool strict,
                                  Bonus bonus)
{
    const size_t n = keys.size();
    std::vector<uint8_t> on(n, 0);
    if (n == 0)
        return on;
    std::vector<Key> sorted(keys);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    ChainTree tree(sorted.size());
    std::vector<qint64> before(n, -1);
    std::vector<int64_t> score(n, 0);
    const int64_t lengthWeight = int64_t(n) + 1;
    int64_t bestScore = -1;
    qint64 bestAt = -1;
    for (size_t i = 0; i < n; ++i) {
        const size_t rank = size_t(std::lower_bound(sorted.begin(), sorted.end(), keys[i]) - sorted.begin());
        const auto prior = tree.below(strict ? rank : rank + 1);
        before[i] = prior.first >= 0 ? prior.second : -1;
        score[i] = std::max<int64_t>(prior.first, 0) + lengthWeight + regular[i]
            + (before[i] >= 0 ? bonus(size_t(before[i]), i) : 0);
        tree.put(rank, score[i], qint64(i));
        if (score[i] > bestScore) {
            bestScore = score[i];
            bestAt = qint64(i);
        }
    }
    for (qint64 i = bestAt; i >= 0; i = before[size_t(i)])
        on[size_t(i)] = 1;
    return on;
}

// How far a chain link's offset (its time less its place's steps) may fall (a clock set
// back by less than an interval) and rise (a clock set forward, days the meter wrote no
// record).
qint64 CompressedLink(qint64 step) { return step * 3 / 4; }
qint64 JumpLink(qint64 step) { return std::max<qint64>(366LL * 24 * qint64(kMsecsPerHour), 3 * step); }

// Records before one that a chain link to it is judged over one by one; a link over
// more records fits (a clock set back a long way repeats many times).
constexpr size_t kFewSkipped = 8;

// A date chain's worth, compared first by `length` (its members less its links that do
// not fit, times the records plus one, less its lone records decades behind), then by
// `rest` (its members, then its regular members and one-interval links).
struct ChainScore {
    int64_t length = -1;
    int64_t rest = -1;
    bool operator<(const ChainScore &o) const { return length != o.length ? length < o.length : rest < o.rest; }
};

// Range maxima over ranks, each with the record that holds it.
class RankMaxima {
public:
    explicit RankMaxima(size_t ranks) : size_(std::max<size_t>(ranks, 1)), best_(2 * size_, {ChainScore(), -1}) {}
    void put(size_t rank, ChainScore score, qint64 at)
    {
        for (size_t i = rank + size_; i > 0; i /= 2)
            if (best_[i].first < score)
                best_[i] = {score, at};
    }
    // Best over ranks from..to-1; -1 where none.
    std::pair<ChainScore, qint64> over(size_t from, size_t to) const
    {
        std::pair<ChainScore, qint64> out{ChainScore(), -1};
        for (size_t a = from + size_, b = to + size_; a < b; a /= 2, b /= 2) {
            if (a & 1) {
                if (out.first < best_[a].first)
                    out = best_[a];
                ++a;
            }
            if (b & 1) {
                --b;
                if (out.first < best_[b].first)
                    out = best_[b];
            }
        }
        return out;
    }

private:
    size_t size_;
    std::vector<std::pair<ChainScore, qint64>> best_;
};

// The chain of dates, over the records with a time (oldest first by their stored
// place). A meter writes one record an interval, so a record's time less its place's
// steps (its offset) stays where the clock was not touched. A link fits when that
// offset falls by at most three quarters of a step (a clock set back by less than an
// interval) and rises by at most a year or three steps (a clock set forward, days the
// meter wrote no record), or further after a chain of records (a clock set, a meter
// long off). A link whose offset falls further still fits where none of the records it
// passes over holds a time inside it (they have none, or one far off: their places
// tell nothing of the time they held, as with two records swapped). A link that spends
// more places than its time otherwise (a repeated date the chain kept instead of the
// record in its place), or that leaves a lone record decades behind (a year byte off
// at the section's oldest end), does not fit. The chain's length counts its members
// less its links that do not fit; of chains of one length the one with fewer lone
// records decades behind, then the one whose newest record lies where the dump's
// reading time (`readTime`, -1: none) puts the section's newest, when that is within
// a few steps, then the one with the most members, regular members and one-interval
// links stays. O(n log n).
std::vector<uint8_t> longestDateChain(const std::vector<qint64> &times, const std::vector<qint64> &places,
                                      qint64 lastPlace, qint64 step, const std::vector<uint8_t> &regular,
                                      qint64 readTime)
{
    const size_t n = times.size();
    std::vector<uint8_t> on(n, 0);
    if (n == 0)
        return on;
    const qint64 compressed = CompressedLink(step), jump = JumpLink(step);
    std::vector<qint64> offsets(n);
    for (size_t m = 0; m < n; ++m)
        offsets[m] = times[m] - places[m] * step;
    std::vector<qint64> byTime(times), byOffset(offsets);
    std::sort(byTime.begin(), byTime.end());
    byTime.erase(std::unique(byTime.begin(), byTime.end()), byTime.end());
    std::sort(byOffset.begin(), byOffset.end());
    byOffset.erase(std::unique(byOffset.begin(), byOffset.end()), byOffset.end());
    const auto rank = [](const std::vector<qint64> &keys, qint64 key) {
        return size_t(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    };
    const int64_t lengthUnit = int64_t(n) + 1, memberUnit = 2 * int64_t(n) + 1;
    const auto extended = [&](ChainScore s, bool fits, bool overDecades) {
        s.length += (fits ? lengthUnit : 0) - (overDecades ? 1 : 0);
        s.rest += memberUnit;
        return s;
    };
    RankMaxima fitting(byOffset.size()), rising(byTime.size());
    std::vector<qint64> before(n, -1);
    std::vector<ChainScore> score(n);
    for (size_t m = 0; m < n; ++m) {
        ChainScore best{lengthUnit, memberUnit};
        const auto take = [&](const std::pair<ChainScore, qint64> &from, bool fits, bool overDecades) {
            if (from.second < 0)
                return;
            const ChainScore s = extended(from.first, fits, overDecades);
            if (best < s) {
                best = s;
                before[m] = from.second;
            }
        };
        // Links that fit by their offsets.
        take(fitting.over(rank(byOffset, offsets[m] - jump),
                          size_t(std::upper_bound(byOffset.begin(), byOffset.end(), offsets[m] + compressed)
                                 - byOffset.begin())),
             true, false);
        // Links from the few records before: over records without a time inside them
        // they fit, else they fall short.
        qint64 skippedBelow = -1;   // the latest time passed over, not after times[m]
        for (size_t b = m; b-- > 0 && m - b <= kFewSkipped;) {
            if (times[b] < times[m] && offsets[m] - offsets[b] <= jump)
                take({score[b], qint64(b)}, skippedBelow < times[b], false);
            if (times[b] <= times[m])
                skippedBelow = std::max(skippedBelow, times[b]);
        }
        // Any other link from an earlier time: over many records, or over decades. A
        // link over decades from a record alone before it (a year byte off at the
        // section's oldest end) does not fit; after a chain of records it is a clock
        // set or a meter long off.
        const auto earlier = rising.over(0, rank(byTime, times[m]));
        if (earlier.second >= 0) {
            const size_t b = size_t(earlier.second);
            const bool far = offsets[m] - offsets[b] > jump;
            const bool overDecades = far && before[b] < 0;
            // A link from the few records before was judged above.
            take(earlier, !overDecades && (far || m - b > kFewSkipped), overDecades);
        }
        const bool oneStep = before[m] >= 0 && std::llabs(times[m] - times[size_t(before[m])] - step) * 8 <= step;
        best.rest += regular[m] + (oneStep ? 1 : 0);
        score[m] = best;
        fitting.put(rank(byOffset, offsets[m]), best, qint64(m));
        rising.put(rank(byTime, times[m]), best, qint64(m));
    }
    // The chain's end: its length, then where the reading time puts the newest (it
    // tells only within a few steps of it), then the rest.
    const auto distance = [&](size_t m) {
        return readTime < 0 ? 0
                            : std::min(3 * step, std::llabs(readTime - (times[m] + (lastPlace - places[m]) * step)));
    };
    size_t end = 0;
    for (size_t m = 1; m < n; ++m) {
        if (score[end].length != score[m].length) {
            if (score[end].length < score[m].length)
                end = m;
        } else if (distance(m) != distance(end)) {
            if (distance(m) < distance(end))
                end = m;
        } else if (score[end].rest < score[m].rest) {
            end = m;
        }
    }
    for (qint64 i = qint64(end); i >= 0; i = before[size_t(i)])
        on[size_t(i)] = 1;
    return on;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The most common positive difference between neighbouring times, per place between
// them (records without a time keep their places): the section's step.
qint64 usualStep(const std::vector<qint64> &times, const std::vector<qint64> &places)
{
    std::vector<qint64> steps;
    for (size_t i = 1; i < times.size(); ++i) {
        const qint64 gap = times[i] - times[i - 1], apart = places[i] - places[i - 1];
        if (gap > 0 && apart > 0 && gap % apart == 0)
            steps.push_back(gap / apart);
    }
    if (steps.empty())
        return 0;
    std::sort(steps.begin(), steps.end());
    qint64 best = steps.front();
    size_t bestRun = 0;
    for (size_t i = 0; i < steps.size();) {
        size_t j = i;
        while (j < steps.size() && steps[j] == steps[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = steps[i];
        }
        i = j;
    }
    return best;
}

// Of records with one time, the chain keeps the one whose place among the chain's
// records fits that time best: a record that repeats a neighbour's date lies a step
// from where its time belongs, the record it repeats does not.
// `places`: each record's place in the section, oldest first, counting the records
// without a time too.
void keepTheRecordInItsPlace(const std::vector<qint64> &times, const std::vector<qint64> &places,
                             std::vector<uint8_t> &onChain, qint64 step)
{
    const size_t n = times.size();
    std::vector<size_t> byTime(n);
    for (size_t m = 0; m < n; ++m)
        byTime[m] = m;
    std::stable_sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    std::vector<qint64> chainBefore(n, -1), chainAfter(n, -1);
    for (size_t m = 0, last = SIZE_MAX; m < n; ++m) {
        chainBefore[m] = last == SIZE_MAX ? -1 : qint64(last);
        if (onChain[m])
            last = m;
    }
    for (size_t m = n, next = SIZE_MAX; m-- > 0;) {
        chainAfter[m] = next == SIZE_MAX ? -1 : qint64(next);
        if (onChain[m])
            next = m;
    }
    for (size_t g = 0; g < n;) {
        size_t h = g;
        while (h < n && times[byTime[h]] == times[byTime[g]])
            ++h;
        size_t member = SIZE_MAX;
        for (size_t k = g; k < h; ++k)
            if (onChain[byTime[k]])
                member = byTime[k];
        if (h - g > 1 && member != SIZE_MAX && step > 0) {
            const qint64 a = chainBefore[member], b = chainAfter[member];
            const auto misfit = [&](size_t m) -> double {
                const double at = double(places[m]);
                double expected;
                if (a >= 0 && b >= 0)
                    expected = double(times[size_t(a)])
                        + double(times[size_t(b)] - times[size_t(a)]) * (at - double(places[size_t(a)]))
                            / double(places[size_t(b)] - places[size_t(a)]);
                else if (a >= 0)
                    expected = double(times[size_t(a)]) + double(step) * (at - double(places[size_t(a)]));
                else if (b >= 0)
                    expected = double(times[size_t(b)]) - double(step) * (double(places[size_t(b)]) - at);
                else
                    return 0.0;
                return std::fabs(double(times[m]) - expected);
            };
            size_t best = member;
            // Of two that fit as well, the one stored first (the later one repeats it).
            for (size_t k = g; k < h; ++k) {
                const size_t m = byTime[k];
                if ((a < 0 || qint64(m) > a) && (b < 0 || qint64(m) < b)
                    && (misfit(m) < misfit(best) || (misfit(m) == misfit(best) && m < best)))
                    best = m;
            }
            onChain[member] = 0;
            onChain[best] = 1;
        }
        g = h;
    }
}

// Whether a reading may grow by `step` in `hours`: the bound, with room for float32
// rounding at the reading's size.
bool withinBound(double step, double hours, double perHour, double reading)
{
    if (!std::isfinite(perHour))
        return true;
    return step <= perHour * hours * 1.01 + 1e-6 * std::fabs(reading) + 1e-6;
}

struct ColumnValues {
    std::vector<double> value;   // by chronological position
    std::vector<uint8_t> valid;
};

ColumnValues readColumn(const uint8_t *records, int size, const std::vector<qint64> &order, int offset)
{
    ColumnValues out;
    out.value.resize(order.size(), 0.0);
    out.valid.resize(order.size(), 0);
    if (offset < 0 || offset + 4 > size)
        return out;
    for (size_t p = 0; p < order.size(); ++p) {
        const uint32_t bits = RecordFloatBits(records + order[p] * size + offset);
        // A value with an all-ones exponent (NaN, ±INF) is no reading; 00 00 7F FF is 0.
        if ((bits & RecordFloatExponent) == RecordFloatExponent)
            continue;
        float f = 0.0f;
        if (bits != RecordZeroMarker)
            std::memcpy(&f, &bits, sizeof f);
        out.value[p] = double(f);
        out.valid[p] = 1;
    }
    return out;
}

// Which columns' readings are all numbers that never fall and grow by at most the
// bound the full decision would set (that bound is never below the one here: the
// configured one, else many times the slowest rise): such a column has no damage,
// told without the lists and the median the full decision builds. All columns are
// told in one pass over the records, which lie a record's size apart: one column at a
// time would fetch each record's bytes once per column.
std::vector<uint8_t> plainlyHealthy(const uint8_t *records, int size, const std::vector<qint64> &order,
                                    const std::vector<qint64> &times, const std::vector<CountingColumn> &columns)
{
    struct Column {
        int offset = 0;
        bool healthy = true;
        double last = 0.0;
        double slowest = std::numeric_limits<double>::infinity();
        double fastest = 0.0;
    };
    std::vector<Column> state(columns.size());
    size_t alive = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        state[c].offset = columns[c].offset;
        if (columns[c].offset < 0 || columns[c].offset + 4 > size)
            state[c].healthy = order.empty();
        else
            ++alive;
    }
    // The bytes the columns take in a record, asked for some records ahead: records lie
    // far apart, and each is visited once.
    int from = size, to = 0;
    for (const Column &column : state) {
        if (column.offset >= 0 && column.offset + 4 <= size) {
            from = std::min(from, column.offset);
            to = std::max(to, column.offset + 4);
        }
    }
    constexpr size_t kAhead = 8;
    qint64 lastTime = 0;
    for (size_t p = 0; p < order.size() && alive != 0; ++p) {
        if (p + kAhead < order.size()) {
            // The columns of a heat system span at most three lines.
            const uint8_t *ahead = records + order[p + kAhead] * size;
            __builtin_prefetch(ahead + from);
            __builtin_prefetch(ahead + from + 64);
            __builtin_prefetch(ahead + to - 1);
        }
        const uint8_t *record = records + order[p] * size;
        const qint64 time = times[size_t(order[p])];
        const double hours = p > 0 ? double(time - lastTime) / kMsecsPerHour : 0.0;
        for (Column &column : state) {
            if (!column.healthy || column.offset < 0 || column.offset + 4 > size)
                continue;
            const uint32_t bits = RecordFloatBits(record + column.offset);
            bool ok = (bits & RecordFloatExponent) != RecordFloatExponent;
            float f = 0.0f;
            if (ok && bits != RecordZeroMarker)
                std::memcpy(&f, &bits, sizeof f);
            const double value = double(f);
            if (ok && p > 0) {
                const double grew = value - column.last;
                if (grew < 0.0) {
                    ok = false;
                } else if (grew > 0.0) {
                    if (!(hours > 0.0)) {
                        ok = false;
                    } else {
                        column.slowest = std::min(column.slowest, grew / hours);
                        column.fastest = std::max(column.fastest, grew / hours);
                    }
                }
            }
            if (!ok) {
                column.healthy = false;
                --alive;
                continue;
            }
            column.last = value;
        }
        lastTime = time;
    }
    std::vector<uint8_t> healthy(columns.size(), 0);
    for (size_t c = 0; c < columns.size(); ++c) {
        const Column &column = state[c];
        const double bound = columns[c].maxPerHour > 0.0 ? columns[c].maxPerHour : column.slowest * kTypicalGrowthFactor;
        healthy[c] = column.healthy && (column.offset < 0 || column.offset + 4 > size || column.fastest <= bound);
    }
    return healthy;
}

// Readings left off the chain that rise within the bound from the kept reading before
// them and to the kept one after them are the meter's: of two chains of one length the
// longest one may have taken a spike and left the readings after it. `kept`: per
// position from `from` on.
template <typename Value, typename Fits>
void keepReadingsThatFit(size_t from, std::vector<uint8_t> &kept, Value value, Fits fits)
{
    const size_t n = kept.size();
    std::vector<size_t> next(n, SIZE_MAX);
    for (size_t k = n, after = SIZE_MAX; k-- > 0;) {
        next[k] = after;
        if (kept[k])
            after = k;
    }
    for (size_t k = 0, before = SIZE_MAX; k < n; ++k) {
        if (!kept[k]) {
            const size_t a = before, b = next[k], q = from + k;
            const bool fromBefore = a != SIZE_MAX && value(q) >= value(from + a) && fits(from + a, q);
            const bool toAfter = b != SIZE_MAX && value(q) <= value(from + b) && fits(q, from + b);
            kept[k] = (a != SIZE_MAX || b != SIZE_MAX) && (a == SIZE_MAX || fromBefore) && (b == SIZE_MAX || toAfter);
        }
        if (kept[k])
            before = k;
    }
}

// The bound a column's steps keep to, per hour: the configured one, else many times
// the median of its rising steps per hour; none when it never rises. Of a few steps the
// slowest of those over at most a few intervals tells (`shortRises`, when given): among so
// few, a spike or two on the newest records set the median themselves.
double growthBound(const CountingColumn &column, const std::vector<double> &risesPerHour,
                   const std::vector<double> &shortRises = {})
{
    if (column.maxPerHour > 0.0)
        return column.maxPerHour;
    const double typical = risesPerHour.size() < kFewRises && !shortRises.empty()
        ? *std::min_element(shortRises.begin(), shortRises.end())
        : median(risesPerHour);
    return typical > 0.0 ? typical * kTypicalGrowthFactor : std::numeric_limits<double>::infinity();
}

} // namespace

qint64 SectionInterval(int section)
{
    constexpr qint64 hour = qint64(kMsecsPerHour);
    switch (section) {
    case 0: return hour;
    case 1: return 24 * hour;
    case 2: return 730 * hour + 30 * 60000;   // a mean month: 30.44 days
    case 3: return 8766 * hour;               // 365.25 days
    default: return 0;
    }
}

qint64 LatestRecordTime(const uint8_t *h)
{
    const int year = 2000 + h[26], month = h[25], day = h[24], hour = h[27], minute = h[28], second = h[29];
    if (hour > 23 || minute > 59 || second > 59 || !IsCalendarDate(year, month, day))
        return -1;
    return CalendarMsecs(year, month, day, hour, minute, second) + 24 * qint64(kMsecsPerHour);
}

SectionDamage DecideSectionDamage(const uint8_t *records, qint64 n, int size, const SectionDamageRules &rules)
{
    const std::vector<CountingColumn> &columns = rules.columns;
    const CountingKind kind = rules.kind;
    const int recordsPerDay = rules.recordsPerDay;
    SectionDamage d;
    n = std::max<qint64>(n, 0);
    if (rules.datesOf && rules.datesOf->count() == n) {
        // Shared, not copied: every heat system of a section has its dates.
        d.dates_ = rules.datesOf->dates_;
    } else {
        auto decided = std::make_shared<SectionDamage::Dates>();
        SectionDamage::Dates &dates = *decided;
        dates.times.resize(size_t(n));
        dates.onChain.assign(size_t(n), 0);
        for (qint64 i = 0; i < n; ++i) {
            // Records lie far apart: the one some records on is asked for ahead.
            if (i + 8 < n)
                __builtin_prefetch(records + (i + 8) * size);
            dates.times[size_t(i)] = RecordEndMsecs(records + i * size);
        }
        // A record dated after the dump was read is damaged, when the dump's clock agrees
        // with its records at all.
        qint64 readTime = -1;
        if (rules.latestTime >= 0) {
            qint64 timed = 0, later = 0;
            for (qint64 t : dates.times) {
                timed += t >= 0;
                later += t > rules.latestTime;
            }
            if (2 * later <= timed) {
                for (qint64 &t : dates.times)
                    if (t > rules.latestTime)
                        t = -1;
                readTime = rules.latestTime - 24 * qint64(kMsecsPerHour);
            }
        }
        if (rules.orderKnown) {
            dates.oldestFirst = rules.oldestFirstOtherwise;
        } else {
            StoredOrderVotes votes;
            qint64 last = -1;
            for (qint64 t : dates.times) {
                if (t < 0)
                    continue;
                if (last >= 0 && t != last)
                    ++(t > last ? votes.rising : votes.falling);
                last = t;
            }
            dates.oldestFirst = votes.oldestFirst(rules.oldestFirstOtherwise);
        }

        // Dates: the records with a time, oldest first by their stored place.
        std::vector<qint64> timed, times, places;
        timed.reserve(size_t(n));
        times.reserve(size_t(n));
        places.reserve(size_t(n));
        for (qint64 k = 0; k < n; ++k) {
            const qint64 i = dates.oldestFirst ? k : n - 1 - k;
            if (dates.times[size_t(i)] >= 0) {
                timed.push_back(i);
                times.push_back(dates.times[size_t(i)]);
                places.push_back(k);
            }
        }
        // Among chains of one length, the one whose records lie one step from a stored
        // neighbour (months and years within their lengths' spread).
        const qint64 step = rules.interval > 0 ? rules.interval : usualStep(times, places);
        dates.step = step;
        const auto steps = [step](qint64 gap, qint64 count) { return std::llabs(gap - count * step) * 8 <= count * step; };
        // Times that rise all through, each a step or a few on from the one before (a
        // healthy section), are the chain.
        std::vector<uint8_t> onChain(times.size(), 1);
        bool plain = true;
        for (size_t m = 1; m < times.size() && plain; ++m)
            plain = times[m] > times[m - 1]
                && (step <= 0 || (times[m] - times[m - 1]) - (places[m] - places[m - 1]) * step <= JumpLink(step));
        if (!plain) {
            std::vector<uint8_t> regular(times.size(), 0);
            // A record lies regularly when it is one, two or three steps from a record
            // that many places before or after it: a damaged neighbour does not spoil its
            // place.
            for (size_t m = 0; m < times.size(); ++m)
                for (size_t k = 1; k <= 3 && !regular[m]; ++k)
                    regular[m] = (m >= k && steps(times[m] - times[m - k], qint64(k)))
                        || (m + k < times.size() && steps(times[m + k] - times[m], qint64(k)));
            // A record one step after the chain's record before it is the one the walk
            // expects (of two records swapped, the one in step stays).
            onChain = step > 0 ? longestDateChain(times, places, n - 1, step, regular, readTime)
                               : longestChain(times, regular, true, [](size_t, size_t) { return 0; });
            keepTheRecordInItsPlace(times, places, onChain, step);
        }
        for (size_t m = 0; m < timed.size(); ++m) {
            if (onChain[m]) {
                dates.onChain[size_t(timed[m])] = 1;
                dates.chronological.push_back(timed[m]);
            }
        }
        d.dates_ = std::move(decided);
    }

    const SectionDamage::Dates &dates = *d.dates_;
    const std::vector<qint64> &order = dates.chronological;
    const size_t good = order.size();
    const double stepHours = dates.step > 0 ? double(dates.step) / kMsecsPerHour : 1.0;
    const size_t fewestAfterDrop = size_t(std::max(recordsPerDay, kFewestRestartRecords));
    const std::vector<uint8_t> healthyColumns = kind == CountingKind::Readings
        ? plainlyHealthy(records, size, order, dates.times, columns)
        : std::vector<uint8_t>(columns.size(), 0);
    for (size_t c = 0; c < columns.size(); ++c) {
        const CountingColumn &column = columns[c];
        if (healthyColumns[c]) {
            d.readingDamaged_.emplace_back();
            d.restart_.emplace_back();
            continue;
        }
        std::vector<uint8_t> damaged, restart;
        const ColumnValues v = readColumn(records, size, order, column.offset);
        auto hoursBetween = [&](size_t a, size_t b) {
            return double(dates.times[size_t(order[b])] - dates.times[size_t(order[a])]) / kMsecsPerHour;
        };

        if (kind == CountingKind::IntervalAmounts) {
            damaged.assign(size_t(n), 1);
            restart.assign(size_t(n), 0);
            // Each record's amount stands alone: not a number, negative or more than
            // the meter counts in its interval is damaged.
            std::vector<double> rises;
            for (size_t p = 0; p < good; ++p)
                if (v.valid[p] && v.value[p] > 0.0)
                    rises.push_back(v.value[p] / stepHours);
            const double bound = growthBound(column, rises);
            for (size_t p = 0; p < good; ++p) {
                const bool ok = v.valid[p] && v.value[p] >= 0.0 && withinBound(v.value[p], stepHours, bound, 0.0);
                damaged[size_t(order[p])] = ok ? 0 : 1;
            }
            d.amountBound_.resize(d.readingDamaged_.size() + 1, std::numeric_limits<double>::infinity());
            if (std::isfinite(bound))
                d.amountBound_.back() = bound * stepHours * 1.01 + 1e-6;
        } else {
            // The valid readings, oldest first.
            std::vector<size_t> at;
            for (size_t p = 0; p < good; ++p)
                if (v.valid[p])
                    at.push_back(p);
            double highest = 0.0;
            for (size_t q : at)
                highest = std::max(highest, v.value[q]);
            std::vector<double> rises, shortRises;
            for (size_t q = 1; q < at.size(); ++q) {
                const double grew = v.value[at[q]] - v.value[at[q - 1]], hours = hoursBetween(at[q - 1], at[q]);
                if (grew > 0.0 && hours > 0.0) {
                    rises.push_back(grew / hours);
                    if (hours <= kLongStepIntervals * stepHours && grew >= kStandstillShare * highest)
                        shortRises.push_back(grew / hours);
                }
            }
            const double bound = growthBound(column, rises, shortRises);
            auto fits = [&](size_t a, size_t b) {
                const double grew = v.value[at[b]] - v.value[at[a]];
                return grew >= 0.0 && withinBound(grew, hoursBetween(at[a], at[b]), bound, v.value[at[b]]);
            };

            // Readings that never fall nor outgrow the bound (a healthy column) are the chain.
            bool healthy = true;
            for (size_t q = 1; q < at.size() && healthy; ++q)
                healthy = fits(q - 1, q);
            if (healthy && at.size() == good) {
                d.readingDamaged_.emplace_back();
                d.restart_.emplace_back();
                continue;
            }

            damaged.assign(size_t(n), 1);
            restart.assign(size_t(n), 0);

            // Restarts: a drop below most of the last few readings (their lower median:
            // a spike or two before it are no level, nor the zero a count began with),
            // which grew within the bound somewhere, after which the readings grow
            // within the bound for a day's records or to the end (one damaged reading
            // among them may be passed over), and stay below that level, or grow like
            // the section itself grows: a young count started again soon climbs past
            // the old one's last readings.
            const double typical = median(rises);
            // A step of the new count grows like the section: at most a few times its
            // typical growth over the step's hours.
            auto steady = [&](size_t a, size_t b) {
                return typical > 0.0
                    && v.value[at[b]] - v.value[at[a]] <= kSteadyFactor * typical * hoursBetween(at[a], at[b]);
            };
            // How far a growth lies from the section's typical growth over its hours (a
            // ratio, either way; none: infinitely far).
            auto offTypical = [&](size_t a, size_t b) {
                const double expected = typical * hoursBetween(at[a], at[b]), grew = v.value[at[b]] - v.value[at[a]];
                return grew > 0.0 && expected > 0.0 ? std::fabs(std::log(grew / expected))
                                                    : std::numeric_limits<double>::infinity();
            };
            // Readings of 0 at the section's oldest end are where a new meter began:
            // they show its growth but set no level a drop must fall below.
            size_t zerosAtStart = 0;
            while (zerosAtStart < at.size() && at[zerosAtStart] == zerosAtStart && v.value[at[zerosAtStart]] == 0.0)
                ++zerosAtStart;
            std::vector<size_t> epochStarts{0};
            for (size_t q = 2; q + 1 < at.size(); ++q) {
                const size_t first = q - std::min(q - epochStarts.back(), size_t(kLevelRecords));
                if (q - first < 2)
                    continue;
                double before[kLevelRecords];
                size_t levels = 0;
                bool grew = false;
                for (size_t r = first; r < q; ++r) {
                    if (r >= zerosAtStart)
                        before[levels++] = v.value[at[r]];
                    grew = grew || (r > first && fits(r - 1, r));
                }
                if (levels == 0)
                    continue;
                double *const lowerMiddle = before + (levels - 1) / 2;
                std::nth_element(before, lowerMiddle, before + levels);
                const double level = *lowerMiddle;
                if (!grew || !(v.value[at[q]] < level))
                    continue;
                const size_t until = std::min(at.size(), q + 1 + fewestAfterDrop);
                size_t last = q, passedOver = 0, followed = 0;
                bool below = true, likeTheSection = true;
                for (size_t r = q + 1; r < until; ++r) {
                    if (!fits(last, r)) {
                        ++passedOver;
                        continue;
                    }
                    ++followed;
                    likeTheSection = likeTheSection && steady(last, r);
                    if (v.value[at[r]] >= level && below) {
                        below = false;
                        // Where the new count reaches the old level: its own step must
                        // read as the section's growth better than the step from the
                        // old count's last reading below it, which the chain through
                        // the drop would take (the records between lost).
                        size_t old = q - 1;
                        while (old > first && v.value[at[old]] > v.value[at[r]])
                            --old;
                        likeTheSection = likeTheSection && offTypical(last, r) < offTypical(old, r);
                    }
                    last = r;
                }
                const bool follows = passedOver == 0 || (passedOver == 1 && followed >= 2 && last + 1 == until);
                if (follows && (below || likeTheSection)) {
                    epochStarts.push_back(q);
                    q = last;
                }
            }
            epochStarts.push_back(at.size());

            for (size_t e = 0; e + 1 < epochStarts.size(); ++e) {
                const size_t from = epochStarts[e], to = epochStarts[e + 1];
                std::vector<double> keys;
                std::vector<uint8_t> rising;
                for (size_t q = from; q < to; ++q) {
                    keys.push_back(v.value[at[q]]);
                    // A reading below the one stored before it is the likelier damaged
                    // one of two chains of one length.
                    rising.push_back(q == from || v.value[at[q]] >= v.value[at[q - 1]]);
                }
                const std::vector<uint8_t> on = longestChain(keys, rising, false, [](size_t, size_t) { return 0; });
                // A link that grows beyond the bound splits the chain: the longest
                // piece stays (the newer of two as long).
                std::vector<size_t> chain;
                for (size_t q = 0; q < on.size(); ++q)
                    if (on[q])
                        chain.push_back(from + q);
                size_t bestFrom = 0, bestTo = 0;
                for (size_t a = 0; a < chain.size();) {
                    size_t b = a + 1;
                    while (b < chain.size() && fits(chain[b - 1], chain[b]))
                        ++b;
                    if (b - a >= bestTo - bestFrom) {
                        bestFrom = a;
                        bestTo = b;
                    }
                    a = b;
                }
                std::vector<uint8_t> kept(to - from, 0);
                for (size_t c = bestFrom; c < bestTo; ++c)
                    kept[chain[c] - from] = 1;
                keepReadingsThatFit(from, kept, [&](size_t q) { return v.value[at[q]]; }, fits);
                bool first = true;
                for (size_t q = from; q < to; ++q) {
                    if (!kept[q - from])
                        continue;
                    const qint64 i = order[at[q]];
                    damaged[size_t(i)] = 0;
                    if (e > 0 && first)
                        restart[size_t(i)] = 1;
                    first = false;
                }
            }
        }
        d.readingDamaged_.push_back(std::move(damaged));
        d.restart_.push_back(std::move(restart));
    }
    return d;
}

} // namespace protocol
