#pragma once
// Fields of the record the decoder works on (one 512-byte archive record, or an
// 8-byte event in its first bytes), read with the archive's own rules: the bytes
// 00 00 7F FF mean 0, any other float with an all-ones exponent is invalid; record
// dates and event times as the tables write them; little-endian numbers out of the
// configuration bytes; the packed firmware date; rounding half up.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace archives {

constexpr int RecordSize = 512;
using RecordBuffer = std::array<uint8_t, RecordSize>;

// "dd.mm.yy" of the day, month and year - 2000 bytes at offset..offset+2;
// "01.01.00" when that date does not exist.
QString FormatRecordDate(const RecordBuffer &buf, int offset = 0);

// Date and time of bytes 0..5: "dd.mm.yy", a blank (spaceSeparated) or ";", then
// "hh:mm:ss". 24:00 is shown as 23:59:59. "-1" when a part is out of range.
QString FormatEventTime(const RecordBuffer &buf, bool spaceSeparated);
// The parts FormatEventTime shows (year: the byte); false where it shows "-1".
struct EventClock {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};
bool ReadEventClock(const RecordBuffer &buf, EventClock &clock);

// The same date and time as a date-time (24:00 as 23:59:59, no time zone); invalid
// when FormatEventTime gives "-1" or the date does not exist.
QDateTime EventDateTime(const RecordBuffer &buf);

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

// The bits of the little-endian float32 at p, in one load.
inline uint32_t RecordFloatBits(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
constexpr uint32_t RecordFloatExponent = 0x7F800000;
constexpr uint32_t RecordZeroMarker = 0xFF7F0000;   // 00 00 7F FF

// True when the float32 at offset has an all-ones exponent (00 00 7F FF, whose
// exponent is not all ones, does not count).
inline bool IsInvalidFloat(const RecordBuffer &buf, int offset)
{
    if (offset < 0 || offset + 4 > RecordSize)
        return false;
    return (RecordFloatBits(buf.data() + offset) & RecordFloatExponent) == RecordFloatExponent;
}

// The float32 at offset: 0 for 00 00 7F FF, -1 for an invalid value.
inline float DecodeRecordFloat(const RecordBuffer &buf, int offset)
{
    if (offset < 0 || offset + 4 > RecordSize)
        return 0.0f;
    const uint32_t bits = RecordFloatBits(buf.data() + offset);
    if (bits == RecordZeroMarker)
        return 0.0f;
    if ((bits & RecordFloatExponent) == RecordFloatExponent)
        return -1.0f;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// 10^n as RoundTo scales by it, for n beyond 0..9.
double RoundToScale(int decimals);

// Little-endian values out of a byte sequence; 0 when it is too short.
float ReadFloatAt(const QByteArray &bytes, qint64 offset);
int32_t ReadInt32At(const QByteArray &bytes, qint64 offset);

// floor(10^n * x + 0.5) / 10^n in double precision: halves go towards +infinity.
// In line: rows round several readings each.
inline double RoundTo(double x, int decimals)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double m = unsigned(decimals) <= 9u ? kPow10[decimals] : RoundToScale(decimals);
    return std::floor(m * x + 0.5) / m;
}

struct UnpackedDate {
    int day = 0;
    int month = 0;   // 13 when the day number lies beyond the year's last day
    int year = 0;
};
// Packed firmware date: year (v >> 9) + 1999, low 9 bits the day of the year from 0;
// 0x1FF stands for the last day of the year before.
UnpackedDate UnpackDate(uint16_t packed);

// Code byte and bit 23 of the flag word of the four channel slots of the
// configuration bytes (slot i: bytes 160 + 9i and 165 + 9i).
struct ChannelConfigFlag {
    uint8_t code = 0;
    int32_t flags = 0;
};
using ChannelConfigFlags = std::array<ChannelConfigFlag, 4>;
ChannelConfigFlags ReadChannelFlags(const QByteArray &configBytes);

// SA-94 record time: the short date, a blank and the long time; nothing when the
// date or time does not exist.
std::optional<QString> FormatSa94Time(const uint8_t *sixBytes);

} // namespace archives
