/*
 * Appends dates, hours and plain integers to a table's text, digit by digit. The usual case
 * reserves a few bytes, fills them in place and advances by the length used. Bytes of 100 and
 * above need more digits than those fixed layouts hold, so they go through PutInt instead.
 */
#include "workstation/archives/rowtext.h"

#include "platform/numformat.h"
#include "protocol/recordtimes.h"

namespace archives {

QString TableDate(const QDate &d)
{
    return numfmt::formatDate(d);
}

void PutDate(TableText &out, const QDate &d)
{
    // An invalid date has no day, month or year to split into digits, so its text is left to
    // TableDate.
    if (!d.isValid()) {
        out.putText(TableDate(d));
        return;
    }
    int year, month, day;
    d.getDate(&year, &month, &day);
    PutTwoDigits(out, day);
    out.put('.');
    PutTwoDigits(out, month);
    out.put('.');
    PutTwoDigits(out, year % 100);
}

namespace {

// Two digits of n < 100 at p.
inline void storeTwoDigits(char *p, unsigned n)
{
    p[0] = char('0' + n / 10);
    p[1] = char('0' + n % 10);
}

} // namespace

void PutRecordDate(TableText &out, uint8_t dayByte, uint8_t monthByte, uint8_t yearByte)
{
    const int day = dayByte, month = monthByte, year = yearByte;
    // The year byte counts from 2000; a day, month and year that form no calendar date show as 1
    // January 2000.
    if (!protocol::IsCalendarDate(year + 2000, month, day)) {
        out.put("01.01.00");
        return;
    }
    // A year byte of 124 prints as "124", which makes nine characters and would overrun the eight
    // reserved below.
    if (year >= 100) {
        PutTwoDigits(out, day);
        out.put('.');
        PutTwoDigits(out, month);
        out.put('.');
        PutTwoDigits(out, year);
        return;
    }
    char *p = out.reserve(8);
    storeTwoDigits(p, unsigned(day));
    p[2] = '.';
    storeTwoDigits(p + 3, unsigned(month));
    p[5] = '.';
    storeTwoDigits(p + 6, unsigned(year));
    out.advance(8);
}

void PutTwoDigits(TableText &out, int n)
{
    // 124 goes out as 12 and then 4; storeTwoDigits would turn its tens into a character past '9'.
    if (n >= 100) {
        PutInt(out, unsigned(n / 10));
        out.put(char('0' + n % 10));
        return;
    }
    storeTwoDigits(out.reserve(2), unsigned(n));
    out.advance(2);
}

void PutInt(TableText &out, unsigned n)
{
    // Ten digits hold the largest 32-bit value, 4294967295. They are filled from the end, and the
    // do loop runs once even for 0, which prints "0".
    char digits[10];
    int i = sizeof digits;
    do {
        digits[--i] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out.put(digits + i, sizeof digits - size_t(i));
}

void PutRecordHour(TableText &out, uint8_t hourByte, uint8_t minuteByte)
{
    const unsigned hour = hourByte, minute = minuteByte;
    if (hour >= 100 || minute >= 100) {
        PutInt(out, hour);
        out.put(':');
        // Tens and units go separately so that minute 7 keeps its zero: hour 100 gives "100:07",
        // and minute 123 gives "123".
        PutInt(out, minute / 10u);
        PutInt(out, minute % 10u);
        return;
    }
    // "h:mm", or "hh:mm"
    char *p = out.reserve(5);
    // For hour 7 wide is 0, so the '0' stored first is overwritten by '7' and four characters
    // count; for hour 12 both digits stay and five count.
    const int wide = hour >= 10 ? 1 : 0;
    p[0] = char('0' + hour / 10);
    p[wide] = char('0' + hour % 10);
    p[wide + 1] = ':';
    storeTwoDigits(p + wide + 2, minute);
    out.advance(size_t(4 + wide));
}

} // namespace archives
