#pragma once
// Report grids written by the tests: rows 0..2 (headings, captions, shown flags) empty,
// data rows added as ";"-separated cells.
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/reportworkspace.h"

#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A report grid of the processing window's columns with no data row yet.
inline reports::ReportGrid reportGridOf()
{
    return reports::ReportGrid(reports::tablecolumn::Count, reports::kFirstDataRow);
}

// Appends `rows` below the grid's last row.
inline void addRows(reports::ReportGrid &grid, const QStringList &rows)
{
    for (const QString &row : rows) {
        const int r = grid.rowCount();
        grid.setRowCount(r + 1);
        const QStringList cells = row.split(QLatin1Char(';'));
        for (int c = 0; c < cells.size(); ++c)
            grid.setCell(Cell{r, c}, cells[c]);
    }
}
