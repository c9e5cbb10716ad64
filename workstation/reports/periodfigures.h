#pragma once
// A period's figures, computed once from the table's rows as numbers (tablevalues.h)
// and printed alike by every document: the column sums and means of the totals rows,
// the time balance, the hours below the t1 threshold, the maximum hourly flow, and the
// counts' readings that the statement's readings block, the HTML protocol's
// "Нарастающим итогом" and the reference workbook print. The figures of a counting column:
//   start  the last good reading before the period (at the table's start: the reading
//          the first row that holds one began from);
//   end    the last good reading of the period;
//   total  the table's "Итого".
// A reading is taken only from a row that holds it in the column's decimals: a totals
// or means row holds none, nor a filler row's reading cut to fewer decimals.
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/gridcells.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/tablevalues.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace reports {

// Whether the row is a totals ("Итого", also an hourly day's) or means ("Среднее") row.
bool IsSummaryRow(const GridCells &grid, int row);

// A reading as the documents print it: the value and the decimals it is shown in. A
// meter's reading is single precision: it is printed with no more decimals than the
// float holds (a digit finer than half its step is noise, and the readings' difference
// would stray from the rows' total by it). A running sum of amounts in double (KM-5,
// ВИС.Т) keeps its decimals.
struct ShownReading {
    bool known = false;
    double value = 0;
    int decimals = 2;
    bool singlePrecision = true;
    int printedDecimals() const;
    QString text() const;
};

// The decimals a single-precision reading of `value` holds: those its float's step
// can tell apart (half a step at most one unit of the last).
int DecimalsAFloatHolds(double value);

// The decimals the rows first..last show column col's readings in (a filler row's
// reading may show fewer).
int ReadingDecimalsOf(const GridCells &grid, int first, int last, int col);

// Whether `v` holds a reading of its own: a row with growth, or a row without growth
// whose reading shows the column's decimals (not a filler's shortened copy).
bool HoldsReading(const CellValue &v, int columnDecimals);

// The last good reading of column col at the end of `row`: that of the last row up to
// it with growth, or the new count's first reading of a restart after it; unknown when
// no row up to it holds one.
ShownReading ReadingAtEnd(const GridCells &grid, int row, int col, int columnDecimals);

// The rows from `from` to `last` at which column col's count starts again: the row
// shows no growth and a reading below the last good one (the meter restarted), the
// level taken from the last good reading before `from`, past rows without growth.
std::vector<int> CountRestartRows(const GridCells &grid, int from, int last, int col, int columnDecimals);

// The reading before row `first`: the last good one of a row before it; where none lies
// before it, the reading the first row from `first` to `last` that holds one began from.
ShownReading ReadingBefore(const GridCells &grid, int first, int last, int col, int columnDecimals);

// The start of the period's count of column col: the reading before row `first`, or,
// where the meter started its count again in the period's first row (its row shows no
// growth and a reading below that one), the new count's first reading.
ShownReading CountStartOfPeriod(const GridCells &grid, int first, int last, int col, int columnDecimals);

struct CountFigures {
    QString start, end, total;
    double totalValue = 0;   // "Итого" as a number
};

// The figures of column col over rows first..last, `totalText` the table's "Итого" of
// it. Readings of rows of their own amounts (KM-5, ВИС.Т; `amountRows`) are float sums
// anchored at the meter's integrators that drift from the amounts: the start is the
// end less the total, both in the amounts' decimals, so the block never contradicts
// the table.
CountFigures PeriodCountFigures(const GridCells &grid, int first, int last, int col, int totalRow, bool amountRows);

// The hours row `row` worked while its t1 stayed below `threshold` (the first day
// threshold): its operating time (the period's first row's limited) where it and t1 are
// numbers and it passes 0,001 h, else 0. The statement's line under its table and the
// preview's summary both add these.
float HoursBelowT1(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int threshold);

// The maximum flows per interval of M1 and V1 over rows first..last, as the statement's
// "Максимальный часовой расход" shows them (before its daily scale). Totals rows are no
// hours. A row after rows without growth of the column counts their growth too (a
// damaged record's rows; with `hourly` also the last hours of the day before, past its
// total row): its flow is spread over their intervals.
struct MaxFlows {
    float m1 = 0, v1 = 0;
};
MaxFlows PeriodMaxFlows(const GridCells &grid, int first, int last, bool hourly);

// The sums of a period's rows first..last as the totals row "Итого" and the means row
// "Среднее" print them: per column the total (a sum of absolutes, a rounded running
// sum, a mean t1 and t2 weighted by their flow's mass, or a mean over the counted rows),
// the counting columns summed exactly (in double, each row as it is printed: a month's
// total is the sum of its printed days to the last digit),
// the signed sums of Q..V3 for the means. Only rows that worked (RowWorked) enter the
// means, or, in a period where none worked, every row whose working time is known;
// `counted` is how many did. `bad` counts the cells that were no number, left out.
struct PeriodColumnSums {
    std::array<double, archives::tablecolumn::Count> totals{};
    std::array<double, archives::tablecolumn::Count> signedSums{};
    int counted = 0;
    int bad = 0;
};
PeriodColumnSums SumPeriodRows(const GridCells &grid, int first, int last, const TotalsRules &rules);

// The figures of a period computed once per report run, before any document prints
// (ReportWorkspace::writeTotals): the hours the period's first row counts inside it, and
// the sums its totals and means rows print. The statement, its footer, the time balance,
// the preview's summary and the reference workbook take them from here.
struct PeriodFigures {
    std::optional<FirstRowHours> firstRowHours;
    PeriodColumnSums sums;
};
PeriodFigures ComputePeriodFigures(const ReportGrid &grid, int first, int last, ReportKind kind, bool amountRows,
                                   TotalsRules rules);

// The heat of a daily period's hours without working time: each day of first..last
// short of 24 h counts its missing hours at the mean hourly heat of the three full days
// (more than 23,999 h) before it; a day with fewer full days before it counts none.
float PeriodNonWorkingHeat(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last);

// The time balance of a period from its totals row `totalsRow`, in the order the
// statement prints it: Тотч. = Тнараб. + Тсб.пит. + Тф.отк. + Тdt<min + TG<min + TG>max,
// and the heat each term stands for (Qпотр. = Q + Qсб.пит. + ...). The hours are the
// row's texts (Тотч. its operating time and faults added); the heat of the power cut,
// the failures and dt<min is Q spread over the operating time, that of the flow out of
// range [gmin, gmax] the hours times the flow bound times t1-t2.
struct TimeBalance {
    std::array<QString, 7> hours;
    std::array<float, 7> heat{};
};
TimeBalance PeriodTimeBalance(const GridCells &grid, const std::optional<FirstRowHours> &limit, int totalsRow,
                              float gmin, float gmax);

} // namespace reports
