/*
 * Holds the cells in flat row-major arrays, with a text and a number form of each side by side.
 * setCell marks the number form unknown, value() then reads it from the text and keeps it, and
 * setValue supplies it directly. A writer with its own value therefore calls setCell first and
 * setValue after it.
 */
#include "workstation/reports/reportgrid.h"

#include <algorithm>

namespace reports {

namespace {
constexpr int kDefaultColumnWidth = 30;
}

ReportGrid::ReportGrid(int columns, int rows)
    : columns_(std::max(columns, 0)), widths_(size_t(std::max(columns, 0)), kDefaultColumnWidth)
{
    setRowCount(rows);
}

void ReportGrid::setRowCount(int rows)
{
    rows_ = std::max(rows, 0);
    // The column count does not change here, so cutting or extending the end leaves each remaining
    // cell at its index: with 3 columns, row 2 column 1 stays at 7.
    cells_.resize(size_t(rows_) * size_t(columns_));
    values_.resize(cells_.size());
    valueKnown_.resize(cells_.size(), false);
    hidden_.resize(size_t(rows_), false);
}

QString ReportGrid::cell(Cell at) const
{
    return contains(at) ? cells_[size_t(at.row) * size_t(columns_) + size_t(at.column)] : QString();
}

void ReportGrid::setCell(Cell at, const QString &text)
{
    if (!contains(at))
        return;
    const size_t i = size_t(at.row) * size_t(columns_) + size_t(at.column);
    cells_[i] = text;
    valueKnown_[i] = false;
}

archives::CellValue ReportGrid::value(Cell at) const
{
    if (!contains(at))
        return archives::CellValue{};
    const size_t i = size_t(at.row) * size_t(columns_) + size_t(at.column);
    if (!valueKnown_[i]) {
        // The value arrays are mutable, so this const read can fill them and later calls skip the
        // parsing.
        values_[i] = archives::ReadCellValue(cells_[i]);
        valueKnown_[i] = true;
    }
    return values_[i];
}

void ReportGrid::setValue(Cell at, const archives::CellValue &value)
{
    if (!contains(at))
        return;
    const size_t i = size_t(at.row) * size_t(columns_) + size_t(at.column);
    values_[i] = value;
    valueKnown_[i] = true;
}

bool ReportGrid::isRowHidden(int row) const
{
    return row >= 0 && row < rows_ && hidden_[size_t(row)];
}

void ReportGrid::setRowHidden(int row, bool hidden)
{
    if (row >= 0 && row < rows_)
        hidden_[size_t(row)] = hidden;
}

void ReportGrid::setRowsHidden(int firstRow, bool hidden)
{
    for (int r = std::max(firstRow, 0); r < rows_; ++r)
        hidden_[size_t(r)] = hidden;
}

int ReportGrid::columnWidth(int column) const
{
    // 0 stands for a column outside the grid, apart from the -1 of an unseen one.
    return column >= 0 && column < columns_ ? widths_[size_t(column)] : 0;
}

void ReportGrid::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < columns_)
        widths_[size_t(column)] = width;
}

} // namespace reports
