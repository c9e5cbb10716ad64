// The value chart (ChartsWindow's Chart1) of 2000 hourly rows and 21 series, built from the
// report grid and drawn offscreen: once with a " ----" gap every sixth row, once
// without gaps; and, for scale, the same gap-free data as plain QtCharts line series.
//
//   bench_archive_chart [runs = 9]
#include "bench/support/benchsupport.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/app/reports/chartswindow.h"
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/reportworkspace.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QToolButton>
#include <QValueAxis>
#include <cstdio>
#include <vector>

namespace {

// Times chart drawing from an in-memory report grid. A source object owns the grid and lends it to
// the form by reference; each timed run rebuilds the chart and grabs it as an image, and the
// caller gets the median in milliseconds. The plain variant reads the same kind of grid through
// BuildArchiveSeries but bypasses the form. Filling the grid stays outside the timers, so the
// figures compare chart work alone.
constexpr int kRows = 2000;
constexpr int kFirstRow = reports::kFirstDataRow;

// The report grid: 2000 hourly rows of columns 2..22 after the three heading rows.
reports::ReportGrid benchGrid(bool gaps)
{
    reports::ReportGrid grid(archives::tablecolumn::Count, kFirstRow + kRows);
    const QDate start(2019, 3, 1);
    for (int i = 0; i < kRows; ++i) {
        const int row = kFirstRow + i;
        // Hours run from 1 to 24 within a day: i = 23 is 01.03.19 24:00 and i = 24 is 02.03.19
        // 1:00.
        grid.setCell(Cell{row, reports::tablecolumn::Date}, start.addDays(i / 24).toString(QStringLiteral("dd.MM.yy")));
        grid.setCell(Cell{row, reports::tablecolumn::Time}, QString::number(i % 24 + 1) + QStringLiteral(":00"));
        for (int c = reports::tablecolumn::Q; c <= reports::tablecolumn::Tp; ++c) {
            // A gap blanks the row in all series at once: i = 5, 11, 17 and so on, 333 of the 2000
            // rows.
            const bool gap = gaps && i % 6 == 5;
            // The numbers carry a decimal comma: column 2 at i = 0 gives 20 + 26 = 46, written
            // 46,5.
            grid.setCell(Cell{row, c}, gap ? QStringLiteral(" ----") : QString::number(c * 10 + (i * 7 + c * 13) % 37) + QStringLiteral(",5"));
        }
    }
    return grid;
}

struct BenchSource : reports::ChartSource {
    explicit BenchSource(bool gaps) : grid(benchGrid(gaps)) {}
    reports::ReportGrid grid;
    QStringList bands;
    const reports::GridCells &reportGrid() const override { return grid; }
    int beginRow() const override { return kFirstRow; }
    int endRow() const override { return kFirstRow + kRows - 1; }
    QString periodFromText() const override { return QStringLiteral("01.03.19"); }
    // Fixed text that must follow kRows: the last row, i = 1999, falls 83 days after 1 March, on
    // 23 May.
    QString periodToText() const override { return QStringLiteral("23.05.19"); }
    QString meterNumber() const override { return QStringLiteral("12345"); }
    QString meterType() const override { return QStringLiteral("Дравел"); }
    reports::ChartKind chartKind() const override { return reports::ChartKind::Hourly; }
    QStringList eventKinds() const override { return {}; }
    void setBandList(const QStringList &titles) override { bands = titles; }
    QStringList bandList() const override { return bands; }
};

// Milliseconds to build the chart from the grid and draw it into an image, flat or in 3D.
double buildAndDraw(bool gaps, int runs, bool depth = false)
{
    // Declared before the form, which is given its address, so that it is destroyed after the
    // form.
    BenchSource source(gaps);
    ChartsWindow form;
    form.setSource(&source);
    form.resize(1200, 800);
    // The button is looked up by its object name and clicked before the timing loop, so the switch
    // itself is not counted.
    if (depth)
        form.findChild<QToolButton *>(QStringLiteral("ToolButton1"))->click();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        form.setAutomaticAxes();
        form.drawValueChart();
        // grab() paints the widget synchronously, so the time covers the painting as well as the
        // building of the chart.
        const QImage image = form.valueView()->grab().toImage();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (image.isNull())
            std::fprintf(stderr, "empty image\n");
    }
    return bench::median(times);
}

// The gap-free data as 21 QtCharts line series, drawn the same way.
double plainSeries(int runs)
{
    BenchSource source(false);
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        auto *chart = new QChart;
        auto *x = new QDateTimeAxis;
        auto *y = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        chart->legend()->hide();
        // Inside the timed part, so extracting the points from the grid counts here too.
        const auto series = reports::BuildArchiveSeries(source.grid, kFirstRow, kFirstRow + kRows - 1);
        for (const auto &points : series) {
            auto *line = new QLineSeries;
            QList<QPointF> list;
            list.reserve(qsizetype(points.size()));
            for (const auto &p : points)
                list << QPointF(p.x, p.y);
            line->replace(list);
            chart->addSeries(line);
            // An axis can be attached only after both it and the series have been added to the
            // chart.
            line->attachAxis(x);
            line->attachAxis(y);
        }
        x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(series[0].front().x)),
                    QDateTime::fromMSecsSinceEpoch(qint64(series[0].back().x)));
        y->setRange(0, 300);
        // The view takes ownership of the chart with its axes and series, and frees them at the
        // end of each run, after the time has been taken.
        QChartView view(chart);
        view.resize(1030, 760);
        const QImage image = view.grab().toImage();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        if (image.isNull())
            std::fprintf(stderr, "empty image\n");
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which loads the platform plugin in its constructor; a value
    // already set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    buildAndDraw(true, 1);   // warm up fonts and caches
    const double withGaps = buildAndDraw(true, runs);
    const double withoutGaps = buildAndDraw(false, runs);
    // Drawn with gaps, so it compares with the first figure, not with the gap-free one.
    const double inDepth = buildAndDraw(true, runs, true);
    const double plain = plainSeries(runs);
    std::printf("value chart, 2000 rows x 21 series, median of %d:\n", runs);
    std::printf("  gap every sixth row   %8.1f ms\n", withGaps);
    std::printf("  no gaps               %8.1f ms\n", withoutGaps);
    std::printf("  ratio gaps / no gaps  %8.2f\n", withoutGaps > 0 ? withGaps / withoutGaps : 0.0);
    std::printf("  3D view, gaps         %8.1f ms\n", inDepth);
    std::printf("  plain QtCharts lines, no gaps %8.1f ms\n", plain);
    return 0;
}
