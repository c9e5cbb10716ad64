// Golden answers of the Dravel current-data set: answer bytes in, decoded values out.
// Expected values are worked out by hand from the answer layouts.
#include "exchange/dravel/dravelanswers.h"
#include "exchange/dravel/dravelcommands.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

using namespace exchange::dravel;

// An answer of `length` bytes with `bytes` (hex) written from `at` on.
QByteArray answerWith(int length, int at, const char *hex)
{
    // The answer starts as zeros, so a field a test does not write decodes as zero. The length
    // stays as given only while at plus the written bytes fits into it.
    QByteArray a(length, '\0');
    const QByteArray b = QByteArray::fromHex(hex);
    a.replace(at, b.size(), b);
    return a;
}
const quint8 *bytes(const QByteArray &a)
{
    // The pointer is good only while the array lives. A temporary passed straight into a decode
    // call is fine, since it lasts to the end of that full expression.
    return reinterpret_cast<const quint8 *>(a.constData());
}

TEST(DravelAnswers, VersionAnswerGivesNumberTextVersionAndModel)
{
    // 12345678, command 0, "06.54", model 'A'.
    const QByteArray a = answerWith(16, 0, "7856341200" "30362E3534" "00" "41");
    // The number is BCD with the low byte first: 78 56 34 12 reads 12345678. The version text
    // starts at byte 5 and loses its dot to become a number, "06.54" giving 654; the model letter
    // is byte 11.
    const VersionAnswer v = decodeVersion(bytes(a));
    EXPECT_EQ(v.numberText, QStringLiteral("12345678"));
    EXPECT_TRUE(v.numberValid);
    EXPECT_EQ(v.number, 12345678u);
    EXPECT_EQ(v.versionNumber, 654);
    EXPECT_EQ(v.versionText, QByteArray("06.54"));
    EXPECT_EQ(v.model, 'A');

    // A number of few digits keeps its leading zeros; 06.22 is 622.
    const QByteArray b = answerWith(16, 0, "3412000000" "30362E3232");
    EXPECT_EQ(decodeVersion(bytes(b)).numberText, QStringLiteral("00001234"));
    EXPECT_EQ(decodeVersion(bytes(b)).versionNumber, 622);

    // Bytes that are no BCD digits give no number.
    const QByteArray c = answerWith(16, 0, "0A000000");
    EXPECT_FALSE(decodeVersion(bytes(c)).numberValid);
}

TEST(DravelAnswers, FlashDateIsPackedFromDayMonthYear)
{
    // Day, month and year are plain binary in bytes 7 to 9, not BCD: hex 19 05 10 is 25, 5, 16.
    // The day before packs to a value one lower.
    const QByteArray a = answerWith(16, 7, "190510");  // 25.05.16
    EXPECT_EQ(decodeFlashDate(bytes(a)).value, 8849);
    const QByteArray b = answerWith(16, 7, "180510");  // 24.05.16
    EXPECT_EQ(decodeFlashDate(bytes(b)).value, 8848);
}

TEST(DravelAnswers, StateFlagsWordTakesBytesInItsOrderAndBitsFromByte11)
{
    // Bytes 8..13 = 11 25 33 03 44 95: word 95 33 44 11, bits 29 and 30 from byte 11 (3).
    DravelPollData d;
    const QByteArray a = answerWith(16, 8, "112533034495");
    decodeStateFlags(bytes(a), d);
    // From the top, the word is bytes 13, 10, 12 and 8, giving 95334411. The low two bits of byte
    // 11 then replace bits 29 and 30; with 3 there, top byte 95 becomes F5.
    EXPECT_EQ(d.StateFlagsWord, 0xF5334411u);
    EXPECT_EQ(d.IbErrorWord, 0x5000u);  // low half of byte 9 in bits 12-15

    // Byte 11 = 0 clears bits 29 and 30 that byte 13 brought.
    DravelPollData e;
    const QByteArray b = answerWith(16, 8, "00000000" "0060");
    decodeStateFlags(bytes(b), e);
    EXPECT_EQ(e.StateFlagsWord, 0u);
}

TEST(DravelAnswers, SourcesFlagByteSetsAndClearsBits28To30)
{
    DravelPollData d;
    d.IbErrorWord = 0x00000001;
    // Sources 01 12 22 ... flag byte C8: bits 3, 6, 7 -> 28, 29, 30.
    const QByteArray a = answerWith(32, 7, "01122203000000000000C8");
    decodeSources(bytes(a), d);
    EXPECT_EQ(d.ChannelSources[0], 0x01);
    EXPECT_EQ(d.ChannelSources[2], 0x22);
    EXPECT_EQ(d.IbErrorWord, 0x70000001u);
    // The same data is decoded again with a zero flag byte: bits 28 to 30 must be cleared, not
    // just left unset, while bit 0, which the byte does not own, survives.
    const QByteArray b = answerWith(32, 7, "0000000000000000000000");
    decodeSources(bytes(b), d);
    EXPECT_EQ(d.IbErrorWord, 0x00000001u);
}

TEST(DravelAnswers, LimitsAddressesIntegratorsAndValveList)
{
    DravelPollData d;
    // Group 1: G 1.5 4 2 -1(inf); t -5 150 0 -32768; P 0F FF F0 00.
    const QByteArray limits = answerWith(72, 8,
                                         "0000C03F" "00008040" "00000040" "0000807F"
                                         "FBFF" "9600" "0000" "0080"
                                         "0FFFF000");
    // Low byte first throughout: FB FF is -5 and 00 80 is -32768. An infinite float (7F800000) is
    // stored as -1. Pressure bytes stay raw here, because their scale depends on the flash date.
    decodeLimits(bytes(limits), 1, d);
    const LimitGroup &g = d.Limits[1];
    EXPECT_EQ(g.G, (std::array<float, 4>{1.5f, 4.0f, 2.0f, -1.0f}));
    EXPECT_EQ(g.t, (std::array<qint16, 4>{-5, 150, 0, -32768}));
    EXPECT_EQ(g.P, (std::array<quint8, 4>{0x0F, 0xFF, 0xF0, 0x00}));

    const QByteArray t4 = answerWith(32, 7, "F6FF" "0A00");
    decodeT4Limits(bytes(t4), d);
    EXPECT_EQ(d.T4Min, -10);
    EXPECT_EQ(d.T4Dn, 10);

    // Address -2 (FE FF FF FF), a float not used, Ду 80 (0x50).
    const QByteArray address = answerWith(32, 7, "FEFFFFFF" "0000C03F" "50");
    // The address is a signed 32-bit number in bytes 7 to 10; the diameter comes after the skipped
    // float, in byte 15.
    decodeAddress(bytes(address), 4, d);
    EXPECT_EQ(d.BlockAddress[4], -2);
    EXPECT_EQ(d.BlockDn[4], 0x50);

    // 1000000.0 + 0.5; an invalid part counts -1.
    decodeIntegrator(bytes(answerWith(32, 8, "00247449" "0000003F")), 6, d);
    EXPECT_FLOAT_EQ(d.Integrators[6], 1000000.5f);
    // An infinite whole part becomes -1 and is still added to the second part: -1 + 2.0 = 1.0.
    decodeIntegrator(bytes(answerWith(32, 8, "0000807F" "00000040")), 0, d);
    EXPECT_FLOAT_EQ(d.Integrators[0], 1.0f);

    // Two controllers: 0x00010203 and 0xFFFFFFFE.
    const QByteArray rvl = answerWith(32, 5, "02" "03020100" "FEFFFFFF");
    decodeRvlList(bytes(rvl), d);
    EXPECT_EQ(d.RvlCount, 2);
    EXPECT_EQ(d.RvlAddress[0], 0x00010203u);
    EXPECT_EQ(d.RvlAddress[1], 0xFFFFFFFEu);
}

TEST(DravelAnswers, PressureLimitFormDependsOnTheFlashDate)
{
    const protocol::PackedDate before = protocol::PackedDate::fromDate(24, 5, 16);
    const protocol::PackedDate after = protocol::PackedDate::fromDate(25, 5, 16);
    struct Case {
        quint8 byte;
        double beforeValue, afterValue;
    } cases[] = {
        {0x0F, 15.0, 1.5},
        {0xFF, -0.1, -0.1},
        {0xF0, -16.0, 24.0},
        {0x80, -128.0, 12.8},
        {0x00, 0.0, 0.0},
    };
    // Before 25.05.16 the byte is a signed whole number (F0 is -16); from that day on it is
    // unsigned tenths (F0 is 240, so 24.0). FF is an exception that means -0.1 under both forms.
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(pressureLimit(c.byte, before), c.beforeValue) << int(c.byte);
        EXPECT_DOUBLE_EQ(pressureLimit(c.byte, after), c.afterValue) << int(c.byte);
    }
    EXPECT_DOUBLE_EQ(pressureLimit(0x0F, protocol::PackedDate()), 15.0);  // no date: whole units
}

TEST(DravelAnswers, FixedTablesAreNeverReadPastTheirEnd)
{
    // Just kinds 0 and 1 have a letter. Any half byte can arrive as a kind, so larger ones up to
    // 15 must give a space.
    EXPECT_EQ(flowTypeText(0), QStringLiteral("э"));
    EXPECT_EQ(flowTypeText(1), QStringLiteral("и"));
    EXPECT_EQ(flowTypeText(2), QStringLiteral(" "));
    EXPECT_EQ(flowTypeText(3), QStringLiteral(" "));
    EXPECT_EQ(flowTypeText(4), QStringLiteral(" "));
    EXPECT_EQ(flowTypeText(15), QStringLiteral(" "));

    for (int index : {1, 2, 3, 8, 21})
        EXPECT_TRUE(schemeClearsFlowBits(index)) << index;
    for (int index : {0, 4, 9, 22})
        EXPECT_FALSE(schemeClearsFlowBits(index)) << index;
}

TEST(DravelAnswers, SourceIndexesTakePartByTheSchemesChannelCounts)
{
    DravelPollData d;
    d.FlowCount = 2;
    d.TemperatureCount = 1;
    d.PressureCount = 3;
    // Indexes 0 to 2 are flows, 3 to 6 temperatures and 7 to 9 pressures. Counts 2, 1 and 3
    // therefore admit 0 and 1, then 3, then 7 to 9.
    const bool expected[SourceIndexCount] = {true, true, false, true, false, false, false, true, true, true};
    for (int i = 0; i < SourceIndexCount; ++i)
        EXPECT_EQ(sourceTakesPart(i, d), expected[i]) << i;
    EXPECT_FALSE(sourceTakesPart(SourceFlagsIndex, d));
}

} // namespace
