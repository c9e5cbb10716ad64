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
bool roundScaled(double ax, int precision, int digits, Scaled &out)
{
    if (!(ax < kScaledLimit) || precision < digits)
        return false;   // NaN and infinities too
    out.scale = digits;
    if (ax == 0.0) {
        out.q = 0;
        return true;
    }
    double z = ax * kPow10[digits];
    if (z >= kPow10[precision]) {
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
    if (z >= kScaledLimit)
        return false;
    const double floor = std::floor(z);
    const double fraction = z - floor;
    if (std::fabs(fraction - 0.5) <= z * 1e-14)
        return false;
    out.q = uint64_t(floor) + (fraction > 0.5 ? 1 : 0);
    // A carry into one more integer digit than the precision: general notation.
    const int wholeLimit = precision + out.scale;
    return wholeLimit > 18 || out.q < kIntPow10[wholeLimit];
}

void render(TableText &out, bool negative, const Scaled &s, int digits)
{
    char *const end = out.reserve(48) + 48;
    char *p = end;
    for (int i = s.scale; i < digits; ++i)
        *--p = '0';
    uint64_t v = s.q;
    for (int i = 0; i < s.scale; ++i) {
        *--p = char('0' + v % 10);
        v /= 10;
    }
    if (digits > 0)
        *--p = ',';
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative && s.q != 0)
        *--p = '-';
    // The text was built at the end of the reserved room; move it to its start.
    const size_t n = size_t(end - p);
    std::memmove(end - 48, p, n);
    out.advance(n);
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
    Scaled s;
    if (decimals >= 0 && decimals <= kMaxDecimals && roundScaled(std::fabs(x), kPatternPrecision, decimals, s))
        render(out, x < 0, s, decimals);
    else
        AppendPattern(out, decimalsPattern(std::clamp(decimals, 0, kMaxDecimals)), x);
}

void AppendFixed(TableText &out, double x, int precision, int digits)
{
    Scaled s;
    if (digits >= 0 && digits <= kMaxDecimals && precision >= 1 && precision <= kPatternPrecision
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
