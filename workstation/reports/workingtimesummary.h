#pragma once
// The preview's working-time summary: per day (hourly) or for the whole period (daily)
// the hours the meter worked while t1 stayed below the first day threshold.
#include <QString>

namespace reports {

class ReportWorkspace;

QString WorkingTimeSummary(const ReportWorkspace &w);

} // namespace reports
