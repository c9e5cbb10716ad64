/*
 * Converts between the collector's codes and the reader's values, keeping no changing state. One
 * speed box index picks the text, the baud rate and the code, so the three lists must keep the
 * same order and the clamp their length.
 */
#include "collector_reader/core/collectorrules.h"

#include <algorithm>

namespace collector {

QByteArray BuildCollectorRequest(const protocol::CollectorAddress &address, uint8_t sub,
                                 uint8_t p6, uint8_t p7, uint8_t p8, uint8_t p9, uint8_t p10,
                                 uint8_t p11, uint8_t p12, uint8_t p13)
{
    return protocol::makeCollectorRequest(address, sub, {p6, p7, p8, p9, p10, p11, p12, p13});
}

int collectorVersionNumber(const QByteArray &fiveChars)
{
    // Position 2 is skipped and a missing one counts as 0: "12.34" gives 1234, "12" gives 1200.
    auto digit = [&](int i) { return i < fiveChars.size() ? int(uint8_t(fiveChars[i])) - '0' : 0; };
    return 1000 * digit(0) + 100 * digit(1) + 10 * digit(3) + digit(4);
}

int pageSizeFromDensity(uint8_t densityCode)
{
    return densityCode == 8 ? SmallPage : LargePage;
}

int pageSizeFromFlashStatus(uint8_t status)
{
    // The low three bits are ignored: 0xA5 masks to 0xA0, a small page.
    return (status & 0xF8) == 0xA0 ? SmallPage : LargePage;
}

const QStringList &speedBoxItems()
{
    static const QStringList items = {QStringLiteral("9600"), QStringLiteral("19200"),
                                      QStringLiteral("38400"), QStringLiteral("57600"),
                                      QStringLiteral("115200")};
    return items;
}

int clampSpeedIndex(int index)
{
    return std::clamp(index, 0, 4);
}

int baudOfSpeedIndex(int index)
{
    static const int bauds[] = {9600, 19200, 38400, 57600, 115200};
    return bauds[clampSpeedIndex(index)];
}

uint8_t speedCodeOfIndex(int index)
{
    // Not the index itself throughout: index 4 (115200) sends 5.
    static const uint8_t codes[] = {0, 1, 2, 3, 5};
    return codes[clampSpeedIndex(index)];
}

} // namespace collector
