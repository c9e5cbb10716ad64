#include "workstation/reports/reporttotals.h"

#include "platform/numformat.h"
#include "workstation/reports/reportgrid.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

constexpr int kColumns = 37;
constexpr int kWorkingTime = 22;
constexpr int kFaults = 23;

bool cutAtSlash(int column)
{
    return (column >= 2 && column <= 5) || (column >= 8 && column <= 10) || column == kWorkingTime || column >= 24;
}

bool sumOfAbsolutes(int column)
{
    return column == 2 || column == 5 || column == 10 || column == 6 || column == 7;
}

bool roundedRunningSum(int column)
{
    return column == 3 || column == 4 || column == 8 || column == 9;
}

bool averagedOverCountedRows(int column)
{
    return column == 15 || column == 16 || (column >= 18 && column <= 21);
}

struct Sums {
    std::array<float, kColumns> totals{};
    std::array<float, kColumns> signedSums{};   // for the means, columns 2..10
    std::array<float, 2> weighted{};            // sum |M| * t1, sum |M| * t2
    std::array<float, 2> weights{};             // the M of the rows in those sums, as their columns total them
    int counted = 0;
    int bad = 0;
};

// Whether the row's working time is known and not zero: only such rows enter the means
// of a period that has one.
bool rowWorked(const ReportGrid &grid, int row)
{
    double hours = 0;
    const QString text = grid.cell(Cell{row, kWorkingTime}).section(QLatin1Char('/'), 0, 0);
    return text != QLatin1String(" ----") && reportCellValue(text, false, hours) && hours > 0.0;
}

// The temperatures, pressures and their differences: the means of the rows that worked.
bool meanColumn(int column)
{
    return column >= 13 && column <= 21;
}

// One row into the sums. With `onlyWorked` only rows that worked enter the means;
// without (a period in which no row worked) every row whose working time is known.
void addRow(const ReportGrid &grid, int row, const TotalsRules &rules, bool onlyWorked, Sums &s)
{
    float m1 = 0, m2 = 0;
    const bool counts = onlyWorked ? rowWorked(grid, row)
                                   : grid.cell(Cell{row, kWorkingTime}).section(QLatin1Char('/'), 0, 0)
                                         != QLatin1String(" ----");
    if (counts)
        ++s.counted;
    for (int c = 2; c < kColumns; ++c) {
        if (c == kFaults || (meanColumn(c) && onlyWorked && !counts))
            continue;
        QString text = grid.cell(Cell{row, c});
        if (cutAtSlash(c))
            text = text.section(QLatin1Char('/'), 0, 0);
        double v = 0;
        if (!reportCellValue(text, false, v)) {
            ++s.bad;
            continue;
        }
        if (c < 24)
            v = roundHalfEven(v, rules.decimals[size_t(c)]);
        const float f = float(v);
        if (c >= 2 && c <= 10)
            s.signedSums[size_t(c)] += f;
        if (c == 3)
            m1 = f;
        if (c == 4)
            m2 = f;
        if (sumOfAbsolutes(c))
            s.totals[size_t(c)] += std::fabs(f);
        else if (roundedRunningSum(c))
            s.totals[size_t(c)] = float(roundHalfEven(double(s.totals[size_t(c)] + f), std::max(3, rules.decimals[size_t(c)])));
        else
            s.totals[size_t(c)] += f;
        // A row left out of the means leaves its mass out of their weights too.
        if (c == 13) {
            s.weighted[0] += std::fabs(m1) * f;
            s.weights[0] = float(roundHalfEven(double(s.weights[0] + m1), 3));
        }
        if (c == 14) {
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
    grid.setCell(Cell{row, 0}, QStringLiteral("Среднее"));
    for (int c = 1; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, QString());
    if (s.counted == 0)
        return;
    for (int c = 2; c <= 10; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(QStringLiteral("0.00"),
                                                 double(s.signedSums[size_t(c)] / float(s.counted))));
}

void writeTotals(ReportGrid &grid, int row, Sums &s, const TotalsRules &rules)
{
    auto &t = s.totals;
    t[13] = weightedMean(s.weighted[0], s.weights[0], t[13], s.counted);
    t[14] = weightedMean(s.weighted[1], s.weights[1], t[14], s.counted);
    for (int c = 0; c < 24; ++c)
        if (averagedOverCountedRows(c))
            t[size_t(c)] = s.counted > 0 ? t[size_t(c)] / float(s.counted) : 0.0F;
    grid.setCell(Cell{row, 0}, QStringLiteral("Итого"));
    for (int c = 2; c <= 16; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    double t1 = 0, t2 = 0;
    numfmt::parseFloat(grid.cell(Cell{row, 13}), t1);
    numfmt::parseFloat(grid.cell(Cell{row, 14}), t2);
    grid.setCell(Cell{row, 17}, numfmt::formatFloat(rules.formats[17], t1 - t2));
    for (int c = 18; c <= 21; ++c)
        grid.setCell(Cell{row, c}, numfmt::formatFloat(rules.formats[size_t(c)], double(t[size_t(c)])));
    grid.setCell(Cell{row, kWorkingTime}, fixed(double(t[kWorkingTime]), 2));
    float faults = 0;
    for (int c = 24; c <= 28; ++c)
        faults += t[size_t(c)];
    grid.setCell(Cell{row, kFaults}, numfmt::formatFloat(QStringLiteral("0.00"), double(faults)));
    for (int c = 24; c < kColumns; ++c)
        grid.setCell(Cell{row, c}, fixed(double(t[size_t(c)]), c <= 28 ? 2 : 4));
}

} // namespace

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

bool reportCellValue(const QString &text, bool cut, double &value)
{
    const QString t = cut ? text.section(QLatin1Char('/'), 0, 0) : text;
    if (t.isEmpty() || t == QLatin1String(" ----")) {
        value = 0;
        return true;
    }
    return numfmt::parseFloat(t, value);
}

int writePeriodTotals(ReportGrid &grid, int first, int last, const TotalsRules &rules, int *badCells)
{
    if (rules.withMeans && grid.cell(Cell{grid.rowCount() - 2, 0}) != QLatin1String("Среднее"))
        grid.setRowCount(grid.rowCount() + 1);
    Sums s;
    bool anyWorked = false;
    for (int row = std::max(first, 0); row <= last && row < grid.rowCount() && !anyWorked; ++row)
        anyWorked = rowWorked(grid, row);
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
