// The console's frames and replies decoded by hand from the rules: request bytes,
// check bytes, the display reply, the line reply, the limits block and the 866 letters.
#include "console/core/consolelink.h"
#include "console/core/displayreply.h"
#include "protocol/requestframe.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace console;

namespace {

QByteArray withChecks(QByteArray body)
{
    return protocol::withCheckBytes(body);
}

// A 72-byte display reply: cursor, mode, field start, field length and the text.
QByteArray displayReply(uint8_t cursor, uint8_t mode, uint8_t fieldStart, uint8_t fieldLength, const QByteArray &text)
{
    QByteArray body(70, '\0');
    body[4] = 13;
    body[5] = char(cursor);
    body[6] = char(mode);
    body[7] = char(fieldStart);
    body[8] = char(fieldLength);
    for (int i = 0; i < text.size() && 9 + i < 70; ++i)
        body[9 + i] = text.at(i);
    return withChecks(body);
}

} // namespace

TEST(ConsoleFrames, KeyRequestToDeviceCarriesBcdAddressAndCheckBytes)
{
    ConsoleLink link;
    link.SetDeviceAddress(12345678);
    link.SendBuffer.fill(0);
    std::copy(link.DeviceAddress.begin(), link.DeviceAddress.end(), link.SendBuffer.begin());
    link.SendBuffer[4] = 13;
    link.SendBuffer[5] = 10;
    link.PutChecksum(16);
    // XOR 78^56^34^12^0D^0A = 0F; sum 78+56+34+12+0D+0A = 0x22B -> 2B.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(link.SendBuffer.data()), 16),
              QByteArray::fromHex("785634120d0a00000000000000000f2b"));
    EXPECT_EQ(link.AddressText(), QStringLiteral("12345678"));
}

TEST(ConsoleFrames, CheckChecksumNeedsThreeBytes)
{
    ConsoleLink link;
    link.ReplyBuffer.fill(0);
    link.ReplyBuffer[0] = 0x5A;
    link.ReplyBuffer[1] = 0x5A;   // XOR of byte 0
    link.ReplyBuffer[2] = 0x5A;   // sum of byte 0
    EXPECT_TRUE(link.CheckChecksum(3));
    EXPECT_FALSE(link.CheckChecksum(2));
    link.ReplyBuffer[2] = 0x5B;
    EXPECT_FALSE(link.CheckChecksum(3));
}

TEST(ConsoleFrames, DisplayBytesTo1251Letters)
{
    struct Case { uint8_t in, out; };
    const Case cases[] = {{0x80, 0xC0}, {0x8F, 0xCF}, {0xAF, 0xEF}, {0xE0, 0xF0}, {0xE5, 0xF5}, {0xEF, 0xFF},
                          {0xF0, 0xF0}, {0xF1, 0xF1}, {0x41, 0x41}, {0xB0, 0xB0}, {0x7F, 0x7F}};
    for (const Case &c : cases)
        EXPECT_EQ(displayByteTo1251(c.in), c.out) << std::hex << int(c.in);
    EXPECT_EQ(displayText(QByteArray("\x8F\xE5", 2)), QStringLiteral("Пх"));
}

TEST(ConsoleFrames, DisplayReplyCursorAndFieldPositions)
{
    const QByteArray text = QByteArray("LINE ONE                ") + "line two                " + '\0';
    struct Case {
        const char *what;
        uint8_t cursor, mode, fieldStart, fieldLength;
        int expCursor, expFieldStart, expFieldLength, expSecond;
    };
    const Case cases[] = {
        {"cursor 30 mode 2: line 2, position 6", 30, 2, 0, 0, 6, 0, 0, 1},
        {"cursor 5 mode 2: line 1", 5, 2, 0, 0, 5, 0, 0, 0},
        {"field 26/4 mode 0: line 2 from 2", 0, 0, 26, 4, 0, 2, 4, 1},
        {"field 3/2 mode 0: line 1", 0, 0, 3, 2, 0, 3, 2, 0},
        {"mode 0, field in line 2 but cursor 30 stays", 30, 0, 0, 0, 23, 0, 0, 0},
        {"cursor 200 is clipped to the line's end", 200, 2, 0, 0, 23, 0, 0, 1},
        {"field 60/10 is clipped into line 2", 0, 0, 60, 10, 0, 23, 1, 1},
    };
    for (const Case &c : cases) {
        const DisplayLines d = decodeDisplayReply(displayReply(c.cursor, c.mode, c.fieldStart, c.fieldLength, text));
        EXPECT_EQ(d.cursor, c.expCursor) << c.what;
        EXPECT_EQ(d.fieldStart, c.expFieldStart) << c.what;
        EXPECT_EQ(d.fieldLength, c.expFieldLength) << c.what;
        EXPECT_EQ(d.secondLine, c.expSecond) << c.what;
        EXPECT_EQ(d.line1, QStringLiteral("LINE ONE                ")) << c.what;
        EXPECT_EQ(d.line2, QStringLiteral("line two                ")) << c.what;
    }
}

TEST(ConsoleFrames, DisplayTextEndsAtZeroAndNeverTakesTheCheckBytes)
{
    // Short text: line 2 empty.
    DisplayLines d = decodeDisplayReply(displayReply(0, 1, 0, 0, QByteArray("ABC\0XYZ", 7)));
    EXPECT_EQ(d.line1, QStringLiteral("ABC"));
    EXPECT_EQ(d.line2, QString());

    // No 0 byte anywhere: each line 24 characters, bytes 57 on (and the check bytes) not shown.
    QByteArray full(61, 'x');
    for (int i = 0; i < 24; ++i)
        full[i] = 'a';
    for (int i = 24; i < 48; ++i)
        full[i] = 'b';
    d = decodeDisplayReply(displayReply(0, 1, 0, 0, full));
    EXPECT_EQ(d.line1, QString(24, QLatin1Char('a')));
    EXPECT_EQ(d.line2, QString(24, QLatin1Char('b')));

    // A reply cut short: the text ends before the last two bytes.
    QByteArray cut = displayReply(0, 1, 0, 0, QByteArray("HELLO"));
    cut.truncate(12);   // bytes 9, 10 are text, 11 would be a check byte
    d = decodeDisplayReply(cut);
    EXPECT_EQ(d.line1, QStringLiteral("H"));
}

TEST(ConsoleFrames, LineReplyZeroBytesAreBlanks)
{
    QByteArray body(30, '\0');
    body[4] = 13;
    body[5] = char(0x8F);
    body[7] = 'Z';
    EXPECT_EQ(decodeLineReply(withChecks(body)), QStringLiteral("П Z") + QString(21, QLatin1Char(' ')));
}

TEST(ConsoleFrames, LimitsBlockValuesAndAllFFLeftAlone)
{
    // G1 min 1.5 (00 00 C0 3F), max 20 (00 00 A0 41), t1 min -5 (FB FF), max 150 (96 00),
    // P1 min 6, max 16.
    QByteArray body(70, '\0');
    body[4] = 16;
    const char gmin[] = "\x00\x00\xC0\x3F", gmax[] = "\x00\x00\xA0\x41";
    std::memcpy(body.data() + 8, gmin, 4);
    std::memcpy(body.data() + 12, gmax, 4);
    body[24] = char(0xFB);
    body[25] = char(0xFF);
    body[26] = char(0x96);
    body[27] = 0;
    body[32] = 6;
    body[33] = 16;
    ParamValues v{};
    decodeLimitsBlock(withChecks(body), v);
    EXPECT_FLOAT_EQ(v[15], 1.5f);
    EXPECT_FLOAT_EQ(v[29], 20.0f);
    EXPECT_FLOAT_EQ(v[18], -5.0f);
    EXPECT_FLOAT_EQ(v[32], 150.0f);
    EXPECT_FLOAT_EQ(v[22], 6.0f);
    EXPECT_FLOAT_EQ(v[36], 16.0f);

    // Bad input: every limit's bytes FF: nothing is written.
    QByteArray ff(70, '\0');
    ff[4] = 16;
    for (int i = 8; i < 16; ++i)
        ff[i] = char(0xFF);
    for (int i = 24; i < 28; ++i)
        ff[i] = char(0xFF);
    ff[32] = ff[33] = char(0xFF);
    ParamValues w{};
    w.fill(7.0f);
    decodeLimitsBlock(withChecks(ff), w);
    for (int i : {15, 29, 18, 32, 22, 36})
        EXPECT_FLOAT_EQ(w[size_t(i)], 7.0f) << i;
}
