/*
 * Keeps one chart window and one event table for the processing window and puts them beside it.
 * The drawing and table calls go through make(), which creates what is lacking, links the two
 * windows and applies the remembered series. Series and places may be set before the windows
 * exist; they are kept and applied on creation. The other calls do nothing while their window is
 * missing, and closing only hides, so a later call finds the same windows.
 */
#include "workstation/app/reports/processingcharts.h"

#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

ProcessingCharts::ProcessingCharts(reports::ReportWorkspace &workspace, QWidget *owner)
    : source_(workspace), owner_(owner)
{
}

// The windows hold a pointer to source_ and must go before it. If the owner has already destroyed
// them as its children, the guarded pointers are null and delete does nothing.
ProcessingCharts::~ProcessingCharts()
{
    delete chart_;
    delete table_;
}

void ProcessingCharts::make()
{
    if (!chart_) {
        chart_ = new ChartsWindow(owner_);
        // The window flag makes this a separate window although it has a parent; without it the
        // widget would be drawn inside the owner.
        chart_->setWindowFlag(Qt::Window);
        chart_->setSource(&source_);
        placeChart();
    }
    if (!table_) {
        table_ = new EventTableWindow(owner_);
        table_->setWindowFlag(Qt::Window);
        table_->setSource(&source_);
        placeTable();
    }
    // The links are renewed on each call, since either window may have just been made anew.
    chart_->setEventTable(table_);
    table_->setChartWindow(chart_);
    QStringList names;
    std::vector<bool> ticked;
    for (const auto &s : series_) {
        names << s.first;
        ticked.push_back(s.second);
    }
    // An empty series list leaves the chart's own items and titles in place.
    if (!names.isEmpty()) {
        chart_->setSeriesItems(names, ticked);
        chart_->setSeriesTitles(names);   // the legend names the report's own columns
    }
}

bool ProcessingCharts::chartVisible() const
{
    return chart_ && chart_->isVisible();
}

// A new chart window in the bounds and visibility of the old one.
void ProcessingCharts::recreateChart()
{
    if (!chart_)
        return;
    const QRect bounds = chart_->geometry();
    const bool shown = chart_->isVisible();
    // Deleting clears the guarded pointer, which is what makes make() build a new window and give
    // the table its address. Bounds and visibility had to be read before this.
    delete chart_;
    make();
    chart_->setGeometry(bounds);
    chart_->setVisible(shown);
}

void ProcessingCharts::showChartPage(bool events)
{
    if (chart_)
        chart_->showEventPage(events);
}

void ProcessingCharts::setSeries(const QList<QPair<QString, bool>> &series)
{
    series_ = series;
    // Without a chart the list just waits in series_ for the first make().
    if (chart_)
        make();
}

void ProcessingCharts::setAxesAutomatic()
{
    if (chart_)
        chart_->setAutomaticAxes();
}

// The argument is not used: the chart reads through source_, bound to the workspace given at
// construction.
void ProcessingCharts::drawValueChart(reports::ReportWorkspace &)
{
    make();
    chart_->showEventPage(false);
    chart_->show();
    chart_->drawValueChart();
}

void ProcessingCharts::drawEventChart(reports::ReportWorkspace &)
{
    make();
    chart_->showEventPage(true);
    chart_->show();
    chart_->drawEventChart();
}

void ProcessingCharts::showEventTable(reports::ReportWorkspace &, bool allCodes)
{
    make();
    table_->FillEventTable(allCodes);
    table_->show();
}

void ProcessingCharts::setEventTableRow(int row)
{
    if (table_)
        table_->setCurrentRow(row);
}

void ProcessingCharts::closeEventTable()
{
    if (table_)
        table_->hide();
}

void ProcessingCharts::closeWindows()
{
    if (chart_)
        chart_->hide();
    if (table_)
        table_->hide();
}

void ProcessingCharts::place(const QRect &frame, bool panelOpen, int headerWidth, int gridGroupHeight)
{
    // The screen the processing window stands on, not always the first one.
    const QScreen *screen = owner_ && owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int d = panelOpen ? 1 : 0;
    const QRect all = screen->geometry(), work = screen->availableGeometry();
    // Never narrower or lower than a window that can still show its chart or rows.
    constexpr int kLeastWidth = 320, kLeastHeight = 200;
    // With a frame at left 100, 800 wide, and an open panel with a header width of 200, the chart
    // starts at 700. On a screen ending at 1920 it gets 1220 in width. The + 1 is there because
    // QRect::right() is the last pixel inside.
    const int left = frame.left() + frame.width() - d * headerWidth;
    chartPlace_ = QRect(left, frame.top(), std::max(kLeastWidth, all.right() + 1 - left),
                        std::max(kLeastHeight, frame.height() - d * gridGroupHeight));
    // The table starts where the chart's height, before its minimum, ends: top 50, height 600 and
    // a group height of 150 give 500 with the panel open, 650 with it closed.
    const int top = frame.top() + frame.height() - d * gridGroupHeight;
    tablePlace_ = QRect(frame.left(), top, std::max(kLeastWidth, all.right() + 1 - frame.left()),
                        std::max(kLeastHeight, work.bottom() + 1 - top));
    placeChart();
    placeTable();
}

// Does nothing until place() has stored a rectangle, so a window made earlier keeps its default
// position.
void ProcessingCharts::placeChart()
{
    if (chart_ && !chartPlace_.isNull())
        chart_->setGeometry(chartPlace_);
}

void ProcessingCharts::placeTable()
{
    if (table_ && !tablePlace_.isNull())
        table_->setGeometry(tablePlace_);
}
