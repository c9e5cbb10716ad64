#pragma once
// The operating time of a period's first counting row. A damaged record just before
// the period leaves its growth to the period's first row with a value; that row
// counts the amounts from the last good reading, but of the hours only those its
// intervals inside the period hold, so a period's time never passes its hours. The
// table keeps its own text: the totals, the statement and the time balance take the
// limited hours as a number.
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/reportcontrols.h"
#include "workstation/reports/reportgrid.h"
#include "workstation/reports/tablevalues.h"

#include <QDate>
#include <QString>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace reports {

// `hours` the row's operating time inside the period; `counters` its fault counters
// (Tu, Te, Tdt, Tgd, Tgu), each at most what the period's hours leave after the
// operating time and the counters before it.
struct FirstRowHours {
    static constexpr std::array<double, archives::tablecolumn::Count> kOwnAmounts = [] {
        std::array<double, archives::tablecolumn::Count> own{};
        for (double &a : own)
            a = std::numeric_limits<double>::quiet_NaN();
        return own;
    }();
    int row = -1;
    double hours = 0;
    std::array<double, 5> counters{};
    // False where only the row's readings start later (SplitFirstRowAtPeriodStart).
    bool hoursLimited = true;
    // Where the row counts from readings taken before the period's first instant and
    // another section told the readings there: per column, its growth since then (NaN:
    // the row's own amount).
    std::array<double, archives::tablecolumn::Count> amounts = kOwnAmounts;
    bool splitsReadings() const
    {
        for (double a : amounts)
            if (!std::isnan(a))
                return true;
        return false;
    }
};

// The hours the first row of first..last that holds an operating time counts inside
// the period, when the row before the period has none (or 0, or a day is missing before
// the period's first daily row), or no row lies before it in a table whose rows count
// readings (not `amountRows`, each record's own amount), and the row's operating time
// and fault counters together count more.
// A daily period starting before its first row's day (`from`, PeriodStartDay) holds the
// hours from that day on.
std::optional<FirstRowHours> limitFirstRowHours(const ReportGrid &grid, int first, int last, ReportKind kind,
                                                bool amountRows = false, const QDate &from = QDate());

// A cell of the period's rows as numbers, the first row's hours and counters limited
// and its amounts counted from the period's first instant where it was split there.
CellValue PeriodCellValue(const GridCells &grid, const std::optional<FirstRowHours> &limit, Cell at);
// Its text as the statement prints it: the limited hours in the decimals the cell
// shows, before its reading.
QString PeriodCellText(const GridCells &grid, const std::optional<FirstRowHours> &limit, Cell at);

} // namespace reports
