// The dates of a section's records: which are damaged (off the longest chain of records
// whose times follow the stored order), the stored order and the step between records.
#include "protocol/damagerules.h"
#include "protocol/recordfloats.h"
#include "protocol/recordtimes.h"
#include "protocol/sectiondecision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace protocol::decision {

namespace {

// How far a chain link's offset (its time less its place's steps) may fall (a clock set
// back by less than an interval) and rise (a clock set forward, days the meter wrote no
// record).
qint64 CompressedLink(qint64 step) { return qint64(double(step) * kDamageRules.clockBackShare); }
qint64 JumpLink(qint64 step)
{
    return std::max(qint64(kDamageRules.clockForwardDays * 24 * kMsecsPerHour),
                    qint64(kDamageRules.clockForwardIntervals * double(step)));
}
// Whether `gap` is `count` intervals, within the share of an interval a regular record
// keeps to.
bool regularGap(qint64 gap, qint64 count, qint64 step)
{
    return double(std::llabs(gap - count * step)) <= kDamageRules.regularShare * double(count * step);
}

// Whether a link from timed record `b` to `m` spends more places than its time and `m`'s
// operating time (a running count; NaN: none) grew more hours than passed over it: the
// newer record's date is off (a neighbour's repeated beside a spoilt record), as no
// meter counts more hours than pass.
bool outlastsItsLink(const std::vector<qint64> &times, const std::vector<qint64> &places,
                     const std::vector<double> &operatingTime, size_t b, size_t m, qint64 step)
{
    if (operatingTime.empty() || step <= 0 || (places[m] - places[b]) * step <= times[m] - times[b])
        return false;
    const double hours = double(times[m] - times[b]) / kMsecsPerHour;
    return operatingTime[m] - operatingTime[b] > hours * kDamageRules.operatingHoursPerHour;
}

// Records before one that a chain link to it is judged over one by one; a link over
// more records fits (a clock set back a long way repeats many times).
constexpr size_t kFewSkipped = kDamageRules.linksJudgedOneByOne;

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
                                    : std::min(qint64(kDamageRules.readingTimeIntervals * double(step)), std::llabs(readTime - (times[m] + (lastPlace - places[m]) * step)));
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
                                      const std::vector<double> &operatingTime, qint64 lastPlace, qint64 step,
                                      const std::vector<uint8_t> &regular, qint64 readTime)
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
        // they fit, unless the operating time outlasts them, else they fall short.
        qint64 skippedBelow = -1;   // the latest time passed over, not after times[m]
        for (size_t b = m; b-- > 0 && m - b <= kFewSkipped;) {
            if (times[b] < times[m] && offsets[m] - offsets[b] <= jump)
                take({score[b], qint64(b)},
                     skippedBelow < times[b] && !outlastsItsLink(times, places, operatingTime, b, m, step), false);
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
        const bool oneStep = before[m] >= 0 && regularGap(times[m] - times[size_t(before[m])], 1, step);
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
    if (double(later) > kDamageRules.laterRecordsShare * double(timed))
        return -1;
    for (qint64 &t : times)
        if (t > latest)
            t = -1;
    return latest - qint64(kDamageRules.hoursAfterReading * kMsecsPerHour);
}

// Whether the readings of record `later` lie below those of record `earlier` in more
// counting columns than above them.
bool readingsFall(const uint8_t *records, int size, qint64 earlier, qint64 later,
                  const std::vector<CountingColumn> &columns)
{
    const auto reading = [&](qint64 r, int offset, double &value) {
        return RecordReading(records + r * size + offset, value);
    };
    int rises = 0, falls = 0;
    for (const CountingColumn &column : columns) {
        double a = 0.0, b = 0.0;
        if (column.offset < 0 || column.offset + 4 > size || !reading(earlier, column.offset, a)
            || !reading(later, column.offset, b))
            continue;
        rises += b > a;
        falls += b < a;
    }
    return falls > rises;
}

bool decideStoredOrder(const std::vector<qint64> &times, const uint8_t *records, int size,
                       const SectionDamageRules &rules)
{
    if (rules.orderKnown)
        return rules.oldestFirstOtherwise;
    StoredOrderVotes votes;
    qint64 last = -1, lastAt = -1;
    std::pair<qint64, qint64> link{-1, -1};   // the records of the first link that votes
    for (size_t i = 0; i < times.size(); ++i) {
        const qint64 t = times[i];
        if (t < 0)
            continue;
        if (last >= 0 && t != last) {
            ++(t > last ? votes.rising : votes.falling);
            if (link.first < 0)
                link = t > last ? std::make_pair(lastAt, qint64(i)) : std::make_pair(qint64(i), lastAt);
        }
        last = t;
        lastAt = qint64(i);
    }
    const bool oldestFirst = votes.oldestFirst(rules.oldestFirstOtherwise);
    // One link alone (a section of two records) is one date a damaged byte turns: it
    // outvotes the model's order only where the readings grow along it too (two records
    // stored the other way round), not where they fall (a date off). Amounts tell nothing.
    if (votes.rising + votes.falling == 1 && oldestFirst != rules.oldestFirstOtherwise
        && rules.kind == CountingKind::Readings && readingsFall(records, size, link.first, link.second, rules.columns))
        return rules.oldestFirstOtherwise;
    return oldestFirst;
}

// The records with a time, oldest first by their stored place (which counts the
// records without a time too).
struct TimedRecords {
    std::vector<qint64> records, times, places;
    std::vector<double> operatingTime;   // a running count's readings (NaN: none); empty: no such count
};

TimedRecords timedRecords(const SectionDates &dates, const uint8_t *records, int size,
                          const SectionDamageRules &rules)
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
    // A running operating time (readings of a 'B' meter) tells how many hours at least
    // passed between two records.
    const int tp = rules.operatingTimeOffset;
    if (rules.kind == CountingKind::Readings && tp >= 0 && tp + 4 <= size)
        for (const qint64 r : t.records) {
            const uint32_t bits = RecordFloatBits(records + r * size + tp);
            float f = 0.0f;
            if (bits != RecordZeroMarker)
                std::memcpy(&f, &bits, sizeof f);
            t.operatingTime.push_back((bits & RecordFloatExponent) == RecordFloatExponent ? std::nan("") : double(f));
        }
    return t;
}

// A section this short (a KM-5's four months) may hold as many spoiled records as good
// ones, and a chain through two of them can outgrow the good ones' (two records dated
// 2001, or two months off the same way, with the newest record after them).
constexpr qint64 kShortSection = kDamageRules.shortSectionRecords;

// Whether a record at `place` ends where the dump's reading time puts that place: the
// newest within the step before the reading, each older one a step further back (with
// an eighth of a step of room for months of unequal length).
bool whereTheReadingPutsIt(qint64 time, qint64 place, qint64 lastPlace, qint64 step, qint64 readTime)
{
    const qint64 back = lastPlace - place, room = qint64(double(step) * kDamageRules.placeRoomShare);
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
            && (step <= 0 || (times[m] - times[m - 1]) - (places[m] - places[m - 1]) * step <= JumpLink(step))
            && !outlastsItsLink(times, places, t.operatingTime, m - 1, m, step);
    if (plain)
        return onChain;
    // A record lies regularly when it is one, two or three steps from a record that many
    // places before or after it: a damaged neighbour does not spoil its place. Among
    // chains of one length, the one of such records stays.
    const auto steps = [step](qint64 gap, qint64 count) { return regularGap(gap, count, step); };
    std::vector<uint8_t> regular(times.size(), 0);
    for (size_t m = 0; m < times.size(); ++m)
        for (size_t k = 1; k <= kDamageRules.regularNeighbours && !regular[m]; ++k)
            regular[m] = (m >= k && steps(times[m] - times[m - k], qint64(k)))
                || (m + k < times.size() && steps(times[m + k] - times[m], qint64(k)));
    onChain = step > 0 ? longestDateChain(times, places, t.operatingTime, n - 1, step, regular, readTime)
                       : longestChain(times, regular, true, [](size_t, size_t) { return 0; });
    keepTheRecordInItsPlace(times, places, onChain, step);
    keepTheRecordsInTheirPlaces(times, places, n - 1, step, readTime, onChain);
    return onChain;
}

} // namespace

std::shared_ptr<const SectionDates> decideDates(const uint8_t *records, qint64 n, int size,
                                                const SectionDamageRules &rules)
{
    auto decided = std::make_shared<SectionDates>();
    SectionDates &dates = *decided;
    dates.times = readTimes(records, n, size);
    dates.onChain.assign(size_t(n), 0);
    const qint64 readTime = dropTimesAfterReading(dates.times, rules.latestTime);
    dates.oldestFirst = decideStoredOrder(dates.times, records, size, rules);
    const TimedRecords timed = timedRecords(dates, records, size, rules);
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

} // namespace protocol::decision
