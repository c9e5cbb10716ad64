#include "workstation/archives/emptypipe.h"

#include <algorithm>

namespace archives {

EmptyPipeCounts CountEmptyPipeEvents(const QStringList &lines)
{
    static const QString kMark = QStringLiteral("Н;16;Пустая труба");
    EmptyPipeCounts counts{};
    for (int i = 8; i < lines.size(); ++i) {
        const int at = lines[i].indexOf(kMark);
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

} // namespace

float EmptyPipeHours(int kind, int channelA, int channelB, const QDateTime &end,
                     const EmptyPipeIntervalLists &intervals)
{
    QDateTime start;
    if (kind == 0)
        start = end.addSecs(-3600);
    else if (kind == 1)
        start = end.addDays(-1);
    else
        return 0.0f;
    qint64 best = 0;
    for (int channel : {channelA, channelB}) {
        if (channel >= 0 && channel < EmptyPipeChannels)
            best = std::max(best, coveredMs(intervals[channel], start, end));
    }
    return float(double(best) / 3600000.0);
}

} // namespace archives
