/*
 * Works out the period dialog's dates from the month before `now`, and reads and formats its date
 * texts.
 */
#include "workstation/reports/perioddialogs.h"

#include "platform/numformat.h"
#include "workstation/archives/batchprocessing.h"

namespace reports {

std::pair<QDate, QDate> periodDialogDefaults(const QDateTime &now, int day)
{
    // addMonths() shortens the day where needed: 31 March gives the end of February, and a month
    // later is 28 or 29 March.
    const QDate m = now.date().addMonths(-1);
    if (day != 0 && day != 1)
        return {m, m.addMonths(1)};
    return {ws::MonthEdgeDate(true, m), ws::MonthEdgeDate(false, m)};
}

QDate periodEditStartDate(const QString &editText, bool first, const QDateTime &now)
{
    QDateTime t;
    if (numfmt::parseDateTime(editText, t) && t.date().isValid())
        return t.date();
    return ws::MonthEdgeDate(first, now.date().addMonths(-1));
}

QString periodDateText(const QDate &date)
{
    return numfmt::formatDate(date);
}

} // namespace reports
