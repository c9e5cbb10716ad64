/*
 * Converts between the EEPROM's 6-byte address entries, the grid's texts and the marks on its
 * rows. An entry holds its four bytes lowest first while a text shows the highest first, so
 * reading and encoding both reverse the order. Rows count from 1, the mark and text lists from 0.
 */
#include "collector_reader/core/netaddress.h"

namespace collector {

int netAddressOffset(int row)
{
    return 6 * row + 30;
}

QString netAddressOfEeprom(const CollectorEeprom &eeprom, int row)
{
    const int at = netAddressOffset(row);
    // Row 32 reads bytes 222-225; the check keeps the last byte read inside the array.
    if (row < 1 || at + 3 >= int(eeprom.size()))
        return QString::fromUtf8(NoAddressText);
    QString text;
    for (int i = 3; i >= 0; --i)
        text += QStringLiteral("%1").arg(eeprom[at + i], 2, 16, QLatin1Char('0')).toUpper();
    return text == QLatin1String("FFFFFFFF") ? QString::fromUtf8(NoAddressText) : text;
}

QString confirmedNetAddress(const QString &typed)
{
    if (typed.isEmpty())
        return QString::fromUtf8(NoAddressText);
    return typed.rightJustified(NetAddressDigits, QLatin1Char('0'));
}

QString acceptedAddressInput(const QString &typed)
{
    QString digits;
    for (QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < NetAddressDigits)
            digits += c;
    }
    return digits;
}

std::array<uint8_t, 4> netAddressBytes(const QString &eightDigits)
{
    std::array<uint8_t, 4> bytes{};
    const QString text = eightDigits.rightJustified(NetAddressDigits, QLatin1Char('0')).left(NetAddressDigits);
    // "00001234" becomes the bytes 34 12 00 00 in hexadecimal; a pair that doesn't parse becomes
    // 0.
    for (int pair = 0; pair < 4; ++pair)
        bytes[3 - pair] = uint8_t(text.mid(2 * pair, 2).toUInt(nullptr, 16));
    return bytes;
}

int NextMarkedSector(const QVector<bool> &marked, const QStringList &texts, int row, bool withAddress)
{
    for (int r = row + 1; r <= marked.size() && r <= 32; ++r) {
        if (!marked[r - 1])
            continue;
        if (withAddress && texts.value(r - 1) == QString::fromUtf8(NoAddressText))
            continue;
        return r;
    }
    // Getting back the row it passed in tells the caller that no later row qualifies.
    return row;
}

void ToggleAllSectorMarks(QVector<bool> &marked)
{
    const bool anyUnmarked = marked.contains(false);
    marked.fill(anyUnmarked);
}

} // namespace collector
