/*
 * Turns per-column sums that the caller already holds into formatted cells of a report grid. Both
 * public writers share writeSums for the columns from Q on; they differ in the label cell they
 * fill and in how the row is found. The period writer counts back from the grid's end, while the
 * day writer is handed its row. The temperature difference is read back from cells written just
 * before it, so the order of writes within a row matters.
 */
#include "workstation/reports/reporttotals.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/tablevalues.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kColumns = col::Count;

QString fixed(double v, int decimals)
{
    return numfmt::floatToStrF(v, numfmt::FloatFormat::Fixed, 7, decimals);
}

void writeMeans(ReportGrid &grid, int row, const PeriodColumnSums &s)
{
    grid.setCell(Cell{row, col::Date}, QStringLiteral("Среднее"));
    // Blanked first, because the row may still hold text from before, and the columns past V3 get
    // no mean.
    for (int c = col::Time; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, QString());
    // A period without counted rows keeps its label and blank cells, which also avoids a division
    // by zero.
    if (s.counted == 0)
        return;
    for (int c = col::Q; c <= col::V3; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(QStringLiteral("0.00"),
                                                 s.signedSums[size_t(c)] / double(s.counted)));
}

// The sums of a totals row: columns Q on (the caller writes its date and time cells).
void writeSums(ReportGrid &grid, int row, const PeriodColumnSums &s, const TotalsRules &rules)
{
    const auto &t = s.totals;
    for (int c = col::Q; c <= col::T4; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    // t1-t2 of the shown means.
    const double t1 = CellValueAt(grid, Cell{row, col::T1}).amount;
    // Relies on the loop above having written this row's T1 and T2 cells already.
    const double t2 = CellValueAt(grid, Cell{row, col::T2}).amount;
    grid.setCell(Cell{row, col::T1MinusT2}, numfmt::formatFloat(rules.formats[col::T1MinusT2], t1 - t2));
    for (int c = col::TAtm; c <= col::P3; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    grid.setCell(Cell{row, col::Tp}, fixed(double(t[col::Tp]), 2));
    float faults = 0;
    for (int c = col::FirstCounter; c <= col::LastCounter; ++c)
        faults += float(t[size_t(c)]);
    grid.setCell(Cell{row, col::Faults}, numfmt::formatFloat(QStringLiteral("0.00"), double(faults)));
    // Columns up to LastCounter get two decimals, those after it four.
    for (int c = col::FirstCounter; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, fixed(double(t[size_t(c)]), c <= col::LastCounter ? 2 : 4));
}

void writeTotals(ReportGrid &grid, int row, const PeriodColumnSums &s, const TotalsRules &rules)
{
    grid.setCell(Cell{row, col::Date}, QStringLiteral("Итого"));
    writeSums(grid, row, s, rules);
}

} // namespace

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the current floating-point rounding mode, so halves go to even under the
    // default one: with 0 decimals, 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value * scale) / scale;
}

void writePeriodTotals(ReportGrid &grid, const PeriodColumnSums &s, const TotalsRules &rules)
{
    // Makes room for the means row unless one already stands last but one, so a repeated call
    // doesn't grow the grid. A grid of 10 rows becomes 11, with the means in row 9 and the totals
    // in row 10.
    if (rules.withMeans && grid.cell(Cell{grid.rowCount() - 2, col::Date}) != QStringLiteral("Среднее"))
        grid.setRowCount(grid.rowCount() + 1);
    if (rules.withMeans)
        writeMeans(grid, grid.rowCount() - 2, s);
    writeTotals(grid, grid.rowCount() - 1, s, rules);
}

void writeDayTotals(ReportGrid &grid, int row, const PeriodColumnSums &sums, const TotalsRules &rules)
{
    grid.setCell(Cell{row, col::Time}, QStringLiteral("Итого"));
    writeSums(grid, row, sums, rules);
}

} // namespace reports
