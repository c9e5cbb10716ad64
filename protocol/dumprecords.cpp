/*
 * Converts dump records between structs and packed little-endian bytes one field at a time, so
 * struct padding never reaches a file. For the header, archive record and event, fromBytes checks
 * the length and passes a raw pointer to read, while toBytes makes a zero-filled array and lets
 * write fill it. read and write check no length, so whoever passes them a pointer must guarantee
 * Size bytes. The two resume records convert directly in fromBytes and toBytes. Reading and
 * writing must use the same offsets, or a dump changes when it is read and written back.
 */
#include "protocol/dumprecords.h"

#include "protocol/dumpbytes.h"
#include "protocol/requestframe.h"

#include <algorithm>
#include <cstring>

namespace protocol {

namespace {

// Points into the array's own buffer without copying, so the result is valid only while the array
// lives unchanged. The offset is not checked here; callers test the size first.
const uint8_t *bytesAt(const QByteArray &bytes, int offset)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData()) + offset;
}

// Subtracts the offset rather than adding the size to it, so a huge offset cannot overflow. With
// 600 bytes, offset 512 and size 256, 88 bytes remain and the answer is false; an offset past the
// end leaves a negative rest, also false.
bool holds(const QByteArray &bytes, int offset, int size)
{
    return offset >= 0 && bytes.size() - offset >= size;
}

// Works for a type that has a Size constant and write(uint8_t *). Bytes that write did not set
// would stay zero.
template <typename Record>
QByteArray recordBytes(const Record &record)
{
    QByteArray out(Record::Size, '\0');
    record.write(reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// Header offsets.
constexpr int MagicAt = 0;
constexpr int ModelAt = 6;
constexpr int SubTypeAt = 7;
constexpr int NumberAt = 8;
constexpr int SchemeCodesAt = 12;
constexpr int VersionAt = 16;
constexpr int ConfigLengthAt = 22;
constexpr int ClockAt = 24;
constexpr int FlashDateAt = 30;
// Five entries of 8 bytes end at 32 + 40 = 72, where the reserved bytes begin.
constexpr int SectionsAt = 32;
constexpr int ReservedAt = 72;
// 4 systems x 11 floats x 4 bytes = 176, and 80 + 176 = 256, exactly the header's end. A field
// added or widened above must take its room from the reserved bytes.
constexpr int TotalsAt = 80;

} // namespace

// --- DumpStamp ---------------------------------------------------------------

DumpStamp DumpStamp::read(const uint8_t *p)
{
    // No range check: a month of 0 or 200 is kept as it is, so reading and writing back gives the
    // same six bytes.
    DumpStamp s;
    s.day = p[0];
    s.month = p[1];
    s.year = p[2];
    s.hour = p[3];
    s.minute = p[4];
    s.second = p[5];
    return s;
}

void DumpStamp::write(uint8_t *p) const
{
    p[0] = day;
    p[1] = month;
    p[2] = year;
    p[3] = hour;
    p[4] = minute;
    p[5] = second;
}

bool DumpStamp::operator==(const DumpStamp &o) const
{
    return day == o.day && month == o.month && year == o.year && hour == o.hour
        && minute == o.minute && second == o.second;
}

// --- PackedDate --------------------------------------------------------------

int dayOfYear(int day, int month, int year)
{
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int earlierMonths = std::clamp(month - 1, 0, 11);
    int days = day;
    for (int m = 0; m < earlierMonths; ++m)
        days += monthDays[m];
    // The leap day counts only once February is among the earlier months. 1 March of year 24 gives
    // 1 + 31 + 28 = 60, then 61; 29 February gives 31 + 29 = 60 without it.
    if (earlierMonths >= 2 && year % 4 == 0)
        ++days;
    return days;
}

// Takes the year with two or four digits. 5 March 2024: the year part is 25, the day of the year
// 65, so the value is 25 * 512 + 64 = 12864, and year() gives 25 + 1999 = 2024. Year 99 wraps to 0
// and reads back as 1999.
PackedDate PackedDate::fromDate(int day, int month, int year)
{
    const int yearPart = ((year % 100) + 1) % 100;
    // Nine bits hold the day; a nonsense date must not spill into the year bits.
    const int dayPart = std::clamp(dayOfYear(day, month, year) - 1, 0, 0x1FF);
    PackedDate d;
    d.value = static_cast<uint16_t>(yearPart * 512 + dayPart);
    return d;
}

// --- DumpHeader --------------------------------------------------------------

std::optional<DumpHeader> DumpHeader::fromBytes(const QByteArray &bytes, int offset)
{
    if (!holds(bytes, offset, Size))
        return std::nullopt;
    return read(bytesAt(bytes, offset));
}

DumpHeader DumpHeader::read(const uint8_t *p)
{
    DumpHeader h;
    std::memcpy(h.magic.data(), p + MagicAt, h.magic.size());
    h.model = p[ModelAt];
    h.subType = p[SubTypeAt];
    std::memcpy(h.numberBcd.data(), p + NumberAt, h.numberBcd.size());
    std::memcpy(h.schemeCodes.data(), p + SchemeCodesAt, h.schemeCodes.size());
    std::memcpy(h.version.data(), p + VersionAt, h.version.size());
    h.configLength = le::getI16(p + ConfigLengthAt);
    h.clock = DumpStamp::read(p + ClockAt);
    h.flashDate.value = le::getU16(p + FlashDateAt);
    // An entry is the offset followed by the count, 4 bytes each. The events section (s = 4) has
    // its offset at byte 64 and its count at 68.
    for (int s = 0; s < DumpSectionCount; ++s) {
        h.sections[s].offset = le::getU32(p + SectionsAt + 8 * s);
        h.sections[s].count = le::getU32(p + SectionsAt + 8 * s + 4);
    }
    std::memcpy(h.reserved.data(), p + ReservedAt, h.reserved.size());
    for (int s = 0; s < HeatSystemCount; ++s)
        for (int j = 0; j < TotalsPerSystem; ++j)
            h.totals[s][j] = le::getFloat(p + TotalsAt + 44 * s + 4 * j);
    return h;
}

// Mirrors read field for field, the reserved bytes included, so a header that is read, changed and
// written back keeps them.
void DumpHeader::write(uint8_t *p) const
{
    std::memcpy(p + MagicAt, magic.data(), magic.size());
    p[ModelAt] = model;
    p[SubTypeAt] = subType;
    std::memcpy(p + NumberAt, numberBcd.data(), numberBcd.size());
    std::memcpy(p + SchemeCodesAt, schemeCodes.data(), schemeCodes.size());
    std::memcpy(p + VersionAt, version.data(), version.size());
    le::putI16(p + ConfigLengthAt, configLength);
    clock.write(p + ClockAt);
    le::putU16(p + FlashDateAt, flashDate.value);
    for (int s = 0; s < DumpSectionCount; ++s) {
        le::putU32(p + SectionsAt + 8 * s, sections[s].offset);
        le::putU32(p + SectionsAt + 8 * s + 4, sections[s].count);
    }
    std::memcpy(p + ReservedAt, reserved.data(), reserved.size());
    for (int s = 0; s < HeatSystemCount; ++s)
        for (int j = 0; j < TotalsPerSystem; ++j)
            le::putFloat(p + TotalsAt + 44 * s + 4 * j, totals[s][j]);
}

QByteArray DumpHeader::toBytes() const
{
    return recordBytes(*this);
}

// Copies six characters without a terminator, so the argument must point to at least six; both
// magic constants have exactly that many.
void DumpHeader::setMagic(const char *sixChars)
{
    std::memcpy(magic.data(), sixChars, magic.size());
}

// The sixth character is left out of the comparison, whereas hasMagic compares all six.
bool DumpHeader::hasDravelMagic() const
{
    return std::memcmp(magic.data(), DravelMagic, 5) == 0;
}

bool DumpHeader::hasMagic(const char *sixChars) const
{
    return std::memcmp(magic.data(), sixChars, magic.size()) == 0;
}

uint32_t DumpHeader::meterNumber() const
{
    return decodeBcdNumber(numberBcd.data());
}

void DumpHeader::setVersionText(const QByteArray &text)
{
    // Cleared first, so a shorter text leaves no tail of the previous one. Longer text is cut to
    // six characters, and a text of six leaves no zero at the end, so the field must not be read
    // as a C string.
    version.fill('\0');
    std::memcpy(version.data(), text.constData(),
                std::min<size_t>(version.size(), size_t(text.size())));
}

// --- DumpRecord --------------------------------------------------------------

std::optional<DumpRecord> DumpRecord::fromBytes(const QByteArray &bytes, int offset)
{
    if (!holds(bytes, offset, Size))
        return std::nullopt;
    return read(bytesAt(bytes, offset));
}

DumpRecord DumpRecord::read(const uint8_t *p)
{
    DumpRecord r;
    std::memcpy(r.common.data(), p, CommonSize);
    for (int s = 0; s < HeatSystemCount; ++s) {
        // System 1 starts at 36 + 119 = 155 and its averages at 155 + 61 = 216; system 3 ends at
        // 512, the record's end. The blocks are copied as raw bytes, with no byte order applied.
        const uint8_t *block = p + systemOffset(s);
        std::memcpy(r.systems[s].integrators.data(), block, DumpSystemBlock::IntegratorSize);
        std::memcpy(r.systems[s].averages.data(), block + DumpSystemBlock::IntegratorSize,
                    DumpSystemBlock::AverageSize);
    }
    return r;
}

void DumpRecord::write(uint8_t *p) const
{
    std::memcpy(p, common.data(), CommonSize);
    for (int s = 0; s < HeatSystemCount; ++s) {
        uint8_t *block = p + systemOffset(s);
        std::memcpy(block, systems[s].integrators.data(), DumpSystemBlock::IntegratorSize);
        std::memcpy(block + DumpSystemBlock::IntegratorSize, systems[s].averages.data(),
                    DumpSystemBlock::AverageSize);
    }
}

QByteArray DumpRecord::toBytes() const
{
    return recordBytes(*this);
}

// --- EventRecord -------------------------------------------------------------

std::optional<EventRecord> EventRecord::fromBytes(const QByteArray &bytes, int offset)
{
    if (!holds(bytes, offset, Size))
        return std::nullopt;
    return read(bytesAt(bytes, offset));
}

EventRecord EventRecord::read(const uint8_t *p)
{
    EventRecord e;
    e.stamp = DumpStamp::read(p);
    e.channel = p[6];
    e.code = p[7];
    return e;
}

void EventRecord::write(uint8_t *p) const
{
    stamp.write(p);
    p[6] = channel;
    p[7] = code;
}

QByteArray EventRecord::toBytes() const
{
    return recordBytes(*this);
}

bool EventRecord::operator==(const EventRecord &o) const
{
    return stamp == o.stamp && channel == o.channel && code == o.code;
}

// --- ResumeState -------------------------------------------------------------

std::optional<ResumeState> ResumeState::fromBytes(const QByteArray &bytes)
{
    // The length must match exactly, so a .dat that also holds a ResumeOrigin (17 + 6 = 23 bytes)
    // has to be split before this call.
    if (bytes.size() != Size)
        return std::nullopt;
    const uint8_t *p = bytesAt(bytes, 0);
    ResumeState r;
    r.count = le::getU32(p);
    r.nextIndex = le::getU32(p + 4);
    r.skippedEvents = le::getU32(p + 8);
    r.section = p[12];
    // The one-byte section puts both ring indexes at odd offsets, 13 and 15. The C++ struct has
    // padding there, so it cannot be copied over these bytes in one piece.
    r.newestIndex = le::getU16(p + 13);
    r.lastIndex = le::getU16(p + 15);
    return r;
}

QByteArray ResumeState::toBytes() const
{
    QByteArray out(Size, '\0');
    uint8_t *p = reinterpret_cast<uint8_t *>(out.data());
    le::putU32(p, count);
    le::putU32(p + 4, nextIndex);
    le::putU32(p + 8, skippedEvents);
    p[12] = section;
    le::putU16(p + 13, newestIndex);
    le::putU16(p + 15, lastIndex);
    return out;
}

// Expects just its own 6 bytes, without the ResumeState before them. The start byte is not checked
// against the Start values, so an unknown one is returned as read.
std::optional<ResumeOrigin> ResumeOrigin::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() != Size)
        return std::nullopt;
    const uint8_t *p = bytesAt(bytes, 0);
    ResumeOrigin o;
    o.number = le::getU32(p);
    o.sections = p[4];
    o.start = p[5];
    return o;
}

QByteArray ResumeOrigin::toBytes() const
{
    QByteArray out(Size, '\0');
    uint8_t *p = reinterpret_cast<uint8_t *>(out.data());
    le::putU32(p, number);
    p[4] = sections;
    p[5] = start;
    return out;
}

bool ResumeState::operator==(const ResumeState &o) const
{
    return count == o.count && nextIndex == o.nextIndex && skippedEvents == o.skippedEvents
        && section == o.section && newestIndex == o.newestIndex && lastIndex == o.lastIndex;
}

} // namespace protocol
