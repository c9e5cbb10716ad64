/*
 * Turns the raw header bytes of a dump into its serial, times, firmware facts, section table and
 * model. The functions keep no state, but two build on an earlier result: FirmwareDate() takes the
 * number from FirmwareVersionNumber(), and SectionRecordsHeld() the table from
 * ReadDumpSectionTable(). A serial, date or model that does not fit comes back as nothing, a null
 * date or UNDEF.
 */
#include "workstation/archives/dumpheaderfacts.h"

#include "protocol/dumpbytes.h"
#include "protocol/dumpmerge.h"
#include "workstation/archives/recordfields.h"
#include "workstation/core/safepath.h"

#include <algorithm>

namespace archives {

namespace {

// Bytes from 100 up give three characters, as 123 becomes 12 and 3; the text is not checked for
// being a real date or time.
void appendTwoDigits(QString &out, int value)
{
    out += QString::number(value / 10);
    out += QString::number(value % 10);
}

const QString kDravel = QStringLiteral("Дравел");
const QString kUndefined = QStringLiteral("UNDEF");

} // namespace

std::optional<QString> SerialText(const HeaderBytes &h)
{
    qint64 value = 0;
    // Byte 11 holds the highest pair: bytes 8 to 11 of 56 34 12 00 hex give 0, 12, 1234 and then
    // 123456.
    for (int i = 11; i >= 8; --i) {
        const int hi = h[i] >> 4, lo = h[i] & 0x0F;
        if (hi > 9 || lo > 9)
            return std::nullopt;
        value = value * 100 + hi * 10 + lo;
    }
    // No meter has number 0: a header of zeros is no dump.
    if (value == 0)
        return std::nullopt;
    return QString::number(value);
}

QString ReadingTimeText(const HeaderBytes &h)
{
    QString out;
    appendTwoDigits(out, h[24]);
    out += QLatin1Char('.');
    appendTwoDigits(out, h[25]);
    out += QLatin1Char('.');
    appendTwoDigits(out, h[26]);
    out += QLatin1Char(' ');
    appendTwoDigits(out, h[27]);
    out += QLatin1Char(':');
    appendTwoDigits(out, h[28]);
    out += QLatin1Char(':');
    appendTwoDigits(out, h[29]);
    return out;
}

QByteArray VersionText(const HeaderBytes &h)
{
    QByteArray out;
    for (int i = 16; i <= 20 && h[i] != 0; ++i)
        out.append(char(h[i]));
    return out;
}

int32_t FirmwareVersionNumber(const HeaderBytes &h)
{
    auto digit = [&h](int i) { return int32_t(h[16 + i]) - 48; };
    // The third character is skipped: "06.54" gives 0 + 600 + 50 + 4 = 654, the lowest number
    // FirmwareDate() accepts. Five zero bytes give -48 * 1111 = -53328 and so no date.
    return digit(0) * 1000 + digit(1) * 100 + digit(3) * 10 + digit(4);
}

QDate FirmwareDate(const HeaderBytes &h, int32_t versionNumber)
{
    const uint16_t packed = protocol::le::getU16(h.data() + 30);
    if (versionNumber < 654 || packed == 0)
        return QDate();
    const UnpackedDate d = UnpackDate(packed);
    return QDate(2000 + d.year % 100, d.month, d.day);   // null when it does not exist
}

bool HasDravelMagic(const HeaderBytes &h)
{
    return h[0] == 'D' && h[1] == 'R' && h[2] == 'A' && h[3] == 'V' && h[4] == 'L';
}

DumpSectionTable ReadDumpSectionTable(const HeaderBytes &h)
{
    DumpSectionTable t;
    for (int k = 0; k < DumpSections; ++k) {
        // Each pair takes 8 bytes, so the events (k = 4) have their offset at byte 64 and their
        // count at byte 68. The int32_t cast keeps the sign when widening to qint64.
        t.offsets[size_t(k)] = int32_t(protocol::le::getU32(h.data() + 32 + 8 * k));
        t.counts[size_t(k)] = int32_t(protocol::le::getU32(h.data() + 36 + 8 * k));
    }
    return t;
}

qint64 SectionRecordsHeld(const DumpSectionTable &table, int k, qint64 fileSize)
{
    const qint64 offset = table.offsets[size_t(k)], count = table.counts[size_t(k)];
    if (count <= 0 || offset < 0)
        return 0;
    qint64 end = fileSize;
    for (int other = 0; other < DumpSections; ++other) {
        const qint64 start = table.offsets[size_t(other)];
        // Empty sections set no limit, whatever offset they store, and neither does one that
        // starts at the same offset as this one.
        if (other != k && table.counts[size_t(other)] > 0 && start > offset)
            end = std::min(end, start);
    }
    // The four record sections use 512 bytes a record, the events 8, and the division drops a
    // partial record. An hourly section at 992 with the next at 3552 holds at most (3552 - 992) /
    // 512 = 5.
    const qint64 size = k < 4 ? 512 : 8;
    return offset < end ? std::min(count, (end - offset) / size) : 0;
}

bool HasKm5Magic(const HeaderBytes &h)
{
    return h[0] == 'K' && h[1] == 'M' && h[2] == '-' && h[3] == '5' && h[4] == ' ';
}

bool StoresOldestFirst(const HeaderBytes &h)
{
    return protocol::storesOldestFirst(QByteArray(reinterpret_cast<const char *>(h.data()), int(h.size())));
}

ModelDecision DecideModel(const HeaderBytes &h, const QString &verilonName, const QString &meterType)
{
    ModelDecision d;
    auto named = [&d](const QString &name) {
        d.prefix = ws::safePathComponent(name);
        d.modelName = name;
    };
    // The order of the B branches matters, as the last one takes each sub-type not claimed above
    // it and sets no type flag. Letter A with a sub-type other than 0 ends as UNDEF.
    if (HasDravelMagic(h)) {
        const uint8_t letter = h[6], subType = h[7];
        if (letter == 'A' && subType == 0) {
            d.sa94 = true;
            named(QStringLiteral("SA-94"));
        } else if (letter == 'B' && (subType == 1 || subType == 3)) {
            named(kDravel);
            d.flags.IsDravel = true;
        } else if (letter == 'B' && subType == 4) {
            named(verilonName);
            d.flags.IsVerilon = true;
        } else if (letter == 'B') {
            // Sub-type 0, and any sub-type the dump format does not name, as 0.
            named(meterType.isEmpty() ? kDravel : meterType);
        } else if (letter == 'T') {
            named(QStringLiteral("ВИС.Т"));
            d.flags.IsVisT = true;
        } else {
            named(kUndefined);
        }
    } else if (HasKm5Magic(h)) {
        // Prefix and model name differ here, so named(), which derives both from one text, does
        // not serve.
        d.prefix = QStringLiteral("КМ5М");
        d.modelName = QStringLiteral("КМ-5");
    } else {
        named(kUndefined);
    }
    return d;
}

} // namespace archives
