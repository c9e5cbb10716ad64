#include "workstation/archives/fastnumbers.h"

#include "platform/codepage.h"
#include "platform/numformat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace archives {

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
        int whole = 1;
        while (whole < 16 && ax >= kPow10[whole])
            ++whole;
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

// The number of digits of q.
inline int digitCount(uint64_t q)
{
    int n = 1;
    while (n < 19 && q >= kIntPow10[n])
        ++n;
    return n;
}

// q with `scale` decimals, then zeros up to `digits` decimals, written backwards
// straight into the row: no staging field whose bytes would be read back at once.
inline void render(TableText &out, bool negative, const Scaled &s, int digits)
{
    const int whole = std::max(digitCount(s.q) - s.scale, 1);
    const bool sign = negative && s.q != 0;
    const int length = int(sign) + whole + (digits > 0 ? 1 + digits : 0);
    char *const start = out.reserve(size_t(length));
    char *w = start + length;
    for (int z = s.scale; z < digits; ++z)
        *--w = '0';
    uint64_t v = s.q;
    for (int i = 0; i < s.scale; ++i) {
        *--w = char('0' + v % 10);
        v /= 10;
    }
    if (digits > 0)
        *--w = ',';
    do {
        *--w = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (sign)
        *--w = '-';
    out.advance(size_t(length));
}

} // namespace

namespace {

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
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void TableText::putText(const QString &text)
{
    put(codepage::toCp1251(text));
}

void AppendDecimals(TableText &out, double x, int decimals)
{
    if (x == 0.0 && unsigned(decimals) <= unsigned(kMaxDecimals)) {
        // The most common cell: "0" and its decimals, without a sign.
        out.put("0,000000000", size_t(decimals == 0 ? 1 : decimals + 2));
        return;
    }
    Scaled s;
    if (unsigned(decimals) <= unsigned(kMaxDecimals) && roundScaled(std::fabs(x), kPatternPrecision, decimals, s))
        render(out, x < 0, s, decimals);
    else
        AppendPattern(out, decimalsPattern(std::clamp(decimals, 0, kMaxDecimals)), x);
}

void AppendFixed(TableText &out, double x, int precision, int digits)
{
    Scaled s;
    if (unsigned(digits) <= unsigned(kMaxDecimals) && precision >= std::max(digits, 1) && precision <= kPatternPrecision
        && roundScaled(std::fabs(x), precision, digits, s))
        render(out, x < 0, s, digits);
    else
        out.putText(numfmt::floatToStrF(x, numfmt::FloatFormat::Fixed, precision, digits));
}

void AppendGeneral(TableText &out, double x, int precision, int digits)
{
    out.putText(numfmt::floatToStrF(x, numfmt::FloatFormat::General, precision, digits));
}

void AppendPattern(TableText &out, const QString &pattern, double x)
{
    out.putText(numfmt::formatFloat(pattern, x));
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
