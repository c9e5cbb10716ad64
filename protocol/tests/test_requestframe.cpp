/*
 * Checks the 16-byte request frame against bytes worked out by hand. A frame holds the meter
 * number as four BCD bytes, the command in byte 4, five parameters in bytes 5-9, zeros in bytes
 * 10-13 and two check bytes. The number coding and the check bytes are also tested on their own,
 * which helps tell which step broke a frame.
 */
#include "protocol/requestframe.h"

#include "bytehelpers.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

using namespace protocol;

namespace {

struct FrameCase {
    const char *name;
    uint32_t number;
    uint8_t command, p1, p2, p3, p4, p5;
    QByteArray expected;
};

// Expected frames worked out by hand: BCD pairs, least significant first; byte 14 the
// XOR and byte 15 the sum (mod 256) of bytes 0-13.
const std::vector<FrameCase> &frameCases()
{
    // In the last case the four 0x99 cancel out in the XOR, leaving 0xFF, while the sum 0x363
    // keeps only 0x63.
    static const std::vector<FrameCase> cases = {
        {"number 0, command 0: all zero", 0, 0, 0, 0, 0, 0, 0,
         bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"universal number", UniversalMeterNumber, CMD_VERSION, 0, 0, 0, 0, 0,
         bytes({0x51, 0x52, 0x53, 0x54, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x4A})},
        {"1234 with five parameters", 1234, CMD_READ_BLOCK, 1, 2, 3, 4, 5,
         bytes({0x34, 0x12, 0, 0, 0x10, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0x37, 0x65})},
        {"ninth digit is lost", 100000000, CMD_READ_EEPROM, 64, 0, 0, 0, 0,
         bytes({0, 0, 0, 0, 0x04, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x44})},
        {"sum wraps modulo 256", 99999999, 0xFF, 0, 0, 0, 0, 0,
         bytes({0x99, 0x99, 0x99, 0x99, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x63})},
    };
    return cases;
}

} // namespace

TEST(RequestFrame, FramesMatchHandBuiltBytes)
{
    for (const FrameCase &c : frameCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray frame = makeRequest(c.number, c.command, c.p1, c.p2, c.p3, c.p4, c.p5);
        EXPECT_EQ(hex(frame), hex(c.expected));

        // The overload that fills a caller's buffer must give the same bytes as the one returning
        // a QByteArray.
        uint8_t raw[RequestFrameSize];
        makeRequest(c.number, c.command, c.p1, c.p2, c.p3, c.p4, c.p5, raw);
        EXPECT_EQ(hex(QByteArray(reinterpret_cast<const char *>(raw), RequestFrameSize)),
                  hex(c.expected));
    }
}

TEST(RequestFrame, BcdNumberRoundTrip)
{
    for (uint32_t number : {0u, 1u, 9u, 10u, 99u, 100u, 1234u, 90807u, 54535251u, 99999999u}) {
        uint8_t encoded[4];
        encodeBcdNumber(number, encoded);
        EXPECT_EQ(decodeBcdNumber(encoded), number) << number;
    }
    uint8_t encoded[4];
    // Four bytes hold eight digits, so the leading 1 is dropped without an error.
    encodeBcdNumber(123456789u, encoded);
    EXPECT_EQ(decodeBcdNumber(encoded), 23456789u);
}

TEST(RequestFrame, WithCheckBytesAppendsXorThenSum)
{
    // The sum leaves out the XOR byte: the data adds up to 0x1BB, kept as 0xBB, where counting
    // 0x27 too would give 0xE2.
    EXPECT_EQ(hex(withCheckBytes(bytes({0x34, 0x12, 0, 0, 0x10, 0xAA, 0xBB}))),
              hex(bytes({0x34, 0x12, 0, 0, 0x10, 0xAA, 0xBB, 0x27, 0xBB})));
    EXPECT_EQ(hex(withCheckBytes(QByteArray())), hex(bytes({0, 0})));
}

