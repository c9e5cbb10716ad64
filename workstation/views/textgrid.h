#pragma once
// A grid of cell texts addressed as the list grids are: row 0 holds the captions,
// column 0 the row pointer. The rules of the object list and the parameter table
// write into it; the windows show it. Cells outside the grid read as empty.
#include "platform/cell.h"

#include <QString>
#include <vector>

namespace ws {

class TextGrid {
public:
    explicit TextGrid(int columns = 0, int rows = 0);

    int rowCount() const { return rows_; }
    int columnCount() const { return columns_; }
    // Rows or columns that go are emptied; new ones start empty.
    void setRowCount(int rows);
    void setColumnCount(int columns);

    const QString &cell(Cell at) const;
    void setCell(Cell at, const QString &text);
    void clearRow(int row, int firstColumn, int lastColumn);
    bool isEmptyRow(int row, int firstColumn, int lastColumn) const;
    // Same size and the same text in every cell.
    bool operator==(const TextGrid &other) const;
    bool operator!=(const TextGrid &other) const { return !(*this == other); }

private:
    int columns_;
    int rows_;
    std::vector<QString> cells_;   // rows * kept column capacity
    int capacity_;                 // columns per stored row
};

} // namespace ws
