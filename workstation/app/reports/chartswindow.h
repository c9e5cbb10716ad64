#pragma once
// ChartsWindow, the archive and event charts: page "Default" with the value chart Chart1
// (Series1..Series21 for report columns 2..22) and its check list, page "GraphMes"
// with the event chart Chart2, a band per event kind and object, and its group list.
// The data come from the archive processing window through a ChartSource; the event
// chart works with the event table EventTableWindow.
#include "workstation/app/reports/chartlinelayer.h"
#include "workstation/app/reports/charttimeaxis.h"
#include "workstation/reports/chartsource.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QChart;
class QChartView;
class QColorDialog;
class QAction;
class QCategoryAxis;
class QLineSeries;
class QListWidget;
class QPrinter;
class QStackedWidget;
class QToolButton;
class QValueAxis;
class EventTableWindow;

class ChartsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartsWindow(QWidget *parent = nullptr);
    ~ChartsWindow() override;

    void setSource(reports::ChartSource *source) { source_ = source; }
    void setEventTable(EventTableWindow *table) { eventTable_ = table; }
    // Where printing goes (the program's printer by default).
    void setPrinter(QPrinter *printer) { printer_ = printer; }
    // Asks for a series colour; ColorDialog1 by default.
    void setColorChooser(std::function<bool(QColor &)> chooser) { chooseColor_ = std::move(chooser); }

    // "GraphMes" for the events kind, "Default" otherwise.
    void showEventPage(bool events);
    bool eventPageShown() const;

    // CheckListBox1's items (from the chart-parameter grid) and Series1..21 titles.
    void setSeriesItems(const QStringList &names, const std::vector<bool> &ticked);
    void setSeriesTitles(const QStringList &titles);
    // Both axes of Chart1 back to limits taken from the data.
    void setAutomaticAxes();

    void drawValueChart();
    void drawEventChart();

    // Handlers.
    void applyDepthView();
    void applyStairs();
    void tickAllSeries();
    void applyPointers();
    void printValueChart();
    void printEventChart();
    void tickAllGroups();
    void showTickedSeries();
    void showTickedGroups();
    void pressSeriesItem(int index, Qt::MouseButton button, int x);
    void moveByKey(int key, Qt::KeyboardModifiers modifiers);
    QString eventAxisLabel(double value) const;
    void pickEventPoint(int series, int pointIndex);

    QChart *valueChart() const { return valueChart_; }
    QChart *eventChart() const { return eventChart_; }
    QChartView *valueView() const { return valueView_; }
    QChartView *eventView() const { return eventView_; }
    ChartLineLayer *valueLayer() const { return valueLayer_; }
    ChartLineLayer *eventLayer() const { return eventLayer_; }
    QListWidget *seriesList() const { return seriesList_; }
    QListWidget *groupList() const { return groupList_; }
    QColor seriesColor(int k) const;   // Series k, 1..21

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A chart title's period goes on a second line: a narrow window cuts the end of a
    // line, never the meter number on the first.
    static constexpr const char *kTitlePeriodBreak = "<br>";

    QWidget *buildValuePage();
    QWidget *buildEventPage();
    void applyValueRanges();
    void applyEventRanges(double top);
    // The chosen period's span, for a chart with nothing to draw.
    bool periodSpan(double &min, double &max) const;
    void moveBottomAxis(QChart *chart, double days);
    void moveLeftAxis(QChart *chart, double by);
    void printChart(QChartView *view);
    static void tickAll(QListWidget *list);
    // The chart's title, its lines broken further where the chart is too narrow for
    // them (the chart would cut them short); as made while the view is not shown. The
    // width is the view's, or the one it is being resized to.
    void fitTitle(QChartView *view, int width = -1);
    // The event bands' titles on the left axis and in the legend, broken at blanks into
    // lines where the chart is too narrow to show them on one (QtCharts cuts them short);
    // the width as for fitTitle.
    void fitBandLabels(int width = -1);
    // Width the event chart's texts have: the view's less the chart's margins.
    int eventChartContentWidth(int width) const;

    reports::ChartSource *source_ = nullptr;
    EventTableWindow *eventTable_ = nullptr;
    QPrinter *printer_ = nullptr;
    std::function<bool(QColor &)> chooseColor_;

    QStackedWidget *notebook_ = nullptr;
    QChart *valueChart_ = nullptr;
    QChart *eventChart_ = nullptr;
    QChartView *valueView_ = nullptr;
    QChartView *eventView_ = nullptr;
    ChartTimeAxis *valueTimeAxis_ = nullptr;
    QValueAxis *valueAxis_ = nullptr;
    ChartTimeAxis *eventTimeAxis_ = nullptr;
    QCategoryAxis *eventAxis_ = nullptr;
    ChartLineLayer *valueLayer_ = nullptr;
    ChartLineLayer *eventLayer_ = nullptr;
    std::array<QLineSeries *, reports::kValueSeries> series_{};
    std::vector<QLineSeries *> bands_;
    std::vector<int> bandTags_;
    QListWidget *seriesList_ = nullptr;
    QListWidget *groupList_ = nullptr;
    QColorDialog *colorDialog_ = nullptr;
    std::array<QColor, reports::kValueSeries> colors_{};
    std::array<QToolButton *, 8> buttons_{};   // ToolButton1..ToolButton7 at their numbers
    // The 3D switch: ToolButton1 on the value page, the same switch on the event page.
    QAction *depthSwitch_ = nullptr;
    bool autoX_ = true, autoY_ = true;
    QString valueTitle_, eventTitle_;   // as made, before any break for the width
};
