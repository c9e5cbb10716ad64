/*
 * Turns raw sector bytes into table texts and into the pieces of a dump file, without any input or
 * output of its own. A dump header is built up over several calls, one for each block read, with
 * the kind telling which block the data is. Records and events are then converted one at a time.
 * The Dravel record conversion asks the header which heat systems are present, so the header has
 * to be filled before it.
 */
#include "collector_reader/core/sectorlayout.h"

#include "protocol/dumpbytes.h"
#include "protocol/requestframe.h"

#include <cstring>

namespace collector {

using protocol::DumpHeader;

// Takes the tens from the high nibble and the units from the low one: 0x59 gives 59. Nibbles above
// 9 are not rejected, so 0xFF gives 165.
uint8_t bcdValue(uint8_t bcd)
{
    return uint8_t((bcd >> 4) * 10 + (bcd & 0x0F));
}

bool sectorUsed(const CollectorEeprom &eeprom, int sector)
{
    return sector >= 0 && sector < 32 && eeprom[UseByteAt + sector] < FreeUseByte;
}

QString meterNumberText(const uint8_t *head)
{
    QString text;
    for (int i = 7; i >= 4; --i)
        text += QStringLiteral("%1").arg(head[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

bool isDravelHead(const uint8_t *head)
{
    return head[8] == DravelSectorMark;
}

// Byte 12 is passed over because it isn't part of the time stamp; ConvertKm5Header takes the
// configuration number from it.
QString headerDateText(const uint8_t *head)
{
    auto two = [](uint8_t bcd) { return QStringLiteral("%1").arg(bcdValue(bcd), 2, 10, QLatin1Char('0')); };
    return two(head[9]) + QLatin1Char('.') + two(head[10]) + QLatin1Char('.') + two(head[11])
        + QStringLiteral(". ") + two(head[13]) + QLatin1Char(':') + two(head[14]) + QLatin1Char(':')
        + two(head[15]);
}

uint32_t meterNumberOfHead(const uint8_t *head)
{
    return protocol::decodeBcdNumber(head + 4);
}

float ReplyFloat(const uint8_t *p)
{
    // Four 0xFF bytes would decode as a NaN, so they are caught before the conversion.
    if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF)
        return -1.0f;
    return protocol::le::getFloat(p);
}

uint8_t km5SchemeCode(int configuration)
{
    static const uint8_t codes[] = {32, 18, 63, 33, 63, 63};
    return configuration >= 0 && configuration <= 5 ? codes[configuration] : protocol::AbsentSchemeCode;
}

namespace {

void convertCommonHead(DumpHeader &h, const uint8_t *head)
{
    // The number stays in BCD with its byte order unchanged, while the clock fields below are
    // decoded to binary.
    std::memcpy(h.numberBcd.data(), head + 4, 4);
    h.configLength = protocol::CollectorDumpDataOffset;
    h.clock = protocol::DumpStamp{bcdValue(head[9]), bcdValue(head[10]), bcdValue(head[11]),
                                  bcdValue(head[13]), bcdValue(head[14]), bcdValue(head[15])};
    h.flashDate = protocol::PackedDate{};
}

void convertCount(DumpHeader &h, int section, const uint8_t *block)
{
    h.sections[section].count = protocol::le::getU16(block + CountInBlock);
}

} // namespace

void ConvertDravelHeader(DumpHeader &h, int kind, const uint8_t *data)
{
    if (kind == 0) {
        h.setMagic(protocol::DravelMagic);
        convertCommonHead(h, data);
        h.model = data[41];
        h.subType = 0;
        h.setVersionText(QByteArray(reinterpret_cast<const char *>(data + 36), 5));
    } else if (kind >= 1 && kind <= 5) {
        convertCount(h, kind - 1, data);
    } else if (kind == 7) {
        // Only the first 4 of the 12 bytes are scheme codes; the chain that follows them is read
        // separately by the session.
        std::memcpy(h.schemeCodes.data(), data, 4);
    } else if (kind >= 8 && kind <= 18) {
        // A block holds one integrator for all heat systems side by side, while the header groups
        // by system: kind 10 with j = 1 puts bytes 4-7 into totals[1][2].
        for (int j = 0; j < protocol::HeatSystemCount; ++j)
            h.totals[j][kind - 8] = ReplyFloat(data + 4 * j);
    }
}

void ConvertKm5Header(DumpHeader &h, int kind, const uint8_t *data)
{
    if (kind == 0) {
        h.setMagic(protocol::Km5Magic);
        convertCommonHead(h, data);
        // The model is a character one above the configuration number: configuration 0 gives '1'.
        h.model = uint8_t('0' + data[12] + 1);
        h.subType = 0;
        // Only the first heat system gets a code; the others are marked absent.
        h.schemeCodes = {km5SchemeCode(data[12]), protocol::AbsentSchemeCode,
                         protocol::AbsentSchemeCode, protocol::AbsentSchemeCode};
        h.setVersionText(QByteArray(reinterpret_cast<const char *>(data + 36), 6));
        h.totals = {};
        h.totals[0][0] = ReplyFloat(data + 8);
        h.totals[0][1] = ReplyFloat(data + 12);
        h.totals[0][2] = ReplyFloat(data + 16);
        h.totals[0][6] = ReplyFloat(data + 20);
        h.totals[0][7] = ReplyFloat(data + 24);
    } else if (kind >= 1 && kind <= 5) {
        convertCount(h, kind - 1, data);
    }
}

QByteArray dravelRecord(const uint8_t *a, const uint8_t *b, const DumpHeader &header)
{
    QByteArray record(protocol::DumpRecord::Size, '\0');
    char *r = record.data();
    std::memcpy(r, a, 24);
    std::memcpy(r + 24, b, 12);
    for (int j = 0; j < protocol::HeatSystemCount; ++j) {
        if (!header.heatSystemPresent(j))
            continue;
        // Each system's 119 bytes are joined from 61 of half b and 58 of half a. For j = 1,
        // b[73..133] goes to r[155..215] and a[82..139] to r[216..273]. An absent system keeps the
        // zeros the record was filled with.
        std::memcpy(r + 36 + 119 * j, b + 12 + 61 * j, 61);
        std::memcpy(r + 97 + 119 * j, a + 24 + 58 * j, 58);
    }
    return record;
}

QByteArray km5Record(const uint8_t *k)
{
    QByteArray record(protocol::DumpRecord::Size, '\0');
    uint8_t *r = reinterpret_cast<uint8_t *>(record.data());
    // t is the entry's configuration number plus one, and it decides below which fields exist and
    // where they go. Positions not copied stay zero.
    const int t = k[4] + 1;
    auto copy = [&](int to, int from, int n) { std::memcpy(r + to, k + from, size_t(n)); };
    const uint8_t stamp[] = {k[1], k[2], k[3], k[5], k[6], k[7]};
    for (int i = 0; i < 6; ++i)
        r[i] = bcdValue(stamp[i]);
    copy(6, 8, 4);
    copy(36, 36, 8);
    if (t == 6)
        copy(44, 48, 4);
    else
        copy(48, 48, 4);
    if (t >= 2 && t <= 5)
        copy(52, 52, 4);
    copy(57, 56, 4);
    copy(65, 60, 4);
    copy(97, 24, 8);
    // The fields at 20 and 32 change places with the configuration: for t = 3 or 4, 32 goes to 105
    // and 20 to 117, while for t = 6, 20 goes to 105 and 32 to 121. For t = 5 only 32 is used, for
    // t = 1 or 2 neither.
    if (t >= 3 && t <= 5)
        copy(105, 32, 4);
    else if (t == 6)
        copy(105, 20, 4);
    copy(109, 12, 8);
    if (t >= 3 && t <= 4)
        copy(117, 20, 4);
    if (t == 6)
        copy(121, 32, 4);
    return record;
}

// Moves the stamp to the front and the two other bytes, undecoded, behind it: 07 14 12 26 02 10 30
// 00 in hexadecimal becomes the decimal stamp 14 12 26 10 30 00, then 02 and 07.
QByteArray km5Event(const uint8_t *k)
{
    QByteArray event(protocol::EventRecord::Size, '\0');
    const uint8_t stamp[] = {k[1], k[2], k[3], k[5], k[6], k[7]};
    for (int i = 0; i < 6; ++i)
        event[i] = char(bcdValue(stamp[i]));
    event[6] = char(k[4]);
    event[7] = char(k[0]);
    return event;
}

} // namespace collector
