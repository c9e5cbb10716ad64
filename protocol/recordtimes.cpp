/*
 * Turns the date and time bytes of dump records into UTC milliseconds and infers from them which
 * way a section is stored. The date is checked before it is converted, because the arithmetic in
 * CalendarMsecs accepts impossible dates too. Votes add up over several add calls, but neighbours
 * are compared only within one call.
 */
#include "protocol/recordtimes.h"

namespace protocol {

bool IsCalendarDate(int year, int month, int day)
{
    // February is listed with 29 days, so only 29 February is left to the leap rule; 2100 fails
    // it.
    static constexpr uint8_t kMonthDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month])
        return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month != 2 || day < 29 || leap;
}

qint64 CalendarMsecs(int year, int month, int day, int hour, int minute, int second)
{
    // The Julian day of the Gregorian date.
    const int a = (14 - month) / 12;
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last: 1 January 1970 gives y = 6769, m = 10 and Julian day 2440588, hence 0 ms.
    const qint64 y = qint64(year) + 4800 - a;
    const int m = month + 12 * a - 3;
    const qint64 julianDay = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    constexpr qint64 kUnixEpochJulianDay = 2440588;   // 1 January 1970
    constexpr qint64 kMsecsPerDay = 86400000;
    return (julianDay - kUnixEpochJulianDay) * kMsecsPerDay + (hour * 3600 + minute * 60 + second) * 1000LL;
}

qint64 RecordEndMsecs(const uint8_t *record)
{
    const int year = 2000 + record[2], month = record[1], day = record[0];
    if (!RecordHasTime(record) || !IsCalendarDate(year, month, day))
        return -1;
    return CalendarMsecs(year, month, day, record[3] - 1, record[4], 0);
}

void StoredOrderVotes::add(const uint8_t *records, qint64 n, int size, qint64 latest)
{
    // A latest time most records lie after tells nothing.
    if (latest >= 0) {
        qint64 timed = 0, later = 0;
        for (qint64 i = 0; i < n; ++i) {
            const qint64 time = RecordEndMsecs(records + i * size);
            timed += time >= 0;
            later += time > latest;
        }
        // Of 10 timed records, 6 later ones drop the limit and 5 keep it.
        if (2 * later > timed)
            latest = -1;
    }
    qint64 last = -1;
    for (qint64 i = 0; i < n; ++i) {
        const qint64 time = RecordEndMsecs(records + i * size);
        // A skipped record leaves `last` unchanged, so the records on either side of it are
        // compared with each other.
        if (time < 0 || (latest >= 0 && time > latest))
            continue;
        if (last >= 0 && time != last)
            ++(time > last ? rising : falling);
        last = time;
    }
}

bool SectionStoredOldestFirst(const uint8_t *records, qint64 n, int size, bool otherwise, qint64 latest)
{
    StoredOrderVotes votes;
    votes.add(records, n, size, latest);
    return votes.oldestFirst(otherwise);
}

} // namespace protocol
