#pragma once
// The report grid as the charts and the event table read it: cells by column and row,
// empty outside the grid.
#include <QString>

namespace reports {

class GridCells {
public:
    virtual ~GridCells() = default;
    virtual int rowCount() const = 0;
    virtual QString cell(int column, int row) const = 0;
};

} // namespace reports
