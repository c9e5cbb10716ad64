#pragma once
// The archive processing window as the chart and event-table windows see it, over a
// report grid the test writes.
#include "workstation/reports/chartsource.h"
#include "workstation/reports/tests/testgrid.h"

struct FakeChartSource : reports::ChartSource {
    reports::ReportGrid grid = reportGridOf();
    int first = 3, last = 3;
    QString from, to;
    QString number = QStringLiteral("12345"), type = QStringLiteral("Дравел");
    reports::ChartKind kind = reports::ChartKind::Hourly;
    QStringList kinds, bands;

    const reports::GridCells &reportGrid() const override { return grid; }
    int beginRow() const override { return first; }
    int endRow() const override { return last; }
    QString periodFromText() const override { return from; }
    QString periodToText() const override { return to; }
    QString meterNumber() const override { return number; }
    QString meterType() const override { return type; }
    reports::ChartKind chartKind() const override { return kind; }
    QStringList eventKinds() const override { return kinds; }
    void setBandList(const QStringList &titles) override { bands = titles; }
    QStringList bandList() const override { return bands; }
};

// A value row: date and time, then columns 2.. as given, the rest " ----".
inline QString valueRow(const QString &dateTime, const QStringList &values)
{
    QStringList cells = dateTime.split(QLatin1Char(';'));
    cells << values;
    while (cells.size() < 24)
        cells << QStringLiteral(" ----");
    return cells.join(QLatin1Char(';'));
}
