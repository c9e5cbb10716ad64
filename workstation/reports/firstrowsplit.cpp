#include "workstation/reports/firstrowsplit.h"

#include "platform/numformat.h"
#include "workstation/archives/enthalpy.h"
#include "workstation/reports/reporttotals.h"

#include <cmath>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kFirstDataRow = 3;

// The decimals a cell's amount shows (before its reading).
int amountDecimals(const GridCells &grid, Cell at)
{
    const QString amount = grid.cell(at).section(QLatin1Char('/'), 0, 0).trimmed();
    return std::max(0, archives::ShownDecimals(amount));
}

// A column the table works out from the row's integrators: `plus` less `minus` (none:
// -1), never below 0 where `clamped`. Of two for one column, the first the row shows.
struct Follower {
    int column, plus, minus;
    bool clamped;
};
constexpr Follower kFollowers[] = {
    {col::M1MinusM2, col::M1, col::M2, true}, {col::M2MinusM1, col::M2, col::M1, true},
    {col::V1MinusV2, col::V1, col::V2, true}, {col::V2MinusV1, col::V2, col::V1, true},
    {col::Leak1, col::M1, col::M2, true},     {col::Mixing1, col::M2, col::M1, true},
    {col::Leak2, col::M1, col::M2, true},     {col::Mixing2, col::M2, col::M1, true},
    {col::SchemeHeat, col::Q, -1, false},     {col::M2Within1, col::M1, -1, false},
    {col::M2Within1, col::M2, -1, false},     {col::M2Within2, col::M1, -1, false},
    {col::M2Within2, col::M2, -1, false},
};

// The columns that show a function of the row's integrators follow their split amounts:
// a column showing something else (a meter's own register) keeps the row's.
void splitFollowers(const GridCells &grid, int row, FirstRowHours &limit)
{
    const auto own = [&grid, row](int c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        return v.isNumber() ? v.amount : 0.0;
    };
    const auto split = [&](int c) { return std::isnan(limit.amounts[size_t(c)]) ? own(c) : limit.amounts[size_t(c)]; };
    const auto of = [](const Follower &f, const auto &amount) {
        const double v = amount(f.plus) - (f.minus >= 0 ? amount(f.minus) : 0.0);
        return f.clamped ? std::max(0.0, v) : v;
    };
    for (const Follower &f : kFollowers) {
        const CellValue v = CellValueAt(grid, Cell{row, f.column});
        if (!v.isNumber() || !std::isnan(limit.amounts[size_t(f.column)]))
            continue;
        const int decimals = amountDecimals(grid, Cell{row, f.column});
        if (std::fabs(v.amount - of(f, own)) <= 1.01 * std::pow(10.0, -decimals))
            limit.amounts[size_t(f.column)] = roundHalfEven(of(f, split), decimals);
    }
}

// The share of the row's Qрассчит. of scheme `code`'s formula that the period's masses
// make, with the row's own temperatures and pressures; -1 where the row shows no t1 or t2
// to weigh them by, or they make no heat.
double formulaShare(const GridCells &grid, int row, int8_t code, double m1, double m2, double m1Part, double m2Part)
{
    const auto number = [&grid, row](int c, double &v) {
        const CellValue cell = CellValueAt(grid, Cell{row, c});
        v = cell.isNumber() ? cell.amount : 0.0;
        return cell.isNumber();
    };
    double t[3], p[3];
    if (!number(col::T1, t[0]) || !number(col::T2, t[1]))
        return -1.0;
    number(col::T3, t[2]);
    for (int i = 0; i < 3; ++i)
        number(col::P1 + i, p[i]);
    float h[3];
    for (int i = 0; i < 3; ++i)
        h[i] = archives::WaterEnthalpy(float(t[i]), float(p[i]));
    const double whole = archives::SchemeHeatOfMasses(code, h[0], h[1], h[2], float(m1), float(m2));
    const double period = archives::SchemeHeatOfMasses(code, h[0], h[1], h[2], float(m1Part), float(m2Part));
    return whole > 0.0 && period >= 0.0 ? std::min(1.0, period / whole) : -1.0;
}

// Qрассчит. by the scheme's formula (the meter counted no heat): the share of the row's
// value the period's masses make by that formula. Without t1 and t2 (spoilt, or kept by
// no sensor) the share of the mass the formula weighs: M2 where it weighs that alone,
// else M1.
void splitSchemeHeat(const GridCells &grid, int row, int schemeCode, FirstRowHours &limit)
{
    const CellValue heat = CellValueAt(grid, Cell{row, col::SchemeHeat});
    if (!heat.isNumber() || !std::isnan(limit.amounts[size_t(col::SchemeHeat)]) || schemeCode < 0)
        return;
    const auto own = [&grid, row](int c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        return v.isNumber() ? v.amount : 0.0;
    };
    const auto part = [&limit, &own](int c) {
        return std::isnan(limit.amounts[size_t(c)]) ? own(c) : limit.amounts[size_t(c)];
    };
    const auto code = int8_t(schemeCode);
    double share = formulaShare(grid, row, code, own(col::M1), own(col::M2), part(col::M1), part(col::M2));
    if (share < 0.0) {
        const int mass = archives::SchemeHeatOfMasses(code, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f) == 0.0f ? col::M2 : col::M1;
        if (own(mass) > 0.0 && part(mass) >= 0.0)
            share = std::min(1.0, part(mass) / own(mass));
    }
    if (share >= 0.0)
        limit.amounts[size_t(col::SchemeHeat)] =
            roundHalfEven(heat.amount * share, amountDecimals(grid, Cell{row, col::SchemeHeat}));
}

// The row's growth in integrator `c` since the reading `told`; false where the row
// counts it and `told` does not lie within what the row grew over.
bool growthSince(const CellValue &v, const ShownReading &told, int amountDecimals, double &growth)
{
    if (!told.known || v.startsNewCount())
        return false;
    const int decimals = std::max(0, int(v.readingDecimals));
    const double at = roundHalfEven(told.value, decimals);
    const double room = 0.5 * std::pow(10.0, -decimals);
    if (at < v.readingBefore() - room || at > v.reading + room)
        return false;
    growth = roundHalfEven(v.reading - at, amountDecimals);
    return true;
}

} // namespace

ReadingsAtInstant ReadingsOfRowEndingAt(const GridCells &table, const QDate &day)
{
    ReadingsAtInstant readings;
    const QString date = day.toString(QStringLiteral("dd.MM.yy"));
    for (int row = kFirstDataRow; row < table.rowCount(); ++row) {
        if (table.cell(Cell{row, col::Date}) != date || table.cell(Cell{row, col::Time}) != QStringLiteral("24:00"))
            continue;
        for (int c = col::Q; c < col::ReadCount; ++c) {
            const CellValue v = CellValueAt(table, Cell{row, c});
            if (col::isIntegrator(c) && v.isNumber() && v.hasReading)
                readings[size_t(c)] = ShownReading{true, v.reading, std::max(0, int(v.readingDecimals)), true};
        }
        break;
    }
    return readings;
}

bool SplitFirstRowAtPeriodStart(const GridCells &grid, int first, int last, const ReadingsAtInstant &told,
                                int schemeCode, std::optional<FirstRowHours> &limit)
{
    int row = std::max(first, kFirstDataRow);
    while (row <= last && row < grid.rowCount() && IsSummaryRow(grid, row))
        ++row;
    if (row > last || row >= grid.rowCount() || (limit && limit->row != row))
        return false;
    FirstRowHours split = limit ? *limit : FirstRowHours{row, 0.0, {}, false};
    bool any = false;
    for (int c = col::Q; c < col::ReadCount; ++c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        if (!col::isIntegrator(c) || !v.isNumber() || !v.hasReading)
            continue;
        double growth = 0;
        if (!growthSince(v, told[size_t(c)], amountDecimals(grid, Cell{row, c}), growth))
            return false;
        split.amounts[size_t(c)] = growth;
        any = true;
    }
    if (!any)
        return false;
    splitFollowers(grid, row, split);
    splitSchemeHeat(grid, row, schemeCode, split);
    limit = split;
    return true;
}

ShownReading SplitStartReading(const GridCells &grid, const std::optional<FirstRowHours> &limit, int column)
{
    if (!limit || column < 0 || column >= col::Count || std::isnan(limit->amounts[size_t(column)]))
        return ShownReading{};
    const CellValue v = CellValueAt(grid, Cell{limit->row, column});
    const int decimals = std::max(0, int(v.readingDecimals));
    return ShownReading{true, roundHalfEven(v.reading - limit->amounts[size_t(column)], decimals), decimals, true};
}

} // namespace reports
