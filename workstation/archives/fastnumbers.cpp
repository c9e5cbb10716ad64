#include "workstation/archives/fastnumbers.h"

#include "platform/codepage.h"
#include "platform/numformat.h"
#include "workstation/archives/cellvalue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace archives {

using shortnumbers::eightDigits;
using shortnumbers::kEightZeros;
using shortnumbers::kShortLimit;
using shortnumbers::kShortRoom;
using shortnumbers::roundShort;
using shortnumbers::writeShort;

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kIntPow10[] = {1ULL,
                                  10ULL,
                                  100ULL,
                                  1000ULL,
                                  10000ULL,
                                  100000ULL,
                                  1000000ULL,
                                  10000000ULL,
                                  100000000ULL,
                                  1000000000ULL,
                                  10000000000ULL,
                                  100000000000ULL,
                                  1000000000000ULL,
                                  10000000000000ULL,
                                  100000000000000ULL,
                                  1000000000000000ULL,
                                  10000000000000000ULL,
                                  100000000000000000ULL,
                                  1000000000000000000ULL};
constexpr int kMaxDecimals = 9;
// The significant digits a FormatFloat pattern rounds to at most.
constexpr int kPatternPrecision = 18;
// Below this a double holds every integer and a product's error stays far below one
// unit of the 15-digit image.
constexpr double kScaledLimit = 1e15;
// Below this a value k + 0.5 has at most 15 significant digits.
constexpr double kExactHalfLimit = 1e14;

// The number of digits of q (q < 10^18; 0 has one).
inline int digitCount(uint64_t q)
{
    const uint64_t v = q | 1;   // as many digits, and never 0
    const int bits = 64 - __builtin_clzll(v);
    const int n = (bits * 1233) >> 12;   // log10(2) ~ 1233 / 4096: the digits, or one less
    return n + (v >= kIntPow10[n] ? 1 : 0);
}

// |x| rounded to at most `precision` significant digits and `digits` decimals: q with
// `scale` decimals (the rest of the `digits` are zeros).
struct Scaled {
    uint64_t q = 0;
    int scale = 0;
};

// The number module rounds the value's 15-digit image half away from zero. The
// scaled value z = |x| * 10^scale (scale <= digits) rounds to the same integer unless
// z lies so near a half that the image, or the product's own error, could cross it:
// then, as for values beyond the scaled range, false.
inline bool roundScaled(double ax, int precision, int digits, Scaled &out)
{
    out.scale = digits;
    double z = ax * kPow10[digits];
    if (!(z < kScaledLimit))
        return false;   // NaN and infinities too
    if (precision <= 15 && z >= kPow10[precision]) {
        // More significant digits than the precision holds: the rounding falls on the
        // last of them.
        // ax < 10^15 here: its integer digits are those of its floor.
        const int whole = digitCount(uint64_t(ax));
        out.scale = precision - whole;
        if (out.scale < 0)
            return false;
        z = ax * kPow10[out.scale];
    }
    const uint64_t whole = uint64_t(z);   // z >= 0: truncation is the floor
    const double fraction = z - double(whole);
    if (std::fabs(fraction - 0.5) <= z * 1e-14) {
        // An exact half, short enough for the 15-digit image to hold it, rounds away
        // from zero; the product is exact when fma finds no remainder.
        const bool exactHalf = fraction == 0.5 && z < kExactHalfLimit && std::fma(ax, kPow10[out.scale], -z) == 0.0;
        if (!exactHalf)
            return false;
    }
    out.q = whole + (fraction >= 0.5 ? 1 : 0);
    // A carry into one more integer digit than the precision: general notation.
    const int wholeLimit = precision + out.scale;
    return wholeLimit > 18 || out.q < kIntPow10[wholeLimit];
}

// render for more than eight digits: q < 10^16 as sixteen digits, then zeros to read
// past them.
__attribute__((noinline)) void renderLong(TableText &out, bool negative, const Scaled &s, int digits)
{
    const int whole = std::max(digitCount(s.q) - s.scale, 1);
    const bool sign = negative && s.q != 0;
    const int length = int(sign) + whole + (digits > 0 ? 1 + digits : 0);
    char *w = out.reserve(size_t(length) + 16);
    *w = '-';
    w += int(sign);
    char image[32];
    const uint64_t high = eightDigits(uint32_t(s.q / 100000000)), low = eightDigits(uint32_t(s.q % 100000000));
    std::memcpy(image, &high, 8);
    std::memcpy(image + 8, &low, 8);
    std::memcpy(image + 16, &kEightZeros, 8);
    std::memcpy(image + 24, &kEightZeros, 8);
    std::memcpy(w, image + 16 - s.scale - whole, 16);
    w += whole;
    if (digits > 0) {
        *w++ = ',';
        std::memcpy(w, image + 16 - s.scale, 16);
        w += s.scale;
        std::memcpy(w, image + 16, 16);
    }
    out.advance(size_t(length));
}

// q with `scale` decimals, then zeros up to `digits` decimals, written straight into
// the row.
inline void render(TableText &out, bool negative, const Scaled &s, int digits)
{
    out.showScaled(s.q, s.scale, digits, negative);
    if (s.q < 100000000 && s.scale < 8)
        out.advance(writeShort<true>(out.reserve(kShortRoom), negative, uint32_t(s.q), s.scale, digits));
    else
        renderLong(out, negative, s, digits);
}

// The number module's text of x, or the text of an absent value when no cell can show
// x: not finite, or (for a form without exponent) so large that the module leaves the
// form for exponent notation.
void putShowable(TableText &out, double x, const QString &text, bool exponentForm)
{
    const bool shown = std::isfinite(x) && (exponentForm || !text.contains(QLatin1Char('E')));
    // The number module's own text is the one read here.
    const CellValue v = ReadCellValue(text);
    if (shown && v.kind == CellValue::Kind::Number)
        out.showExact(v.amount, ShownDecimals(text));
    else
        out.showNoValue();
    if (!shown)
        out.put(" ----");
    else
        out.putText(text);
}

const QString &decimalsPattern(int decimals)
{
    static const std::array<QString, kMaxDecimals + 1> patterns = [] {
        std::array<QString, kMaxDecimals + 1> p;
        p[0] = QStringLiteral("0");
        for (int d = 1; d <= kMaxDecimals; ++d)
            p[size_t(d)] = QStringLiteral("0.") + QString(d, QLatin1Char('0'));
        return p;
    }();
    return patterns[size_t(decimals)];
}

} // namespace

void TableText::grow(size_t more)
{
    const size_t capacity = std::max(capacity_ * 2, size_ + more);
    // Bytes past the capacity that may be read, never written: the text is copied in
    // fixed-size pieces.
    std::unique_ptr<char[]> data(new char[capacity + kReadSlack]);
    if (size_ != 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void TableText::putText(const QString &text)
{
    put(codepage::toCp1251(text));
}

namespace {

// The bytes [p, p + n) of a text, with its read slack behind them, appended in
// sixteen-byte pieces: the few bytes between two numbers without a library call.
inline void appendPiecewise(TableText &out, const char *p, size_t n)
{
    char *w = out.reserve(n + 16);
    for (size_t i = 0; i < n; i += 16)
        std::memcpy(w + i, p + i, 16);
    out.advance(n);
}

} // namespace

namespace {

// A value near a half or beyond the scaled range, kept out of the common path.
__attribute__((noinline)) void appendDecimalsNearHalf(TableText &out, double x, int decimals)
{
    Scaled s;
    if (roundScaled(std::fabs(x), kPatternPrecision, decimals, s))
        render(out, x < 0, s, decimals);
    else
        AppendPattern(out, decimalsPattern(decimals), x);
}

} // namespace

// The decimal pattern's text of zero, "0" or "0,0...0" (decimals 0..9): no sign.
inline void putZero(TableText &out, int decimals)
{
    out.showScaled(0, 0, decimals, false);
    std::memcpy(out.reserve(16), "0,000000000     ", 16);
    out.advance(size_t(decimals == 0 ? 1 : decimals + 2));
}

namespace {

// AppendDecimals beyond its common case.
__attribute__((noinline)) void appendDecimalsGeneral(TableText &out, double x, int decimals)
{
    if (unsigned(decimals) > unsigned(kMaxDecimals)) {
        AppendPattern(out, decimalsPattern(std::clamp(decimals, 0, kMaxDecimals)), x);
        return;
    }
    if (x == 0.0) {
        putZero(out, decimals);
        return;
    }
    // roundScaled with the pattern's precision, whose digits never run short: the
    // common case, a value within the scaled range and away from a half, in line.
    const double ax = std::fabs(x);
    const double z = ax * kPow10[decimals];
    if (z < kScaledLimit) {
        const uint64_t whole = uint64_t(z);
        const double fraction = z - double(whole);
        if (!(std::fabs(fraction - 0.5) <= z * 1e-14)) {
            render(out, x < 0, Scaled{whole + (fraction >= 0.5 ? 1 : 0), decimals}, decimals);
            return;
        }
    }
    appendDecimalsNearHalf(out, x, decimals);
}

} // namespace

void AppendDecimals(TableText &out, double x, int decimals)
{
    // The common cells without a call (nor the registers one would keep): zero and
    // short numbers, written straight when the text has room.
    char *w = out.spare(kShortRoom);
    if (w && unsigned(decimals) < 8) {
        uint32_t q;
        if (x == 0.0) {
            out.showScaled(0, 0, decimals, false);
            std::memcpy(w, "0,000000000     ", 16);
            out.advance(size_t(decimals == 0 ? 1 : decimals + 2));
            return;
        }
        if (RoundShortDecimals(x, decimals, q)) {
            out.showScaled(q, decimals, decimals, x < 0);
            out.advance(writeShort<false>(w, x < 0, q, decimals, decimals));
            return;
        }
    }
    appendDecimalsGeneral(out, x, decimals);
}

namespace {

// AppendFixed beyond its common case.
__attribute__((noinline)) void appendFixedGeneral(TableText &out, double x, int precision, int digits)
{
    if (x == 0.0 && unsigned(digits) <= unsigned(kMaxDecimals) && precision >= std::max(digits, 1)
        && precision <= kPatternPrecision) {
        // As a decimal pattern: "0" and its decimals, without a sign.
        putZero(out, digits);
        return;
    }
    Scaled s;
    if (unsigned(digits) <= unsigned(kMaxDecimals) && precision >= std::max(digits, 1) && precision <= kPatternPrecision
        && roundScaled(std::fabs(x), precision, digits, s))
        render(out, x < 0, s, digits);
    else
        putShowable(out, x, numfmt::floatToStrF(x, numfmt::FloatFormat::Fixed, precision, digits), false);
}

// roundScaled's common cases as short cells (digits < 8): q with
// `scale` decimals, then zeros up to `digits`. Returns the length written, 0 to leave
// the value to the general path.
inline size_t putShortFixed(TableText &out, char *w, double x, int precision, int digits)
{
    const double ax = std::fabs(x);
    const double z = ax * kPow10[digits];
    uint32_t q;
    if (z < kPow10[precision]) {
        // No more significant digits than the precision holds, and no carry past it.
        const uint32_t below = uint32_t(kIntPow10[std::min(precision + digits, 9)]);
        if (!roundShort(z, below, q))
            return 0;
        out.showScaled(q, digits, digits, x < 0);
        return writeShort<false>(w, x < 0, q, digits, digits);
    }
    if (!(ax < kShortLimit))
        return 0;
    // More: the rounding falls on the precision's last digit.
    const int scale = precision - digitCount(uint64_t(ax));
    if (scale < 0)
        return 0;
    const uint32_t below = uint32_t(kIntPow10[std::min(precision + scale, 9)]);
    if (!roundShort(ax * kPow10[scale], below, q))
        return 0;
    out.showScaled(q, scale, digits, x < 0);
    return writeShort<true>(w, x < 0, q, scale, digits);
}

} // namespace

void AppendFixed(TableText &out, double x, int precision, int digits)
{
    // As AppendDecimals: the common cells without a call.
    char *w = out.spare(kShortRoom);
    if (w && unsigned(digits) < 8 && precision >= std::max(digits, 1) && precision <= kPatternPrecision) {
        if (x == 0.0) {
            out.showScaled(0, 0, digits, false);
            std::memcpy(w, "0,000000000     ", 16);
            out.advance(size_t(digits == 0 ? 1 : digits + 2));
            return;
        }
        if (const size_t length = putShortFixed(out, w, x, precision, digits)) {
            out.advance(length);
            return;
        }
    }
    appendFixedGeneral(out, x, precision, digits);
}

void AppendGeneral(TableText &out, double x, int precision, int digits)
{
    putShowable(out, x, numfmt::floatToStrF(x, numfmt::FloatFormat::General, precision, digits), true);
}

void AppendPattern(TableText &out, const QString &pattern, double x)
{
    putShowable(out, x, numfmt::formatFloat(pattern, x), pattern.contains(QLatin1Char('E'), Qt::CaseInsensitive));
}

int PatternDecimals(const QString &pattern)
{
    if (pattern == QLatin1String("0"))
        return 0;
    if (!pattern.startsWith(QLatin1String("0.")) || pattern.size() < 3 || pattern.size() - 2 > kMaxDecimals)
        return -1;
    for (int i = 2; i < pattern.size(); ++i)
        if (pattern.at(i) != QLatin1Char('0'))
            return -1;
    return pattern.size() - 2;
}

double NumberForm::shownValue(double x) const
{
    thread_local TableText text;
    text.clear();
    put(text, x);
    return text.shown().value();
}

void NumberForm::putOther(TableText &out, double x) const
{
    switch (kind_) {
    case Kind::Decimals: AppendDecimals(out, x, digits_); break;
    case Kind::Fixed: AppendFixed(out, x, precision_, digits_); break;
    case Kind::General: AppendGeneral(out, x, precision_, digits_); break;
    case Kind::Pattern: AppendPattern(out, pattern_, x); break;
    }
}

NumberForm NumberForm::pattern(const QString &pattern)
{
    const int d = PatternDecimals(pattern);
    if (d >= 0)
        return decimals(d);
    NumberForm form(Kind::Pattern, 0, 0);
    form.pattern_ = pattern;
    return form;
}

} // namespace archives
