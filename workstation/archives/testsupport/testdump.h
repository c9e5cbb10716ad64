#pragma once
// Dumps built byte by byte for the archive tests: a header, the configuration
// block, records and events laid out as the exchange program writes them (sections
// in order, each newest first), with every field settable, also to wrong values.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace archives::testing {

// One 512-byte archive record.
struct TestRecord {
    std::array<uint8_t, 512> bytes{};

    TestRecord() = default;
    TestRecord(int day, int month, int year2, int hour, int minute = 0, int second = 0);
    TestRecord &setFloat(int offset, float value);
    // A float of heat system s (0..3) at the offset it has for heat system 1.
    TestRecord &setSystemFloat(int system, int offsetForSystem1, float value);
    TestRecord &setBytes(int offset, std::initializer_list<uint8_t> values);
};

// One 8-byte event.
struct TestEvent {
    std::array<uint8_t, 8> bytes{};
    TestEvent(int day, int month, int year2, int hour, int minute, int second, int channel, int code);
};

class TestDump {
public:
    // A 'B' Dravel dump of meter 12345 with heat system 1 present (scheme 23), version
    // "06.54", length 992, read at 05.03.21 14:07:00.
    TestDump();

    TestDump &magic(const char *sixChars);
    TestDump &model(char letter, uint8_t subType = 0);
    TestDump &meterBcd(uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11);
    TestDump &meterNumber(uint32_t number);
    TestDump &schemes(uint8_t s1, uint8_t s2 = 63, uint8_t s3 = 63, uint8_t s4 = 63);
    TestDump &version(const char *fiveChars);
    TestDump &configLength(int16_t length);
    TestDump &readAt(int day, int month, int year2, int hour, int minute, int second);
    TestDump &packedDate(uint16_t value);
    TestDump &headerByte(int offset, uint8_t value);
    TestDump &headerFloat(int offset, float value);
    // Configuration bytes by file offset (256..991).
    TestDump &configByte(int fileOffset, uint8_t value);
    TestDump &configFloat(int fileOffset, float value);

    // Records of a section (0 hourly .. 3 yearly), oldest first as a meter keeps
    // time; the dump stores them newest first.
    TestDump &addRecord(int section, const TestRecord &record);
    TestDump &addEvent(const TestEvent &event);   // oldest first, too
    // A pair (offset, count) written instead of the one the layout gives.
    TestDump &overrideSection(int section, uint32_t offset, uint32_t count);
    // Where the sections begin (default 992; a .km5 or collector dump: 896).
    TestDump &dataOffset(int offset);

    QByteArray build() const;
    // Writes build() to `path`; false on failure.
    bool writeTo(const QString &path) const;

private:
    std::array<uint8_t, 992> head_{};
    int dataOffset_ = 992;
    std::array<std::vector<TestRecord>, 4> records_;
    std::vector<TestEvent> events_;
    std::array<std::optional<std::pair<uint32_t, uint32_t>>, 5> overrides_;
};

// A record of the interval ending at `end` (hour byte `hourByte`) whose four heat
// systems carry integrators grown by `step` hours and plausible means.
TestRecord growingRecord(const QDateTime &end, int hourByte, double step);

// A year (2021) of growing records: 8760 hours, 365 days, 12 months and the year, four
// heat systems ('B'), or a KM-5's one. Its tables are larger than the writer's blocks.
TestDump generatedYear(bool km5);

// A dump of `meter` with hourly records of 1 March 2024 at the given hours.
TestDump hourlyDump(uint32_t meter, std::initializer_list<int> hours);
// The hourly record count in a dump file's header; 0 when it cannot be read.
uint32_t hourlyCountIn(const QString &path);

} // namespace archives::testing
