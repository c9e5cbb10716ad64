#pragma once
// A grid of the report workspace shown in a table view: texts, check boxes for the
// flag cells, the locked and generated rows of the header grid in grey. The view never
// edits; presses go to the workspace, which decides.
#include "platform/cell.h"
#include "workstation/reports/reportcontrols.h"

#include <QAbstractTableModel>

namespace reports {
class ReportGrid;
}

class ReportGridModel : public QAbstractTableModel {
public:
    // Which cells are flags depends on the grid.
    ReportGridModel(const reports::ReportGrid &grid, reports::GridId id, QObject *parent);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The workspace changed the grid: rows, texts or the folded rows.
    void refresh();

private:
    bool isFlagCell(Cell at) const;

    const reports::ReportGrid &grid_;
    reports::GridId id_;
};
