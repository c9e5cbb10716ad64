#pragma once
// A record table's cells as numbers (archives/cellvalue.h), and the rules a period's
// figures share on them.
#include "platform/cell.h"
#include "workstation/archives/cellvalue.h"

#include <QDate>
#include <QString>

namespace reports {

class GridCells;

using archives::CellValue;
using archives::ReadCellValue;

// The cell as numbers, as the grid holds them.
inline CellValue CellValueAt(const GridCells &grid, Cell at);

// Whether the row's operating time (column 22) is known and above zero: only such rows
// enter the means. Stated once for the totals, the time balance and the workbook.
bool RowWorked(const CellValue &workingTime);

// The hours of the interval a row of `kind` (0 hourly, 1 daily, 2 monthly, 3 yearly)
// stands for, by the date of its first cell.
double RowIntervalHours(int kind, const QString &dateText);

// Whether a period of days from `from` to `to` is named by its month ("за Декабрь
// 2025г."): both in one month, to its last day. Any other is named by its dates. The
// statement's title and the reference workbook's name a period alike.
bool PeriodNamedByItsMonth(const QDate &from, const QDate &to);

// An instant as a note names it: the date and its row's time ("31.12.2025 24:00"), or
// the date alone for a row of a day, which has no time of its own.
QString InstantText(const QString &date, const QString &time);

} // namespace reports

#include "workstation/reports/gridcells.h"

namespace reports {
inline CellValue CellValueAt(const GridCells &grid, Cell at) { return grid.value(at); }
} // namespace reports
