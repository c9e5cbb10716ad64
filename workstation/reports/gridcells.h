#pragma once
// The report grid as the charts and the event table read it: cells by row and column,
// empty outside the grid.
#include "platform/cell.h"

#include <QString>

namespace reports {

class GridCells {
public:
    virtual ~GridCells() = default;
    virtual int rowCount() const = 0;
    virtual QString cell(Cell at) const = 0;
};

} // namespace reports
