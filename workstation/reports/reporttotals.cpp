#include "workstation/reports/reporttotals.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/reportgrid.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kColumns = col::Count;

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

struct Sums {
    std::array<float, kColumns> totals{};
    std::array<float, kColumns> signedSums{};   // for the means, Q..V3
    std::array<float, 2> weighted{};            // sum |M| * t1, sum |M| * t2
    std::array<float, 2> weights{};             // the M of the rows in those sums, as their columns total them
    int counted = 0;
    int bad = 0;
};

// One row into the sums. With `onlyWorked` only rows that worked enter the means;
// without (a period in which no row worked) every row whose working time is known.
void addRow(const ReportGrid &grid, int row, const TotalsRules &rules, bool onlyWorked, Sums &s)
{
    float m1 = 0, m2 = 0;
    const CellValue hours = PeriodCellValue(grid, rules.firstRowHours, Cell{row, col::Tp});
    const bool counts = onlyWorked ? RowWorked(hours) : hours.kind != CellValue::Kind::NoGrowth;
    if (counts)
        ++s.counted;
    for (int c = col::Q; c < kColumns; ++c) {
        if (c == col::Faults || (col::isMean(c) && onlyWorked && !counts))
            continue;
        double v = 0;
        if (!PeriodCellValue(grid, rules.firstRowHours, Cell{row, c}).countable(v)) {
            ++s.bad;
            continue;
        }
        if (c < col::ReadCount)
            v = roundHalfEven(v, rules.decimals[size_t(c)]);
        const float f = float(v);
        if (c >= col::Q && c <= col::V3)
            s.signedSums[size_t(c)] += f;
        if (c == col::M1)
            m1 = f;
        if (c == col::M2)
            m2 = f;
        if (sumOfAbsolutes(c))
            s.totals[size_t(c)] += std::fabs(f);
        else if (roundedRunningSum(c))
            s.totals[size_t(c)] = float(roundHalfEven(double(s.totals[size_t(c)] + f), std::max(3, rules.decimals[size_t(c)])));
        else
            s.totals[size_t(c)] += f;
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

QString fixed(double v, int decimals)
{
    return numfmt::floatToStrF(v, numfmt::FloatFormat::Fixed, 7, decimals);
}

void writeMeans(ReportGrid &grid, int row, const Sums &s)
{
    grid.setCell(Cell{row, col::Date}, QStringLiteral("Среднее"));
    for (int c = col::Time; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, QString());
    if (s.counted == 0)
        return;
    for (int c = col::Q; c <= col::V3; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(QStringLiteral("0.00"),
                                                 double(s.signedSums[size_t(c)] / float(s.counted))));
}

void writeTotals(ReportGrid &grid, int row, Sums &s, const TotalsRules &rules)
{
    auto &t = s.totals;
    t[col::T1] = weightedMean(s.weighted[0], s.weights[0], t[col::T1], s.counted);
    t[col::T2] = weightedMean(s.weighted[1], s.weights[1], t[col::T2], s.counted);
    for (int c = 0; c < col::ReadCount; ++c)
        if (averagedOverCountedRows(c))
            t[size_t(c)] = s.counted > 0 ? t[size_t(c)] / float(s.counted) : 0.0F;
    grid.setCell(Cell{row, col::Date}, QStringLiteral("Итого"));
    for (int c = col::Q; c <= col::T4; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    // t1-t2 of the shown means.
    double t1 = 0, t2 = 0;
    numfmt::parseFloat(grid.cell(Cell{row, col::T1}), t1);
    numfmt::parseFloat(grid.cell(Cell{row, col::T2}), t2);
    grid.setCell(Cell{row, col::T1MinusT2}, numfmt::formatFloat(rules.formats[col::T1MinusT2], t1 - t2));
    for (int c = col::TAtm; c <= col::P3; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    grid.setCell(Cell{row, col::Tp}, fixed(double(t[col::Tp]), 2));
    float faults = 0;
    for (int c = col::FirstCounter; c <= col::LastCounter; ++c)
        faults += t[size_t(c)];
    grid.setCell(Cell{row, col::Faults}, numfmt::formatFloat(QStringLiteral("0.00"), double(faults)));
    for (int c = col::FirstCounter; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, fixed(double(t[size_t(c)]), c <= col::LastCounter ? 2 : 4));
}

} // namespace

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

bool reportCellValue(const QString &text, bool cut, double &value)
{
    if (!cut && text.contains(QLatin1Char('/')))
        return false;
    return ReadCellValue(text).countable(value);
}

int writePeriodTotals(ReportGrid &grid, int first, int last, const TotalsRules &rules, int *badCells)
{
    if (rules.withMeans && grid.cell(Cell{grid.rowCount() - 2, col::Date}) != QLatin1String("Среднее"))
        grid.setRowCount(grid.rowCount() + 1);
    Sums s;
    bool anyWorked = false;
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount() && !anyWorked; ++row)
        anyWorked = RowWorked(PeriodCellValue(grid, rules.firstRowHours, Cell{row, col::Tp}));
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount(); ++row)
        addRow(grid, row, rules, anyWorked, s);
    if (rules.withMeans)
        writeMeans(grid, grid.rowCount() - 2, s);
    writeTotals(grid, grid.rowCount() - 1, s, rules);
    if (badCells)
        *badCells = s.bad;
    return s.counted;
}

} // namespace reports
