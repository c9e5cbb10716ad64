/*
 * Adapts a workspace to the ChartSource interface by holding a reference and reading through it in
 * each override, so chart code can work without knowing the workspace.
 */
#pragma once
// The processing window's workspace as the chart and event-table windows read it.
#include "workstation/reports/chartsource.h"

namespace reports {

class ReportWorkspace;

class WorkspaceChartSource : public ChartSource {
public:
    explicit WorkspaceChartSource(ReportWorkspace &workspace) : w_(workspace) {}
    const GridCells &reportGrid() const override;
    int beginRow() const override;
    int endRow() const override;
    QString periodFromText() const override;
    QString periodToText() const override;
    QString meterNumber() const override;
    QString meterType() const override;
    ChartKind chartKind() const override;
    QStringList eventKinds() const override;
    void setBandList(const QStringList &titles) override;
    QStringList bandList() const override;

private:
    // Not owned: the workspace must outlive this object.
    ReportWorkspace &w_;
};

} // namespace reports
