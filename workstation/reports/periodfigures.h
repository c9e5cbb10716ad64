#pragma once
// A period's figures, computed once from the table's rows as numbers (tablevalues.h)
// and printed alike by every document: the column sums and means of the totals rows
// (an hourly statement's: of each day), the time balance, the hours below the t1
// threshold, the maximum hourly flow, and the counts' readings (periodreadings.h).
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/gridcells.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/periodreadings.h"
#include "workstation/reports/reporttotals.h"
#include "workstation/reports/tablevalues.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace reports {

// The hours row `row` worked while its t1 stayed below `threshold` (the first day
// threshold): its operating time (the period's first row's limited) where it and t1 are
// numbers and it passes 0,001 h, else 0. The statement's line under its table and the
// preview's summary both add these.
float HoursBelowT1(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int threshold);

// The maximum flows per interval of M1 and V1 over rows first..last, as the statement's
// "Максимальный часовой расход" shows them (before its daily scale). Totals rows are no
// hours. A row after rows without growth of the column counts their growth too (a
// damaged record's rows; with `hourly` also the last hours of the day before, past its
// total row): its flow is spread over their intervals. The first row split at the
// period's first instant (`limit`) gives the flow of its part inside the period.
struct MaxFlows {
    float m1 = 0, v1 = 0;
};
MaxFlows PeriodMaxFlows(const GridCells &grid, int first, int last, bool hourly,
                        const std::optional<FirstRowHours> &limit = std::nullopt);

// The sums of a period's rows first..last as the totals row "Итого" and the means row
// "Среднее" print them: per column the total (a sum of absolutes, a rounded running
// sum, a mean t1 and t2 weighted by their flow's mass, or a mean over the counted rows),
// the counting columns summed exactly (in double, each row as it is printed: a month's
// total is the sum of its printed days to the last digit),
// the signed sums of Q..V3 for the means. Only rows that worked (RowWorked) enter the
// means, or, in a period where none worked, every row whose working time is known; of
// those, a mean column only where its cell holds one (t1 and t2 with their flow's mass),
// so a made row's or a spoilt mean counts for nothing. `counted` is how many did. `bad` counts the cells that were no number, left out.
struct PeriodColumnSums {
    std::array<double, archives::tablecolumn::Count> totals{};
    std::array<double, archives::tablecolumn::Count> signedSums{};
    int counted = 0;
    int bad = 0;
};
PeriodColumnSums SumPeriodRows(const GridCells &grid, int first, int last, const TotalsRules &rules);

// The time balance of a period from its totals row `totalsRow`, in the order the
// statement prints it: Тотч. = Тнараб. + Тсб.пит. + Тф.отк. + Тdt<min + TG<min + TG>max,
// and the heat each term stands for (Qпотр. = Q + Qсб.пит. + ...). The hours are the
// row's texts (Тотч. its operating time and faults added), each term rounded from the
// sums of rows first..last so that the printed terms add up to the total; the heat of the power cut,
// the failures and dt<min is Q spread over the operating time, that of the flow out of
// range [gmin, gmax] the hours times the flow bound times t1-t2.
struct TimeBalance {
    std::array<QString, 7> hours;
    std::array<float, 7> heat{};
};
TimeBalance PeriodTimeBalance(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last,
                              int totalsRow, float gmin, float gmax);

// The figures a footer prints under a totals row (the period's, or an hourly day's):
// the sums of its rows, their maximum flows, the hours they worked while t1 stayed below
// the first day threshold, and the heat the make-up water took (Qп, (t2 - t3) M3 / 1000).
struct BlockFigures {
    PeriodColumnSums sums;
    MaxFlows maxFlows;
    float hoursBelowT1 = 0;
    double makeUpHeat = 0;
    TimeBalance balance;   // set by the report run, which knows the heat system's flow range
};

// The figures of a period computed once per report run, before any document prints
// (ReportWorkspace::writeTotals): the hours the period's first row counts inside it, the
// sums its totals and means rows print, the readings of its counts, and per readings
// block (the period's, or each hourly day's) the figures of its footer. The statement,
// its footer, the time balance, the preview, the HTML protocol and the reference
// workbook take them from here.
struct PeriodFigures {
    std::optional<FirstRowHours> firstRowHours;
    // The day a daily period starts at where its first row also counts days before its
    // own (PeriodStartDay); invalid: the first row's day.
    QDate startDay;
    PeriodColumnSums sums;
    std::vector<ReadingsBlock> readings;
    std::vector<BlockFigures> blocks;   // beside `readings`
    float hoursBelowT1 = 0;             // of every block
};
// `counts` says how the family's readings count (the first row's hours are set here);
// `t1Threshold` is the first day threshold of t1.
PeriodFigures ComputePeriodFigures(const ReportGrid &grid, int first, int last, CountRules counts, TotalsRules rules,
                                   int t1Threshold);

// The heat of a daily period's hours without working time: each day of first..last
// short of 24 h counts its missing hours at the mean hourly heat of the three full days
// (more than 23,999 h) before it; a day with fewer full days before it counts none.
float PeriodNonWorkingHeat(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last);

} // namespace reports
