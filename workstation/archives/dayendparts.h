#pragma once

// What the decoding's made day ends share: the gaps of a section's chain, its records at
// a day's end, and the writing of a made record's fields.

#include "protocol/sectiondamage.h"
#include "workstation/archives/recordtables.h"

#include <vector>

namespace archives::dayendparts {

constexpr qint64 kHourMsecs = 3600000, kDayMsecs = 24 * kHourMsecs;

// A day end (each day's 23:00, as the decision times a 24:00 record) lying strictly
// between two neighbouring records of the hourly chain, and their stored places: a
// record of a clock set back by minutes (24:30) holds its hour's row, the day's end.
struct GapEnd {
    qint64 time;
    qint64 older, newer;
};

std::vector<GapEnd> dayEndsInGaps(const protocol::SectionDamage &hourly);
std::vector<GapEnd> daysWithoutARecord(const protocol::SectionDamage &daily);
protocol::SectionDamageRules dailyRules(std::vector<protocol::CountingColumn> columns, protocol::CountingKind kind,
                                        qint64 latestTime);
protocol::SectionDamage decide(SectionRecords &section, const protocol::SectionDamageRules &rules);
qint64 dailyRecordAt(const protocol::SectionDamage &daily, qint64 end);
std::vector<qint64> hoursOfDay(const protocol::SectionDamage &hourly, qint64 end);
void putAbsent(RecordBuffer &record, int offset);
void putValue(RecordBuffer &record, int offset, double value);

} // namespace archives::dayendparts
