#pragma once
// A KM-5's daily section whose record of a month's last day the chain lacks (its date
// spoilt, the record lost): the month's record holds the month's amounts, so that day's
// are the month's less its other days', the month bills its own day and hours, and it
// ends where the next month starts (docs/damaged-records.md, "A spoilt day's row from
// its hour or its month").
#include <QtGlobal>
#include <vector>

namespace archives {

class DecodingSession;
class SectionRecords;

// Puts into `daily` the record of each month's last day its chain lacks, where the
// chain holds every other day of the month once, no record with a damaged date lies
// among them, and the monthly section a record of that month with a good date: its
// amounts, operating time and time counters the month's less its days' as the records
// hold them (the meter's own figures: the days' rounding stays out of the made day), no
// means. It takes the place of the one record without a good date between the day's
// neighbours (whose amounts went to the next month's first row), else goes in between
// them; none where more lie there or one elsewhere is dated that day. `systems`: the heat
// systems with tables.
void PutMonthEndDays(DecodingSession &session, SectionRecords &daily, const std::vector<int> &systems,
                     qint64 latestTime);

} // namespace archives
