#pragma once
// The report grid as the charts, the event table and the period's figures read it:
// cells by row and column, empty outside the grid, and their values as numbers.
#include "platform/cell.h"
#include "workstation/archives/cellvalue.h"

#include <QString>

namespace reports {

class GridCells {
public:
    virtual ~GridCells() = default;
    virtual int rowCount() const = 0;
    virtual QString cell(Cell at) const = 0;
    // The cell as numbers: the values a table was handed over with, else its text read
    // by the one parser.
    virtual archives::CellValue value(Cell at) const { return archives::ReadCellValue(cell(at)); }
};

} // namespace reports
