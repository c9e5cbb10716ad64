#include "workstation/reports/periodfigures.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/firstrowsplit.h"
#include "workstation/reports/reporttotals.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kFirstDataRow = 3;

bool isTotalsRow(const GridCells &grid, int row)
{
    return grid.cell(Cell{row, col::Date}) == QStringLiteral("Итого")
        || grid.cell(Cell{row, col::Time}) == QStringLiteral("Итого");
}

// The flow of column c in `row` per interval: false when the row holds none.
bool flowPerInterval(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int c, bool hourly,
                     double &value)
{
    const CellValue v = PeriodCellValue(grid, limit, Cell{row, c});
    if (v.kind == CellValue::Kind::Empty || !v.countable(value))
        return false;
    // A row split at the period's first instant counts its own interval only.
    const bool split = limit && limit->row == row && !std::isnan(limit->amounts[size_t(c)]);
    int intervals = 1;
    for (int before = row - 1; before >= kFirstDataRow && !split; --before) {
        if (hourly && isTotalsRow(grid, before))
            continue;
        if (CellValueAt(grid, Cell{before, c}).kind != CellValue::Kind::NoGrowth)
            break;
        ++intervals;
    }
    value /= intervals;
    return true;
}

// A totals cell as a number: its amount, 0 where it holds none.
double amountAt(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int c)
{
    const CellValue v = PeriodCellValue(grid, limit, Cell{row, c});
    return v.isNumber() ? v.amount : 0.0;
}

// A totals cell's text, the part before its reading.
QString amountTextAt(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int c)
{
    const QString t = PeriodCellText(grid, limit, Cell{row, c});
    const int slash = int(t.indexOf(QLatin1Char('/')));
    return slash >= 0 ? t.left(slash) : t;
}

bool sumOfAbsolutes(int c)
{
    return c == col::Q || c == col::M3 || c == col::V3 || c == col::M1MinusM2 || c == col::M2MinusM1;
}

bool roundedRunningSum(int c)
{
    return c == col::M1 || c == col::M2 || c == col::V1 || c == col::V2;
}

bool averagedOverCountedRows(int c)
{
    return c == col::T3 || c == col::T4 || (c >= col::TAtm && c <= col::P3);
}

struct Sums : PeriodColumnSums {
    std::array<float, 2> weighted{};            // sum |M| * t1, sum |M| * t2
    std::array<float, 2> weights{};             // the M of the rows in those sums, as their columns total them
    std::array<int, col::Count> meanRows{};     // per mean column: the rows whose cell holds one
};

// One row into the sums. With `onlyWorked` only rows that worked enter the means;
// without (a period in which no row worked) every row whose working time is known.
void addRow(const GridCells &grid, int row, const TotalsRules &rules, bool onlyWorked, Sums &s)
{
    float m1 = 0, m2 = 0;
    const CellValue hours = PeriodCellValue(grid, rules.firstRowHours, Cell{row, col::Tp});
    const bool counts = onlyWorked ? RowWorked(hours) : hours.kind != CellValue::Kind::NoGrowth;
    if (counts)
        ++s.counted;
    for (int c = col::Q; c < col::Count; ++c) {
        if (c == col::Faults || (col::isMean(c) && !counts))
            continue;
        double v = 0;
        const CellValue cell = PeriodCellValue(grid, rules.firstRowHours, Cell{row, c});
        if (!cell.countable(v)) {
            ++s.bad;
            continue;
        }
        // A mean the row holds none of (a row made of another section's record, a spoilt
        // value) counts for nothing: neither 0 nor, for t1 and t2, its flow's mass.
        if (col::isMean(c) && !cell.isNumber())
            continue;
        if (col::isMean(c))
            ++s.meanRows[size_t(c)];
        if (c < col::ReadCount)
            v = roundHalfEven(v, rules.decimals[size_t(c)]);
        const float f = float(v);
        if (c >= col::Q && c <= col::V3)
            s.signedSums[size_t(c)] += v;
        if (c == col::M1)
            m1 = f;
        if (c == col::M2)
            m2 = f;
        // The counting columns add the rows as printed, exactly: rounding the running
        // sum to the column's digits keeps it free of the binary fractions' drift.
        if (sumOfAbsolutes(c))
            s.totals[size_t(c)] = roundHalfEven(s.totals[size_t(c)] + std::fabs(v), std::max(4, rules.decimals[size_t(c)]));
        else if (roundedRunningSum(c))
            s.totals[size_t(c)] = roundHalfEven(s.totals[size_t(c)] + v, std::max(3, rules.decimals[size_t(c)]));
        else
            s.totals[size_t(c)] += double(f);
        // A row left out of the means leaves its mass out of their weights too.
        if (c == col::T1) {
            s.weighted[0] += std::fabs(m1) * f;
            s.weights[0] = float(roundHalfEven(double(s.weights[0] + m1), 3));
        }
        if (c == col::T2) {
            const float m = rules.flowCount == 1 ? m1 : m2;
            s.weighted[1] += std::fabs(m) * f;
            s.weights[1] = float(roundHalfEven(double(s.weights[1] + m), 3));
        }
    }
}

// The mean temperature weighted by the flow's mass; the plain mean when no mass
// flowed, 0 when no row counted either.
float weightedMean(float weightedSum, float massTotal, float plainSum, int counted)
{
    if (massTotal != 0)
        return weightedSum / massTotal;
    return counted > 0 ? plainSum / float(counted) : 0.0F;
}

} // namespace

float HoursBelowT1(const GridCells &grid, const std::optional<FirstRowHours> &limit, int row, int threshold)
{
    const CellValue hours = PeriodCellValue(grid, limit, Cell{row, col::Tp});
    const CellValue t1 = CellValueAt(grid, Cell{row, col::T1});
    if (!hours.isNumber() || !t1.isNumber())
        return 0.0F;
    return hours.amount > 0.001 && threshold > t1.amount ? float(hours.amount) : 0.0F;
}

MaxFlows PeriodMaxFlows(const GridCells &grid, int first, int last, bool hourly,
                        const std::optional<FirstRowHours> &limit)
{
    MaxFlows m;
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount(); ++row) {
        if (isTotalsRow(grid, row))
            continue;
        double v = 0;
        if (flowPerInterval(grid, limit, row, col::M1, hourly, v) && v > m.m1)
            m.m1 = float(v);
        if (flowPerInterval(grid, limit, row, col::V1, hourly, v) && v > m.v1)
            m.v1 = float(v);
    }
    return m;
}

PeriodColumnSums SumPeriodRows(const GridCells &grid, int first, int last, const TotalsRules &rules)
{
    Sums s;
    bool anyWorked = false;
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount() && !anyWorked; ++row)
        anyWorked = RowWorked(PeriodCellValue(grid, rules.firstRowHours, Cell{row, col::Tp}));
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount(); ++row)
        addRow(grid, row, rules, anyWorked, s);
    auto &t = s.totals;
    t[col::T1] = weightedMean(s.weighted[0], s.weights[0], float(t[col::T1]), s.meanRows[col::T1]);
    t[col::T2] = weightedMean(s.weighted[1], s.weights[1], float(t[col::T2]), s.meanRows[col::T2]);
    for (int c = 0; c < col::ReadCount; ++c) {
        const int rows = s.meanRows[size_t(c)];
        if (averagedOverCountedRows(c))
            t[size_t(c)] = rows > 0 ? double(float(t[size_t(c)]) / float(rows)) : 0.0;
    }
    return PeriodColumnSums(s);
}

PeriodFigures ComputePeriodFigures(const ReportGrid &grid, int first, int last, CountRules counts, TotalsRules rules,
                                   int t1Threshold)
{
    PeriodFigures f;
    const bool hourly = counts.kind == ReportKind::Hourly;
    if (!hourly) {
        f.startDay = PeriodStartDay(grid, first, counts);
        f.firstRowHours = limitFirstRowHours(grid, first, last, counts.kind, counts.amountRows, f.startDay);
        counts.startDay = f.startDay;
        SplitFirstRowAtPeriodStart(grid, first, last, counts.toldAtStart, counts.schemeCode, f.firstRowHours);
    }
    rules.firstRowHours = f.firstRowHours;
    counts.firstRowHours = f.firstRowHours;
    f.readings = ComputePeriodReadings(grid, first, last, counts);
    if (!hourly)
        f.sums = SumPeriodRows(grid, first, last, rules);
    for (const ReadingsBlock &block : f.readings) {
        BlockFigures b;
        // An hourly period's "Итого" are its days'.
        b.sums = hourly ? SumPeriodRows(grid, block.first, block.last, rules) : f.sums;
        b.maxFlows = PeriodMaxFlows(grid, block.first, block.last, hourly, f.firstRowHours);
        const auto &t = b.sums.totals;
        b.makeUpHeat = (t[col::T2] - t[col::T3]) * t[col::M3] * 0.001;
        for (int row = block.first; row <= block.last; ++row)
            if (!IsSummaryRow(grid, row))
                b.hoursBelowT1 += HoursBelowT1(grid, f.firstRowHours, row, t1Threshold);
        f.hoursBelowT1 += b.hoursBelowT1;
        f.blocks.push_back(b);
    }
    return f;
}

float PeriodNonWorkingHeat(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last)
{
    auto amount = [&grid](int row, int c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        return v.isNumber() ? v.amount : 0.0;
    };
    float sum = 0;
    for (int d = std::max(first, kFirstDataRow); d <= last && d < grid.rowCount(); ++d) {
        double hours = 0;
        PeriodCellValue(grid, limit, Cell{d, col::Tp}).countable(hours);
        if (hours >= 24)
            continue;
        float heat = 0;
        int fullDays = 0;
        for (int row = d - 1; row >= kFirstDataRow && fullDays < 3; --row) {
            if (amount(row, col::Tp) > 23.999) {
                heat += float(amount(row, col::Q));
                ++fullDays;
            }
        }
        if (fullDays == 3)
            sum += float(24 - hours) * heat / 72.0F;
    }
    return sum;
}

// The balance's terms (operating time, then the fault counters in their order) are the
// table's totals as printed, so a term never contradicts its column's "Итого"; where those
// do not add up to the printed total (each row rounds its own hours: 0,875 h "П" and
// 0,125 h above the flow's range print 0,88 and 0,13, one hour as 1,01), each hundredth
// left over moves a term whose column the statement does not show, by a hundredth at most:
// the one its rounding put furthest from its hours, of two as far the larger (7,875 h
// prints 7,87, 0,125 h its total's 0,13: "24,00 = 16,00 + 7,87 + ... + 0,13", where it
// printed 0,12 against the table's 0,13). A balance that cannot add up so keeps its texts.
static void addUpAsPrinted(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last,
                           std::array<QString, 7> &hours)
{
    double total = 0;
    if (first < kFirstDataRow || !numfmt::parseFloat(hours[0], total))
        return;
    std::array<long long, 7> term{};
    std::array<double, 7> exact{};
    long long rest = std::llround(total * 100.0);
    for (int i = 1; i < 7; ++i) {
        const int column = i == 1 ? int(col::Tp) : col::FirstCounter + i - 2;
        double shown = 0;
        if (!numfmt::parseFloat(hours[size_t(i)], shown))
            return;
        term[size_t(i)] = std::llround(shown * 100.0);
        rest -= term[size_t(i)];
        for (int row = first; row <= last && row < grid.rowCount(); ++row) {
            const CellValue v = PeriodCellValue(grid, limit, Cell{row, column});
            if (!IsSummaryRow(grid, row) && v.isNumber())
                exact[size_t(i)] += v.amount * 100.0;
        }
    }
    std::array<bool, 7> moved{};
    // Terms the statement's table does not show first; the shown ones only where those cannot.
    for (const bool shownToo : {false, true}) {
        while (rest != 0) {
            const long long step = rest > 0 ? 1 : -1;
            int best = -1;
            for (int i = 1; i < 7; ++i) {
                const int column = i == 1 ? int(col::Tp) : col::FirstCounter + i - 2;
                const double off = (exact[size_t(i)] - double(term[size_t(i)])) * double(step);
                if (moved[size_t(i)] || off <= 1e-6 || (!shownToo && grid.cell(Cell{2, column}) == QLatin1String("1")))
                    continue;
                const double bestOff = best < 0 ? 0.0 : (exact[size_t(best)] - double(term[size_t(best)])) * double(step);
                if (best < 0 || off > bestOff + 1e-6 || (off > bestOff - 1e-6 && exact[size_t(i)] > exact[size_t(best)]))
                    best = i;
            }
            if (best < 0)
                break;
            term[size_t(best)] += step;
            moved[size_t(best)] = true;
            rest -= step;
        }
    }
    if (rest != 0)
        return;
    for (int i = 1; i < 7; ++i)
        if (moved[size_t(i)])
            hours[size_t(i)] = numfmt::formatFloat(QStringLiteral("0.00"), double(term[size_t(i)]) / 100.0);
}

TimeBalance PeriodTimeBalance(const GridCells &grid, const std::optional<FirstRowHours> &limit, int first, int last,
                              int totalsRow, float gmin, float gmax)
{
    TimeBalance b;
    const int V = totalsRow;
    const QString tp = amountTextAt(grid, limit, V, col::Tp);
    const CellValue tpValue = PeriodCellValue(grid, limit, Cell{V, col::Tp});
    const CellValue faults = PeriodCellValue(grid, limit, Cell{V, col::Faults});
    b.hours[0] = tpValue.isNumber() && faults.isNumber()
        ? numfmt::formatFloat(QStringLiteral("0.00"), tpValue.amount + faults.amount)
        : tp;
    b.hours[1] = tp;
    for (int i = 2; i < 7; ++i)
        b.hours[size_t(i)] = PeriodCellText(grid, limit, Cell{V, col::FirstCounter + i - 2});
    if (tpValue.isNumber() && faults.isNumber())
        addUpAsPrinted(grid, limit, first, last, b.hours);
    const double Q = amountAt(grid, limit, V, col::Q), Tp = amountAt(grid, limit, V, col::Tp);
    const double dt = amountAt(grid, limit, V, col::T1MinusT2);
    b.heat[1] = float(Q);
    if (Tp >= 0.001) {
        b.heat[2] = float(amountAt(grid, limit, V, col::Tu) * Q / Tp);
        b.heat[3] = float(amountAt(grid, limit, V, col::Te) * Q / Tp);
        b.heat[4] = float(amountAt(grid, limit, V, col::Tdt) * Q / Tp);
    }
    b.heat[5] = float(amountAt(grid, limit, V, col::Tgd) * gmin * dt * 0.001);
    b.heat[6] = float(amountAt(grid, limit, V, col::Tgu) * gmax * dt * 0.001);
    b.heat[0] = b.heat[1] + b.heat[2] + b.heat[3] + b.heat[4] + b.heat[5] + b.heat[6];
    return b;
}

} // namespace reports
