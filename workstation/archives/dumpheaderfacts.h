#pragma once
// Facts the decoder takes from a dump's 256-byte header: the serial text, the reading
// time text, the firmware version and date, and the model (table prefix, model name,
// type flags).
#include "workstation/archives/decodestate.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace ws {
struct MeterState;
}

namespace archives {

using HeaderBytes = std::array<uint8_t, 256>;

// Bytes 11, 10, 9, 8 as hexadecimal digits read as a decimal number (leading zeros
// go); nothing when a nibble is above 9 or the number is 0.
std::optional<QString> SerialText(const HeaderBytes &h);
// Bytes 24..29 as "dd.mm.yy hh:mm:ss", each byte two digits (value / 10, value % 10).
QString ReadingTimeText(const HeaderBytes &h);
// Bytes 16..20 up to the first zero byte.
QByteArray VersionText(const HeaderBytes &h);
// d0 * 1000 + d1 * 100 + d3 * 10 + d4 of the version text (character code - 48).
int32_t FirmwareVersionNumber(const HeaderBytes &h);
// The packed date at byte 30 for versions 654 and up, day and month in the year
// 2000 + (year % 100); null otherwise or when no such date exists.
QDate FirmwareDate(const HeaderBytes &h, int32_t versionNumber);

// The header's five (offset, count) pairs at bytes 32..71: hourly, daily, monthly,
// yearly, events; signed, as stored.
struct DumpSectionTable {
    std::array<qint64, DumpSections> offsets{};
    std::array<qint64, DumpSections> counts{};
};
DumpSectionTable ReadDumpSectionTable(const HeaderBytes &h);
// The records of section k that lie in the file and before the next non-empty section
// starts (a count that runs on would read another section's bytes as records); 0 for
// a negative count.
qint64 SectionRecordsHeld(const DumpSectionTable &table, int k, qint64 fileSize);

bool HasDravelMagic(const HeaderBytes &h);   // "DRAVL"
bool HasKm5Magic(const HeaderBytes &h);      // "KM-5 "
// An SA-94 dump ("DRAVL", model 'A', sub-type 0) keeps its sections oldest first;
// every other dump newest first.
bool StoresOldestFirst(const HeaderBytes &h);

struct ModelDecision {
    bool sa94 = false;        // decoded by the SA-94 decoder instead
    QString prefix;           // table folder and name prefix (one path component)
    QString modelName;        // ArchiveModelName
    DumpTypeFlags flags;
};

// The model table. `deviceTypeNames` entry 0 is the Верилон-ВК type name; a sub-type
// 0 'B' dump takes its type from the meter list (`meterType`, empty: "Дравел").
ModelDecision DecideModel(const HeaderBytes &h, const QString &verilonName, const QString &meterType);

} // namespace archives
