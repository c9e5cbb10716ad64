/*
 * Counts the empty-pipe begin events in the lines of an events table and works out how many hours
 * of an hourly or daily row such periods cover. EmptyPipeHours walks whole interval lists, while
 * EmptyPipeIndex prepares them once and reaches the sums by binary search. When an interval or the
 * row's time is invalid, the index hands the look-up to EmptyPipeHours, so a change to one way of
 * summing must be made in the other too.
 */
#include "workstation/archives/emptypipe.h"

#include <algorithm>

namespace archives {

EmptyPipeCounts CountEmptyPipeEvents(const QStringList &lines)
{
    static const QString kMark = QStringLiteral("Н;16;Пустая труба");
    EmptyPipeCounts counts{};
    for (int i = 8; i < lines.size(); ++i) {
        const int at = lines[i].indexOf(kMark);
        // The mark is 17 characters long and four more lie between its end and the digit; a line
        // that stops sooner is skipped, since at() needs an index in range.
        if (at < 0 || at + 21 >= lines[i].size())
            continue;
        const QChar c = lines[i].at(at + 21);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7'))
            ++counts[c.unicode() - '0'];
    }
    return counts;
}

namespace {

// Covered time in milliseconds of [start, end] by the channel's intervals.
qint64 coveredMs(const std::vector<EmptyPipeInterval> &list, const QDateTime &start, const QDateTime &end)
{
    qint64 sum = 0;
    for (const EmptyPipeInterval &iv : list) {
        if (iv.first <= end && iv.second >= start)
            sum += std::max(start, iv.first).msecsTo(std::min(end, iv.second));
    }
    return sum;
}

// The start of the hour or day that ends at `end`; false for any other kind of row.
bool periodStart(int kind, const QDateTime &end, QDateTime *start)
{
    if (kind == 0)
        *start = end.addSecs(-3600);
    else if (kind == 1)
        *start = end.addDays(-1);
    else
        return false;
    return true;
}

} // namespace

float EmptyPipeHours(int kind, int channelA, int channelB, const QDateTime &end,
                     const EmptyPipeIntervalLists &intervals)
{
    QDateTime start;
    if (!periodStart(kind, end, &start))
        return 0.0f;
    // The larger cover wins and the two are not added: 30 minutes on one channel and 15 on the
    // other give 1800000 ms, or 0.5 hours.
    qint64 best = 0;
    for (int channel : {channelA, channelB}) {
        if (channel >= 0 && channel < EmptyPipeChannels)
            best = std::max(best, coveredMs(intervals[channel], start, end));
    }
    return float(double(best) / 3600000.0);
}

// Keeps a reference to the lists, so they must outlive the index and stay unchanged. An invalid
// time stops the build midway; the partial spans are then never read.
EmptyPipeIndex::EmptyPipeIndex(const EmptyPipeIntervalLists &intervals) : intervals_(intervals)
{
    for (int c = 0; c < EmptyPipeChannels; ++c) {
        std::vector<Span> &spans = spans_[size_t(c)];
        for (const EmptyPipeInterval &iv : intervals[size_t(c)]) {
            if (!iv.first.isValid() || !iv.second.isValid()) {
                indexed_ = false;
                return;
            }
            spans.push_back({iv.first.toMSecsSinceEpoch(), iv.second.toMSecsSinceEpoch()});
        }
        // A clock that went back leaves them out of order; the sums do not mind.
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        // Ends need not rise with the begins, but their running maximum never falls, which the
        // binary search needs: ends 50, 30, 70 become 50, 50, 70.
        std::vector<qint64> &latest = latestEnd_[size_t(c)];
        latest.reserve(spans.size());
        for (const Span &span : spans)
            latest.push_back(latest.empty() ? span.end : std::max(latest.back(), span.end));
    }
}

// For spans 0-50, 10-30 and 60-70 and a row 40-65, the search starts at the first span; it adds
// 10, the second ends too early, and the third adds 5, giving 15.
qint64 EmptyPipeIndex::coveredMs(int channel, qint64 start, qint64 end) const
{
    const std::vector<Span> &spans = spans_[size_t(channel)];
    const std::vector<qint64> &latest = latestEnd_[size_t(channel)];
    // Before the first interval whose latest end reaches start, none ends after it.
    size_t i = size_t(std::lower_bound(latest.begin(), latest.end(), start) - latest.begin());
    qint64 sum = 0;
    for (; i < spans.size() && spans[i].begin <= end; ++i) {
        if (spans[i].end >= start)
            sum += std::min(end, spans[i].end) - std::max(start, spans[i].begin);
    }
    return sum;
}

float EmptyPipeIndex::hours(int kind, int channelA, int channelB, const QDateTime &end) const
{
    if (!indexed_ || !end.isValid())
        return EmptyPipeHours(kind, channelA, channelB, end, intervals_);
    QDateTime start;
    if (!periodStart(kind, end, &start))
        return 0.0f;
    const qint64 from = start.toMSecsSinceEpoch(), to = end.toMSecsSinceEpoch();
    qint64 best = 0;
    for (int channel : {channelA, channelB}) {
        if (channel >= 0 && channel < EmptyPipeChannels)
            best = std::max(best, coveredMs(channel, from, to));
    }
    return float(double(best) / 3600000.0);
}

} // namespace archives
