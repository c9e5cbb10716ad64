// The table writers' fast numbers give what the number module gives, value for value.
#include "platform/numformat.h"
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

// The text `fill` writes deferred and expanded, beside the text it writes at once.
struct DeferredAndAtOnce {
    TableText atOnce, deferred, expanded;
    std::string expandedText() const { return std::string(expanded.data(), expanded.size()); }
    std::string atOnceText() const { return std::string(atOnce.data(), atOnce.size()); }
};

template <typename Fill>
DeferredAndAtOnce writeBothWays(const Fill &fill)
{
    DeferredAndAtOnce w;
    fill(w.atOnce);
    w.deferred.setDeferring(true);
    fill(w.deferred);
    archives::ExpandNumbers(w.deferred, w.expanded);
    return w;
}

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
        const DeferredAndAtOnce w = writeBothWays([&c](TableText &t) { c.form.put(t, c.x); });
        EXPECT_EQ(w.atOnceText(), c.text) << c.x;
        EXPECT_EQ(w.expandedText(), c.text) << c.x;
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

// A reading rounded to its column's decimals is written from the rounded digits: the
// module's text of the rounded value, for single-precision readings of every size a
// short cell holds, the edges of that range and zero. Where the form shows other
// decimals, the digits are too many or negative, or the text defers its numbers,
// nothing is written and the caller formats the value.
TEST(FastNumbers, ReadingsWrittenFromTheirRoundedDigitsGiveTheModulesText)
{
    QRandomGenerator rng(2468);
    std::vector<float> readings = {0.0f, 0.0004f, 0.5f, 1.0f, 2.675f, 9999.9995f, 99999.99f, 16777215.0f};
    for (int i = 0; i < 50000; ++i)
        readings.push_back(float(rng.generateDouble() * std::pow(10.0, int(rng.bounded(9)) - 1)));
    for (float reading : readings) {
        for (int d = 0; d < 8; ++d) {
            double scaled = 0;
            const double x = archives::RoundTo(double(reading), d, scaled);
            ASSERT_EQ(x, archives::RoundTo(double(reading), d));
            TableText t;
            if (!archives::NumberForm::decimals(d).putScaled(t, scaled, d)) {
                ASSERT_GE(scaled, 1e8) << reading << " " << d;
                continue;
            }
            ASSERT_EQ(std::string(t.data(), t.size()), moduleDecimals(x, d)) << std::hexfloat << reading << " " << d;
        }
    }
    struct Refused {
        archives::NumberForm form;
        double scaled;
        int decimals;
        bool deferring;
    };
    const Refused refused[] = {
        {archives::NumberForm::decimals(2), 12345.0, 3, false},   // the form shows two decimals
        {archives::NumberForm::fixed(8, 3), 12345.0, 3, false},
        {archives::NumberForm::general(7, 4), 12345.0, 3, false},
        {archives::NumberForm::decimals(3), 1e8, 3, false},
        {archives::NumberForm::decimals(3), -1.0, 3, false},
        {archives::NumberForm::decimals(8), 1.0, 8, false},
        {archives::NumberForm::decimals(3), 12345.0, 3, true},
    };
    for (const Refused &r : refused) {
        TableText t;
        t.setDeferring(r.deferring);
        EXPECT_FALSE(r.form.putScaled(t, r.scaled, r.decimals)) << r.scaled << " " << r.decimals;
        EXPECT_EQ(t.size(), 0u);
        EXPECT_EQ(t.deferredCells().size(), 0u);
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

// A deferring text keeps its numbers and formats them later: the same bytes as
// written at once, zero bytes of the text and the number module's forms included.
TEST(FastNumbers, DeferredNumbersExpandToTheTextWrittenAtOnce)
{
    auto fill = [](TableText &t) {
        t.put("05.03.21;");
        t.put('\0');
        const char withZero[] = {'a', '\0', 'b', ';'};
        t.put(withZero, sizeof withZero);
        archives::AppendDecimals(t, 0.0, 2);
        archives::AppendDecimals(t, -0.004, 2);
        archives::AppendDecimals(t, 1234.5678, 3);
        archives::AppendDecimals(t, 2.5, 12);   // beyond the fast forms
        archives::AppendFixed(t, 98765.4321, 8, 4);
        archives::AppendFixed(t, -1e30, 7, 2);
        archives::AppendGeneral(t, 1.0 / 3.0, 7, 4);
        t.putText(QStringLiteral(";Итого\n"));
    };
    const DeferredAndAtOnce w = writeBothWays(fill);
    EXPECT_EQ(w.expandedText(), w.atOnceText());
    EXPECT_EQ(w.atOnceText().substr(0, 12), std::string("05.03.21;\0a\0", 12));
}

// A whole table of cells deferred (thousands of cells, so the deferring text grows
// its store of cells several times) expands to the text written at once: the edge
// values and random ones in every form the rows use, beyond the fast forms too
// (negative and long decimals, precisions past a cell's byte), and a row dropped
// whole.
TEST(FastNumbers, ATableOfDeferredNumbersExpandsToTheTextWrittenAtOnce)
{
    auto fill = [](TableText &t) {
        QRandomGenerator rng(777);
        std::vector<double> values(std::begin(kEdgeValues), std::end(kEdgeValues));
        for (int i = 0; i < 3000; ++i)
            values.push_back((rng.generateDouble() - 0.4) * std::pow(10.0, int(rng.bounded(14)) - 5));
        int row = 0;
        for (double x : values) {
            const size_t rowStart = t.size();
            for (int d : {-1, 0, 1, 2, 3, 7, 8, 9, 12, 300}) {
                archives::AppendDecimals(t, x, d);
                t.put(';');
            }
            for (int precision : {1, 4, 7, 8, 12, 18, 19, 200, 300})
                for (int d : {0, 2, 4, 9, 10}) {
                    archives::AppendFixed(t, x, precision, d);
                    t.put('/');
                }
            t.put('\n');
            if (++row % 97 == 0)
                t.truncate(rowStart);
        }
    };
    const DeferredAndAtOnce w = writeBothWays(fill);
    EXPECT_GT(w.deferred.deferredCells().size(), size_t(100000));
    ASSERT_EQ(w.expanded.size(), w.atOnce.size());
    EXPECT_TRUE(std::memcmp(w.expanded.data(), w.atOnce.data(), w.atOnce.size()) == 0);
}

// The cells of every number form give the same text deferred as written at once.
TEST(FastNumbers, NumberFormsDeferredGiveTheTextWrittenAtOnce)
{
    using archives::NumberForm;
    const NumberForm forms[] = {NumberForm(),
                                NumberForm::decimals(0),
                                NumberForm::decimals(3),
                                NumberForm::decimals(9),
                                NumberForm::decimals(12),
                                NumberForm::fixed(7, 2),
                                NumberForm::fixed(8, 4),
                                NumberForm::fixed(12, 9),
                                NumberForm::fixed(300, 2),
                                NumberForm::general(7, 4),
                                NumberForm::pattern(QStringLiteral("0.00")),
                                NumberForm::pattern(QStringLiteral("#,##0.0"))};
    auto fill = [&forms](TableText &t) {
        for (double x : kEdgeValues)
            for (const NumberForm &form : forms) {
                form.put(t, x);
                t.put(';');
            }
    };
    const DeferredAndAtOnce w = writeBothWays(fill);
    EXPECT_EQ(w.expandedText(), w.atOnceText());
}

// A number kept from the row before, with its separator, is copied only for the very
// same value: runs of one value, values whose texts match or differ only in the sign
// of zero, texts too long to keep, and a text that grows between rows, in the forms
// the rows use, at once and deferred.
TEST(FastNumbers, RepeatedNumbersGiveTheTextWrittenEachTime)
{
    using archives::NumberForm;
    const NumberForm forms[] = {NumberForm::decimals(0), NumberForm::decimals(3), NumberForm::decimals(9),
                                NumberForm::decimals(12), NumberForm::fixed(8, 4), NumberForm::general(7, 4),
                                NumberForm::pattern(QStringLiteral("#,##0.0"))};
    QRandomGenerator rng(4242);
    std::vector<double> values;
    for (double x : kEdgeValues)
        values.insert(values.end(), {x, x, -x, x});
    for (int i = 0; i < 2000; ++i) {
        const double x = double(float((rng.generateDouble() - 0.4) * std::pow(10.0, int(rng.bounded(10)) - 3)));
        values.insert(values.end(), size_t(1 + rng.bounded(3)), x);
        values.push_back(x + 1e-12);   // another value, most often the same text
    }
    for (const NumberForm &form : forms) {
        auto fill = [&](TableText &t, bool repeated) {
            // Rows of two cells of one form, "value/" and "reading;".
            archives::RepeatedNumber last[2];
            const char separators[2] = {'/', ';'};
            for (double x : values)
                for (size_t cell = 0; cell < 2; ++cell) {
                    if (repeated) {
                        last[cell].put(t, x, separators[cell],
                                       [&form](TableText &out, double v) { form.put(out, v); });
                    } else {
                        form.put(t, x);
                        t.put(separators[cell]);
                    }
                }
        };
        const DeferredAndAtOnce each = writeBothWays([&](TableText &t) { fill(t, false); });
        const DeferredAndAtOnce kept = writeBothWays([&](TableText &t) { fill(t, true); });
        ASSERT_EQ(kept.atOnceText(), each.atOnceText());
        ASSERT_EQ(kept.expandedText(), each.atOnceText());
    }
}

// A run of cells kept with the words it was made of is copied only for the very same
// words: not after any one word changed, not when its text was too long to keep, and
// never from a deferring text, whose numbers were not written yet.
TEST(FastNumbers, RepeatedCellsAreCopiedOnlyForTheSameWords)
{
    using Words = archives::RepeatedCells::Words;
    auto text = [](const TableText &t) { return QByteArray(t.data(), qsizetype(t.size())); };
    const Words words{1, 2, 3, 4, 5, 6, 7, 8};

    archives::RepeatedCells cells;
    TableText out;
    EXPECT_FALSE(cells.copy(out, words));   // nothing kept yet
    out.put("row;");
    const size_t start = out.size();
    out.put("70,00;50,00; ----;");
    cells.keep(out, start, words);
    out.put('\n');
    ASSERT_TRUE(cells.copy(out, words));
    EXPECT_EQ(text(out), QByteArray("row;70,00;50,00; ----;\n70,00;50,00; ----;"));

    for (size_t i = 0; i < words.size(); ++i) {
        Words changed = words;
        changed[i] ^= 0x80000000u;
        TableText other;
        EXPECT_FALSE(cells.copy(other, changed)) << "word " << i;
        EXPECT_EQ(other.size(), 0u);
    }

    // A text longer than the cells keep is not copied.
    TableText longText;
    const QByteArray many(400, '1');
    longText.put(many);
    cells.keep(longText, 0, words);
    TableText after;
    EXPECT_FALSE(cells.copy(after, words));

    // A deferring text keeps numbers unwritten: nothing to copy from it.
    TableText deferring;
    deferring.setDeferring(true);
    archives::AppendDecimals(deferring, 70.0, 2);
    deferring.put(';');
    cells.keep(deferring, 0, words);
    TableText again;
    EXPECT_FALSE(cells.copy(again, words));
}
