#pragma once
// The parts of the section decision (sectiondamage.h) its files share: dates
// (sectiondates.cpp), readings (sectionreadings.cpp) and amounts (sectionamounts.cpp).
// Each judges what the section's records hold with the numbers of kDamageRules.
#include "protocol/sectiondamage.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace protocol::decision {

constexpr double kMsecsPerHour = 3600000.0;
constexpr qint64 kMsecsPerDay = 86400000;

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

double median(std::vector<double> values);

// Whether a reading may grow by `step` in `hours`: the bound, with room for float32
// rounding at the reading's size.
bool withinBound(double step, double hours, double perHour, double reading);

// The bound a column's steps keep to, per hour: the configured one, else many times
// the median of its rising steps per hour; none when it never rises. Of a few steps the
// slowest of those over at most a few intervals tells (`shortRises`, when given): among so
// few, a spike or two on the newest records set the median themselves.
double growthBound(const CountingColumn &column, const std::vector<double> &risesPerHour,
                   const std::vector<double> &shortRises = {});

// Dates: which records' dates are damaged, the stored order and the step.
std::shared_ptr<const SectionDates> decideDates(const uint8_t *records, qint64 n, int size,
                                                const SectionDamageRules &rules);

// Readings: per column, the damaged readings and the restarts, per stored record
// (empty lists for a column without damage).
struct ColumnsDecided {
    std::vector<std::vector<uint8_t>> damaged, restart;
};
ColumnsDecided decideReadings(const uint8_t *records, qint64 n, int size, const SectionDates &dates,
                              const std::vector<CountingColumn> &columns);

// Amounts: per column, the damaged amounts, the most an interval holds, the most an
// hour holds and the median per operating hour.
struct AmountsDecided {
    std::vector<std::vector<uint8_t>> damaged;
    std::vector<double> bound, perHour, rate;
};
AmountsDecided decideAmounts(const uint8_t *records, int size, const SectionDates &dates, const SectionDamageRules &rules);

} // namespace protocol::decision
