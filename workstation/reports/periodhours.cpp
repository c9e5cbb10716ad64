#include "workstation/reports/periodhours.h"

#include "platform/numformat.h"
#include "workstation/archives/tablecolumns.h"

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

namespace col = archives::tablecolumn;

constexpr int kFirstDataRow = 3;

bool isHours(int column)
{
    return column == col::Tp || (column >= col::FirstCounter && column <= col::LastCounter);
}

bool limits(const std::optional<FirstRowHours> &limit, Cell at)
{
    if (!limit || at.row != limit->row || at.column < 0 || at.column >= col::Count)
        return false;
    return isHours(at.column) ? limit->hoursLimited : !std::isnan(limit->amounts[size_t(at.column)]);
}

double limitedValue(const FirstRowHours &limit, int column)
{
    if (!isHours(column))
        return limit.amounts[size_t(column)];
    return column == col::Tp ? limit.hours : limit.counters[size_t(column - col::FirstCounter)];
}

// The row's operating time inside the period, `hours`, first; its fault counters take
// what is left, in their order.
FirstRowHours limitRow(const ReportGrid &grid, int row, double tp, double hours)
{
    FirstRowHours limit{row, std::min(tp, hours), {}};
    double left = hours - limit.hours;
    for (int c = col::FirstCounter; c <= col::LastCounter; ++c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        const double counted = v.isNumber() ? std::clamp(v.amount, 0.0, left) : 0.0;
        limit.counters[size_t(c - col::FirstCounter)] = counted;
        left -= counted;
    }
    return limit;
}

// The fault counters of `row` added (those that are numbers).
double countersOf(const ReportGrid &grid, int row)
{
    double sum = 0;
    for (int c = col::FirstCounter; c <= col::LastCounter; ++c) {
        const CellValue v = CellValueAt(grid, Cell{row, c});
        if (v.isNumber() && v.amount > 0)
            sum += v.amount;
    }
    return sum;
}

// `hours` in the decimals the cell's value shows, before its reading.
QString limitedText(const QString &text, double hours)
{
    const QString value = text.section(QLatin1Char('/'), 0, 0).trimmed();
    const int separator = std::max(value.lastIndexOf(QLatin1Char(',')), value.lastIndexOf(QLatin1Char('.')));
    const int decimals = separator < 0 ? 0 : int(value.size()) - separator - 1;
    const QString pattern = decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    const int slash = text.indexOf(QLatin1Char('/'));
    return numfmt::formatFloat(pattern, hours) + (slash >= 0 ? text.mid(slash) : QString());
}

// Whether a day lies between the daily rows `before` and `first` that has no row of its
// own (a damaged record of a table without filler rows).
bool dayMissingBetween(const ReportGrid &grid, int before, int first, ReportKind kind)
{
    QDateTime a, b;
    return kind == ReportKind::Daily && numfmt::parseDateTime(grid.cell(Cell{before, col::Date}), a)
        && numfmt::parseDateTime(grid.cell(Cell{first, col::Date}), b) && a.date().daysTo(b.date()) > 1;
}

// The hours of a monthly period up to the end of row `row`: the period starts on the
// first of the month its first row is dated in, and a row ends with its date (SA-94
// dates a month's row the 1st of the next: inside the period it holds that one day).
double monthlyHoursUpTo(const ReportGrid &grid, int first, int row)
{
    QDate a, b;
    if (!numfmt::parseDate(grid.cell(Cell{first, col::Date}), a) || !numfmt::parseDate(grid.cell(Cell{row, col::Date}), b))
        return RowIntervalHours(int(ReportKind::Monthly), grid.cell(Cell{row, col::Date}));
    return 24.0 * double(QDate(a.year(), a.month(), 1).daysTo(b) + 1);
}

} // namespace

std::optional<FirstRowHours> limitFirstRowHours(const ReportGrid &grid, int first, int last, ReportKind kind,
                                                bool amountRows, const QDate &from)
{
    if (first < kFirstDataRow)
        return std::nullopt;
    // The row before the period shows no operating time (a damaged record's), or none
    // that counts (0: a record before it whose date was damaged handed its hours on),
    // or a day is missing before the period's first daily row; or no row lies before
    // it: the table's first row may count its reading from zero, after damaged oldest
    // records too (only that row: a later one counts what the rows before it handed on;
    // a row of its record's own amount counts it whole).
    // A monthly row of readings counts at most the period's hours up to it, whatever
    // the row before: one dated the 1st (a clock set a day forward) holds the month
    // before it, of which the period holds that one day.
    const bool tablesFirst = first == kFirstDataRow;
    const bool monthOfReadings = kind == ReportKind::Monthly && !amountRows;
    if (tablesFirst && amountRows)
        return std::nullopt;
    if (!tablesFirst && !monthOfReadings) {
        const CellValue before = CellValueAt(grid, Cell{first - 1, col::Tp});
        const bool beforeCounts = before.kind != CellValue::Kind::Empty && before.kind != CellValue::Kind::NoGrowth
            && !(before.isNumber() && before.amount <= 0.0);
        if (beforeCounts && !dayMissingBetween(grid, first - 1, first, kind))
            return std::nullopt;
    }
    double hours = 0;
    QDate firstDay;
    if (kind == ReportKind::Daily && from.isValid() && numfmt::parseDate(grid.cell(Cell{first, col::Date}), firstDay))
        hours = 24.0 * double(std::max<qint64>(0, from.daysTo(firstDay)));
    for (int row = first; row <= last && row < grid.rowCount(); ++row) {
        hours = kind == ReportKind::Monthly ? monthlyHoursUpTo(grid, first, row)
                                            : hours + RowIntervalHours(int(kind), grid.cell(Cell{row, col::Date}));
        const CellValue tp = CellValueAt(grid, Cell{row, col::Tp});
        if (tp.kind == CellValue::Kind::Empty || tp.kind == CellValue::Kind::NoGrowth) {
            if (tablesFirst)
                return std::nullopt;
            continue;
        }
        if (!tp.isNumber() || tp.amount + countersOf(grid, row) <= hours)
            return std::nullopt;
        return limitRow(grid, row, tp.amount, hours);
    }
    return std::nullopt;
}

CellValue PeriodCellValue(const GridCells &grid, const std::optional<FirstRowHours> &limit, Cell at)
{
    CellValue v = CellValueAt(grid, at);
    if (limits(limit, at) && v.isNumber())
        v.amount = limitedValue(*limit, at.column);
    return v;
}

QString PeriodCellText(const GridCells &grid, const std::optional<FirstRowHours> &limit, Cell at)
{
    const QString text = grid.cell(at);
    if (!limits(limit, at) || !CellValueAt(grid, at).isNumber())
        return text;
    return limitedText(text, limitedValue(*limit, at.column));
}

} // namespace reports
