// Answer fields and the scheme-code table, with bytes written out by hand.
#include "exchange/common/answeredmarks.h"
#include "exchange/common/answerfields.h"
#include "exchange/common/schemecodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace exchange;

// Only an exponent of all ones turns into -1.0; one step below it is still an ordinary number.
TEST(GetFloat, ReadsLittleEndianSinglesAndTurnsInfinityAndNanIntoMinusOne)
{
    struct Case { quint8 bytes[4]; float value; };
    // The bytes 00 00 C0 3F form 0x3FC00000, exponent 127 and mantissa 1.5, so 1.5. In the last
    // case byte 3 alone looks like infinity, but bit 7 of byte 2 is clear, so both halves of the
    // test are needed.
    const Case cases[] = {
        {{0x00, 0x00, 0xC0, 0x3F}, 1.5f},
        {{0x00, 0x00, 0x80, 0x40}, 4.0f},
        {{0x00, 0x00, 0x48, 0xC2}, -50.0f},
        {{0x00, 0x00, 0x80, 0x7F}, -1.0f},          // +infinity
        {{0x00, 0x00, 0x80, 0xFF}, -1.0f},          // -infinity
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1.0f},          // NaN
        {{0x00, 0x00, 0x7F, 0xFF}, -1.9921875f * std::ldexp(1.0f, 127)}, // exponent 0xFE: a number
    };
    for (const Case &c : cases) {
        EXPECT_EQ(answerFloat(c.bytes, 0), c.value);
        // The same float further into an answer.
        quint8 answer[16] = {};
        std::memcpy(answer + 8, c.bytes, 4);
        EXPECT_EQ(answerFloat(answer, 8), c.value);
    }
}

TEST(AnswerMeterNumber, ReadsTheBcdBytesMostSignificantFirst)
{
    const quint8 answer[] = {0x78, 0x56, 0x34, 0x12};
    bool ok = false;
    EXPECT_EQ(answerMeterNumber(answer, &ok), 12345678u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(answerMeterNumberText(answer), QStringLiteral("12345678"));

    // Leading zeros vanish from the number but stay in the text. The ok pointer is left out here,
    // which is allowed.
    const quint8 small[] = {0x34, 0x12, 0x00, 0x00};
    EXPECT_EQ(answerMeterNumber(small), 1234u);
    EXPECT_EQ(answerMeterNumberText(small), QStringLiteral("00001234"));

    // A byte that is not BCD names no number.
    const quint8 bad[] = {0x78, 0x5A, 0x34, 0x12};
    // The low digit of 0x5A is 10, which ends the decoding with 0. The text function does not
    // check digits, so it shows the A.
    EXPECT_EQ(answerMeterNumber(bad, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(answerMeterNumberText(bad), QStringLiteral("12345A78"));
}

TEST(SchemeCodeTable, GivesPositionsAndRefusesOtherCodes)
{
    EXPECT_EQ(schemeIndexOf(49), 0);
    EXPECT_EQ(schemeIndexOf(32), 7);
    EXPECT_EQ(schemeIndexOf(18), 9);
    EXPECT_EQ(schemeIndexOf(33), 11);
    EXPECT_EQ(schemeIndexOf(22), 22);
    // 255 equals NoSchemeIndex itself, and -1 does not fit a table entry; neither may match as a
    // code.
    for (int code : {7, 23, 63, 255, -1})
        EXPECT_EQ(schemeIndexOf(code), NoSchemeIndex) << code;

    // Code 0 is a real entry, at position 17, so a zero code counts as known.
    for (int code : {49, 53, 0, 1, 22, 59})
        EXPECT_TRUE(isKnownSchemeCode(code)) << code;
    for (int code : {7, 23, 63, 255})
        EXPECT_FALSE(isKnownSchemeCode(code)) << code;
}

TEST(AnsweredMarksTest, AnyMarkCountsAndClearEmptiesThem)
{
    AnsweredMarks m;
    EXPECT_FALSE(m.any());
    // 4 sets bit 2 alone; a single integrator is enough to write.
    m.integrators = 4;
    EXPECT_TRUE(m.any());
    m.clear();
    EXPECT_FALSE(m.any());

    // Address answers alone give nothing to write.
    m.addressBits = 0x3FF;
    EXPECT_FALSE(m.any());
    m.clear();
    m.limitGroups = 0x4;
    EXPECT_TRUE(m.any());
    m.clear();
    m.rvlList = true;
    EXPECT_TRUE(m.any());
}
