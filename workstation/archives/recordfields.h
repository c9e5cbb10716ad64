#pragma once
// Fields of the record the decoder works on (one 512-byte archive record, or an
// 8-byte event in its first bytes), read with the archive's own rules: the bytes
// 00 00 7F FF mean 0, any other float with an all-ones exponent is invalid; record
// dates and event times as the tables write them; little-endian numbers out of the
// configuration bytes; the packed firmware date; rounding half up.
#include "protocol/recordfloats.h"
#include "protocol/recordtimes.h"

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

// Record dates and times, and the order a section is stored in: the dump's own rules.
using protocol::CalendarMsecs;
using protocol::IsCalendarDate;
using protocol::RecordEndMsecs;
using protocol::RecordHasTime;
using protocol::SectionStoredOldestFirst;
using protocol::StoredOrderVotes;

using protocol::RecordFloatBits;
using protocol::RecordFloatExponent;
using protocol::RecordZeroMarker;

// True when the float32 at offset has an all-ones exponent (00 00 7F FF, whose
// exponent is not all ones, does not count).
inline bool IsInvalidFloat(const RecordBuffer &buf, int offset)
{
    if (offset < 0 || offset + 4 > RecordSize)
        return false;
    return (RecordFloatBits(buf.data() + offset) & RecordFloatExponent) == RecordFloatExponent;
}

// The float32 of `bits`: 0 for 00 00 7F FF, -1 for an invalid value.
inline float RecordFloatValue(uint32_t bits)
{
    if (bits == RecordZeroMarker)
        return 0.0f;
    if ((bits & RecordFloatExponent) == RecordFloatExponent)
        return -1.0f;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The float32 at offset: 0 for 00 00 7F FF, -1 for an invalid value.
inline float DecodeRecordFloat(const RecordBuffer &buf, int offset)
{
    if (offset < 0 || offset + 4 > RecordSize)
        return 0.0f;
    return RecordFloatValue(RecordFloatBits(buf.data() + offset));
}

// 10^n as RoundTo scales by it, for n beyond 0..9.
double RoundToScale(int decimals);

// Little-endian values out of a byte sequence; 0 when it is too short.
float ReadFloatAt(const QByteArray &bytes, qint64 offset);
int32_t ReadInt32At(const QByteArray &bytes, qint64 offset);

// floor(10^n * x + 0.5) / 10^n in double precision: halves go towards +infinity.
// In line: rows round several readings each.
inline double RoundTo(double x, int decimals, double &scaled)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double m = unsigned(decimals) <= 9u ? kPow10[decimals] : RoundToScale(decimals);
    scaled = std::floor(m * x + 0.5);   // the result's digits
    return scaled / m;
}
inline double RoundTo(double x, int decimals)
{
    double scaled;
    return RoundTo(x, decimals, scaled);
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
