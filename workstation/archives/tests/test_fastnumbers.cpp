// The table writers' fast numbers give what the number module gives, value for value.
#include "platform/numformat.h"
#include "workstation/archives/cellvalue.h"
#include "workstation/archives/fastnumbers.h"
#include "workstation/archives/recordfields.h"

#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

using archives::TableText;

namespace {

QString decimalsPattern(int d)
{
    return d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, QLatin1Char('0'));
}

std::string decimalsText(double x, int d)
{
    TableText t;
    archives::AppendDecimals(t, x, d);
    return std::string(t.data(), t.size());
}

std::string fixedText(double x, int precision, int d)
{
    TableText t;
    archives::AppendFixed(t, x, precision, d);
    return std::string(t.data(), t.size());
}

// The number module's text as a cell of a fixed form shows it: a number the form
// cannot hold (not finite, or written in exponent notation) reads as an absent value.
std::string asCell(double x, const QString &moduleText)
{
    if (!std::isfinite(x) || moduleText.contains(QLatin1Char('E')))
        return " ----";
    return moduleText.toStdString();
}

std::string moduleDecimals(double x, int d)
{
    return asCell(x, numfmt::formatFloat(decimalsPattern(d), x));
}

std::string moduleFixed(double x, int precision, int d)
{
    return asCell(x, numfmt::floatToStrF(x, numfmt::FloatFormat::Fixed, precision, d));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zero and its sign, halves that round away from zero, 15-digit images that round
// where the binary value would not (2.675, 1.005), values that round to zero, carries
// into a new digit, the edges of the scaled range, single-precision readings, and the
// number module's special texts.
const double kEdgeValues[] = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.125, -0.125, 0.0625, 2.675, -2.675, 1.005,
                              1.0049999999999999, 0.045, 10.5, 104.0, 1234.5, 99.995, -99.995, 9.99995, 9999.99996,
                              99999.99996, 9999999.6, 99999999.6, 999999.99995, 0.00005, -0.00005, 0.000049, -0.000049,
                              0.0000999999999999999, 1e-9, -1e-9, 1e-20, 123456789.123, 123456789012.34567,
                              1e11, 1e12, 1e14, 9.99999999999999e14, 1e15, 1.5e15, 1e18, 1e19, -1e19, 1e300, 7320.0 / 104.0,
                              4680.0 / 93.0, 20.06196, double(2.675f), double(0.1f), double(1098.5f) - double(1000.0f),
                              double(8760.05f), -double(0.3f), double(16777215.0f), 4294967295.0, 0.1 + 0.2, 1.0 / 3.0,
                              -2.0 / 3.0, 5e-324, kInf, -kInf, kNaN};

} // namespace

TEST(FastNumbers, DecimalPatternsAtTheEdgesGiveTheModulesText)
{
    for (double x : kEdgeValues)
        for (int d = 0; d <= 9; ++d)
            EXPECT_EQ(decimalsText(x, d), moduleDecimals(x, d)) << std::hexfloat << x << " " << d;
}

TEST(FastNumbers, FixedNotationAtTheEdgesGivesTheModulesText)
{
    // The precisions the tables use (7, 8, 12) and the extremes; a precision below
    // the decimals leaves everything to the module.
    for (double x : kEdgeValues)
        for (int precision : {1, 2, 4, 7, 8, 12, 15, 18})
            for (int d = 0; d <= 9; ++d)
                EXPECT_EQ(fixedText(x, precision, d), moduleFixed(x, precision, d))
                    << std::hexfloat << x << " " << precision << " " << d;
}

TEST(FastNumbers, ExpectedTextsWrittenByHand)
{
    struct Case {
        double x;
        int precision, digits;
        const char *text;
    };
    const Case cases[] = {
        {2.675, 18, 2, "2,68"},          // the 15-digit image, not the binary value
        {-2.5, 18, 0, "-3"},             // half away from zero
        {-0.004, 18, 2, "0,00"},         // no sign on a value that rounds to zero
        {-0.0, 18, 4, "0,0000"},
        {12345.6789, 8, 4, "12345,6790"},// eight significant digits, then zeros
        {-3837317.75, 8, 4, "-3837317,8000"},   // an exact half at the eighth digit
        {1918658.25, 8, 4, "1918658,3000"},
        {0.125, 18, 2, "0,13"},
        // A carry past the precision leaves the fixed form (the module writes 1E07):
        // the cell shows no value, as for values no cell holds at all.
        {9999999.6, 7, 2, " ----"},
        {1e38, 8, 4, " ----"},
        {-1e38, 12, 5, " ----"},
        {kNaN, 18, 2, " ----"},
        {-kInf, 8, 4, " ----"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixedText(c.x, c.precision, c.digits), c.text) << c.x;
}

// A value a meter never holds (the floats of ±1e38 some meters store, and the sums
// that overflow from them) prints like an absent one in every form; the general form
// keeps its own exponent notation for finite values.
TEST(FastNumbers, NumbersNoCellHoldsPrintAsAbsent)
{
    using archives::NumberForm;
    struct Case {
        NumberForm form;
        double x;
        const char *text;
    };
    const Case cases[] = {
        {NumberForm::decimals(4), 1e38, " ----"},
        {NumberForm::decimals(2), -double(std::numeric_limits<float>::max()), " ----"},
        {NumberForm::decimals(4), kInf, " ----"},
        {NumberForm::decimals(0), 1e17, "100000000000000000"},
        {NumberForm::fixed(8, 4), 3e38, " ----"},
        {NumberForm::fixed(8, 4), 12345678.0, "12345678,0000"},
        {NumberForm::general(7, 4), kInf, " ----"},
        {NumberForm::general(7, 4), -kInf, " ----"},
        {NumberForm::general(7, 4), kNaN, " ----"},
        {NumberForm::general(7, 4), 1e38, "1E0038"},   // at least 4 exponent digits
        {NumberForm::pattern(QStringLiteral("#,##0.0")), kInf, " ----"},
        {NumberForm::pattern(QStringLiteral("0.00E+00")), 1e38, "1,00E+38"},
    };
    for (const Case &c : cases) {
        TableText t;
        c.form.put(t, c.x);
        EXPECT_EQ(std::string(t.data(), t.size()), c.text) << c.x;
        // What it shows is what its text reads as.
        const archives::CellValue read = archives::ReadCellValue(QString::fromLatin1(t.data(), qsizetype(t.size())));
        if (read.isNumber())
            EXPECT_EQ(t.shown().value(), read.amount) << c.text;
        else
            EXPECT_EQ(t.shown().kind, archives::ShownNumber::NoValue) << c.text;
    }
}

TEST(FastNumbers, RandomValuesGiveTheModulesText)
{
    QRandomGenerator rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const int magnitude = int(rng.bounded(18)) - 7;
        double x = (rng.generateDouble() - 0.3) * std::pow(10.0, magnitude);
        if (i % 3 == 0)
            x = double(float(x));   // meter values come in single precision
        if (i % 5 == 0)
            x = std::round(x * 1000.0) / 1000.0 + 0.0005;   // near ties
        const int d = int(rng.bounded(7));
        ASSERT_EQ(decimalsText(x, d), moduleDecimals(x, d)) << std::hexfloat << x << " " << d;
        const int precision = d + int(rng.bounded(12));
        ASSERT_EQ(fixedText(x, precision, d), moduleFixed(x, precision, d))
            << std::hexfloat << x << " " << precision << " " << d;
    }
}

// Values a few units in the last place either side of a half at each decimal count,
// from one digit to the eighth (where halves meet a power of two, x + 0.5 leaves its
// binade), and the same as single-precision readings: rounded as the module rounds.
TEST(FastNumbers, ValuesBesideHalvesGiveTheModulesText)
{
    const double wholes[] = {0, 1, 2, 7, 9, 63, 99, 127, 999, 1023, 4095, 9999, 65535, 99999, 131071, 999999,
                             1048575, 8388607, 9999999, 16777215, 33554431, 67108863, 99999998};
    for (int d = 0; d <= 7; ++d) {
        const double scale = std::pow(10.0, d);
        for (double whole : wholes) {
            if ((whole + 1) / scale >= 1e8)
                continue;
            double x = (whole + 0.5) / scale;
            for (int step = 0; step < 4; ++step)
                x = std::nextafter(x, 0.0);
            for (int step = 0; step < 9; ++step, x = std::nextafter(x, kInf)) {
                for (double v : {x, -x, double(float(x))}) {
                    ASSERT_EQ(decimalsText(v, d), moduleDecimals(v, d)) << std::hexfloat << v << " " << d;
                    ASSERT_EQ(fixedText(v, 8, d), moduleFixed(v, 8, d)) << std::hexfloat << v << " " << d;
                }
            }
        }
    }
}

// Every number written leaves what its text shows: the value and the decimals reading
// the text gives, for readings rounded to their column's decimals (single precision,
// every size a cell holds), values at the edges and random ones, in every form the
// tables use; none for a number no cell can show.
TEST(FastNumbers, EveryNumberShowsTheValueItsTextReadsAs)
{
    QRandomGenerator rng(2468);
    std::vector<double> values(std::begin(kEdgeValues), std::end(kEdgeValues));
    for (float reading : {0.0f, 0.0004f, 0.5f, 1.0f, 2.675f, 9999.9995f, 99999.99f, 16777215.0f})
        for (int d = 0; d < 8; ++d)
            values.push_back(archives::RoundTo(double(reading), d));
    for (int i = 0; i < 20000; ++i) {
        const double x = (rng.generateDouble() - 0.3) * std::pow(10.0, int(rng.bounded(16)) - 6);
        values.push_back(i % 2 ? double(float(x)) : archives::RoundTo(x, int(rng.bounded(6))));
    }
    using archives::NumberForm;
    const NumberForm forms[] = {NumberForm::decimals(0), NumberForm::decimals(2), NumberForm::decimals(4),
                                NumberForm::decimals(5), NumberForm::fixed(7, 4), NumberForm::fixed(8, 1),
                                NumberForm::fixed(8, 4), NumberForm::fixed(12, 5), NumberForm::general(7, 4),
                                NumberForm::pattern(QStringLiteral("#,##0.0"))};
    for (const NumberForm &form : forms) {
        for (double x : values) {
            TableText t;
            form.put(t, x);
            const QString text = QString::fromLatin1(t.data(), qsizetype(t.size()));
            const archives::CellValue read = archives::ReadCellValue(text + QStringLiteral("/") + text);
            const archives::ShownNumber &shown = t.shown();
            if (!read.isNumber()) {
                ASSERT_EQ(shown.kind, archives::ShownNumber::NoValue) << text.toStdString();
                continue;
            }
            ASSERT_EQ(shown.value(), read.amount) << text.toStdString() << " " << std::hexfloat << x;
            ASSERT_EQ(shown.decimals, int(read.readingDecimals)) << text.toStdString();
        }
    }
}

TEST(FastNumbers, TextOfAnyLengthAndCodePage)
{
    TableText t;
    for (int i = 0; i < 3000; ++i)
        t.put("0,00;");
    t.putText(QStringLiteral("Итого"));
    ASSERT_EQ(t.size(), 15005u);
    EXPECT_EQ(std::string(t.data() + 14995, 10), std::string("0,00;\xC8\xF2\xEE\xE3\xEE"));
}

TEST(FastNumbers, PatternDecimals)
{
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0")), 0);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.000")), 3);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.000000000")), 9);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.0000000000")), -1);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("#0.0")), -1);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.")), -1);
    EXPECT_EQ(archives::PatternDecimals(QStringLiteral("0.0#")), -1);
}

