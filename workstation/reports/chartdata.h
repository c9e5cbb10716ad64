#pragma once
// What the archive and event charts draw, without a widget: captions, titles and
// period texts, a row's time, the values of the value chart with their gaps, the
// bands of the event chart, the left-axis labels of the bands, and the stair points.
// Times are milliseconds since the epoch of the naive local date-time.
#include "workstation/reports/gridcells.h"
#include "workstation/reports/reportgridcolumns.h"

#include <QColor>
#include <QPointF>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <array>
#include <vector>

namespace reports {

enum class ChartKind { None, Hourly, Daily, Monthly, Yearly, Events };

constexpr int kValueSeries = tablecolumn::Tp - tablecolumn::Q + 1; // Series1..Series21 draw Q..Tp

// Series1..Series21 in their colours.
const std::array<QColor, kValueSeries> &ValueSeriesColors();

// The period box's text as the chart shows it: "01.03.19" stays for hourly and daily,
// becomes "03.19" monthly and "2019 г." yearly (two-digit years above 69 are 19yy).
QString ChartPeriodText(ChartKind kind, const QString &boxText);
QString ArchiveChartCaption(ChartKind kind);   // empty: the caption stays
// Prefix + number + " (" + type + ")" + " за " first, or " с " first " по " last;
// `periodBreak` stands for the blank before the period ("<br>" puts the period on a
// line of its own in a chart title, so a narrow window never cuts the meter number).
// empty when no kind is chosen. The period texts are taken as they are.
QString ArchiveChartTitle(ChartKind kind, const QString &number, const QString &type, const QString &first,
                          const QString &last, const QString &periodBreak = QStringLiteral(" "));
QString EventChartTitle(const QString &number, const QString &type, const QString &first, const QString &last,
                        const QString &periodBreak = QStringLiteral(" "));

// A title's lines broken further at blanks, so that none is wider than `width` as
// `textWidth` measures it; a word wider than that stands alone on its line. Lines that
// fit stay as they are.
QStringList WrapTitleLines(const QStringList &lines, int width, const std::function<int(const QString &)> &textWidth);

// A row's time: date "dd.mm.yy" plus time "h:mm[:ss]", "24:00" read as "23:59".
// False when either cannot be read.
bool ChartRowTime(const QString &date, const QString &time, double &x);
// A cell's amount (its reading after "/" is no point); false for " ----", an empty
// cell or one that is not a number (all gaps).
bool ChartCellValue(const archives::CellValue &cell, double &value);

struct ChartPoint {
    double x = 0;
    double y = 0;
    bool null = false;   // breaks the line here; drawn neither as a point nor a line end
};
using ChartPoints = std::vector<ChartPoint>;

// The value chart's 21 series from the period rows first..last; rows whose date or
// time is "Итого" and rows without a readable time are skipped.
std::array<ChartPoints, kValueSeries> BuildArchiveSeries(const GridCells &grid, int first, int last);

// One band of the event chart: a line at 10, 20, 30 ... per event kind and object.
struct EventBand {
    QString title;   // EventShortText of the first row
    int tag = 0;     // EventSeriesTag of the first row
    double level = 0;
    ChartPoints points;   // ascending x
};
// The bands of the event-kind entries ("code object", or "122 ", "98 ") from the
// period rows first..last that `visible` keeps.
std::vector<EventBand> BuildEventBands(const GridCells &grid, int first, int last, const QStringList &entries,
                                       const std::vector<bool> &visible);
// The left axis label of value v: the title of band v / 10 for a multiple of 10,
// else nothing; nothing for a band that is not there.
QString EventAxisLabel(double v, const QStringList &titles);
// Whether a band is shown: its object group item ticked and enabled, and so its
// parameter group item when it has one.
bool EventBandActive(int tag, const std::vector<bool> &ticked, const std::vector<bool> &enabled);

// Round places for the ticks of a time axis over [min, max] (milliseconds of naive local
// time): every 1, 2, 5, 10, 15 or 30 minutes, 1, 2, 3, 6 or 12 hours, 1, 2, 5 or 10 days,
// 1, 2, 3 or 6 months, or 1, 2, 5, 10... years, whichever is the finest step that puts at
// most `maxTicks` ticks into the span. Hours fall on the hours of the day, days at
// midnight, months on their first day, years on 1 January.
std::vector<double> RoundTimeTicks(double min, double max, int maxTicks);
// The span a chart with nothing to draw shows: from the first period date's midnight to
// the midnight that ends the last; false when a date cannot be read.
bool ChartPeriodSpan(const QString &from, const QString &to, double &min, double &max);

// The polyline of one unbroken run: as it is, or in stairs (horizontal then vertical)
// or inverted stairs (vertical then horizontal).
enum class StairMode { None, Stairs, Inverted };
std::vector<QPointF> StepPoints(const std::vector<QPointF> &run, StairMode mode);

} // namespace reports
