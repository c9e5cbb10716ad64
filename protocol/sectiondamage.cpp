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

// The chain's end: its length, then where the reading time puts the newest (it tells
// only within a few steps of it), then the rest.
size_t chainEnd(const std::vector<ChainScore> &score, const std::vector<qint64> &times,
                const std::vector<qint64> &places, qint64 lastPlace, qint64 step, qint64 readTime)
{
    const auto distance = [&](size_t m) {
        return readTime < 0 ? 0
                            : std::min(3 * step, std::llabs(readTime - (times[m] + (lastPlace - places[m]) * step)));
    };
    size_t end = 0;
    for (size_t m = 1; m < score.size(); ++m) {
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
    return end;
}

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
    const size_t end = chainEnd(score, times, places, lastPlace, step, readTime);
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

// One column's pass over the readings for plainlyHealthy.
struct HealthPass {
    int offset = 0;
    bool healthy = true;
    double last = 0.0;
    double slowest = std::numeric_limits<double>::infinity();
    double fastest = 0.0;

    // Takes the next reading, `hours` after the one before (p: its place, 0 first).
    void take(const uint8_t *record, size_t p, double hours)
    {
        const uint32_t bits = RecordFloatBits(record + offset);
        bool ok = (bits & RecordFloatExponent) != RecordFloatExponent;
        float f = 0.0f;
        if (ok && bits != RecordZeroMarker)
            std::memcpy(&f, &bits, sizeof f);
        const double value = double(f);
        const double grew = value - last;
        if (ok && p > 0 && grew < 0.0) {
            ok = false;
        } else if (ok && p > 0 && grew > 0.0) {
            ok = hours > 0.0;
            slowest = std::min(slowest, grew / hours);
            fastest = std::max(fastest, grew / hours);
        }
        healthy = ok;
        last = value;
    }
};

// Which columns' readings are all numbers that never fall and grow by at most the
// bound the full decision would set (that bound is never below the one here: the
// configured one, else many times the slowest rise): such a column has no damage,
// told without the lists and the median the full decision builds. All columns are
// told in one pass over the records, which lie a record's size apart: one column at a
// time would fetch each record's bytes once per column.
std::vector<uint8_t> plainlyHealthy(const uint8_t *records, int size, const std::vector<qint64> &order,
                                    const std::vector<qint64> &times, const std::vector<CountingColumn> &columns)
{
    std::vector<HealthPass> state(columns.size());
    size_t alive = 0;
    int from = size, to = 0;   // the bytes the columns take in a record
    for (size_t c = 0; c < columns.size(); ++c) {
        state[c].offset = columns[c].offset;
        if (columns[c].offset < 0 || columns[c].offset + 4 > size) {
            state[c].healthy = order.empty();
            continue;
        }
        ++alive;
        from = std::min(from, columns[c].offset);
        to = std::max(to, columns[c].offset + 4);
    }
    // Those bytes are asked for some records ahead: records lie far apart, and each is
    // visited once.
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
        for (HealthPass &column : state) {
            if (!column.healthy || column.offset < 0 || column.offset + 4 > size)
                continue;
            column.take(record, p, hours);
            alive -= column.healthy ? 0 : 1;
        }
        lastTime = time;
    }
    std::vector<uint8_t> healthy(columns.size(), 0);
    for (size_t c = 0; c < columns.size(); ++c) {
        const HealthPass &column = state[c];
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


// ---- Dates

std::vector<qint64> readTimes(const uint8_t *records, qint64 n, int size)
{
    std::vector<qint64> times(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        // Records lie far apart: the one some records on is asked for ahead.
        if (i + 8 < n)
            __builtin_prefetch(records + (i + 8) * size);
        times[size_t(i)] = RecordEndMsecs(records + i * size);
    }
    return times;
}

// A record dated after the dump was read (`latest`, -1: unknown) loses its time, when
// the dump's clock agrees with its records at all (at most half of them lie after it).
// Returns where that clock puts the section's newest record, -1 where it tells nothing.
qint64 dropTimesAfterReading(std::vector<qint64> &times, qint64 latest)
{
    if (latest < 0)
        return -1;
    qint64 timed = 0, later = 0;
    for (qint64 t : times) {
        timed += t >= 0;
        later += t > latest;
    }
    if (2 * later > timed)
        return -1;
    for (qint64 &t : times)
        if (t > latest)
            t = -1;
    return latest - 24 * qint64(kMsecsPerHour);
}

bool decideStoredOrder(const std::vector<qint64> &times, const SectionDamageRules &rules)
{
    if (rules.orderKnown)
        return rules.oldestFirstOtherwise;
    StoredOrderVotes votes;
    qint64 last = -1;
    for (qint64 t : times) {
        if (t < 0)
            continue;
        if (last >= 0 && t != last)
            ++(t > last ? votes.rising : votes.falling);
        last = t;
    }
    return votes.oldestFirst(rules.oldestFirstOtherwise);
}

// The records with a time, oldest first by their stored place (which counts the
// records without a time too).
struct TimedRecords {
    std::vector<qint64> records, times, places;
};

TimedRecords timedRecords(const SectionDates &dates)
{
    const qint64 n = qint64(dates.times.size());
    TimedRecords t;
    t.records.reserve(size_t(n));
    t.times.reserve(size_t(n));
    t.places.reserve(size_t(n));
    for (qint64 k = 0; k < n; ++k) {
        const qint64 i = dates.oldestFirst ? k : n - 1 - k;
        if (dates.times[size_t(i)] >= 0) {
            t.records.push_back(i);
            t.times.push_back(dates.times[size_t(i)]);
            t.places.push_back(k);
        }
    }
    return t;
}

// A section this short (a KM-5's four months) may hold as many spoiled records as good
// ones, and a chain through two of them can outgrow the good ones' (two records dated
// 2001, or two months off the same way, with the newest record after them).
constexpr qint64 kShortSection = 6;

// Whether a record at `place` ends where the dump's reading time puts that place: the
// newest within the step before the reading, each older one a step further back (with
// an eighth of a step of room for months of unequal length).
bool whereTheReadingPutsIt(qint64 time, qint64 place, qint64 lastPlace, qint64 step, qint64 readTime)
{
    const qint64 back = lastPlace - place, room = step / 8;
    return time > readTime - (back + 1) * step - room && time <= readTime - back * step + room;
}

// In a short section the records that keep their places (their dates follow the reading
// time at the section's step, back through the stored order) win over a chain that
// leaves one of them out for as many dates out of their place or fewer: of the chain,
// only the members that rise between them and link to them as chain links do stay.
// Where the reading time is unknown, or the records in their places do not rise, the
// chain stands.
void keepTheRecordsInTheirPlaces(const std::vector<qint64> &times, const std::vector<qint64> &places,
                                 qint64 lastPlace, qint64 step, qint64 readTime, std::vector<uint8_t> &onChain)
{
    const size_t n = times.size();
    if (readTime < 0 || step <= 0 || lastPlace + 1 > kShortSection || n < 2)
        return;
    std::vector<uint8_t> placed(n, 0);
    size_t inPlace = 0, outOfPlace = 0;   // records in their places, chain members not
    bool leftOut = false;
    for (size_t m = 0, last = SIZE_MAX; m < n; ++m) {
        if (!(placed[m] = whereTheReadingPutsIt(times[m], places[m], lastPlace, step, readTime))) {
            outOfPlace += onChain[m];
            continue;
        }
        if (last != SIZE_MAX && times[m] <= times[last])
            return;
        ++inPlace;
        leftOut = leftOut || !onChain[m];
        last = m;
    }
    // A chain of more records out of their places than in them is a section the
    // reading time does not tell of (read long after its newest record).
    if (!leftOut || inPlace < outOfPlace)
        return;
    const auto links = [&](size_t a, size_t b) {
        const qint64 shift = (times[b] - places[b] * step) - (times[a] - places[a] * step);
        return times[a] < times[b] && shift >= -CompressedLink(step) && shift <= JumpLink(step);
    };
    std::vector<size_t> before(n, SIZE_MAX), after(n, SIZE_MAX);
    for (size_t m = 1; m < n; ++m)
        before[m] = placed[m - 1] ? m - 1 : before[m - 1];
    for (size_t m = n - 1; m-- > 0;)
        after[m] = placed[m + 1] ? m + 1 : after[m + 1];
    for (size_t m = 0; m < n; ++m)
        onChain[m] = placed[m]
            || (onChain[m] && (before[m] == SIZE_MAX || links(before[m], m))
                && (after[m] == SIZE_MAX || links(m, after[m])));
}

// Which of the timed records lie on the chain of dates. Times that rise all through,
// each a step or a few on from the one before (a healthy section), are the chain.
std::vector<uint8_t> chainOfDates(const TimedRecords &t, qint64 n, qint64 step, qint64 readTime)
{
    const std::vector<qint64> &times = t.times, &places = t.places;
    std::vector<uint8_t> onChain(times.size(), 1);
    bool plain = true;
    for (size_t m = 1; m < times.size() && plain; ++m)
        plain = times[m] > times[m - 1]
            && (step <= 0 || (times[m] - times[m - 1]) - (places[m] - places[m - 1]) * step <= JumpLink(step));
    if (plain)
        return onChain;
    // A record lies regularly when it is one, two or three steps from a record that many
    // places before or after it: a damaged neighbour does not spoil its place. Among
    // chains of one length, the one of such records stays.
    const auto steps = [step](qint64 gap, qint64 count) { return std::llabs(gap - count * step) * 8 <= count * step; };
    std::vector<uint8_t> regular(times.size(), 0);
    for (size_t m = 0; m < times.size(); ++m)
        for (size_t k = 1; k <= 3 && !regular[m]; ++k)
            regular[m] = (m >= k && steps(times[m] - times[m - k], qint64(k)))
                || (m + k < times.size() && steps(times[m + k] - times[m], qint64(k)));
    onChain = step > 0 ? longestDateChain(times, places, n - 1, step, regular, readTime)
                       : longestChain(times, regular, true, [](size_t, size_t) { return 0; });
    keepTheRecordInItsPlace(times, places, onChain, step);
    keepTheRecordsInTheirPlaces(times, places, n - 1, step, readTime, onChain);
    return onChain;
}

std::shared_ptr<const SectionDates> decideDates(const uint8_t *records, qint64 n, int size,
                                                const SectionDamageRules &rules)
{
    auto decided = std::make_shared<SectionDates>();
    SectionDates &dates = *decided;
    dates.times = readTimes(records, n, size);
    dates.onChain.assign(size_t(n), 0);
    const qint64 readTime = dropTimesAfterReading(dates.times, rules.latestTime);
    dates.oldestFirst = decideStoredOrder(dates.times, rules);
    const TimedRecords timed = timedRecords(dates);
    dates.step = rules.interval > 0 ? rules.interval : usualStep(timed.times, timed.places);
    const std::vector<uint8_t> onChain = chainOfDates(timed, n, dates.step, readTime);
    for (size_t m = 0; m < timed.records.size(); ++m) {
        if (onChain[m]) {
            dates.onChain[size_t(timed.records[m])] = 1;
            dates.chronological.push_back(timed.records[m]);
        }
    }
    return decided;
}

// ---- Readings

// A count's last reading before a restart this many times the section's typical
// growth above the reading before it is a spike, not the old count's end.
constexpr double kSpikeFactor = 10.0;

// One counting column's valid readings of the records with good dates, oldest first,
// and the measures their steps are judged by.
class ReadingSteps {
public:
    ReadingSteps(const ColumnValues &v, const SectionDates &dates, const CountingColumn &column) : v_(v), dates_(dates)
    {
        for (size_t p = 0; p < v.valid.size(); ++p)
            if (v.valid[p])
                at_.push_back(p);
        double highest = 0.0;
        for (size_t q : at_)
            highest = std::max(highest, v.value[q]);
        const double stepHours = dates.step > 0 ? double(dates.step) / kMsecsPerHour : 1.0;
        std::vector<double> rises, shortRises;
        for (size_t q = 1; q < at_.size(); ++q) {
            const double grew = value(q) - value(q - 1), h = hours(q - 1, q);
            if (grew > 0.0 && h > 0.0) {
                rises.push_back(grew / h);
                if (h <= kLongStepIntervals * stepHours && grew >= kStandstillShare * highest)
                    shortRises.push_back(grew / h);
            }
        }
        bound_ = growthBound(column, rises, shortRises);
        typical_ = median(rises);
    }
    size_t size() const { return at_.size(); }
    double value(size_t q) const { return v_.value[at_[q]]; }
    // Reading q's place among the records with good dates.
    size_t position(size_t q) const { return at_[q]; }
    // The record (stored place) of reading q.
    qint64 record(size_t q) const { return dates_.chronological[at_[q]]; }
    // Whether every record with a good date holds a valid reading.
    bool allValid() const { return at_.size() == v_.valid.size(); }
    double hours(size_t a, size_t b) const
    {
        return double(dates_.times[size_t(record(b))] - dates_.times[size_t(record(a))]) / kMsecsPerHour;
    }
    // A step the meter can count: it never falls nor outgrows the bound.
    bool fits(size_t a, size_t b) const
    {
        const double grew = value(b) - value(a);
        return grew >= 0.0 && withinBound(grew, hours(a, b), bound_, value(b));
    }
    // A step that grows like the section: at most a few times its typical growth over
    // the step's hours.
    bool steady(size_t a, size_t b) const
    {
        return typical_ > 0.0 && value(b) - value(a) <= kSteadyFactor * typical_ * hours(a, b);
    }
    // A step far above the section's growth over its hours.
    bool spike(size_t a, size_t b) const
    {
        return typical_ > 0.0 && value(b) - value(a) > kSpikeFactor * typical_ * hours(a, b);
    }
    // How far a step lies from the section's typical growth over its hours (a ratio,
    // either way; none: infinitely far).
    double offTypical(size_t a, size_t b) const
    {
        const double expected = typical_ * hours(a, b), grew = value(b) - value(a);
        return grew > 0.0 && expected > 0.0 ? std::fabs(std::log(grew / expected))
                                            : std::numeric_limits<double>::infinity();
    }

private:
    const ColumnValues &v_;
    const SectionDates &dates_;
    std::vector<size_t> at_;   // chronological positions of the valid readings
    double bound_ = 0.0;
    double typical_ = 0.0;
};

// Readings of 0 at the section's oldest end, where a new meter began: they show its
// growth but set no level a drop must fall below.
size_t zerosAtStart(const ReadingSteps &s)
{
    size_t zeros = 0;
    while (zeros < s.size() && s.position(zeros) == zeros && s.value(zeros) == 0.0)
        ++zeros;
    return zeros;
}

// The level a drop at reading q must fall below to end the count that began at `from`:
// the lower median of its last few readings (a spike or two before the drop set no
// level, nor the zeros a new meter began with). None (false) where fewer than two
// readings lie before it in its count or none of their steps grew within the bound.
bool levelBefore(const ReadingSteps &s, size_t q, size_t from, size_t zeros, double &level)
{
    const size_t first = q - std::min(q - from, size_t(kLevelRecords));
    if (q - first < 2)
        return false;
    double before[kLevelRecords];
    size_t levels = 0;
    bool grew = false;
    for (size_t r = first; r < q; ++r) {
        // A reading the count reached beyond the bound (a run of spikes, the reading
        // after it) tells no level the meter reached.
        const bool reached = r == from || s.fits(r - 1, r);
        if (r >= zeros && reached)
            before[levels++] = s.value(r);
        grew = grew || (r > first && s.fits(r - 1, r));
    }
    if (levels == 0 || !grew)
        return false;
    double *const lowerMiddle = before + (levels - 1) / 2;
    std::nth_element(before, lowerMiddle, before + levels);
    level = *lowerMiddle;
    return true;
}

// Where the count climbs back over `level` after the drop at q: the first later reading
// at the level or above that the old count's last reading not above it (`old`, from
// `from` on) reaches within the bound. SIZE_MAX: it never does, to the section's end.
size_t climbBack(const ReadingSteps &s, size_t q, size_t from, double level, size_t &old)
{
    for (size_t r = q + 1; r < s.size(); ++r) {
        if (s.value(r) < level)
            continue;
        old = q - 1;
        while (old > from && s.value(old) > s.value(r))
            --old;
        if (s.value(old) <= s.value(r) && s.fits(old, r))
            return r;
    }
    return SIZE_MAX;
}

// Whether the drop at reading q below `level` restarts the count begun at `from`,
// judged on the whole rest of the section. The new count grows from the drop's
// reading (readings that do not fit it are passed over, fewer than it follows). It is a
// restart when the count stays below the level to the section's end, or grows like the
// section until it climbs past the level, its own step there nearer the section's
// growth than the step from the old count's last reading below it, which a chain
// through the drop would take. Readings the old count climbs back over are damage.
bool restartsAt(const ReadingSteps &s, size_t q, size_t from, double level, size_t &back)
{
    size_t old = from;
    back = climbBack(s, q, from, level, old);
    size_t last = q, followed = 0, passedOver = 0;
    bool likeTheSection = true;
    for (size_t r = q + 1; r < std::min(back, s.size()); ++r) {
        if (!s.fits(last, r)) {
            ++passedOver;
            continue;
        }
        ++followed;
        likeTheSection = likeTheSection && s.steady(last, r);
        last = r;
    }
    if (back == SIZE_MAX)
        return followed > 0 && passedOver <= followed;
    return likeTheSection && s.fits(last, back) && s.steady(last, back)
        && s.offTypical(last, back) < s.offTypical(old, back);
}

// Where each count of the column begins: 0, and each restart's first reading; the
// column's end last. The readings below the level of a drop the count climbs back over
// are damaged (`below`, per reading): however many, the chain must not take them.
std::vector<size_t> countStarts(const ReadingSteps &s, std::vector<uint8_t> &below)
{
    const size_t zeros = zerosAtStart(s);
    std::vector<size_t> starts{0};
    below.assign(s.size(), 0);
    for (size_t q = 2; q + 1 < s.size(); ++q) {
        double level = 0.0;
        if (below[q] || !levelBefore(s, q, starts.back(), zeros, level) || !(s.value(q) < level))
            continue;
        size_t back = SIZE_MAX;
        if (restartsAt(s, q, starts.back(), level, back))
            starts.push_back(q);
        else if (back != SIZE_MAX)
            for (size_t r = q; r < back; ++r)
                below[r] = below[r] || s.value(r) < level;
    }
    starts.push_back(s.size());
    return starts;
}

// The readings of one count (from..to) that stay, per position from `from`: the
// longest non-decreasing chain, cut where a step outgrows the bound (the longest piece
// stays, the newer of two as long), and the readings off it that fit between the kept
// ones.
std::vector<uint8_t> keptReadings(const ReadingSteps &s, size_t from, size_t to, const std::vector<uint8_t> &below)
{
    std::vector<double> keys;
    std::vector<uint8_t> rising;
    std::vector<size_t> candidates;
    for (size_t q = from; q < to; ++q) {
        if (below[q])
            continue;
        // A reading below the one stored before it is the likelier damaged one of two
        // chains of one length.
        rising.push_back(candidates.empty() || s.value(q) >= s.value(candidates.back()));
        keys.push_back(s.value(q));
        candidates.push_back(q);
    }
    const std::vector<uint8_t> on = longestChain(keys, rising, false, [](size_t, size_t) { return 0; });
    std::vector<size_t> chain;
    for (size_t c = 0; c < on.size(); ++c)
        if (on[c])
            chain.push_back(candidates[c]);
    size_t bestFrom = 0, bestTo = 0;
    for (size_t a = 0; a < chain.size();) {
        size_t b = a + 1;
        while (b < chain.size() && s.fits(chain[b - 1], chain[b]))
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
    keepReadingsThatFit(from, kept, [&](size_t q) { return s.value(q); }, [&](size_t a, size_t b) { return s.fits(a, b); });
    for (size_t q = from; q < to; ++q)
        kept[q - from] = kept[q - from] && !below[q];
    return kept;
}

// The last one to three kept readings of a count that a drop ends (a restart, or a
// reading below them on the section's newest records) that lie far above the section's
// growth are spikes, not the old count's end: nothing after them in the count tells, as
// readings after a spike otherwise do. `kept`: per position from `from`.
void dropSpikesBeforeADrop(const ReadingSteps &s, size_t from, std::vector<uint8_t> &kept)
{
    constexpr size_t kMostSpikes = 3;
    std::vector<size_t> last;   // the last four kept, newest first
    for (size_t k = kept.size(); k-- > 0 && last.size() <= kMostSpikes;)
        if (kept[k])
            last.push_back(k);
    const size_t most = last.empty() ? 0 : std::min(kMostSpikes, last.size() - 1);
    for (size_t spikes = most; spikes > 0; --spikes) {
        if (!s.spike(from + last[spikes], from + last[spikes - 1]))
            continue;
        for (size_t k = 0; k < spikes; ++k)
            kept[last[k]] = 0;
        return;
    }
}

// Whether a reading after the count's last kept one lies below it: the section ends
// in a drop.
bool endsInADrop(const ReadingSteps &s, size_t from, const std::vector<uint8_t> &kept)
{
    size_t last = kept.size();
    while (last > 0 && !kept[last - 1])
        --last;
    for (size_t k = last; last > 0 && k < kept.size(); ++k)
        if (s.value(from + k) < s.value(from + last - 1))
            return true;
    return false;
}

// The damaged readings and restarts of one column of readings, per stored place.
void decideReadings(const ReadingSteps &s, qint64 n, std::vector<uint8_t> &damaged, std::vector<uint8_t> &restart)
{
    damaged.assign(size_t(n), 1);
    restart.assign(size_t(n), 0);
    std::vector<uint8_t> below;
    const std::vector<size_t> starts = countStarts(s, below);
    for (size_t e = 0; e + 1 < starts.size(); ++e) {
        std::vector<uint8_t> kept = keptReadings(s, starts[e], starts[e + 1], below);
        if (e + 2 < starts.size() || endsInADrop(s, starts[e], kept))
            dropSpikesBeforeADrop(s, starts[e], kept);
        bool first = true;
        for (size_t q = starts[e]; q < starts[e + 1]; ++q) {
            if (!kept[q - starts[e]])
                continue;
            damaged[size_t(s.record(q))] = 0;
            restart[size_t(s.record(q))] = e > 0 && first;
            first = false;
        }
    }
}

// Whether readings never fall nor outgrow the bound, every good-dated record holding
// one: a healthy column, which keeps no lists.
bool healthyReadings(const ReadingSteps &s)
{
    for (size_t q = 1; q < s.size(); ++q)
        if (!s.fits(q - 1, q))
            return false;
    return s.allValid();
}

// ---- Amounts

// Times the section's median amount per operating hour the meter never counts.
constexpr double kFastestRate = 10.0;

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
    if (offset < 0 || offset + 4 > size)
        return false;
    const uint32_t bits = RecordFloatBits(record + offset);
    if ((bits & RecordFloatExponent) == RecordFloatExponent)
        return false;
    float f = 0.0f;
    if (bits != RecordZeroMarker)
        std::memcpy(&f, &bits, sizeof f);
    value = double(f);
    return true;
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
        h.judged[i] = std::max(std::clamp(tp, 0.0, interval), interval / 4.0);
        if (dates.onChain[i])
            h.rated[i] = std::min(tp, interval);
    }
    return h;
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
    for (size_t i = 0; i < n; ++i) {
        valid[i] = recordValue(records + qint64(i) * size, column.offset, size, value[i]);
        if (valid[i] && dates.onChain[i] && value[i] > 0.0)
            rises.push_back(value[i] / stepHours);
    }
    const double bound = growthBound(column, rises);
    perHour = bound;
    damaged.assign(n, 1);
    for (size_t i = 0; i < n; ++i)
        damaged[i] = valid[i] && value[i] >= 0.0 && withinBound(value[i], stepHours, bound, 0.0) ? 0 : 1;
    return std::isfinite(bound) ? bound * stepHours * 1.01 + 1e-6 : std::numeric_limits<double>::infinity();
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
        if (typical > 0.0 && amount > kFastestRate * typical * h.judged[i])
            damaged[i] = 1;
    }
    return rates.size() >= 3 ? ranks.middle : 0.0;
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

bool HeaderReadingAnchors(uint32_t bits, double lowestStart, double mostPerHour, double hoursRun)
{
    // A meter's float integrator and the float amounts of its records round apart: a
    // new meter's tables may begin a little below 0.
    constexpr double kRoundingShare = 1e-5, kRoundingUnit = 1e-3;
    if ((bits & RecordFloatExponent) == RecordFloatExponent || bits == RecordZeroMarker)
        return false;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    const double value = double(f);
    if (value < 0.0 || !(lowestStart >= -(kRoundingShare * value + kRoundingUnit)))
        return false;
    return !(std::isfinite(mostPerHour) && hoursRun > 0.0 && value > mostPerHour * hoursRun);
}

double HoursSinceEarliestDate(qint64 msecs)
{
    return double(msecs - CalendarMsecs(2000, 1, 1, 0, 0, 0)) / kMsecsPerHour;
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
    SectionDamage d;
    n = std::max<qint64>(n, 0);
    // Shared, not copied: every heat system of a section has its dates.
    d.dates_ = rules.datesOf && rules.datesOf->count() == n ? rules.datesOf->dates_ : decideDates(records, n, size, rules);
    const SectionDates &dates = *d.dates_;
    const std::vector<CountingColumn> &columns = rules.columns;
    if (rules.kind == CountingKind::IntervalAmounts) {
        const AmountHours hours = amountHours(records, size, dates, rules);
        for (const CountingColumn &column : columns) {
            std::vector<uint8_t> damaged;
            double perHour = 0.0;
            d.amountBound_.push_back(judgeAmounts(records, size, dates, column, damaged, perHour));
            d.amountPerHour_.push_back(perHour);
            d.amountRate_.push_back(rules.operatingTimeOffset >= 0 ? markTooFast(records, size, column, hours, damaged) : 0.0);
            d.readingDamaged_.push_back(std::move(damaged));
            d.restart_.emplace_back(size_t(n), 0);
        }
        return d;
    }
    const std::vector<uint8_t> healthyColumns = plainlyHealthy(records, size, dates.chronological, dates.times, columns);
    for (size_t c = 0; c < columns.size(); ++c) {
        d.readingDamaged_.emplace_back();
        d.restart_.emplace_back();
        if (healthyColumns[c])
            continue;
        const ColumnValues v = readColumn(records, size, dates.chronological, columns[c].offset);
        const ReadingSteps steps(v, dates, columns[c]);
        if (!healthyReadings(steps))
            decideReadings(steps, n, d.readingDamaged_.back(), d.restart_.back());
    }
    return d;
}

} // namespace protocol
