#pragma once
// Records of an archive dump file (.dvz, .km5): the 256-byte header, the 512-byte
// archive record, the 8-byte event, the packed date and the 17-byte resume state.
// Every record is converted field by field, little-endian, to and from its bytes.
//
// File layout: header (0-255), configuration (256-895: 640 EEPROM bytes; a .dvz adds
// 96 bytes of flow limits, 896-991), then the hourly, daily, monthly and yearly
// sections of archive records and the events section, each newest first.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

namespace protocol {

constexpr int DumpHeaderSize = 256;
constexpr int DumpConfigOffset = 256;
constexpr int DumpEepromSize = 640;
constexpr int DumpLimitsOffset = 896;       // .dvz: 4 heat systems x 3 groups x (G min, G max)
constexpr int DumpLimitsSize = 96;
constexpr int DravelDataOffset = 992;       // header + configuration of a .dvz
constexpr int Km5DataOffset = 896;          // header + configuration of a .km5
// Header + configuration of a dump written from collector sectors (.dvz and .km5 alike):
// its 640-byte configuration block is all zero.
constexpr int CollectorDumpDataOffset = 896;
// Configuration bytes after the header, by the header's header-plus-configuration length
// (bytes 22-23): the EEPROM block and the flow limits, the EEPROM block alone, or none.
constexpr int configurationLengthAfterHeader(int16_t headerAndConfigLength)
{
    return headerAndConfigLength > DumpLimitsOffset ? DumpEepromSize + DumpLimitsSize
         : headerAndConfigLength > DumpHeaderSize   ? DumpEepromSize
                                                    : 0;
}
constexpr int MaxAppendedEvents = 16384;    // an appending reading stops adding old events here
constexpr int HeatSystemCount = 4;
constexpr int TotalsPerSystem = 11;
constexpr uint8_t AbsentSchemeCode = 63;    // scheme codes from 63 up: no such heat system

constexpr char DravelMagic[] = "DRAVL ";
constexpr char Km5Magic[] = "KM-5  ";

enum DumpSection : int {
    HourlySection = 0,
    DailySection = 1,
    MonthlySection = 2,
    YearlySection = 3,
    EventSection = 4,
    DumpSectionCount = 5
};

// Day, month, two-digit year, hour, minute, second: one plain byte each (not BCD).
struct DumpStamp {
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t year = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;

    static DumpStamp read(const uint8_t *p);
    void write(uint8_t *p) const;
    bool operator==(const DumpStamp &o) const;
    bool operator!=(const DumpStamp &o) const { return !(*this == o); }
};

// Day of the year counted from 1 on 1 January; February has 29 days when the
// two-digit year is divisible by 4. A month outside 1..12 counts no earlier months.
int dayOfYear(int day, int month, int year);

// 16-bit date: ((yy + 1) mod 100) * 512 + (day of the year - 1); the year is
// recovered as (value >> 9) + 1999.
struct PackedDate {
    uint16_t value = 0;

    static PackedDate fromDate(int day, int month, int year);
    int year() const { return (value >> 9) + 1999; }
    bool operator==(const PackedDate &o) const { return value == o.value; }
};

struct DumpSectionEntry {
    uint32_t offset = 0;   // of the section's first record, from the start of the file
    uint32_t count = 0;    // records in the section
    bool operator==(const DumpSectionEntry &o) const
    {
        return offset == o.offset && count == o.count;
    }
};

struct DumpHeader {
    static constexpr int Size = DumpHeaderSize;

    std::array<char, 6> magic{};                  // 0-5: DravelMagic or Km5Magic
    uint8_t model = 0;                            // 6: model letter (KM-5: scheme digit)
    uint8_t subType = 0;                          // 7: the exchange program writes 0
    std::array<uint8_t, 4> numberBcd{};           // 8-11: BCD, low digit pair first
    std::array<uint8_t, HeatSystemCount> schemeCodes{};   // 12-15
    std::array<char, 6> version{};                // 16-21: version text
    int16_t configLength = 0;                     // 22-23: 992 (.dvz) or 896 (.km5)
    DumpStamp clock;                              // 24-29: the meter's clock at the reading
    PackedDate flashDate;                         // 30-31
    std::array<DumpSectionEntry, DumpSectionCount> sections{};   // 32-71
    std::array<uint8_t, 8> reserved{};            // 72-79: zero as written, kept as read
    std::array<std::array<float, TotalsPerSystem>, HeatSystemCount> totals{};   // 80-255

    // Needs at least 256 bytes from `offset`.
    static std::optional<DumpHeader> fromBytes(const QByteArray &bytes, int offset = 0);
    static DumpHeader read(const uint8_t *p);
    QByteArray toBytes() const;
    void write(uint8_t *p) const;

    void setMagic(const char *sixChars);
    // The first five characters are "DRAVL" (an older .dvz to append to).
    bool hasDravelMagic() const;
    bool hasMagic(const char *sixChars) const;

    uint32_t meterNumber() const;
    void setVersionText(const QByteArray &text);   // up to 6 characters, rest zero
    bool heatSystemPresent(int system) const { return schemeCodes[system] < AbsentSchemeCode; }
};

// One heat system's part of an archive record: the integrator part, then the average part.
struct DumpSystemBlock {
    static constexpr int IntegratorSize = 61;
    static constexpr int AverageSize = 58;
    static constexpr int Size = IntegratorSize + AverageSize;   // 119

    std::array<uint8_t, IntegratorSize> integrators{};
    std::array<uint8_t, AverageSize> averages{};
};

// Hourly, daily, monthly or yearly record. The bytes after the stamp are the meter's
// own layout and are stored unchanged; an absent heat system's block is all zero.
struct DumpRecord {
    static constexpr int CommonSize = 36;
    static constexpr int Size = CommonSize + HeatSystemCount * DumpSystemBlock::Size;   // 512

    std::array<uint8_t, CommonSize> common{};     // bytes 0-5: the record's stamp
    std::array<DumpSystemBlock, HeatSystemCount> systems{};

    static constexpr int systemOffset(int system) { return CommonSize + DumpSystemBlock::Size * system; }

    static std::optional<DumpRecord> fromBytes(const QByteArray &bytes, int offset = 0);
    static DumpRecord read(const uint8_t *p);
    QByteArray toBytes() const;
    void write(uint8_t *p) const;

    DumpStamp stamp() const { return DumpStamp::read(common.data()); }
    void setStamp(const DumpStamp &s) { s.write(common.data()); }
};

// The meter's event entry, unchanged.
struct EventRecord {
    static constexpr int Size = 8;

    DumpStamp stamp;
    uint8_t channel = 0;
    uint8_t code = 0;    // bits 0-6: event number, bit 7: beginning or end

    static std::optional<EventRecord> fromBytes(const QByteArray &bytes, int offset = 0);
    static EventRecord read(const uint8_t *p);
    QByteArray toBytes() const;
    void write(uint8_t *p) const;

    bool operator==(const EventRecord &o) const;
    bool operator!=(const EventRecord &o) const { return !(*this == o); }
};

// The whole content of a <name>.dat resume file (17 bytes, packed).
struct ResumeState {
    static constexpr int Size = 17;

    uint32_t count = 0;           // records of the interrupted section
    uint32_t nextIndex = 0;       // next record to read, 0 = the newest
    uint32_t skippedEvents = 0;   // invalid events skipped so far
    uint8_t section = 0;          // DumpSection
    uint16_t newestIndex = 0;     // of the section's newest record in the meter's ring
    uint16_t lastIndex = 0;       // highest index of the ring

    // Exactly 17 bytes, or nothing.
    static std::optional<ResumeState> fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
    bool operator==(const ResumeState &o) const;
};

// Which reading an interrupted file belongs to, kept after its ResumeState in the same
// <name>.dat (6 bytes, packed): the meter's number, the sections the reading takes
// (bit s for DumpSection s) and how it started. A later reading takes the file up only
// when all three are its own.
struct ResumeOrigin {
    static constexpr int Size = 6;
    enum Start : uint8_t { NewFile = 0, AppendingToEarlierDump = 1 };

    uint32_t number = 0;
    uint8_t sections = 0;
    uint8_t start = NewFile;

    static std::optional<ResumeOrigin> fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
    bool operator==(const ResumeOrigin &o) const
    {
        return number == o.number && sections == o.sections && start == o.start;
    }
    bool operator!=(const ResumeOrigin &o) const { return !(*this == o); }
};

} // namespace protocol
