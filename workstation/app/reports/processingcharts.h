#pragma once
// The processing window's chart window ChartsWindow and event table EventTableWindow, made on first
// use as windows of the processing window and fed from its workspace.
#include "workstation/app/reports/chartswindow.h"
#include "workstation/app/reports/eventtablewindow.h"
#include "workstation/reports/reportseams.h"
#include "workstation/reports/workspacechartsource.h"

#include <QPointer>
#include <QRect>

class QWidget;

class ProcessingCharts : public reports::ReportCharts {
public:
    ProcessingCharts(reports::ReportWorkspace &workspace, QWidget *owner);
    ~ProcessingCharts() override;

    bool chartVisible() const override;
    void recreateChart() override;
    void showChartPage(bool events) override;
    void setSeries(const QList<QPair<QString, bool>> &series) override;
    void setAxesAutomatic() override;
    void drawValueChart(reports::ReportWorkspace &workspace) override;
    void drawEventChart(reports::ReportWorkspace &workspace) override;
    void showEventTable(reports::ReportWorkspace &workspace, bool allCodes) override;
    void setEventTableRow(int row) override;
    void closeEventTable() override;
    void closeWindows() override;

    ChartsWindow *chart() const { return chart_; }
    EventTableWindow *table() const { return table_; }
    // Where the windows go beside the processing window (its frame), with the settings
    // panel open or not: the chart to its right, the event table below it. Windows made
    // later open there too.
    void place(const QRect &frame, bool panelOpen, int headerWidth, int gridGroupHeight);

private:
    void make();
    void placeChart();
    void placeTable();

    reports::WorkspaceChartSource source_;
    QWidget *owner_;
    QPointer<ChartsWindow> chart_;
    QPointer<EventTableWindow> table_;
    QList<QPair<QString, bool>> series_;
    QRect chartPlace_, tablePlace_;   // null until the processing window was shown
};
