#pragma once
// What the chart and event-table windows read of the archive processing window: the
// report grid and the period rows, the period boxes' texts, the meter, the report
// kind, the event-kind list (ComboBox4) and the band list (ComboBox5) they write.
#include "workstation/reports/chartdata.h"
#include "workstation/reports/gridcells.h"

#include <QString>
#include <QStringList>

namespace reports {

class ChartSource {
public:
    virtual ~ChartSource() = default;
    virtual const GridCells &reportGrid() const = 0;
    virtual int beginRow() const = 0;   // -1 when the period has no first row
    virtual int endRow() const = 0;
    virtual QString periodFromText() const = 0;   // ComboBox1
    virtual QString periodToText() const = 0;     // ComboBox2
    virtual QString meterNumber() const = 0;
    virtual QString meterType() const = 0;
    virtual ChartKind chartKind() const = 0;
    virtual QStringList eventKinds() const = 0;   // ComboBox4
    virtual void setBandList(const QStringList &titles) = 0;   // ComboBox5
    virtual QStringList bandList() const = 0;
};

} // namespace reports
