#pragma once
// One cell of a grid, row first: the one way every grid of the four programs is
// addressed (text grids, report grids, the windows' tables, workbook and document
// tables). A single value instead of two ints, so a row and a column can never trade
// places unseen: `grid.cell(Cell{row, column})`.
#include <QHashFunctions>
#include <ostream>

struct Cell {
    int row = 0;
    int column = 0;
};

inline bool operator==(Cell a, Cell b) { return a.row == b.row && a.column == b.column; }
inline bool operator!=(Cell a, Cell b) { return !(a == b); }
// Row by row, as the grids are stored and read.
inline bool operator<(Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.column < b.column; }
inline size_t qHash(Cell cell, size_t seed = 0) { return qHashMulti(seed, cell.row, cell.column); }
inline std::ostream &operator<<(std::ostream &os, Cell cell)
{
    return os << "Cell{" << cell.row << ", " << cell.column << "}";
}
