#pragma once
// The time axis of both charts: a category axis over milliseconds of naive local time
// whose labels stand at round times (hours, days or months by the span shown) and are
// placed again whenever the range changes (a zoom, the arrow keys, a new chart).
#include <QCategoryAxis>
#include <QDateTime>

class ChartTimeAxis : public QCategoryAxis {
    Q_OBJECT
public:
    ChartTimeAxis(const QString &format, QObject *parent = nullptr);

    void setTimeRange(double minMs, double maxMs);
    void setTimeRange(const QDateTime &min, const QDateTime &max);
    QDateTime minTime() const;
    QDateTime maxTime() const;

private:
    void placeTicks();

    QString format_;
    bool placing_ = false;
};
