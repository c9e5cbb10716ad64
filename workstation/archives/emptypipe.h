#pragma once
// Empty-pipe periods of the measuring channels, as the events table gives them, and
// the hours of one table row they cover.
#include <QDateTime>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace archives {

constexpr int EmptyPipeChannels = 8;

using EmptyPipeInterval = std::pair<QDateTime, QDateTime>;   // begin, end
using EmptyPipeIntervalLists = std::array<std::vector<EmptyPipeInterval>, EmptyPipeChannels>;
using EmptyPipeCounts = std::array<int, EmptyPipeChannels>;

// Counts the rows from line 8 on that hold "Н;16;Пустая труба", by the channel digit
// 21 characters after the start of that text. A digit above 7 or a character that is
// no digit is not counted.
EmptyPipeCounts CountEmptyPipeEvents(const QStringList &tableLines);

// Hours of the row ending at `end` (kind 0 hourly: one hour; 1 daily: one day)
// covered by the intervals of channel a and of channel b (-1: none), the larger of
// the two; 0 for the other kinds.
float EmptyPipeHours(int kind, int channelA, int channelB, const QDateTime &end,
                     const EmptyPipeIntervalLists &intervals);

// The intervals of the channels made ready for the look-ups of a table's rows: in
// milliseconds, by begin, each with the latest end up to it, so a row visits only the
// intervals near its own time rather than every interval of the dump.
class EmptyPipeIndex {
public:
    explicit EmptyPipeIndex(const EmptyPipeIntervalLists &intervals);
    // EmptyPipeHours of these intervals.
    float hours(int kind, int channelA, int channelB, const QDateTime &end) const;

private:
    struct Span {
        qint64 begin = 0, end = 0;
    };
    qint64 coveredMs(int channel, qint64 start, qint64 end) const;

    const EmptyPipeIntervalLists &intervals_;
    bool indexed_ = true;   // false: an interval without a valid time, looked up as it stands
    std::array<std::vector<Span>, EmptyPipeChannels> spans_;
    std::array<std::vector<qint64>, EmptyPipeChannels> latestEnd_;
};

} // namespace archives
