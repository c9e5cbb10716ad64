// Record fields and number helpers: the edge cases written from the archive's rules.
#include "workstation/archives/emptypipe.h"
#include "workstation/archives/enthalpy.h"
#include "workstation/archives/recordfields.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace archives;

namespace {

// Lays the given bytes down from offset at on and leaves the rest zero, so a test names only the
// field it is about. Nothing here checks the end: at plus the number of bytes must stay within the
// buffer.
RecordBuffer bufferWith(std::initializer_list<uint8_t> head, int at = 0)
{
    RecordBuffer b{};
    for (uint8_t v : head)
        b[at++] = v;
    return b;
}

// Copies the bits as they are, so a test can name the exact float, with no decimal literal rounded
// on the way.
float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

TEST(RecordFloat, InvalidValueRules)
{
    // Bytes stand in record order, lowest first: 00 00 80 3F is the word 0x3F800000, which is 1.0.
    // The marker 00 00 7F FF is 0xFF7F0000, a finite number by its bits, so it has to be told
    // apart before the ordinary decoding.
    struct Case {
        std::array<uint8_t, 4> bytes;
        float value;
        bool invalid;
    } cases[] = {
        {{0x00, 0x00, 0x7F, 0xFF}, 0.0f, false},      // the meter's zero marker
        {{0x00, 0x00, 0x80, 0x7F}, -1.0f, true},      // +infinity
        {{0x00, 0x00, 0x80, 0xFF}, -1.0f, true},      // -infinity
        {{0x00, 0x00, 0xC0, 0xFF}, -1.0f, true},      // not a number
        {{0x00, 0x00, 0x80, 0x3F}, 1.0f, false},
        {{0x00, 0x00, 0x80, 0xBF}, -1.0f, false},     // a real -1
        {{0x00, 0x00, 0x7F, 0x7F}, fromBits(0x7F7F0000), false},   // exponent not all ones
    };
    for (const Case &c : cases) {
        // Offset 40 shows that the offset is honoured: a read from the start of the buffer would
        // find zeros.
        const RecordBuffer b = bufferWith({c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]}, 40);
        EXPECT_EQ(DecodeRecordFloat(b, 40), c.value) << int(c.bytes[2]) << " " << int(c.bytes[3]);
        // The decoded value alone can't tell a bad field, since -1 stands both for an invalid
        // float and for a real -1. Only this second check separates them.
        EXPECT_EQ(IsInvalidFloat(b, 40), c.invalid) << int(c.bytes[2]) << " " << int(c.bytes[3]);
    }
}

// The day is checked against its month and year: 29 February passes for 20 and fails for 19. A
// date that fails gives 01.01.00, the same text as a real 1 January 2000, so the text alone
// doesn't show the failure.
TEST(RecordDate, FormatsAndFallsBack)
{
    struct Case {
        uint8_t day, month, year;
        const char *date;
    } cases[] = {
        {5, 3, 19, "05.03.19"},  {31, 12, 99, "31.12.99"}, {29, 2, 20, "29.02.20"},
        {29, 2, 19, "01.01.00"}, {31, 6, 21, "01.01.00"},  {31, 4, 21, "01.01.00"},
        {0, 3, 21, "01.01.00"},  {5, 13, 21, "01.01.00"},  {5, 0, 21, "01.01.00"},
        {32, 1, 21, "01.01.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatRecordDate(bufferWith({c.day, c.month, c.year})), QString::fromLatin1(c.date))
            << int(c.day) << "." << int(c.month);
}

TEST(EventTime, FormatsChecksRangesAndShowsMidnightAsEndOfDay)
{
    // Only 24:00 is turned into 23:59:59; 24:01:00 is refused. A refused record gives -1 in place
    // of the whole text, not of the time alone.
    struct Case {
        std::array<uint8_t, 6> b;
        const char *semicolon;
    } cases[] = {
        {{5, 3, 19, 24, 0, 0}, "05.03.19;23:59:59"},
        {{5, 3, 19, 24, 0, 30}, "05.03.19;23:59:59"},   // the seconds go with the substitution
        {{5, 3, 19, 24, 1, 0}, "-1"},
        {{5, 3, 19, 7, 8, 9}, "05.03.19;07:08:09"},
        {{31, 6, 21, 1, 0, 0}, "31.06.21;01:00:00"},    // ranges only: 31 June passes
        {{0, 3, 21, 1, 0, 0}, "-1"},
        {{5, 13, 21, 1, 0, 0}, "-1"},
        {{5, 3, 21, 23, 60, 0}, "-1"},
        {{5, 3, 21, 23, 0, 60}, "-1"},
    };
    for (const Case &c : cases) {
        const RecordBuffer b = bufferWith({c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]});
        const RecordBuffer before = b;
        EXPECT_EQ(FormatEventTime(b, false), QString::fromLatin1(c.semicolon));
        // The two forms differ in the separator alone. The text -1 has no semicolon, so the
        // replacement leaves it the same for both.
        QString spaced = QString::fromLatin1(c.semicolon);
        spaced.replace(QLatin1Char(';'), QLatin1Char(' '));
        EXPECT_EQ(FormatEventTime(b, true), spaced);
        EXPECT_EQ(b, before);   // 24:00:00 reads as 24:00:00 afterwards
    }
}

// Every date the bytes can name and the times around the ends of their ranges, as
// the calendar's own date and time give them.
TEST(EventTime, DateTimeAsTheCalendarGivesIt)
{
    const std::array<uint8_t, 3> times[] = {{0, 0, 0},  {23, 59, 59}, {24, 0, 0}, {24, 0, 30}, {24, 1, 0},
                                            {12, 60, 0}, {12, 0, 60},  {25, 0, 0}, {7, 8, 9}};
    // 256 years, 14 months, 33 days and 9 times make 1,064,448 records. Months 0 and 13 and days 0
    // and 32 lie just outside the calendar.
    for (int year = 0; year < 256; ++year) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                for (const auto &t : times) {
                    const RecordBuffer b = bufferWith({uint8_t(day), uint8_t(month), uint8_t(year), t[0], t[1], t[2]});
                    // Seconds are left out on purpose: 24:00:30 still means the end of the day,
                    // while 24:01:00 goes on to QTime, which finds it invalid.
                    const bool endOfDay = t[0] == 24 && t[1] == 0;
                    // Unlike the formatted text, which lets 31 June through, the date here must
                    // exist in the calendar.
                    const QDate date(2000 + year, month, day);
                    const QTime time = endOfDay ? QTime(23, 59, 59) : QTime(t[0], t[1], t[2]);
                    const QDateTime expected = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
                    const QDateTime got = EventDateTime(b);
                    // An assertion that stops the test: one broken rule could otherwise print a
                    // failure for each of a great many records.
                    ASSERT_EQ(got.isValid(), expected.isValid()) << year << " " << month << " " << day << " " << int(t[0]);
                    if (expected.isValid()) {
                        ASSERT_EQ(got, expected) << year << " " << month << " " << day << " " << int(t[0]);
                        // Two QDateTime values are equal when they name the same moment, so the
                        // time spec needs a check of its own.
                        ASSERT_EQ(got.timeSpec(), Qt::UTC);
                    }
                }
            }
        }
    }
}

// The comparison with h is exact, so the steps here must round as WaterEnthalpy does. Reordering
// the polynomial there may change the last bit and fail this test with no real error in the value.
TEST(WaterEnthalpy, FromTheCoefficientBitPatterns)
{
    EXPECT_EQ(WaterEnthalpy(0.5f, 6.0f), 0.0f);
    EXPECT_EQ(WaterEnthalpy(0.99f, 0.0f), 0.0f);

    // 40 degrees at gauge pressure 5 (absolute 6) takes the second set. Worked by hand
    // in single precision, step by step as the polynomials are evaluated.
    auto poly2 = [](uint32_t k0, uint32_t k1, uint32_t k2, float p) {
        // Horner's scheme from the highest power down: ((k2 * p) + k1) * p + k0, rounded to single
        // precision at each step.
        float a = 0.0f;
        a = (a + fromBits(k2)) * p;
        a = (a + fromBits(k1)) * p;
        return a + fromBits(k0);
    };
    const float p = 6.0f;
    const float c0 = poly2(0x38DC59AC, 0xB6CB1622, 0x351DB033, p);
    const float c1 = poly2(0x3A82E340, 0x3596D81F, 0xB2E51D7E, p);
    const float c2 = poly2(0xB3538BE8, 0xB27EF2CA, 0x2FCCF0AF, p);
    const float c3 = poly2(0x302642AF, 0x2E81CE0F, 0xABE4F7A5, p);
    // The same scheme once more, now in temperature: the four pressure polynomials are the
    // coefficients of a cubic at 40 degrees.
    float h = 0.0f;
    h = (h + c3) * 40.0f;
    h = (h + c2) * 40.0f;
    h = (h + c1) * 40.0f;
    h = h + c0;
    EXPECT_EQ(WaterEnthalpy(40.0f, 5.0f), h);
    // About 40 kcal/kg, as a steam table gives for water at 40 degrees.
    EXPECT_NEAR(WaterEnthalpy(40.0f, 5.0f), 0.0400, 0.0005);
    // Just below 40 the first set gives nearly the same value.
    EXPECT_NEAR(WaterEnthalpy(39.999f, 5.0f), WaterEnthalpy(40.0f, 5.0f), 0.0002);
    // On the scale above, where 0.0400 is 40 kcal/kg, this is about 90 kcal/kg.
    EXPECT_NEAR(WaterEnthalpy(90.0f, 5.0f), 0.0903, 0.001);
}

TEST(UnpackDate, DayOfYearWithLeapYearsAndTheLastDayBefore)
{
    // The bits above the low nine hold the year less 1999, and the low nine the day of the year
    // from 0. So 8849 = 17 * 512 + 145 is the 146th day of 2016: 121 days to the end of April,
    // then 25 May. A day past the year's end comes out as month 13, so a caller can't count on 1
    // to 12.
    struct Case {
        uint16_t v;
        int day, month, year;
    } cases[] = {
        {uint16_t((20 << 9) | 59), 1, 3, 2019},
        {uint16_t((21 << 9) | 59), 29, 2, 2020},
        {uint16_t((21 << 9) | 60), 1, 3, 2020},
        {uint16_t(17 << 9), 1, 1, 2016},
        {uint16_t((17 << 9) | 365), 31, 12, 2016},
        {uint16_t((18 << 9) | 365), 1, 13, 2017},    // beyond the year's last day
        {uint16_t((21 << 9) | 0x1FF), 31, 12, 2019}, // the last day of the year before
        {8849, 25, 5, 2016},
    };
    for (const Case &c : cases) {
        const UnpackedDate d = UnpackDate(c.v);
        EXPECT_EQ(d.day, c.day) << c.v;
        EXPECT_EQ(d.month, c.month) << c.v;
        EXPECT_EQ(d.year, c.year) << c.v;
    }
}

TEST(RoundTo, HalvesGoUp)
{
    // Halves go towards plus infinity, not away from zero: -2.125 is -212.5 hundredths and becomes
    // -212, where std::round would give -213. The halves in the table are exact in binary, so they
    // are true ties.
    struct Case {
        double x;
        int n;
        double r;
    } cases[] = {{2.125, 2, 2.13}, {-2.125, 2, -2.12}, {2.5, 0, 3.0}, {-2.5, 0, -2.0}, {1.23456, 3, 1.235}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.x, c.n), c.r) << c.x << " " << c.n;
}

TEST(LittleEndianReads, ShortSequencesGiveZero)
{
    QByteArray bytes(168, '\0');
    bytes[160] = char(0x78);
    bytes[161] = char(0x56);
    bytes[162] = char(0x34);
    bytes[163] = char(0x12);
    EXPECT_EQ(ReadInt32At(bytes, 160), 0x12345678);
    // Four bytes from 165 would need byte 168, one past the end, so the read gives 0. From 164
    // they just fit, and the 0 there comes from the data.
    EXPECT_EQ(ReadInt32At(bytes, 165), 0);
    EXPECT_EQ(ReadInt32At(bytes, 164), 0);
    EXPECT_EQ(ReadFloatAt(bytes, 165), 0.0f);
    QByteArray f(8, '\0');
    f[6] = char(0x80);
    f[7] = char(0x3F);
    EXPECT_EQ(ReadFloatAt(f, 4), 1.0f);
    // A negative offset gives zero too, as a read past the end does.
    EXPECT_EQ(ReadFloatAt(f, -1), 0.0f);
}

TEST(ChannelFlags, CodeByteAndBit23)
{
    // Channels lie 9 bytes apart: the code at 160 + 9 * i, the flags in four bytes from 165 + 9 *
    // i, lowest first. Bit 23 is the top bit of the third flag byte, and the other bits are
    // dropped from the result.
    QByteArray config(640, '\0');
    config[160] = char(23);
    config[165] = char(0xFF);
    config[166] = char(0xFF);
    config[167] = char(0xFF);   // bit 23 set among others
    config[160 + 9] = char(16);
    config[165 + 9 + 2] = char(0x7F);   // bits 16..22, not 23
    const ChannelConfigFlags f = ReadChannelFlags(config);
    EXPECT_EQ(f[0].code, 23);
    EXPECT_EQ(f[0].flags, 0x800000);
    EXPECT_EQ(f[1].code, 16);
    EXPECT_EQ(f[1].flags, 0);
    const ChannelConfigFlags shortOne = ReadChannelFlags(QByteArray(168, '\xFF'));
    EXPECT_EQ(shortOne[0].flags, 0);   // needs bytes 165..168
    // The code is still read when the flags don't fit, and as an unsigned byte: 255, not -1.
    EXPECT_EQ(shortOne[0].code, 0xFF);
}

TEST(EmptyPipe, CountsAndHoursOfARow)
{
    QStringList lines(8, QString());
    lines << QStringLiteral("01.03.21;10:00:00;1;Н;16;Пустая труба;ИБ;2;")
          << QStringLiteral("01.03.21;11:00:00;2;К;16;Пустая труба;ИБ;2;")
          << QStringLiteral("01.03.21;12:00:00;3;Н;16;Пустая труба;ИБ;9;")
          << QStringLiteral("01.03.21;13:00:00;4;Н;16;Пустая труба;ИБ;7;");
    const EmptyPipeCounts counts = CountEmptyPipeEvents(lines);
    // Two rows end in 2, but only the one marked Н counts; the К row adds nothing. The row ending
    // in 9 falls outside the eight counts and is left out.
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[7], 1);
    EXPECT_EQ(counts[0] + counts[1] + counts[3] + counts[4] + counts[5] + counts[6], 0);

    EmptyPipeIntervalLists iv;
    const QDateTime day(QDate(2021, 3, 1), QTime(0, 0), Qt::UTC);
    iv[1] = {{day.addSecs(10 * 3600 + 15 * 60), day.addSecs(10 * 3600 + 45 * 60)}};   // 30 min
    iv[2] = {{day.addSecs(9 * 3600), day.addSecs(12 * 3600)}};                        // whole hour
    const QDateTime end = day.addSecs(11 * 3600);
    // Kind 0 looks at the hour up to end, 10:00 to 11:00, and -1 means no second channel.
    EXPECT_FLOAT_EQ(EmptyPipeHours(0, 1, -1, end, iv), 0.5f);
    EXPECT_FLOAT_EQ(EmptyPipeHours(0, 1, 2, end, iv), 1.0f);
    // Channel 1's half hour lies inside channel 2's period and isn't added again: a plain sum
    // would give 2.5.
    EXPECT_FLOAT_EQ(EmptyPipeHours(1, 1, 2, end, iv), 2.0f);   // 9:00..11:00 within the day up to 11:00
    EXPECT_FLOAT_EQ(EmptyPipeHours(2, 1, 2, end, iv), 0.0f);
}

// A table's rows look the hours up in an index of the periods: the same hours as the
// periods give one by one, for periods in order, overlapping, out of order (a clock
// that went back), touching the row's bounds, and for rows before, among and after them.
TEST(EmptyPipe, IndexGivesTheHoursOfThePeriods)
{
    // A fixed seed, so that the round and row printed by a failure come back when the same build
    // is run again.
    QRandomGenerator rng(2024);
    const QDateTime base(QDate(2021, 3, 1), QTime(0, 0), Qt::UTC);
    for (int round = 0; round < 40; ++round) {
        EmptyPipeIntervalLists iv;
        for (int c = 0; c < EmptyPipeChannels; ++c) {
            qint64 at = qint64(rng.bounded(48)) * 1800;
            const int periods = int(rng.bounded(30));
            for (int p = 0; p < periods; ++p) {
                if (rng.bounded(5) == 0)
                    at -= qint64(rng.bounded(20)) * 3600;   // back in time
                // From 0 to 92 minutes, so empty periods occur too, and ends that don't fall on
                // the rows' half-hour grid.
                const qint64 length = qint64(rng.bounded(4)) * 1800 + qint64(rng.bounded(3)) * 60;
                iv[size_t(c)].push_back({base.addSecs(at), base.addSecs(at + length)});
                at += length + qint64(rng.bounded(3)) * 3600 - (rng.bounded(4) == 0 ? 1800 : 0);   // some overlap
            }
        }
        const EmptyPipeIndex index(iv);
        // Rows end each half hour from 15 hours before base to 74.5 hours after it.
        for (int row = -30; row < 150; ++row) {
            const QDateTime end = base.addSecs(qint64(row) * 1800);
            for (int kind = 0; kind <= 2; ++kind) {
                // Both run from -1, no channel, to the last channel, and may be equal or both -1.
                const int a = int(rng.bounded(EmptyPipeChannels + 1)) - 1, b = int(rng.bounded(EmptyPipeChannels + 1)) - 1;
                // Compared exactly, so the index has to arrive at the same number as the direct
                // count, not just a close one.
                ASSERT_EQ(index.hours(kind, a, b, end), EmptyPipeHours(kind, a, b, end, iv))
                    << round << " " << row << " " << kind << " " << a << " " << b;
            }
        }
    }
    // A period without a valid time is looked up as it stands.
    EmptyPipeIntervalLists odd;
    // The period with no start comes first, ahead of a good one in the same channel, so the index
    // must cope with it without losing the agreement on the hour that follows.
    odd[3] = {{QDateTime(), base.addSecs(3600)}, {base, base.addSecs(1800)}};
    const QDateTime end = base.addSecs(3600);
    EXPECT_EQ(EmptyPipeIndex(odd).hours(0, 3, -1, end), EmptyPipeHours(0, 3, -1, end, odd));
}
