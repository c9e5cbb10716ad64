/*
 * Stateless rules on a row's cells and a period's dates, shared so that figures, titles and notes
 * agree.
 */
#include "workstation/reports/tablevalues.h"

#include "platform/numformat.h"

#include <QDateTime>

namespace reports {

bool RowWorked(const CellValue &workingTime)
{
    return workingTime.isNumber() && workingTime.amount > 0.0;
}

double RowIntervalHours(int kind, const QString &dateText)
{
    QDate d;
    const bool dated = numfmt::parseDate(dateText, d);
    // An unreadable date counts as the longest interval: 744 hours for a month, 8784 for a year.
    switch (kind) {
    case 0:
        return 1;
    case 2:
        return 24.0 * (dated ? d.daysInMonth() : 31);
    case 3:
        return 24.0 * (dated ? d.daysInYear() : 366);
    default:
        return 24;
    }
}

bool PeriodNamedByItsMonth(const QDate &from, const QDate &to)
{
    // `from` may be any day: 10.12.2025 to 31.12.2025 passes, to 30.12.2025 does not.
    return from.isValid() && to.isValid() && from.month() == to.month()
           && to == QDate(to.year(), to.month(), from.daysInMonth());
}

QString InstantText(const QString &date, const QString &time)
{
    return time.isEmpty() ? date : date + QLatin1Char(' ') + time;
}

} // namespace reports
