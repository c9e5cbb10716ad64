/*
 * Snaps a date to its month's edge: 10.02.2024 gives 01.02.2024 or 29.02.2024.
 */
#include "workstation/archives/monthedge.h"

namespace ws {

QDate MonthEdgeDate(bool first, const QDate &date)
{
    if (!date.isValid())
        return date;
    return QDate(date.year(), date.month(), first ? 1 : date.daysInMonth());
}

} // namespace ws
