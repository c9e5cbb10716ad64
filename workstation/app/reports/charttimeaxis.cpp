/*
 * Keeps a category axis labelled at round times: whenever the range changes, the old categories
 * are dropped and new ones placed from the axis's present limits.
 */
#include "workstation/app/reports/charttimeaxis.h"

#include "workstation/reports/chartdata.h"

#include <algorithm>

namespace {

constexpr int kMaxTicks = 12;

} // namespace

ChartTimeAxis::ChartTimeAxis(const QString &format, QObject *parent) : QCategoryAxis(parent), format_(format)
{
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    connect(this, &QValueAxis::rangeChanged, this, [this] { placeTicks(); });
}

void ChartTimeAxis::setTimeRange(double minMs, double maxMs)
{
    setRange(minMs, maxMs);
    // setRange signals only a real change, so this call places the ticks when the limits stay the
    // same.
    placeTicks();
}

void ChartTimeAxis::setTimeRange(const QDateTime &min, const QDateTime &max)
{
    setTimeRange(double(min.toMSecsSinceEpoch()), double(max.toMSecsSinceEpoch()));
}

QDateTime ChartTimeAxis::minTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(min()));
}

QDateTime ChartTimeAxis::maxTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(max()));
}

void ChartTimeAxis::placeTicks()
{
    // Keeps a range signal raised while the categories are edited from starting a second placement
    // inside the first.
    if (placing_)
        return;
    placing_ = true;
    for (const QString &label : categoriesLabels())
        remove(label);
    const std::vector<double> ticks = reports::RoundTimeTicks(min(), max(), kMaxTicks);
    // A first tick before min() pulls the start down with it, so the first category never begins
    // after its own end.
    setStartValue(ticks.empty() ? min() : std::min(min(), ticks.front()));
    for (double t : ticks)
        append(QDateTime::fromMSecsSinceEpoch(qint64(t)).toString(format_), t);
    placing_ = false;
}
