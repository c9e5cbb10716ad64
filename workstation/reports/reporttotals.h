#pragma once
// The totals row "Итого" and the means row "Среднее" of a report period: the
// per-column sums, weighted temperatures and averages of the report grid's rows
// from the period's first to its last row. Sums run in single precision; values are
// rounded to the column's decimals with halves to even.
#include "workstation/reports/periodhours.h"

#include <QString>
#include <array>
#include <optional>

namespace reports {

class ReportGrid;

struct TotalsRules {
    std::array<int, 24> decimals{};        // ColumnDecimals
    std::array<QString, 24> formats;       // ColumnFormats
    int flowCount = 2;                     // the scheme's flows: 1 weights t2 by M1
    bool withMeans = false;                // F_Srednee
    std::optional<FirstRowHours> firstRowHours;   // the period's first row's hours inside the period
};

// Rounds to `decimals` places, halves to even.
double roundHalfEven(double value, int decimals);

struct PeriodColumnSums;

// Writes the means row (with `withMeans`) and the totals row at the grid's end from the
// period's sums (periodfigures.h).
void writePeriodTotals(ReportGrid &grid, const PeriodColumnSums &sums, const TotalsRules &rules);

// Writes an hourly day's totals row `row` (its date kept, "Итого" in its time) from the
// day's sums.
void writeDayTotals(ReportGrid &grid, int row, const PeriodColumnSums &sums, const TotalsRules &rules);

} // namespace reports
