#include "workstation/reports/workspacechartsource.h"

#include "workstation/reports/reportworkspace.h"

namespace reports {

const GridCells &WorkspaceChartSource::reportGrid() const { return w_.grid(1); }
int WorkspaceChartSource::beginRow() const { return w_.BeginRow; }
int WorkspaceChartSource::endRow() const { return w_.EndRow; }
QString WorkspaceChartSource::periodFromText() const { return w_.box(1).text(); }
QString WorkspaceChartSource::periodToText() const { return w_.box(2).text(); }
QString WorkspaceChartSource::meterNumber() const { return w_.MeterNumberText; }
QString WorkspaceChartSource::meterType() const { return w_.MeterTypeText; }

ChartKind WorkspaceChartSource::chartKind() const
{
    switch (w_.kind()) {
    case ReportKind::Hourly: return ChartKind::Hourly;
    case ReportKind::Daily: return ChartKind::Daily;
    case ReportKind::Monthly: return ChartKind::Monthly;
    case ReportKind::Yearly: return ChartKind::Yearly;
    case ReportKind::Events: return ChartKind::Events;
    }
    return ChartKind::None;
}

QStringList WorkspaceChartSource::eventKinds() const { return w_.box(4).items; }

void WorkspaceChartSource::setBandList(const QStringList &titles)
{
    DropDownBox &bands = w_.box(5);
    bands.items = titles;
    bands.index = titles.isEmpty() ? -1 : 0;
    w_.host().boxChanged(5);
}

QStringList WorkspaceChartSource::bandList() const { return w_.box(5).items; }

} // namespace reports
