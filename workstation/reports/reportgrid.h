#pragma once
// One grid of the archive processing window as texts: the report grid (headings,
// captions, shown flags, then the records of the loaded table), the header, footer,
// chart and reference parameter grids. Rows can be marked hidden (height 0), as the
// window folds the data rows away. Statements, charts and exports read it; widgets
// only show it. Each cell's value as numbers is kept beside its text: the decoder's own
// values when it handed the table over, else the text read once, when first asked for.
#include "workstation/reports/gridcells.h"

#include <QString>
#include <vector>

namespace reports {

class ReportGrid : public GridCells {
public:
    explicit ReportGrid(int columns = 0, int rows = 0);
    ReportGrid(const ReportGrid &) = default;
    ReportGrid &operator=(const ReportGrid &) = default;

    int columnCount() const { return columns_; }
    int rowCount() const override { return rows_; }
    // Rows added are empty and shown; rows beyond the new count are dropped.
    void setRowCount(int rows);

    // Empty beyond the grid; writes beyond it are ignored.
    QString cell(Cell at) const override;
    void setCell(Cell at, const QString &text);
    archives::CellValue value(Cell at) const override;
    // The cell's value as its writer made it, for the text just set: it stands until
    // the text changes.
    void setValue(Cell at, const archives::CellValue &value);
    bool contains(Cell at) const
    {
        return at.column >= 0 && at.column < columns_ && at.row >= 0 && at.row < rows_;
    }

    bool isRowHidden(int row) const;
    void setRowHidden(int row, bool hidden);
    // Rows from `firstRow` to the end hidden or shown at once.
    void setRowsHidden(int firstRow, bool hidden);

    // Column widths in pixels; -1 is a column that is never seen.
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

private:
    int columns_;
    int rows_ = 0;
    std::vector<QString> cells_;      // row-major, columns_ per row
    // Values beside the cells: known ones, or none yet (read from the text when asked).
    mutable std::vector<archives::CellValue> values_;
    mutable std::vector<bool> valueKnown_;
    std::vector<bool> hidden_;
    std::vector<int> widths_;
};

} // namespace reports
