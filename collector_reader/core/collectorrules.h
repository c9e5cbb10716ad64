#pragma once
// The fixed rules of the collector link: request frame, reply lengths, version number,
// flash page size and the speed box's codes.
#include "protocol/collectorrequest.h"

#include <QByteArray>
#include <QStringList>

namespace collector {

constexpr int SectorCount = 32;
constexpr int SectorBytes = 0x21000;     // 512 pages of 264 bytes or 256 of 528
constexpr int SmallPage = 264;
constexpr int LargePage = 528;
constexpr int FirstFlashDensityVersion = 107;   // from 01.07 the version reply names the page size

// BuildCollectorRequest: the 16 request bytes to `address` with sub-command `sub` and
// parameter bytes 6-13.
QByteArray BuildCollectorRequest(const protocol::CollectorAddress &address, uint8_t sub,
                                 uint8_t p6 = 0, uint8_t p7 = 0, uint8_t p8 = 0,
                                 uint8_t p9 = 0, uint8_t p10 = 0, uint8_t p11 = 0,
                                 uint8_t p12 = 0, uint8_t p13 = 0);

// "01.07" -> 107: 1000*c0 + 100*c1 + 10*c3 + c4, each character's digit value.
int collectorVersionNumber(const QByteArray &fiveChars);

// Page size from the version reply's density code (8 -> 264, else 528), and from the
// flash-status byte ((b & 0xF8) == 0xA0 -> 264, else 528).
int pageSizeFromDensity(uint8_t densityCode);
int pageSizeFromFlashStatus(uint8_t status);

// The speed box: "9600" ... "115200"; indexes above 4 count as 4.
const QStringList &speedBoxItems();
int clampSpeedIndex(int index);
int baudOfSpeedIndex(int index);
// Byte 6 of CMD_US_SET_SPEED: 0, 1, 2, 3, and 5 (never 4) for 115200.
uint8_t speedCodeOfIndex(int index);

} // namespace collector
