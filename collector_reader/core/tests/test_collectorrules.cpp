// The fixed rules of the collector link, with expected bytes worked out by hand.
#include "collector_reader/core/collectorrules.h"
#include "collector_reader/core/netaddress.h"
#include "collector_reader/core/sectorlayout.h"

#include <gtest/gtest.h>

using namespace collector;

namespace {
// Spaces only group the expected bytes by field, so they are dropped before decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
// The check bytes worked out in this file all start from this address, so changing it changes each
// expected frame.
const protocol::CollectorAddress Universal{0x51, 0x52, 0x53, 0x54};
} // namespace

// XOR of 51 52 53 54 7F = 7B; sum = 0x51+0x52+0x53+0x54+0x7F = 0x1C9 -> C9.
TEST(CollectorRequest, FramesWorkedOutByHand)
{
    // Parameters a case leaves out are zero, so {12, 3} stands for 12, 3 and six zeros.
    struct Case { uint8_t sub; std::array<uint8_t, 8> p; const char *bytes; };
    const Case cases[] = {
        {protocol::CMD_US_VERSION, {}, "51525354 7F 00 00 00 00 0000000000 7B C9"},
        // read EEPROM quarter 2: 64 at offset 128: xor 7B^02^40^80 = B9, sum C9+02+40+80 = 18B -> 8B
        {protocol::CMD_US_READ_EEPROM, {64, 128}, "51525354 7F 02 40 80 00 0000000000 B9 8B"},
        // select sector 12 page 3: xor 7B^06^0C^03 = 72, sum C9+06+0C+03 = DE
        {protocol::CMD_US_SELECT_SECTOR, {12, 3}, "51525354 7F 06 0C 03 00 0000000000 72 DE"},
        // write 34 12 00 00 00 at 60: xor 7B^03^05^3C^34^12 = 67, sum C9+03+05+3C+34+12 = 153 -> 53
        {protocol::CMD_US_WRITE_EEPROM, {5, 60, 0, 0x34, 0x12, 0, 0, 0}, "51525354 7F 03 05 3C 00 3412000000 67 53"},
    };
    for (const Case &c : cases) {
        // The 16 bytes are four of address, 7F, the sub-command, p[0] to p[2], then p[3] to p[7],
        // the XOR and the low byte of the sum. In the write case p[0] is the count 5 and p[1] the
        // offset 60, and the data begins at p[3].
        EXPECT_EQ(BuildCollectorRequest(Universal, c.sub, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5],
                                        c.p[6], c.p[7]),
                  hex(c.bytes))
            << int(c.sub);
    }
}

TEST(CollectorRequest, SectorReadReplyLengths)
{
    // The pairs 6/7 and 22/23 stand on both sides of a step: six bytes still fit the 16-byte reply
    // and 22 the 32-byte one, while one more needs the next length. A count of 1 gets no shorter
    // reply than 6 does.
    const std::pair<int, int> cases[] = {{6, 16}, {7, 32}, {22, 32}, {23, 72}, {44, 72}, {64, 72}, {1, 16}};
    for (auto [n, length] : cases)
        EXPECT_EQ(protocol::sectorReadReplyLength(n), length) << n;
}

TEST(CollectorRules, SpeedIndexesAndCodes)
{
    struct Case { int index; int baud; uint8_t code; };
    // Indexes 4 and 7 both mean 115200, and their code is 5, so from index 4 on the code can't be
    // taken from the index.
    const Case cases[] = {{0, 9600, 0}, {1, 19200, 1}, {2, 38400, 2}, {3, 57600, 3}, {4, 115200, 5}, {7, 115200, 5}};
    for (const Case &c : cases) {
        EXPECT_EQ(baudOfSpeedIndex(c.index), c.baud) << c.index;
        EXPECT_EQ(speedCodeOfIndex(c.index), c.code) << c.index;
    }
}

TEST(CollectorRules, VersionNumbersAndPageSizes)
{
    // The two parts are joined as hundreds and units: 12.34 gives 12 * 100 + 34 = 1234. Versions
    // can then be compared as plain integers.
    EXPECT_EQ(collectorVersionNumber("01.06"), 106);
    EXPECT_EQ(collectorVersionNumber("01.07"), 107);
    EXPECT_EQ(collectorVersionNumber("12.34"), 1234);
    EXPECT_EQ(pageSizeFromDensity(8), 264);
    EXPECT_EQ(pageSizeFromDensity(16), 528);
    EXPECT_EQ(pageSizeFromDensity(0), 528);
    // The low three bits do not matter: A0 and A7 both give 264, and the next value, A8, gives
    // 528.
    EXPECT_EQ(pageSizeFromFlashStatus(0xA0), 264);
    EXPECT_EQ(pageSizeFromFlashStatus(0xA7), 264);
    EXPECT_EQ(pageSizeFromFlashStatus(0xA8), 528);
    EXPECT_EQ(pageSizeFromFlashStatus(0xB0), 528);
}

TEST(SectorLayout, HeaderTextsOfAMeterTableRow)
{
    uint8_t head[44] = {};
    // Bytes 4 to 7 are the meter number in BCD, lowest pair first, so 78 56 34 12 reads 12345678.
    // Bytes 9 to 11 are day, month and year, and 13 to 15 hour, minute and second; byte 12 is not
    // part of the text.
    const uint8_t fields[] = {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x5A, 0x09, 0x11, 0x26, 0, 0x07, 0x05, 0x59};
    std::copy(std::begin(fields), std::end(fields), head);
    EXPECT_EQ(meterNumberText(head), QStringLiteral("12345678"));
    EXPECT_TRUE(isDravelHead(head));
    EXPECT_EQ(headerDateText(head), QStringLiteral("09.11.26. 07:05:59"));
    // Only byte 8 changes, which shows that the kind of archive hangs on it.
    head[8] = 0x00;
    EXPECT_FALSE(isDravelHead(head));
}

TEST(SectorLayout, ReplyFloatAndKm5SchemeCodes)
{
    // As an IEEE float these four bytes are not a number; they must come out as -1 instead. The
    // other array is 1.0 with its low byte first.
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(ReplyFloat(ones), -1.0f);
    EXPECT_EQ(ReplyFloat(one), 1.0f);
    // Only configurations 0, 1 and 3 have a code of their own here; the rest, even one as far out
    // as 200, fall to 63.
    const std::pair<int, int> codes[] = {{0, 32}, {1, 18}, {2, 63}, {3, 33}, {4, 63}, {5, 63}, {6, 63}, {200, 63}};
    for (auto [config, code] : codes)
        EXPECT_EQ(km5SchemeCode(config), code) << config;
}

TEST(SectorLayout, Km5RecordWithConfigurationFive)
{
    uint8_t k[64];
    // Each byte holds its own index, so an expected value names its source: 30 hex in the record
    // came from k[48].
    for (int i = 0; i < 64; ++i)
        k[i] = uint8_t(i);
    // The date and time are BCD here and binary in the record: 0x15 becomes 0F, 0x26 becomes 1A
    // and 0x59 becomes 3B. Configuration 5 in k[4] gives t = 6, which decides where the later
    // fields go.
    k[1] = 0x15; k[2] = 0x03; k[3] = 0x26; k[4] = 5; k[5] = 0x23; k[6] = 0x59; k[7] = 0x01;
    const QByteArray r = km5Record(k);
    ASSERT_EQ(r.size(), 512);
    EXPECT_EQ(r.left(6), hex("0F 03 1A 17 3B 01"));
    EXPECT_EQ(r.mid(44, 4), hex("30313233"));          // K[48..51] at 44 when t = 6
    EXPECT_EQ(r.mid(48, 4), hex("00000000"));
    EXPECT_EQ(r.mid(52, 4), hex("00000000"));          // only for 2 <= t <= 5
    EXPECT_EQ(r.mid(105, 4), hex("14151617"));         // K[20..23] when t = 6
    EXPECT_EQ(r.mid(121, 4), hex("20212223"));         // K[32..35] when t = 6
    EXPECT_EQ(r.mid(117, 4), hex("00000000"));
    EXPECT_EQ(r.mid(155), QByteArray(512 - 155, '\0'));
    const QByteArray e = km5Event(k);
    EXPECT_EQ(e, hex("0F 03 1A 17 3B 01 05 00"));
}

TEST(NetAddresses, TextsOffsetsAndBytes)
{
    CollectorEeprom e{};
    // FF bytes mean that no address is set, so row 1 reads as unset while row 5 gets real bytes.
    e.fill(0xFF);
    e[60] = 0x34; e[61] = 0x12; e[62] = 0x00; e[63] = 0x00;   // row 5
    // Rows count from 1 and lie six bytes apart from offset 36: row 5 is at 36 + 4 * 6 = 60.
    EXPECT_EQ(netAddressOffset(1), 36);
    EXPECT_EQ(netAddressOffset(5), 60);
    EXPECT_EQ(netAddressOfEeprom(e, 5), QStringLiteral("00001234"));
    EXPECT_EQ(netAddressOfEeprom(e, 1), QStringLiteral("Не задан"));
    EXPECT_EQ(confirmedNetAddress(QStringLiteral("1234")), QStringLiteral("00001234"));
    EXPECT_EQ(confirmedNetAddress(QString()), QStringLiteral("Не задан"));
    EXPECT_EQ(confirmedNetAddress(QStringLiteral("87654321")), QStringLiteral("87654321"));
    // Letters go first and the cut to eight digits comes after: 1234567890 is left, then 12345678.
    EXPECT_EQ(acceptedAddressInput(QStringLiteral("12a3b4567890")), QStringLiteral("12345678"));
    EXPECT_EQ(netAddressBytes(QStringLiteral("00001234")), (std::array<uint8_t, 4>{0x34, 0x12, 0, 0}));
}

TEST(NetAddresses, NextMarkedSectorSkipsRowsWithoutAnAddress)
{
    QVector<bool> marked(32, false);
    QStringList texts;
    for (int r = 1; r <= 32; ++r)
        texts << QStringLiteral("Не задан");
    // The vectors count from 0 and the rows from 1, so index 2 is row 3.
    marked[2] = marked[4] = true;     // rows 3 and 5
    texts[4] = QStringLiteral("00000001");
    // With the last argument true, marked row 3 is passed over because it has no address. The
    // search takes in its start row, as the call from row 5 returns 5.
    EXPECT_EQ(NextMarkedSector(marked, texts, 0, true), 5);
    EXPECT_EQ(NextMarkedSector(marked, texts, 0, false), 3);
    EXPECT_EQ(NextMarkedSector(marked, texts, 5, false), 5);
    // With only some rows marked the toggle marks all of them; it clears them only when all are
    // marked.
    ToggleAllSectorMarks(marked);
    EXPECT_FALSE(marked.contains(false));
    ToggleAllSectorMarks(marked);
    EXPECT_FALSE(marked.contains(true));
}
