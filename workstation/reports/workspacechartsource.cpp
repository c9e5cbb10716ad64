/*
 * Answers chart requests by asking the workspace at the moment of the call, so no value is kept
 * here and the charts see its present grid, period and lists. Writing goes through setBandList
 * alone, which replaces the band box and then tells the host.
 */
#include "workstation/reports/workspacechartsource.h"

#include "workstation/reports/reportworkspace.h"

namespace reports {

const GridCells &WorkspaceChartSource::reportGrid() const { return w_.reportGrid(); }
int WorkspaceChartSource::beginRow() const { return w_.period().begin; }
int WorkspaceChartSource::endRow() const { return w_.period().end; }
QString WorkspaceChartSource::periodFromText() const { return w_.periodFromText(); }
QString WorkspaceChartSource::periodToText() const { return w_.periodToText(); }
QString WorkspaceChartSource::meterNumber() const { return w_.meterNumberText(); }
QString WorkspaceChartSource::meterType() const { return w_.meterTypeText(); }

ChartKind WorkspaceChartSource::chartKind() const
{
    switch (w_.kind()) {
    case ReportKind::Hourly: return ChartKind::Hourly;
    case ReportKind::Daily: return ChartKind::Daily;
    case ReportKind::Monthly: return ChartKind::Monthly;
    case ReportKind::Yearly: return ChartKind::Yearly;
    case ReportKind::Events: return ChartKind::Events;
    }
    // Reached only for a kind outside the five cases; without a default label a compiler can warn
    // when a new kind is added.
    return ChartKind::None;
}

QStringList WorkspaceChartSource::eventKinds() const { return w_.box(BoxId::EventKinds).items; }

void WorkspaceChartSource::setBandList(const QStringList &titles)
{
    DropDownBox &bands = w_.box(BoxId::ChartBands);
    bands.items = titles;
    bands.index = titles.isEmpty() ? -1 : 0;
    // Comes last so that the host finds the titles and the index already matching; index -1 goes
    // with an empty list.
    w_.host().boxChanged(BoxId::ChartBands);
}

QStringList WorkspaceChartSource::bandList() const { return w_.box(BoxId::ChartBands).items; }

} // namespace reports
