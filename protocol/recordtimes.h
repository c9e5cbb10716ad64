#pragma once
// The times of dump records: a record's date and time bytes as a moment, and the
// order a section's records are stored in. The workstation's decoder, repair and
// merge and the exchange program's reader share them.
#include <QtGlobal>
#include <cstdint>

namespace protocol {

// Whether day, month and year name a day of the Gregorian calendar (QDate::isValid
// for years after 0).
bool IsCalendarDate(int year, int month, int day);
// Milliseconds since 1970 (UTC) of a calendar date and a time of day: the records'
// and events' times without the calendar's own construction, which costs several
// times more and runs once per record.
qint64 CalendarMsecs(int year, int month, int day, int hour, int minute, int second);

// Whether a record's hour and minute bytes (3 and 4) give it a time: hour 1 to 24,
// minute below 60.
inline bool RecordHasTime(const uint8_t *record)
{
    return record[3] != 0 && record[3] <= 24 && record[4] <= 59;
}
// The end of a 512-byte record's interval in milliseconds since 1970 (UTC): its date,
// hour byte - 1 and minute; -1 when it has no time or its date does not exist. The
// decoder skips such a record and a repair leaves it out.
qint64 RecordEndMsecs(const uint8_t *record);
// Whether the n records of `size` bytes at `records` (each beginning with a record's
// date and time bytes) are stored oldest first: neighbouring records with a time all
// rise, or clearly more rise than fall. A section that does not tell (one record, no
// times, votes too close) is taken as `otherwise`.
// `latest` >= 0: records ending after it do not vote (unless more than half do).
bool SectionStoredOldestFirst(const uint8_t *records, qint64 n, int size, bool otherwise, qint64 latest = -1);
// The votes behind that answer, to add up over several reads of one section.
struct StoredOrderVotes {
    qint64 rising = 0, falling = 0;
    void add(const uint8_t *records, qint64 n, int size, qint64 latest = -1);
    // The times decide when they agree or clearly outvote the other way (a damaged
    // record turns at most two votes); otherwise `otherwise`, the model's order.
    bool oldestFirst(bool otherwise) const
    {
        if ((rising > 0 && falling == 0) || rising > falling + 2)
            return true;
        if ((falling > 0 && rising == 0) || falling > rising + 2)
            return false;
        return otherwise;
    }
};

} // namespace protocol
