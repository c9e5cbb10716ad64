#pragma once
// The readings of a period's counts, computed once per report run beside its sums
// (periodfigures.h) and printed alike by the statement's readings block, the HTML
// protocol's "Нарастающим итогом" and the reference workbook, none of which works out a
// reading or a difference of two readings itself. Per counting column:
//   start   the meter's reading at the end of the row before the period (the previous
//           period's end, to the digit); the table's first row's reading less its
//           growth where no row lies before it;
//   changes every place in the period where a count starts again (the meter restarted
//           it, a new year started the operating time's count again): the old count's
//           end and the new count's start, for every column (one that runs through
//           ends and starts at the same reading);
//   end     the reading at the end of the period's last row with one.
// So what the counts grew by, end less start of each, is what the table totals. Where
// the readings are running sums of the rows' own amounts (KM-5, ВИС.Т) they are worked
// back from the table's newest reading by the amounts as the rows print them.
// An hourly statement has one block of readings a day.
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/gridcells.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/reportcontrols.h"
#include "workstation/reports/tablevalues.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace reports {

// Whether the row is a totals ("Итого", also an hourly day's) or means ("Среднее") row.
bool IsSummaryRow(const GridCells &grid, int row);

// A reading as the documents print it: the value and the decimals it is shown in. A
// meter's reading is single precision: it is printed with no more decimals than its
// float holds (a digit finer than half its step is noise). A running sum of amounts in
// double (KM-5, ВИС.Т) keeps its decimals. A reading no row tells prints " ----".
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

// The counting columns whose readings the documents print, in the order of a block's
// arrays: Q, M1, M2, M3, V1, V2, V3, Tp.
constexpr std::array<int, 8> kCountColumns = {archives::tablecolumn::Q,  archives::tablecolumn::M1,
                                             archives::tablecolumn::M2, archives::tablecolumn::M3,
                                             archives::tablecolumn::V1, archives::tablecolumn::V2,
                                             archives::tablecolumn::V3, archives::tablecolumn::Tp};
constexpr size_t kCounts = kCountColumns.size();
// The place of report column `column` in kCountColumns, -1 for none.
int CountIndex(int column);

// What the family and the period say of its counts.
struct CountRules {
    ReportKind kind = ReportKind::Daily;
    // The readings are running sums of the rows' own amounts (KM-5, ВИС.Т): no count
    // starts again, and a row without growth shows no reading of its own.
    bool amountRows = false;
    // The operating time's count starts again with each year (a daily table's new year).
    bool yearlyOperatingTime = false;
    // The period's first row's hours inside the period (a damaged record before it).
    std::optional<FirstRowHours> firstRowHours;
    // The day the period was asked from, a day the table lacks too (invalid: its first
    // row's): a daily period never starts before it, whatever its first row counts.
    QDate askedFrom;
    // The day a daily period starts at where its first row counts from before its own
    // day (PeriodStartDay; invalid: the first row's), set with the first row's hours.
    QDate startDay;
    // The readings at 0:00 of the day a daily period starts at as a finer or coarser
    // section tells them, where its first row counts from readings taken before then
    // (firstrowsplit.h); unknown elsewhere.
    std::array<ShownReading, archives::tablecolumn::ReadCount> toldAtStart;
    // The table's scheme, whose formula makes its Qрассчит. where the meter counts no
    // heat (-1: none known).
    int schemeCode = -1;
};

// A place in a block where counts start again.
struct CountChange {
    int row = -1;                  // the new counts' first row
    bool newYear = false;          // a new year's first daily row
    QString startDate, startTime;  // where the new counts start
    QString endDate, endTime;      // where the old counts end
    // Per column of kCountColumns: the old count's end and the new count's start (a count
    // that runs through ends and starts at one reading).
    std::array<ShownReading, kCounts> oldEnd, newStart;
    std::array<bool, kCounts> startsAgain{};   // the column's count starts again here
};

// The readings of a period, or of an hourly statement's day: rows first..last, their
// totals row `totalsRow`.
struct ReadingsBlock {
    int first = -1, last = -1, totalsRow = -1;
    QString startDate, startTime, endDate, endTime;
    std::array<ShownReading, kCounts> start, end;
    std::vector<CountChange> changes;   // oldest first

    // Whether a block showing the columns `shown` (indexes of kCountColumns) shows change
    // c: one of them starts again there, or a new year begins inside the block.
    bool startsAgain(const CountChange &c, const std::array<bool, kCounts> &shown) const;
};

// The day whose 0:00 the start readings of a daily period of readings were taken at:
// the day after the row that holds them (the row before `first`, or an earlier one where
// that row holds none: a filler row, a row without growth, days whose dates were spoilt).
// Invalid for other kinds, rows of amounts, or no reading before `first`.
QDate DailyStartReadingsDay(const GridCells &grid, int first, ReportKind kind, bool amountRows);

// The row at whose end the end readings of rows first..last were taken: their last data
// row, or an earlier one where the rows at the end hold no reading of their own (a
// filler row, a day whose readings were spoilt), every integrator's alike (one spoilt
// reading alone leaves the instant to the others). An hourly day's and rows of amounts
// are their last row's. -1 where there is no data row.
int EndReadingsRow(const GridCells &grid, int first, int last, ReportKind kind, bool amountRows);

// The day a daily period starts at where its first row also counts days before that
// row's own (their dates spoilt, so no row of theirs): from where its start readings
// were taken, never before the day it was asked from. Invalid where the period starts
// on its first row's day.
QDate PeriodStartDay(const GridCells &grid, int first, const CountRules &rules);

// The blocks of a period's rows first..last: one for a daily, monthly or yearly period
// (its totals row the grid's last), one a day for an hourly one (each closed by its
// day's totals row; rows after the last one close no day).
std::vector<ReadingsBlock> ComputePeriodReadings(const GridCells &grid, int first, int last, const CountRules &rules);

} // namespace reports
