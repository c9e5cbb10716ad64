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

} // namespace archives
