#include "workstation/reports/periodhours.h"

#include "platform/numformat.h"

#include <QDateTime>

namespace reports {

namespace {

constexpr int kWorkingTime = 22;
constexpr int kFirstDataRow = 3;

bool holdsNoValue(const QString &text)
{
    const QString value = text.section(QLatin1Char('/'), 0, 0).trimmed();
    return value.isEmpty() || value.startsWith(QLatin1String("----"));
}

// The hours of the interval a row of `kind` stands for, by its date.
double rowHours(ReportKind kind, const QString &dateText)
{
    QDateTime t;
    const bool dated = numfmt::parseDateTime(dateText, t);
    switch (kind) {
    case ReportKind::Hourly:
        return 1;
    case ReportKind::Monthly:
        return 24.0 * (dated ? t.date().daysInMonth() : 31);
    case ReportKind::Yearly:
        return 24.0 * (dated ? t.date().daysInYear() : 366);
    default:
        return 24;
    }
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

} // namespace

std::optional<LimitedHours> limitFirstRowHours(ReportGrid &grid, int first, int last, ReportKind kind)
{
    if (first <= kFirstDataRow || !holdsNoValue(grid.cell(Cell{first - 1, kWorkingTime})))
        return std::nullopt;
    double hours = 0;
    for (int row = first; row <= last && row < grid.rowCount(); ++row) {
        hours += rowHours(kind, grid.cell(Cell{row, 0}));
        const Cell at{row, kWorkingTime};
        const QString text = grid.cell(at);
        if (holdsNoValue(text))
            continue;
        double value = 0;
        if (!numfmt::parseFloat(text.section(QLatin1Char('/'), 0, 0).trimmed(), value) || value <= hours)
            return std::nullopt;
        LimitedHours limited{at, text, limitedText(text, hours)};
        grid.setCell(at, limited.written);
        return limited;
    }
    return std::nullopt;
}

void restoreHours(ReportGrid &grid, const LimitedHours &limited)
{
    if (grid.cell(limited.at) == limited.written)
        grid.setCell(limited.at, limited.original);
}

} // namespace reports
