#pragma once
// Table rows are written by the ten thousand: their text goes as code-page 1251 bytes
// into one reused buffer, and their numbers are written straight into it. Fixed
// notation (a "0.00"-style pattern, or FloatToStrF fixed) is done with a scaled
// double where that gives exactly the number module's text (the value's 15-digit
// decimal image rounded half away from zero, ',' as separator, no sign on a value
// that rounds to zero); anything it cannot promise goes to the number module.
//
// Every number written leaves what its text shows (ShownNumber): the writer of a
// table's rows gives each typed cell the value its text reads as, without reading it.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <cstdint>

namespace archives {

// The value a number's text shows, as reading the text gives it.
struct ShownNumber {
    enum Kind : uint8_t {
        Scaled,    // (negative ? -1 : 1) * q / 10^scale
        Exact,     // q holds the bits of the double the number module's text reads as
        NoValue,   // " ----": no number could be shown
    };
    uint64_t q = 0;
    uint8_t kind = NoValue;
    int8_t decimals = -1;   // the decimals the text shows; -1 for an exponent form
    uint8_t scale = 0;
    bool negative = false;

    static ShownNumber scaled(uint64_t q, int scale, int decimals, bool negative)
    {
        ShownNumber n;
        n.q = q;
        n.kind = Scaled;
        n.decimals = int8_t(decimals);
        n.scale = uint8_t(scale);
        n.negative = negative && q != 0;
        return n;
    }

    // An integer below 2^53 over an exact power of ten: the correctly rounded value of
    // the decimal the text shows, as reading the text gives it.
    double value() const
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double v;
        if (kind == Exact) {
            std::memcpy(&v, &q, sizeof v);
            return v;
        }
        // Zero (most of a row's time counters) without a division.
        if (kind != Scaled || q == 0)
            return 0.0;
        v = double(q) / kPow10[scale];
        return negative ? -v : v;
    }
};

// Bytes of table text under way; grows as needed, kept between rows. The number last
// written leaves what it shows in shown().
class TableText {
public:
    TableText() { grow(1 << 12); }

    void put(char c) { putRaw(c); }
    void put(const char *bytes, size_t n) { putRaw(bytes, n); }
    // A literal of plain ASCII: put("0,00;").
    template <size_t N>
    void put(const char (&literal)[N])
    {
        putRaw(literal, N - 1);
    }
    void putRaw(char c)
    {
        if (size_ == capacity_)
            grow(1);
        data_[size_++] = c;
    }
    void putRaw(const char *bytes, size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        std::memcpy(data_.get() + size_, bytes, n);
        size_ += n;
    }
    void put(const QByteArray &bytes) { put(bytes.constData(), size_t(bytes.size())); }
    // Any text, in code page 1251.
    void putText(const QString &text);

    // Room for n more bytes at end(); advance() takes what was written there.
    char *reserve(size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    void advance(size_t n) { size_ += n; }
    // Room for n more bytes at end() when there is, else null (nothing grows).
    char *spare(size_t n) { return capacity_ - size_ >= n ? data_.get() + size_ : nullptr; }

    const char *data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Drops what was written after the first n bytes.
    void truncate(size_t n) { size_ = std::min(n, size_); }
    // Drops the first n bytes; the rest moves to the front.
    void dropFront(size_t n)
    {
        n = std::min(n, size_);
        std::memmove(data_.get(), data_.get() + n, size_ - n);
        size_ -= n;
    }

    // What the number written last shows.
    const ShownNumber &shown() const { return shown_; }
    void showScaled(uint64_t q, int scale, int decimals, bool negative)
    {
        shown_ = ShownNumber::scaled(q, scale, decimals, negative);
    }
    void show(const ShownNumber &n) { shown_ = n; }
    void showExact(double value, int decimals)
    {
        std::memcpy(&shown_.q, &value, sizeof value);
        shown_.kind = ShownNumber::Exact;
        shown_.decimals = int8_t(decimals);
        shown_.scale = 0;
        shown_.negative = false;
    }
    void showNoValue() { shown_ = ShownNumber{}; }

    // Bytes past size() that may always be read (their values are no text).
    static constexpr size_t kReadSlack = 16;

private:
    void grow(size_t more);

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    ShownNumber shown_;
};

// The digit writing of short fixed-decimal numbers, in line where rows write them.
namespace shortnumbers {

inline constexpr uint32_t kPow10Below[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
inline constexpr uint64_t kEightZeros = 0x3030303030303030ULL;   // "00000000"
// The room a short cell needs at most: sign, eight digits, separator, nine decimals
// and the fixed-size pieces' spill.
inline constexpr size_t kShortRoom = 32;

// The eight decimal digits of n < 10^8, leading zeros included, as the bytes of a
// word whose lowest byte is the first digit: the halves, quarters and digits are
// split side by side in the lanes of one register (divisions by 10^4, 100 and 10 as
// multiplications exact over the lanes' ranges).
inline uint64_t eightDigits(uint32_t n)
{
    uint64_t x = (n / 10000) | (uint64_t(n % 10000) << 32);
    uint64_t high = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = high | ((x - high * 100) << 16);
    high = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    x = high | ((x - high * 10) << 8);
    return x + 0x3030303030303030ULL;
}

// Below this a scaled value rounds to at most eight digits.
inline constexpr double kShortLimit = 99999999.0;

// A scaled value z rounded half away from zero as the number module rounds it: q,
// unless z lies near a half (where its 15-digit image decides) or q would reach
// `below`, or z rounds to nine digits or more.
inline bool roundShort(double z, uint32_t below, uint32_t &q)
{
    if (!(z < kShortLimit))
        return false;
    const double fraction = z - double(uint32_t(z));
    if (std::fabs(fraction - 0.5) <= z * 1e-14)
        return false;
    // Away from a half by more than z + 0.5 can be off by, its integer part is z rounded:
    // q comes without waiting for the fraction, which only tells whether to trust it.
    q = uint32_t(z + 0.5);
    return q < below;
}

// The text of q < 10^8 with `scale` decimals (scale < 8), its bytes as words: worked
// out once, stored wherever it goes (a row, and what a column keeps of it).
struct ShortText {
    uint64_t digits;   // the whole+scale digits, the first in the lowest byte
    int sign;          // 1 for a "-" before them
    int whole;         // the digits before the separator
    size_t length;     // the text's bytes

    // At w, with room for kShortRoom bytes: the bytes past `length` are no text.
    void store(char *w) const
    {
        *w = '-';
        w += sign;
        std::memcpy(w, &digits, 8);
        // Without decimals the separator and the (zero) word fall past the text.
        w[whole] = ',';
        const uint64_t decimals = digits >> (8 * whole - 1) >> 1;
        std::memcpy(w + whole + 1, &decimals, 8);
    }
};

inline ShortText shortText(bool negative, uint32_t q, int scale)
{
    // The count of digits comes from q itself, beside the digits: the row's next bytes
    // wait for the length, not for the digits.
    const uint32_t v = q | 1;
    const int n = ((32 - __builtin_clz(v)) * 1233) >> 12;
    const int count = n + (v >= kPow10Below[n] ? 1 : 0);
    ShortText t;
    t.whole = std::max(count - scale, 1);
    t.sign = int(negative && q != 0);
    t.digits = eightDigits(q) >> (64 - 8 * (t.whole + scale));
    t.length = size_t(t.sign + t.whole + (scale > 0 ? 1 + scale : 0));
    return t;
}

// q < 10^8 with `scale` decimals (scale < 8), then zeros up to `digits` decimals
// (at most 9), into `w` with room for kShortRoom bytes: the digits shifted into place
// within one word, the row's bytes stored in fixed-size pieces (later pieces
// overwrite what one wrote past its part). Returns the length written. Without
// `Pad`, digits is scale: no zeros follow the decimals.
template <bool Pad>
inline size_t writeShort(char *w, bool negative, uint32_t q, int scale, int digits)
{
    const ShortText t = shortText(negative, q, scale);
    if (!Pad) {
        t.store(w);
        return t.length;
    }
    *w = '-';
    w += t.sign;
    std::memcpy(w, &t.digits, 8);
    if (digits > 0) {
        w[t.whole] = ',';
        const uint64_t decimals = t.digits >> (8 * t.whole - 1) >> 1;
        const uint64_t tail = decimals | (kEightZeros << (8 * scale));
        std::memcpy(w + t.whole + 1, &tail, 8);
        std::memcpy(w + t.whole + 9, &kEightZeros, 8);
    }
    return size_t(t.sign + t.whole + (digits > 0 ? 1 + digits : 0));
}

} // namespace shortnumbers

// FormatFloat with "0" or "0.0...0" (`decimals` zeros, 0..9).
void AppendDecimals(TableText &out, double x, int decimals);

// AppendDecimals' common case, for a writer that keeps texts by what they show: x (not
// 0) rounded to q units of 10^-decimals (decimals < 8), q below 10^8, unless x lies near
// a half or beyond (then AppendDecimals takes it). Its text: writeShort<false>.
inline bool RoundShortDecimals(double x, int decimals, uint32_t &q)
{
    static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    return shortnumbers::roundShort(std::fabs(x) * kScale[decimals], UINT32_MAX, q);
}
// FloatToStrF fixed: `digits` decimals (0..9), at most `precision` significant ones.
void AppendFixed(TableText &out, double x, int precision, int digits);
// AppendFixed's common case written at w, with room for shortnumbers::kShortRoom bytes:
// the length written and in `shown` what the text shows, or 0 where AppendFixed takes
// another path.
size_t WriteShortFixed(char *w, double x, int precision, int digits, ShownNumber &shown);
// FloatToStrF general (the number module's text).
void AppendGeneral(TableText &out, double x, int precision, int digits);
// FormatFloat with any pattern (the number module's text).
void AppendPattern(TableText &out, const QString &pattern, double x);
//
// Every form writes a number no cell can show as an absent value, " ----": one that is
// not finite, or one too large for a form without exponent (where the number module
// falls back to exponent notation).

// The decimals of a pattern "0" or "0.0...0" (up to 9); -1 for any other pattern.
int PatternDecimals(const QString &pattern);

// How the numbers of a cell are written, prepared once.
class NumberForm {
public:
    // FormatFloat with "0.0...0", `decimals` zeros.
    static NumberForm decimals(int decimals) { return NumberForm(Kind::Decimals, 0, decimals); }
    // FloatToStrF fixed and general.
    static NumberForm fixed(int precision, int digits) { return NumberForm(Kind::Fixed, precision, digits); }
    static NumberForm general(int precision, int digits) { return NumberForm(Kind::General, precision, digits); }
    // FormatFloat with any pattern.
    static NumberForm pattern(const QString &pattern);

    NumberForm() = default;
    void put(TableText &out, double x) const
    {
        if (kind_ == Kind::Decimals)
            AppendDecimals(out, x, digits_);   // most cells, without a further call
        else
            putOther(out, x);
    }
    // The number the text of x reads as: what a printed cell says.
    double shownValue(double x) const;
    // The decimals of a "0.0...0" form short enough for RoundShortDecimals; -1 for any other.
    int shortDecimals() const { return kind_ == Kind::Decimals && digits_ >= 0 && digits_ < 8 ? digits_ : -1; }
    // FloatToStrF fixed, and its precision and digits.
    bool isFixed() const { return kind_ == Kind::Fixed; }
    int precision() const { return precision_; }
    int digits() const { return digits_; }
    bool operator==(const NumberForm &o) const
    {
        return kind_ == o.kind_ && precision_ == o.precision_ && digits_ == o.digits_ && pattern_ == o.pattern_;
    }

private:
    enum class Kind { Decimals, Fixed, General, Pattern };
    void putOther(TableText &out, double x) const;
    NumberForm(Kind kind, int precision, int digits) : kind_(kind), precision_(precision), digits_(digits) {}

    Kind kind_ = Kind::Decimals;
    int precision_ = 0;
    int digits_ = 0;
    QString pattern_;
};

} // namespace archives
