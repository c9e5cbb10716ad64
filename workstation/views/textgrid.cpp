/*
 * Keeps the grid's texts in one flat vector, row after row, with a stride of capacity_ slots that
 * can be wider than the visible columns_. Shrinking empties the slots that drop out but keeps the
 * storage, so slots outside the visible grid are empty and growing back needs no clearing. The row
 * helpers and the comparison go through cell and setCell, which read as empty and ignore writes
 * outside the grid.
 */
#include "workstation/views/textgrid.h"

#include <algorithm>

namespace ws {

namespace {
const QString kEmpty;
}

TextGrid::TextGrid(int columns, int rows)
    : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)), capacity_(std::max(columns, 0))
{
    cells_.resize(size_t(rows_) * size_t(capacity_));
}

void TextGrid::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    if (rows < rows_)
        std::fill(cells_.begin() + ptrdiff_t(rows) * capacity_, cells_.begin() + ptrdiff_t(rows_) * capacity_,
                  QString());
    // At least doubling keeps row-by-row growth cheap: 10 columns going from 2 to 3 rows need 30
    // slots and get 40.
    if (size_t(rows) * size_t(capacity_) > cells_.size())
        cells_.resize(std::max(size_t(rows) * size_t(capacity_), cells_.size() * 2));
    rows_ = rows;
}

void TextGrid::setColumnCount(int columns)
{
    columns = std::max(columns, 0);
    if (columns > capacity_) {
        // A new stride changes the index of the texts: going from capacity 3 to 5, row 1 column 2
        // moves from index 5 to 7.
        std::vector<QString> wider(size_t(rows_) * size_t(columns));
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < columns_; ++c)
                wider[size_t(r) * size_t(columns) + size_t(c)] = std::move(cells_[size_t(r) * size_t(capacity_) + size_t(c)]);
        cells_ = std::move(wider);
        capacity_ = columns;
    } else {
        for (int r = 0; r < rows_; ++r)
            for (int c = columns; c < columns_; ++c)
                cells_[size_t(r) * size_t(capacity_) + size_t(c)].clear();
    }
    columns_ = columns;
}

// The reference points into cells_, so copy the text before resizing the grid.
const QString &TextGrid::cell(Cell at) const
{
    if (at.row < 0 || at.row >= rows_ || at.column < 0 || at.column >= columns_)
        return kEmpty;
    return cells_[size_t(at.row) * size_t(capacity_) + size_t(at.column)];
}

void TextGrid::setCell(Cell at, const QString &text)
{
    if (at.row < 0 || at.row >= rows_ || at.column < 0 || at.column >= columns_)
        return;
    QString &cell = cells_[size_t(at.row) * size_t(capacity_) + size_t(at.column)];
    if (cell != text)
        cell = text;
}

void TextGrid::clearRow(int row, int firstColumn, int lastColumn)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        setCell(Cell{row, c}, QString());
}

bool TextGrid::isEmptyRow(int row, int firstColumn, int lastColumn) const
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        if (!cell(Cell{row, c}).isEmpty())
            return false;
    return true;
}

bool TextGrid::operator==(const TextGrid &other) const
{
    if (rows_ != other.rows_ || columns_ != other.columns_)
        return false;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            if (cell(Cell{r, c}) != other.cell(Cell{r, c}))
                return false;
    return true;
}

} // namespace ws
