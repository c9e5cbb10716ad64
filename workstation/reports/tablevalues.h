#pragma once
// A record table's cells as numbers. The decoder writes each row once, with its
// decisions on damaged records in the cell's form: an amount and the reading at the
// row's end ("8,5365/629,0400"), " ----" where a damaged or missing record leaves the
// row no growth (" ----/629,0400": the last good reading, or a new count's first
// reading after a restart; " ----/0,00": no reading at all). This is the one place that
// text is read back; totals, the readings block, the time balance and the reference
// workbook decide on these numbers.
#include "platform/cell.h"

#include <QString>

namespace reports {

class GridCells;

struct CellValue {
    enum class Kind : uint8_t {
        Empty,      // nothing written
        Number,     // an amount (and a reading after "/")
        NoGrowth,   // " ----": the row counts nothing in this column
        Text,       // no number (a caption, a mark)
    };
    Kind kind = Kind::Empty;
    double amount = 0;           // Number: the row's amount, mean or hours
    bool hasReading = false;     // a reading after "/" that is the meter's, not the no-reading mark
    double reading = 0;
    int readingDecimals = -1;    // as the reading is shown

    bool isNumber() const { return kind == Kind::Number; }
    // The amount a total takes: a row without growth counts 0; false for no number.
    bool countable(double &value) const
    {
        value = kind == Kind::Number ? amount : 0.0;
        return kind != Kind::Text;
    }
    // The reading before the row's growth (a Number with a reading).
    double readingBefore() const { return reading - amount; }
};

// The cell as numbers.
CellValue ReadCellValue(const QString &text);
inline CellValue CellValueAt(const GridCells &grid, Cell at);

// Whether the row's operating time (column 22) is known and above zero: only such rows
// enter the means. Stated once for the totals, the time balance and the workbook.
bool RowWorked(const CellValue &workingTime);

// The hours of the interval a row of `kind` (0 hourly, 1 daily, 2 monthly, 3 yearly)
// stands for, by the date of its first cell.
double RowIntervalHours(int kind, const QString &dateText);

} // namespace reports

#include "workstation/reports/gridcells.h"

namespace reports {
inline CellValue CellValueAt(const GridCells &grid, Cell at) { return ReadCellValue(grid.cell(at)); }
} // namespace reports
