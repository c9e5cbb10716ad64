/*
 * Pins down the exact text and values that the numfmt conversions give for numbers, dates and
 * times, mostly by running each function over a table of inputs and hand-written results. The
 * formatting tests compare whole strings, so separators, signs, padding and exponent width all
 * count. The parsing tests check both the accepted value and the refusal of malformed text, and
 * the number parsers must also leave the output variable untouched when they refuse. One parsing
 * test uses generated input instead of a table and takes Qt's own conversion as the reference. The
 * tests share only constant tables, so they can run in any order.
 */
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace numfmt;

namespace {

// Thousands separator expected when the decimal separator is a comma. It must stay above the
// tables: their rows build strings from it at start-up, and objects in one source file are
// initialised in order of definition.
const QString nbsp(QChar(0x00A0));

// The pattern is UTF-8 bytes, since some rows hold Cyrillic literals, and the test decodes it
// before the call.
struct PatternCase {
    const char *pattern;
    double value;
    QString expected;
};

// Expected texts worked out by hand from the pattern rules: '0' forces a digit, '#'
// shows one only when needed, surplus integer digits go to the first placeholder,
// ',' groups thousands, sections are positive;negative;zero, halves round away
// from zero on the value's 15-digit decimal image.
const PatternCase kPatternCases[] = {
    // The report column formats.
    {"0.00", 2.675, "2,68"},
    {"0.00", 2.674, "2,67"},
    {"0.00", 1.005, "1,01"},
    {"0.00", 0.125, "0,13"},
    {"0.00", -0.125, "-0,13"},
    {"0.00", -2.675, "-2,68"},
    {"0.00", 0.0, "0,00"},
    {"0.00", -0.001, "0,00"},          // rounds to zero: no sign
    {"0.00", -0.005, "-0,01"},
    {"0.00", 65.125, "65,13"},
    {"0.00", double(0.32f), "0,32"},
    {"0.00", double(2.675f), "2,67"},  // the float is 2.67499995...
    {"0.00", 1234567.891, "1234567,89"},
    {"0.00", 1e15, "1000000000000000,00"},
    {"0.00", 99.995, "100,00"},
    {"0.000", 1.0005, "1,001"},
    {"0.000", 12.3456, "12,346"},
    {"0.000", -12.3454, "-12,345"},
    {"0.0000", 4.5, "4,5000"},
    {"0.0000", 1234.5, "1234,5000"},
    {"0.0000", -0.00005, "-0,0001"},
    {"0.00000", 0.000005, "0,00001"},
    {"0.00000", 0.0000049, "0,00000"},
    {"0.0", 0.05, "0,1"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", 0.4, "0"},
    {"0", 1e20, "1E20"},               // beyond 18 integer digits: general form
    // Optional digits.
    {"#0.0", 0.04, "0,0"},
    {"#0.0", 123.45, "123,5"},
    {"#0.0", -7.25, "-7,3"},
    {"0.###", 1.5, "1,5"},
    {"0.###", 2.0, "2"},
    {"0.###", 0.12345, "0,123"},
    {"0.###", 0.0005, "0,001"},
    {"0.###", 0.0004, "0"},
    {"#.##", 0.5, ",5"},
    {"#", 0.0, ""},
    {"#", 0.4, ""},
    {"#", 5.0, "5"},
    {"00.0", 5.25, "05,3"},
    {"000", 7.0, "007"},
    {".00", 0.5, ",50"},
    {".00", 12.5, "12,50"},
    {"0.#0", 1.5, "1,50"},
    // Thousands.
    {"#,##0.00", 1234567.891, "1" + nbsp + "234" + nbsp + "567,89"},
    {"#,##0.00", -1234.5, "-1" + nbsp + "234,50"},
    {"#,##0.00", 999.999, "1" + nbsp + "000,00"},
    {"#,##0.00", 12.0, "12,00"},
    {"#,##0", 100000.0, "100" + nbsp + "000"},
    // Sections.
    {"0.00;(0.00);'ноль'", 5.0, "5,00"},
    {"0.00;(0.00);'ноль'", -5.0, "(5,00)"},
    {"0.00;(0.00);'ноль'", 0.0, "ноль"},
    {"0.00;(0.00);'ноль'", -0.001, "ноль"},
    {"0.0;;\"zero\"", -1.25, "-1,3"},
    {"0.0;;\"zero\"", 0.0, "zero"},
    {"0.0;-0.0", 0.0, "0,0"},
    {";0.00", 1.5, "1,5"},             // empty positive section: general form
    {"", -2.5, "-2,5"},
    // Literals.
    {"'Итого: '0.00' т'", 3.14159, "Итого: 3,14 т"},
    {"0.0 %", 12.34, "12,3 %"},
    {"\"a;b\"0", 4.0, "a;b4"},
    // Scientific.
    {"0.00E+00", 12345.0, "1,23E+04"},
    {"0.00E+00", 0.00012345, "1,23E-04"},
    {"0.00E+00", -12345.0, "-1,23E+04"},
    {"0.00E+00", 0.0, "0,00E+00"},
    {"0.00E+00", 99999.0, "1,00E+05"},
    {"0.###E-0", 1500.0, "1,5E3"},
    {"0.###E-0", 0.0025, "2,5E-3"},
    {"##0.0E+0", 12345.0, "123,5E+2"},
    {"0.000e+000", 6.02e23, "6,020e+023"},
};

TEST(FormatFloat, PatternTable)
{
    // The two rows near 2.675 show why rounding works on the decimal image. The double 2.675 lies
    // slightly below the half in binary, but its 15-digit image is exactly 2.675, so it gives
    // 2,68. The widened float is still below the half at 15 digits and gives 2,67. In the
    // scientific rows the integer placeholders set the mantissa width: 12345 under "##0.0E+0"
    // becomes 123.45 times 10 to the 2nd, hence 123,5E+2.
    for (const PatternCase &c : kPatternCases) {
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.pattern), c.value), c.expected)
            << "pattern \"" << c.pattern << "\" value " << c.value;
    }
}

// The separator argument also decides the grouping character: with a point for decimals, thousands
// are split by commas and not by no-break spaces.
TEST(FormatFloat, PointAsDecimalSeparatorGroupsWithCommas)
{
    EXPECT_EQ(formatFloat("0.00", 3.14159, '.'), "3.14");
    EXPECT_EQ(formatFloat("#,##0.00", 1234.5, '.'), "1,234.50");
}

// These values have no digits to lay out, so the pattern is ignored and a fixed word comes back,
// with the minus sign kept for negative infinity.
TEST(FormatFloat, NotANumberAndInfinity)
{
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(formatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

struct FloatCase {
    double value;
    FloatFormat format;
    int precision;
    // Its meaning depends on the format, and can change within Fixed. 123456789 at precision 8 has
    // nine integer digits, so Fixed falls back to the exponent form, and the 4 that would have
    // been decimals becomes the exponent width: 1,2345679E0008.
    int digits;
    QString expected;
};

const FloatCase kFloatCases[] = {
    // General: at most `precision` significant digits, no trailing zeros; exponent
    // form when the integer part needs more digits than the precision or the
    // magnitude is below 0.00001; `digits` is the least exponent width, no '+'.
    {1234.5, FloatFormat::General, 7, 4, "1234,5"},
    {0.1, FloatFormat::General, 7, 4, "0,1"},
    {100.0, FloatFormat::General, 7, 4, "100"},
    {-0.5, FloatFormat::General, 7, 4, "-0,5"},
    {0.0, FloatFormat::General, 7, 4, "0"},
    {1.0 / 3.0, FloatFormat::General, 7, 4, "0,3333333"},
    {2.675, FloatFormat::General, 7, 4, "2,675"},
    {double(65.4f), FloatFormat::General, 7, 4, "65,4"},
    {1234567.0, FloatFormat::General, 7, 4, "1234567"},
    {12345678.0, FloatFormat::General, 7, 4, "1,234568E0007"},
    {9999999.5, FloatFormat::General, 7, 4, "1E0007"},
    {0.00001234, FloatFormat::General, 7, 4, "0,00001234"},
    {0.000001234, FloatFormat::General, 7, 4, "1,234E-0006"},
    {-123456789.0, FloatFormat::General, 7, 0, "-1,234568E8"},
    // Fixed: `digits` decimals of a value rounded to `precision` significant digits.
    {2.675, FloatFormat::Fixed, 7, 2, "2,68"},
    {1234.5678, FloatFormat::Fixed, 7, 2, "1234,57"},
    {-0.001, FloatFormat::Fixed, 7, 2, "0,00"},
    {0.0, FloatFormat::Fixed, 7, 4, "0,0000"},
    {-3.14159, FloatFormat::Fixed, 7, 1, "-3,1"},
    {0.5, FloatFormat::Fixed, 7, 0, "1"},
    {1234.56789, FloatFormat::Fixed, 8, 4, "1234,5679"},
    {12345.6789, FloatFormat::Fixed, 8, 4, "12345,6790"},
    {123456789.0, FloatFormat::Fixed, 8, 4, "1,2345679E0008"},
    {12345678.0, FloatFormat::Fixed, 7, 2, "1,234568E07"},
    {double(37.6173f), FloatFormat::Fixed, 15, 6, "37,617298"},
    // Number: fixed with grouped thousands.
    {1234567.891, FloatFormat::Number, 15, 2, "1" + nbsp + "234" + nbsp + "567,89"},
    {-999.5, FloatFormat::Number, 15, 0, "-1" + nbsp + "000"},
    // Exponent: one digit before the separator, precision digits in all, signed
    // exponent of at least `digits` digits.
    {1234.5, FloatFormat::Exponent, 4, 2, "1,235E+03"},
    {-0.000123, FloatFormat::Exponent, 4, 2, "-1,230E-04"},
    {0.0, FloatFormat::Exponent, 4, 2, "0,000E+00"},
    {5.0, FloatFormat::Exponent, 1, 0, "5E+0"},
};

TEST(FloatToStrF, FormatTable)
{
    // Rounding to the precision comes before padding to the decimals. With precision 8 and 4
    // decimals, 12345.6789 first becomes 12345.679 and then gets a filler zero: 12345,6790.
    for (const FloatCase &c : kFloatCases) {
        EXPECT_EQ(floatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
            << "value " << c.value << " format " << int(c.format) << " precision " << c.precision
            << " digits " << c.digits;
    }
    EXPECT_EQ(floatToStrF(1234.5, FloatFormat::Fixed, 7, 2, '.'), "1234.50");
}

TEST(FloatToStr, FifteenSignificantDigits)
{
    EXPECT_EQ(floatToStr(0.1), "0,1");
    // The sum is really 0.30000000000000004; the stray digit lies beyond the fifteenth and drops
    // out.
    EXPECT_EQ(floatToStr(0.1 + 0.2), "0,3");
    EXPECT_EQ(floatToStr(1.0 / 3.0), "0,333333333333333");
    EXPECT_EQ(floatToStr(2.0 / 3.0), "0,666666666666667");
    EXPECT_EQ(floatToStr(100.0), "100");
    EXPECT_EQ(floatToStr(-2.5), "-2,5");
    EXPECT_EQ(floatToStr(0.0), "0");
    // An integer part longer than fifteen digits switches to exponent form, here with no plus sign
    // and no padding of the exponent.
    EXPECT_EQ(floatToStr(1e20), "1E20");
    EXPECT_EQ(floatToStr(1.5e-7), "1,5E-7");
    EXPECT_EQ(floatToStr(123456789012345678.0), "1,23456789012346E17");
    // Widening a float keeps its single-precision error, which shows up within fifteen digits. The
    // two-decimal pattern hides it and prints 0,32 for the same value.
    EXPECT_EQ(floatToStr(double(0.32f)), "0,319999992847443");
    EXPECT_EQ(floatToStr(12.5, '.'), "12.5");
    EXPECT_EQ(floatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
}

TEST(RoundHalfAway, HalvesGoAwayFromZero)
{
    // Results are compared with a tolerance of a few units in the last place, because 2.68 has no
    // exact binary form.
    EXPECT_DOUBLE_EQ(roundHalfAway(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(roundHalfAway(-2.675, 2), -2.68);
    EXPECT_DOUBLE_EQ(roundHalfAway(2.5), 3.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(-2.5), -3.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(0.125, 2), 0.13);
    // Guards against rounding in two steps: going through 1.005 first would end at 1.01.
    EXPECT_DOUBLE_EQ(roundHalfAway(1.0049, 2), 1.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(0.4), 0.0);
    // A negative count rounds to the left of the decimal point, so -1 means tens: 1234.5 goes down
    // to 1230, while 1235 is a half and goes up to 1240.
    EXPECT_DOUBLE_EQ(roundHalfAway(1234.5, -1), 1230.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(1235.0, -1), 1240.0);
    EXPECT_DOUBLE_EQ(roundHalfAway(7.0, 3), 7.0);
}

TEST(ParseFloat, AcceptsCommaAndPointRejectsGarbage)
{
    struct Good { const char *text; double value; };
    const Good good[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {" -3 ", -3.0}, {"+.5", 0.5}, {",25", 0.25},
        {"5,", 5.0}, {"1e3", 1000.0}, {"1,5E-2", 0.015}, {"0", 0.0}, {"-0,001", -0.001},
    };
    for (const Good &g : good) {
        // A start value that no row expects, so a success that forgot to store its result would
        // show.
        double v = -999;
        EXPECT_TRUE(parseFloat(g.text, v)) << g.text;
        EXPECT_DOUBLE_EQ(v, g.value) << g.text;
    }
    // A text may hold one separator only, of either kind, so commas and points cannot serve as
    // grouping. "1e999" is well formed but overflows a double and is refused, as are the words for
    // infinity and not-a-number.
    for (const char *bad : {"", " ", "abc", "1,2,3", "1.2.3", "1,2.3", "12a", "inf", "nan",
                            "0x10", "1e999", "1e", "-", ",", "1 000"}) {
        double v = -999;
        EXPECT_FALSE(parseFloat(bad, v)) << bad;
        EXPECT_EQ(v, -999) << bad;
    }
}

// Every text a cell may hold reads as the general conversion reads it, bit for bit
// (the sign of zero too): short and long digit runs, digits past what a double holds
// exactly, up to 25 decimals, signs, both separators and spaces around.
TEST(ParseFloat, PlainDecimalsReadAsTheGeneralConversionReadsThem)
{
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    std::mt19937_64 rng(97531);
    // Edge cases that random digits would seldom hit. 9007199254740993 is 2 to the 53rd plus 1,
    // which a double cannot hold; it is a tie that must round to the even neighbour,
    // 9007199254740992.
    std::vector<QString> texts = {QStringLiteral("-0"), QStringLiteral("-0,000"), QStringLiteral("+0,0"),
                                  QStringLiteral("9007199254740992"), QStringLiteral("9007199254740993"),
                                  QStringLiteral("0,1234567890123456789012"), QStringLiteral("1,00000000000000000000001"),
                                  QStringLiteral("123456789012345678901234567890"), QStringLiteral(" 247,6283 ")};
    for (int i = 0; i < 100000; ++i) {
        QString t;
        if (rng() % 3 == 0)
            t += rng() % 2 ? QLatin1Char('-') : QLatin1Char('+');
        // Up to 19 integer digits and 25 decimals. Both counts may be zero, so empty texts, lone
        // signs and lone separators turn up too, and both conversions have to agree on refusing
        // them.
        const int whole = int(rng() % 20), decimals = int(rng() % 26);
        for (int k = 0; k < whole; ++k)
            t += QLatin1Char(char('0' + rng() % 10));
        // Decimals need a separator in front; about a quarter of the texts without decimals get
        // one as well, giving forms such as "5,".
        if (decimals > 0 || rng() % 4 == 0)
            t += rng() % 2 ? QLatin1Char(',') : QLatin1Char('.');
        for (int k = 0; k < decimals; ++k)
            t += QLatin1Char(char('0' + rng() % 10));
        texts.push_back(t);
    }
    for (const QString &t : texts) {
        QString general = t.trimmed();
        general.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double expected = general.toDouble(&ok);
        double v = -999;
        const bool read = parseFloat(t, v);
        // ASSERT stops at the first mismatch, where EXPECT could flood the log with thousands of
        // failures.
        ASSERT_EQ(read, ok && std::isfinite(expected)) << t.toStdString();
        if (!read)
            continue;
        // Needed beside the value check because -0.0 and 0.0 compare equal.
        ASSERT_EQ(std::signbit(v), std::signbit(expected)) << t.toStdString();
        ASSERT_EQ(v, expected) << t.toStdString();
        double fromView = -999;
        ASSERT_TRUE(parseFloat(QStringView(t), fromView));
        ASSERT_EQ(fromView, v);
    }
}

TEST(ParseInt, RuntimeIntegerRules)
{
    struct Good { const char *text; int value; };
    // Decimal text must fit a signed int, but prefixed hexadecimal may fill all 32 bits and wraps
    // to negative, so 0xFFFFFFFF reads as -1. The smallest int is written as a subtraction because
    // 2147483648 itself does not fit an int.
    const Good good[] = {
        {"42", 42}, {"-42", -42}, {"+7", 7}, {"  42", 42}, {"007", 7},
        {"0x1F", 31}, {"0XfF", 255}, {"$ff", 255}, {"-$10", -16}, {"-0x10", -16},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"0xFFFFFFFF", -1}, {"$80000000", -2147483647 - 1},
    };
    for (const Good &g : good) {
        int v = -999;
        EXPECT_TRUE(parseInt(g.text, v)) << g.text;
        EXPECT_EQ(v, g.value) << g.text;
    }
    // Leading spaces are accepted but trailing ones are not, and hexadecimal digits need a prefix,
    // so "ff" alone fails. "0x100000000" needs a 33rd bit.
    for (const char *bad : {"", "-", "42 ", "4 2", "12.0", "1e3", "abc", "0x", "$", "0xG",
                            "2147483648", "-2147483649", "0x100000000", "ff"}) {
        int v = -999;
        EXPECT_FALSE(parseInt(bad, v)) << bad;
        EXPECT_EQ(v, -999) << bad;
    }
}

TEST(FormatDateTime, PatternsUsedByThePrograms)
{
    // Day, month, hour, minute and second are all different single digits, so a swapped field or a
    // missing leading zero changes the text. The 45 milliseconds must be padded to 045.
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    struct Case { const char *pattern; QString expected; };
    const Case cases[] = {
        {"dd.mm.yy", "05.03.24"},
        {"d.m.yyyy", "5.3.2024"},
        {"yy-mm-dd hh-nn-ss", "24-03-05 07-08-09"},
        {"hh:nn:ss", "07:08:09"},
        {"h:n:s", "7:8:9"},
        {"dd/mm/yy", "05.03.24"},      // '/' is the date separator, a point here
        {"hh:mm", "07:08"},            // "mm" after an hour is minutes
        {"'Дата:' dd.mm.yyyy", "Дата: 05.03.2024"},
        {"\"d\"d", "d5"},
        {"DD.MM.YYYY", "05.03.2024"},
        {"hh:nn:ss.zzz", "07:08:09.045"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDateTime(QString::fromUtf8(c.pattern), t), c.expected) << c.pattern;
    // Covers two-digit fields and a year whose last two digits are 00, which must not be dropped
    // or shortened.
    EXPECT_EQ(formatDateTime("dd.mm.yy hh:nn", QDateTime(QDate(2000, 12, 31), QTime(23, 59))),
              "31.12.00 23:59");
}

TEST(FormatDate, TwoDigitYear)
{
    EXPECT_EQ(formatDate(QDate(2009, 12, 31)), "31.12.09");
    EXPECT_EQ(formatDate(QDate(2024, 1, 2)), "02.01.24");
}

// parseDate takes the same texts and gives their dates.
TEST(ParseDateTime, DatesAndOptionalTimes)
{
    struct Good { const char *text; QDateTime expected; };
    // Two-digit years land in the 2000s, even 99, which reads as 2099. Days and months may be one
    // digit, seconds may be left out, and a missing time means midnight.
    const Good good[] = {
        {"05.03.24", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"5.3.2024 7:08", QDateTime(QDate(2024, 3, 5), QTime(7, 8))},
        {"01.01.00 23:59:59", QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59))},
        {"29.02.24 0:00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {" 31.12.99 ", QDateTime(QDate(2099, 12, 31), QTime(0, 0))},
    };
    for (const Good &g : good) {
        QDateTime t;
        EXPECT_TRUE(parseDateTime(g.text, t)) << g.text;
        EXPECT_EQ(t, g.expected) << g.text;
        QDate d;
        EXPECT_TRUE(parseDate(g.text, d)) << g.text;
        EXPECT_EQ(d, g.expected.date()) << g.text;
    }
    // Calendar and clock limits are checked, not carried over: 29 February needs a leap year, and
    // 24:00 and second 60 fail. An hour without minutes and a three-digit year are refused too.
    for (const char *bad : {"", "29.02.23", "32.01.24", "01.13.24", "05.03.24 24:00",
                            "05.03.24 07:08:60", "05-03-24", "05.03.024", "05.03", "05.03.24x",
                            "05.03.24 7", "05.03.24;07:08:09"}) {
        QDateTime t;
        EXPECT_FALSE(parseDateTime(bad, t)) << bad;
        QDate d;
        // A bad time part makes the date-only reading fail as well, although its result would not
        // contain the time.
        EXPECT_FALSE(parseDate(bad, d)) << bad;
    }
}

} // namespace
