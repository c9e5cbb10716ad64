// The readings of a section's counting columns: which are damaged (off the longest
// non-decreasing chain that grows no faster than the meter can count) and where the
// meter started a count again.
#include "protocol/damagerules.h"
#include "protocol/recordfloats.h"
#include "protocol/sectiondecision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace protocol::decision {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool withinBound(double step, double hours, double perHour, double reading)
{
    if (!std::isfinite(perHour))
        return true;
    const double room = kDamageRules.floatRoundingShare;
    return step <= perHour * hours * kDamageRules.boundRoundingFactor + room * std::fabs(reading) + room;
}

double growthBound(const CountingColumn &column, const std::vector<double> &risesPerHour,
                   const std::vector<double> &shortRises)
{
    if (column.maxPerHour > 0.0)
        return column.maxPerHour;
    const double typical = risesPerHour.size() < kDamageRules.fewRises && !shortRises.empty()
        ? *std::min_element(shortRises.begin(), shortRises.end())
        : median(risesPerHour);
    return typical > 0.0 ? typical * kDamageRules.boundFactor : std::numeric_limits<double>::infinity();
}

namespace {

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

    // The reading at `record`: false for an invalid one.
    bool read(const uint8_t *record, double &value) const
    {
        const uint32_t bits = RecordFloatBits(record + offset);
        float f = 0.0f;
        if (bits != RecordZeroMarker)
            std::memcpy(&f, &bits, sizeof f);
        value = double(f);
        return (bits & RecordFloatExponent) != RecordFloatExponent;
    }
    // The first reading.
    void start(const uint8_t *record)
    {
        double value = 0.0;
        healthy = read(record, value);
        last = healthy ? value : 0.0;
    }
    // The next reading, `hours` after the one before.
    void take(const uint8_t *record, double hours)
    {
        double value = 0.0;
        bool ok = read(record, value);
        const double grew = value - last;
        if (ok && grew < 0.0) {
            ok = false;
        } else if (ok && grew > 0.0) {
            ok = hours > 0.0;
            // An hour apart (most records) the rise is the growth itself: no division.
            const double rise = hours == 1.0 ? grew : grew / hours;
            slowest = std::min(slowest, rise);
            fastest = std::max(fastest, rise);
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
// time would fetch each record's bytes once per column. A column found unhealthy is
// dropped from the pass.
std::vector<uint8_t> plainlyHealthy(const uint8_t *records, int size, const std::vector<qint64> &order,
                                    const std::vector<qint64> &times, const std::vector<CountingColumn> &columns)
{
    std::vector<HealthPass> state(columns.size());
    std::vector<HealthPass *> live;   // the columns in the record, healthy so far
    int from = size, to = 0;   // the bytes the columns take in a record
    for (size_t c = 0; c < columns.size(); ++c) {
        state[c].offset = columns[c].offset;
        if (columns[c].offset < 0 || columns[c].offset + 4 > size) {
            state[c].healthy = order.empty();
            continue;
        }
        live.push_back(&state[c]);
        from = std::min(from, columns[c].offset);
        to = std::max(to, columns[c].offset + 4);
    }
    const auto drop = [&live](size_t k) {
        live[k] = live.back();
        live.pop_back();
    };
    if (!order.empty()) {
        const uint8_t *first = records + order[0] * size;
        for (size_t k = live.size(); k-- > 0;) {
            live[k]->start(first);
            if (!live[k]->healthy)
                drop(k);
        }
    }
    // Those bytes are asked for some records ahead: records lie far apart, and each is
    // visited once.
    constexpr size_t kAhead = 8;
    qint64 lastTime = order.empty() ? 0 : times[size_t(order[0])];
    for (size_t p = 1; p < order.size() && !live.empty(); ++p) {
        if (p + kAhead < order.size()) {
            // The columns of a heat system span at most three lines.
            const uint8_t *ahead = records + order[p + kAhead] * size;
            __builtin_prefetch(ahead + from);
            __builtin_prefetch(ahead + from + 64);
            __builtin_prefetch(ahead + to - 1);
        }
        const uint8_t *record = records + order[p] * size;
        const qint64 time = times[size_t(order[p])];
        const double hours = double(time - lastTime) / kMsecsPerHour;
        for (size_t k = live.size(); k-- > 0;) {
            live[k]->take(record, hours);
            if (!live[k]->healthy)
                drop(k);
        }
        lastTime = time;
    }
    std::vector<uint8_t> healthy(columns.size(), 0);
    for (size_t c = 0; c < columns.size(); ++c) {
        const HealthPass &column = state[c];
        const double bound = columns[c].maxPerHour > 0.0 ? columns[c].maxPerHour : column.slowest * kDamageRules.boundFactor;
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

// Whether a reading of a column of known bound exceeds what the meter counts at that
// bound in every hour its clock can have run up to the record (`time`): no reading,
// whatever the section's few records tell (of two readings, neither chains the other).
bool beyondEveryHour(const CountingColumn &column, double value, qint64 time)
{
    const double hours = HoursSinceEarliestDate(time);
    return column.maxPerHour > 0.0 && hours > 0.0 && !withinBound(value, hours, column.maxPerHour, value);
}

// One counting column's valid readings of the records with good dates, oldest first,
// and the measures their steps are judged by.
class ReadingSteps {
public:
    ReadingSteps(const ColumnValues &v, const SectionDates &dates, const CountingColumn &column)
        : v_(v), dates_(dates), perDay_(column.maxPerDay)
    {
        for (size_t p = 0; p < v.valid.size(); ++p)
            if (v.valid[p] && !beyondEveryHour(column, v.value[p], dates.times[size_t(dates.chronological[p])]))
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
                if (h <= kDamageRules.longStepIntervals * stepHours && grew >= kDamageRules.standstillShare * highest)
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
    // The end of reading q's interval (msecs since 1970).
    qint64 time(size_t q) const { return dates_.times[size_t(record(q))]; }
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
        return grew >= 0.0 && withinBound(grew, hours(a, b), bound_, value(b))
            && (perDay_ <= 0.0 || !nextDays(a, b) || withinBound(grew, 24.0, perDay_ / 24.0, value(b)));
    }
    // Whether readings a and b are of two days one after the other (a record at 24:00
    // is its day's): the one step a day bound holds (over longer steps the hour's
    // bound takes what a reading of a wrong date put off).
    bool nextDays(size_t a, size_t b) const
    {
        const auto dayOf = [this](size_t q) {
            const qint64 t = dates_.times[size_t(record(q))] - 1;
            return t >= 0 ? t / kMsecsPerDay : (t + 1) / kMsecsPerDay - 1;
        };
        return dayOf(b) - dayOf(a) == 1;
    }
    // A step that grows like the section: at most a few times its typical growth over
    // the step's hours.
    bool steady(size_t a, size_t b) const
    {
        return typical_ > 0.0 && value(b) - value(a) <= kDamageRules.steadyFactor * typical_ * hours(a, b);
    }
    // A step far above the section's growth over its hours.
    bool spike(size_t a, size_t b) const
    {
        return typical_ > 0.0 && value(b) - value(a) > kDamageRules.spikeFactor * typical_ * hours(a, b);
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
    double perDay_ = 0.0;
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
    constexpr size_t kLevelReadings = kDamageRules.levelReadings;
    const size_t first = q - std::min(q - from, kLevelReadings);
    if (q - first < 2)
        return false;
    double before[kLevelReadings];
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

// Whether a finer section of the meter saw the count start again within reading q's
// interval (after the reading before it, up to its own end).
bool finerSawARestart(const ReadingSteps &s, size_t q, const std::vector<qint64> &finerRestarts)
{
    const auto after = std::upper_bound(finerRestarts.begin(), finerRestarts.end(), s.time(q - 1));
    return after != finerRestarts.end() && *after <= s.time(q);
}

// Where each count of the column begins: 0, and each restart's first reading; the
// column's end last. The readings below the level of a drop the count climbs back over
// are damaged (`below`, per reading): however many, the chain must not take them. A
// drop on the newest reading has no rest of the section to tell: a restart only where
// a finer section saw one in its interval.
std::vector<size_t> countStarts(const ReadingSteps &s, const std::vector<qint64> &finerRestarts,
                                std::vector<uint8_t> &below)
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
    const size_t newest = s.size() - 1;
    double level = 0.0;
    if (s.size() > 2 && !below[newest] && levelBefore(s, newest, starts.back(), zeros, level)
        && s.value(newest) < level && finerSawARestart(s, newest, finerRestarts))
        starts.push_back(newest);
    starts.push_back(s.size());
    return starts;
}

// The longest piece of the chain whose links fit (the newer of two as long). A step
// that outgrows the bound cuts the chain unless one reading left out joins the two
// sides within it: the reading that outgrew the bound, or the one before it (of two
// that could go, the one whose neighbours then grow more like the section, on a tie
// the one that outgrew it). That reading alone is damaged: one spiked record never
// costs the readings on either side of it.
std::vector<size_t> longestFittingPiece(const ReadingSteps &s, const std::vector<size_t> &chain)
{
    std::vector<size_t> best, piece;
    for (size_t c = 0; c < chain.size(); ++c) {
        const size_t q = chain[c];
        if (piece.empty() || s.fits(piece.back(), q)) {
            piece.push_back(q);
            continue;
        }
        const size_t last = piece.back();
        const bool leaveThis = c + 1 < chain.size() && s.fits(last, chain[c + 1]);
        const bool leaveLast = piece.size() >= 2 && s.fits(piece[piece.size() - 2], q);
        if (leaveThis && (!leaveLast || s.offTypical(last, chain[c + 1]) <= s.offTypical(piece[piece.size() - 2], q)))
            continue;
        if (leaveLast) {
            piece.back() = q;
            continue;
        }
        if (piece.size() >= best.size())
            best = piece;
        piece.assign(1, q);
    }
    return piece.size() >= best.size() ? piece : best;
}

// The readings of one count (from..to) that stay, per position from `from`: the
// longest fitting piece of the longest non-decreasing chain, and the readings off it
// that fit between the kept ones.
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
    std::vector<uint8_t> kept(to - from, 0);
    for (size_t q : longestFittingPiece(s, chain))
        kept[q - from] = 1;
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
    constexpr size_t kMostSpikes = kDamageRules.mostSpikesBeforeADrop;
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
void decideColumn(const ReadingSteps &s, qint64 n, const std::vector<qint64> &finerRestarts,
                  std::vector<uint8_t> &damaged, std::vector<uint8_t> &restart)
{
    damaged.assign(size_t(n), 1);
    restart.assign(size_t(n), 0);
    std::vector<uint8_t> below;
    const std::vector<size_t> starts = countStarts(s, finerRestarts, below);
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

} // namespace

ColumnsDecided decideReadings(const uint8_t *records, qint64 n, int size, const SectionDates &dates,
                              const std::vector<CountingColumn> &columns)
{
    ColumnsDecided out;
    out.damaged.resize(columns.size());
    out.restart.resize(columns.size());
    const std::vector<uint8_t> healthyColumns = plainlyHealthy(records, size, dates.chronological, dates.times, columns);
    for (size_t c = 0; c < columns.size(); ++c) {
        // The quick pass knows no bound by the day.
        if (healthyColumns[c] && columns[c].maxPerDay <= 0.0)
            continue;
        const ColumnValues v = readColumn(records, size, dates.chronological, columns[c].offset);
        const ReadingSteps steps(v, dates, columns[c]);
        if (!healthyReadings(steps))
            decideColumn(steps, n, columns[c].finerRestarts, out.damaged[c], out.restart[c]);
    }
    return out;
}

} // namespace protocol::decision

namespace protocol {

bool HeaderReadingAnchors(uint32_t bits, double lowestStart, double mostPerHour, double hoursRun)
{
    if ((bits & RecordFloatExponent) == RecordFloatExponent || bits == RecordZeroMarker)
        return false;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    const double value = double(f);
    if (value < 0.0 || !(lowestStart >= -(kDamageRules.headerRoundingShare * value + kDamageRules.headerRoundingUnit)))
        return false;
    return !(std::isfinite(mostPerHour) && hoursRun > 0.0 && value > mostPerHour * hoursRun);
}

} // namespace protocol
