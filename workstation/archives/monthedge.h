#pragma once
// The first or the last day of a date's month: the edges of a whole-month period.
#include <QDate>

namespace ws {

QDate MonthEdgeDate(bool first, const QDate &date);

} // namespace ws
