#include "workstation/archives/fastnumbers.h"

#include "platform/numformat.h"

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
                                  1000000000000000ULL};

QString fallback(double x, int decimals)
{
    return numfmt::formatFloat(decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0')), x);
}

} // namespace

QString FormatDecimals(double x, int decimals)
{
    if (decimals < 0 || decimals > 9 || !std::isfinite(x))
        return fallback(x, std::max(decimals, 0));
    const double ax = std::fabs(x);
    uint64_t q = 0;
    if (ax != 0.0) {
        if (ax >= 1e12 || ax < 1e-7)
            return fallback(x, decimals);
        // The 15-digit image: n * 10^-k with n of 15 digits.
        int e = 0;
        while (e < 12 && ax >= kPow10[e + 1])
            ++e;
        while (e > -8 && ax < (e >= 0 ? kPow10[e] : 1.0 / kPow10[-e]))
            --e;
        const int k = 14 - e;
        if (k < 0 || k > 22)
            return fallback(x, decimals);
        const double y = ax * kPow10[k];
        const double fraction = y - std::floor(y);
        if (std::fabs(fraction - 0.5) < 1e-4)
            return fallback(x, decimals);   // too near a tie to trust the product
        const uint64_t n = uint64_t(std::floor(y + 0.5));
        if (k <= decimals) {
            q = n * kIntPow10[decimals - k];
        } else {
            const int drop = k - decimals;
            if (drop > 15) {
                q = 0;
            } else {
                const uint64_t unit = kIntPow10[drop];
                q = n / unit;
                if ((n % unit) * 2 >= unit)
                    ++q;
            }
        }
    }
    char buf[40];
    int pos = sizeof buf;
    uint64_t v = q;
    for (int i = 0; i < decimals; ++i) {
        buf[--pos] = char('0' + v % 10);
        v /= 10;
    }
    if (decimals > 0)
        buf[--pos] = ',';
    do {
        buf[--pos] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (x < 0 && q != 0)
        buf[--pos] = '-';
    return QString::fromLatin1(buf + pos, int(sizeof buf) - pos);
}

int PatternDecimals(const QString &pattern)
{
    if (pattern == QLatin1String("0"))
        return 0;
    if (!pattern.startsWith(QLatin1String("0.")) || pattern.size() < 3)
        return -1;
    for (int i = 2; i < pattern.size(); ++i)
        if (pattern.at(i) != QLatin1Char('0'))
            return -1;
    return pattern.size() - 2;
}

} // namespace archives
