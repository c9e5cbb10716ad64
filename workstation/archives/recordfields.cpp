/*
 * Decodes dates, times, numbers and channel flags from raw record and configuration bytes. The
 * readers of QByteArray check bounds and give 0 past the end, and the date readers answer bad
 * input with a placeholder, a false, an invalid QDateTime or nullopt, so each caller must test for
 * its own kind. Record times hold a two-digit year counted from 2000.
 */
#include "workstation/archives/recordfields.h"

#include "protocol/dumpbytes.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace archives {

namespace {

// Pads values below 10 with a zero; 100 and above take three digits, as 124 gives 12 then 4.
void appendTwoDigits(QString &out, int value)
{
    out += QString::number(value / 10);
    out += QString::number(value % 10);
}

} // namespace

// An unusable date or offset prints as 01.01.00, the same text as a real 1 January 2000.
QString FormatRecordDate(const RecordBuffer &buf, int offset)
{
    if (offset < 0 || offset + 3 > RecordSize)
        return QStringLiteral("01.01.00");
    const int day = buf[offset], month = buf[offset + 1], year = buf[offset + 2];
    const QDate date(year + 2000, month, day);
    if (day > 31 || month > 12 || !date.isValid())
        return QStringLiteral("01.01.00");
    QString out;
    appendTwoDigits(out, day);
    out += QLatin1Char('.');
    appendTwoDigits(out, month);
    out += QLatin1Char('.');
    appendTwoDigits(out, year);
    return out;
}

// Fills `c` even when it returns false. Each field is checked alone, so 31.02 passes here, while
// EventDateTime also asks IsCalendarDate.
bool ReadEventClock(const RecordBuffer &buf, EventClock &c)
{
    c = EventClock{buf[0], buf[1], buf[2], buf[3], buf[4], buf[5]};
    // 24:00 becomes 23:59:59, which keeps the event on the day it closes.
    if (c.hour == 24 && c.minute == 0) {
        c.hour = 23;
        c.minute = 59;
        c.second = 59;
    }
    return c.day >= 1 && c.day <= 31 && c.month >= 1 && c.month <= 12 && c.hour <= 23 && c.minute <= 59
        && c.second <= 59;
}

QString FormatEventTime(const RecordBuffer &buf, bool spaceSeparated)
{
    EventClock c;
    if (!ReadEventClock(buf, c))
        return QStringLiteral("-1");
    QString out;
    appendTwoDigits(out, c.day);
    out += QLatin1Char('.');
    appendTwoDigits(out, c.month);
    out += QLatin1Char('.');
    appendTwoDigits(out, c.year);
    out += spaceSeparated ? QLatin1Char(' ') : QLatin1Char(';');
    appendTwoDigits(out, c.hour);
    out += QLatin1Char(':');
    appendTwoDigits(out, c.minute);
    out += QLatin1Char(':');
    appendTwoDigits(out, c.second);
    return out;
}

QDateTime EventDateTime(const RecordBuffer &buf)
{
    int hour = buf[3], minute = buf[4], second = buf[5];
    if (hour == 24 && minute == 0) {
        hour = 23;
        minute = 59;
        second = 59;
    }
    const int year = 2000 + buf[2], month = buf[1], day = buf[0];
    if (hour > 23 || minute > 59 || second > 59 || !IsCalendarDate(year, month, day))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(CalendarMsecs(year, month, day, hour, minute, second), Qt::UTC);
}

// A 0 may be a stored zero or a read outside the array; the result doesn't tell which.
float ReadFloatAt(const QByteArray &bytes, qint64 offset)
{
    if (offset < 0 || bytes.size() < offset + 4)
        return 0.0f;
    return protocol::le::getFloat(reinterpret_cast<const uint8_t *>(bytes.constData()) + offset);
}

int32_t ReadInt32At(const QByteArray &bytes, qint64 offset)
{
    if (offset < 0 || bytes.size() < offset + 4)
        return 0;
    return static_cast<int32_t>(
        protocol::le::getU32(reinterpret_cast<const uint8_t *>(bytes.constData()) + offset));
}

double RoundToScale(int decimals)
{
    // 4 gives 10000; a negative count truncates to 0.
    return double(static_cast<long long>(std::pow(10.0, decimals)));
}

// The high 7 bits count years from 1999, the low 9 are a zero-based day of the year. 12859 is 25
// and 59: 2024, a leap year; 59 less January's 31 leaves 28, below 29, so 29 February.
UnpackedDate UnpackDate(uint16_t packed)
{
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int yearPart = packed >> 9;
    int dayIndex = packed & 0x1FF;
    UnpackedDate out;
    out.year = yearPart + 1999;
    // All nine bits set act as day -1: the last day of the year before.
    if (dayIndex == 0x1FF) {
        out.year -= 1;
        out.month = 12;
        out.day = 31;
        return out;
    }
    const bool leap = (yearPart - 1) % 4 == 0;
    int month = 0;
    while (month < 12) {
        const int length = kMonthDays[month] + (month == 1 && leap ? 1 : 0);
        if (dayIndex < length)
            break;
        dayIndex -= length;
        ++month;
    }
    out.month = month + 1;
    out.day = dayIndex + 1;
    return out;
}

ChannelConfigFlags ReadChannelFlags(const QByteArray &configBytes)
{
    ChannelConfigFlags out{};
    for (int i = 0; i < 4; ++i) {
        const int codeAt = 160 + 9 * i;
        out[i].code = codeAt < configBytes.size() ? uint8_t(configBytes[codeAt]) : 0;
        // Keeps bit 23 alone, the top bit of byte 167 + 9 * i in little-endian order.
        out[i].flags = ReadInt32At(configBytes, 165 + 9 * i) & 0x800000;
    }
    return out;
}

// Reads six bytes from `b` without a length check. QTime rejects hour 24, so 24:00 gives nullopt
// here, unlike in the event readers.
std::optional<QString> FormatSa94Time(const uint8_t *b)
{
    const QDate date(2000 + b[2], b[1], b[0]);
    const QTime time(b[3], b[4], b[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
        + time.toString(QStringLiteral("H:mm:ss"));
}

} // namespace archives
