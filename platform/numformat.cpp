#include "platform/numformat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace numfmt {
namespace {

// ---------------------------------------------------------------------------
// Decimal image of a value
//
// The runtime turned a number into decimal digits first and rounded those digits
// half away from zero. It took 18 digits of the exact binary value, so a typed 2.675
// (binary 2.67499999999999982...) came out as "2,67" with "0.00". We round the
// 15-digit image instead: 15 digits are all a double holds reliably, and a value
// the operator sees as 2.675 then rounds to "2,68" as he expects. Values that came
// from single precision (most meter readings) give the runtime's result either way,
// since their 15-digit image carries the float's own noise (2.675f -> 2.67499995...).
// ---------------------------------------------------------------------------

// value = 0.d1d2d3... x 10^exponent; no trailing zeros in digits; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool isZero() const { return digits.empty(); }
};

constexpr int kImageDigits = 15;
constexpr int kMaxDigits = 18;

void stripTrailingZeros(Decimal &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false; // a value that rounds to zero carries no sign
    }
}

// Rounds to `keep` significant digits, half away from zero (on the magnitude).
void roundToDigits(Decimal &d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        stripTrailingZeros(d);
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    stripTrailingZeros(d);
}

// Finite value -> its decimal digits, 30 of them.
Decimal exactDigits(double value)
{
    Decimal d;
    if (value == 0.0)
        return d;
    d.negative = value < 0;
    // glibc prints the exact binary value correctly rounded; 30 digits leave the
    // rounding below to our own half-away rule.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.30e", std::fabs(value));
    d.digits.push_back(buf[0]);
    const char *p = buf + 2;
    while (*p != 'e')
        d.digits.push_back(*p++);
    d.exponent = std::atoi(p + 1) + 1;
    stripTrailingZeros(d);
    return d;
}

int digitsToKeep(const Decimal &d, int precision, int decimals)
{
    const long keep = std::min<long>(precision, static_cast<long>(d.exponent) + decimals);
    return static_cast<int>(std::clamp<long>(keep, -1, kMaxDigits));
}

// The runtime's FloatToDecimal: `precision` significant digits, at most `decimals`
// digits after the decimal point. Rounded from the 15-digit image, or from a longer
// one (up to 18) when the format shows more digits.
Decimal toDecimal(double value, int precision, int decimals)
{
    Decimal d = exactDigits(value);
    if (d.isZero())
        return d;
    roundToDigits(d, std::clamp(digitsToKeep(d, precision, decimals), kImageDigits, kMaxDigits));
    if (!d.isZero())
        roundToDigits(d, digitsToKeep(d, precision, decimals));
    return d;
}

char digitAt(const Decimal &d, int pos)
{
    return pos >= 0 && pos < static_cast<int>(d.digits.size()) ? d.digits[pos] : '0';
}

bool specialText(double value, QString &text)
{
    if (std::isnan(value))
        text = QStringLiteral("NAN");
    else if (std::isinf(value))
        text = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    else
        return false;
    return true;
}

QString exponentText(int exponent, int minDigits, bool alwaysSign)
{
    QString text;
    if (exponent < 0)
        text += QLatin1Char('-');
    else if (alwaysSign)
        text += QLatin1Char('+');
    text += QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
    return text;
}

// Integer digits of a rounded value ("" for values below one).
QString integerDigits(const Decimal &d)
{
    QString text;
    for (int i = 0; i < d.exponent; ++i)
        text += QLatin1Char(digitAt(d, i));
    return text;
}

QChar thousandSeparatorFor(QChar decimalSep)
{
    // Russian regional settings group digits with a no-break space; with a point
    // as decimal separator the comma groups.
    return decimalSep == QLatin1Char(',') ? QChar(0x00A0) : QChar(QLatin1Char(','));
}

QString groupThousands(const QString &digits, QChar separator)
{
    QString text;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

QString generalText(double value, int precision, int expDigits, QChar sep)
{
    precision = std::clamp(precision, 1, kMaxDigits);
    expDigits = std::clamp(expDigits, 0, 4);
    const Decimal d = toDecimal(value, precision, 9999);
    if (d.isZero())
        return QStringLiteral("0");
    QString text = d.negative ? QStringLiteral("-") : QString();
    const int n = static_cast<int>(d.digits.size());
    // Fixed notation unless the integer part needs more digits than the precision
    // or the magnitude is below 0.00001.
    if (d.exponent > precision || d.exponent < -4) {
        text += QLatin1Char(d.digits[0]);
        if (n > 1)
            text += sep + QString::fromLatin1(d.digits.c_str() + 1);
        // General notation writes no '+' in the exponent.
        return text + QLatin1Char('E') + exponentText(d.exponent - 1, expDigits, false);
    }
    if (d.exponent <= 0) {
        text += QLatin1Char('0') + sep + QString(-d.exponent, QLatin1Char('0'))
                + QString::fromLatin1(d.digits.c_str());
        return text;
    }
    text += integerDigits(d);
    if (n > d.exponent)
        text += sep + QString::fromLatin1(d.digits.c_str() + d.exponent);
    return text;
}

QString exponentFormText(double value, int precision, int expDigits, QChar sep)
{
    precision = std::clamp(precision, 1, kMaxDigits);
    expDigits = std::clamp(expDigits, 0, 4);
    const Decimal d = toDecimal(value, precision, 9999);
    QString text = d.negative ? QStringLiteral("-") : QString();
    text += QLatin1Char(digitAt(d, 0));
    if (precision > 1) {
        text += sep;
        for (int i = 1; i < precision; ++i)
            text += QLatin1Char(digitAt(d, i));
    }
    const int exponent = d.isZero() ? 0 : d.exponent - 1;
    return text + QLatin1Char('E') + exponentText(exponent, expDigits, true);
}

QString fixedText(double value, int precision, int decimals, bool grouped, QChar sep)
{
    precision = std::clamp(precision, 1, kMaxDigits);
    decimals = std::clamp(decimals, 0, kMaxDigits);
    const Decimal d = toDecimal(value, precision, decimals);
    // More integer digits than the precision holds: the runtime falls back to the
    // general form, with `decimals` as the least exponent width.
    if (d.exponent > precision)
        return generalText(value, precision, decimals, sep);
    QString text = d.negative ? QStringLiteral("-") : QString();
    QString whole = d.exponent > 0 ? integerDigits(d) : QStringLiteral("0");
    text += grouped ? groupThousands(whole, thousandSeparatorFor(sep)) : whole;
    if (decimals > 0) {
        text += sep;
        for (int i = 0; i < decimals; ++i)
            text += QLatin1Char(digitAt(d, d.exponent + i));
    }
    return text;
}

// ---------------------------------------------------------------------------
// FormatFloat patterns
// ---------------------------------------------------------------------------

// Splits a pattern into its ';' sections; quoted text may hold ';'.
QStringList patternSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct Layout {
    int digitCount = 0;     // '0' and '#' placeholders, exponent digits excluded
    int decimalIndex = -1;  // placeholders before the first '.'
    int firstZero = INT_MAX;
    int lastZero = 0;       // placeholders up to and including the last '0'
    bool thousands = false;
    bool scientific = false;

    int forcedIntegerDigits() const { return firstZero < decimalIndex ? decimalIndex - firstZero : 0; }
    int decimalPlaces() const { return digitCount - decimalIndex; }
    int forcedDecimals() const { return std::max(0, lastZero - decimalIndex); }
};

bool isExponentStart(const QString &section, int i)
{
    const QChar c = section[i];
    if (c != QLatin1Char('E') && c != QLatin1Char('e'))
        return false;
    return i + 1 < section.size()
           && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'));
}

int skipQuoted(const QString &section, int i)
{
    const QChar quote = section[i];
    const int end = section.indexOf(quote, i + 1);
    return end < 0 ? section.size() : end + 1;
}

Layout scanSection(const QString &section)
{
    Layout layout;
    for (int i = 0; i < section.size();) {
        const QChar c = section[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipQuoted(section, i);
            continue;
        }
        if (c == QLatin1Char('#')) {
            ++layout.digitCount;
        } else if (c == QLatin1Char('0')) {
            layout.firstZero = std::min(layout.firstZero, layout.digitCount);
            layout.lastZero = ++layout.digitCount;
        } else if (c == QLatin1Char('.')) {
            if (layout.decimalIndex < 0)
                layout.decimalIndex = layout.digitCount;
        } else if (c == QLatin1Char(',')) {
            layout.thousands = true;
        } else if (!layout.scientific && isExponentStart(section, i)) {
            layout.scientific = true;
            i += 2;
            while (i < section.size() && section[i] == QLatin1Char('0'))
                ++i; // exponent digits, not value placeholders
            continue;
        }
        ++i;
    }
    if (layout.decimalIndex < 0)
        layout.decimalIndex = layout.digitCount;
    return layout;
}

struct Rendered {
    QString integer;    // integer digits, already padded to the forced width
    QString fraction;   // fraction digits, trailing optional zeros dropped
    int exponent = 0;   // scientific only
};

Rendered renderDigits(const Layout &layout, Decimal d)
{
    Rendered r;
    if (layout.scientific && !d.isZero()) {
        r.exponent = d.exponent - layout.decimalIndex;
        d.exponent = layout.decimalIndex;
    }
    if (d.exponent > 0)
        r.integer = integerDigits(d);
    while (r.integer.size() < layout.forcedIntegerDigits())
        r.integer.prepend(QLatin1Char('0'));
    for (int i = 0; i < layout.decimalPlaces(); ++i)
        r.fraction += QLatin1Char(digitAt(d, d.exponent + i));
    while (r.fraction.size() > layout.forcedDecimals() && r.fraction.endsWith(QLatin1Char('0')))
        r.fraction.chop(1);
    return r;
}

class SectionWriter {
public:
    SectionWriter(const QString &section, const Layout &layout, const Rendered &r, QChar sep)
        : section_(section), layout_(layout), r_(r), sep_(sep),
          thousandSep_(thousandSeparatorFor(sep)),
          surplus_(static_cast<int>(r.integer.size()) - layout.decimalIndex)
    {
    }

    QString write()
    {
        for (int i = 0; i < section_.size();) {
            const QChar c = section_[i];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const int close = section_.indexOf(c, i + 1);
                out_ += section_.mid(i + 1, close < 0 ? -1 : close - i - 1);
                i = close < 0 ? section_.size() : close + 1;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                placeholder();
            } else if (c == QLatin1Char('.')) {
                decimalPoint();
            } else if (c == QLatin1Char(',')) {
                // grouping marker only
            } else if (layout_.scientific && !exponentDone_ && isExponentStart(section_, i)) {
                i = exponent(i);
                continue;
            } else {
                out_ += c;
            }
            ++i;
        }
        return out_;
    }

private:
    void integerDigitsUpTo(int end)
    {
        const int n = r_.integer.size();
        for (; nextInteger_ < std::min(end, n); ++nextInteger_) {
            if (layout_.thousands && nextInteger_ > 0 && (n - nextInteger_) % 3 == 0)
                out_ += thousandSep_;
            out_ += r_.integer[nextInteger_];
        }
    }

    void placeholder()
    {
        const int index = placeholders_++;
        if (index < layout_.decimalIndex) {
            // Integer digits are right-aligned on the integer placeholders; digits
            // beyond them all go to the first one.
            integerDigitsUpTo(index + 1 + surplus_);
            return;
        }
        const int f = index - layout_.decimalIndex;
        if (f < r_.fraction.size())
            out_ += r_.fraction[f];
    }

    void decimalPoint()
    {
        if (pointDone_)
            return;
        pointDone_ = true;
        integerDigitsUpTo(r_.integer.size()); // no integer placeholders before the point
        if (!r_.fraction.isEmpty())
            out_ += sep_;
    }

    int exponent(int i)
    {
        exponentDone_ = true;
        out_ += section_[i];
        const bool alwaysSign = section_[i + 1] == QLatin1Char('+');
        i += 2;
        int minDigits = 0;
        while (i < section_.size() && section_[i] == QLatin1Char('0')) {
            ++minDigits;
            ++i;
        }
        out_ += exponentText(r_.exponent, std::min(minDigits, 4), alwaysSign);
        return i;
    }

    const QString &section_;
    const Layout &layout_;
    const Rendered &r_;
    QChar sep_;
    QChar thousandSep_;
    QString out_;
    int surplus_;
    int placeholders_ = 0;
    int nextInteger_ = 0;
    bool pointDone_ = false;
    bool exponentDone_ = false;
};

Decimal roundForLayout(double value, const Layout &layout)
{
    if (layout.scientific)
        return toDecimal(value, std::clamp(layout.digitCount, 1, kMaxDigits), 9999);
    return toDecimal(value, kMaxDigits, layout.decimalPlaces());
}

// ---------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------

// Left-to-right reader for the small text forms below (no regular expressions, so
// the parsers stay cheap and safe to call from any thread).
class TextScanner {
public:
    explicit TextScanner(const QString &text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    int position() const { return pos_; }

    bool oneOf(const char *chars)
    {
        if (atEnd() || text_[pos_].unicode() >= 0x80 || !std::strchr(chars, text_[pos_].toLatin1()))
            return false;
        ++pos_;
        return true;
    }

    void sign() { oneOf("+-"); }

    int digits()
    {
        const int start = pos_;
        while (!atEnd() && text_[pos_] >= QLatin1Char('0') && text_[pos_] <= QLatin1Char('9'))
            ++pos_;
        return pos_ - start;
    }

    bool spaces()
    {
        const int start = pos_;
        while (!atEnd() && text_[pos_].isSpace())
            ++pos_;
        return pos_ > start;
    }

    // A decimal number of minDigits..maxDigits digits.
    bool number(int minDigits, int maxDigits, int &value)
    {
        const int start = pos_;
        const int n = digits();
        if (n < minDigits || n > maxDigits)
            return false;
        value = text_.mid(start, n).toInt();
        return true;
    }

private:
    const QString &text_;
    int pos_ = 0;
};

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString twoDigits(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

int runLength(const QString &pattern, int i)
{
    const QChar c = pattern[i].toLower();
    int n = 1;
    while (i + n < pattern.size() && pattern[i + n].toLower() == c)
        ++n;
    return n;
}

QString dateTimeToken(QChar letter, int count, const QDateTime &t, bool minutesForM)
{
    const QDate date = t.date();
    const QTime time = t.time();
    auto number = [count](int n) { return count >= 2 ? twoDigits(n) : QString::number(n); };
    switch (letter.toLatin1()) {
    case 'd': return number(date.day());
    case 'm': return minutesForM ? number(time.minute()) : number(date.month());
    case 'y': return count <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year());
    case 'h': return number(time.hour());
    case 'n': return number(time.minute());
    case 's': return number(time.second());
    case 'z':
        return count >= 3 ? QString::number(time.msec()).rightJustified(3, QLatin1Char('0'))
                          : QString::number(time.msec());
    default: return QString();
    }
}

} // namespace

QString formatFloat(const QString &pattern, double value, QChar decimalSep)
{
    QString special;
    if (specialText(value, special))
        return special;
    const QStringList sections = patternSections(pattern);
    if (sections.first().isEmpty())
        return generalText(value, kImageDigits, 0, decimalSep);

    auto pick = [&sections](int index) {
        return index < sections.size() && !sections[index].isEmpty() ? sections[index]
                                                                     : sections.first();
    };
    const int index = value > 0 ? 0 : value < 0 ? 1 : 2;
    QString section = pick(index);
    // A negative value without a section of its own gets a minus before the
    // positive section's text.
    const bool ownNegativeSection = sections.size() > 1 && !sections[1].isEmpty();
    bool minus = index == 1 && !ownNegativeSection;
    Layout layout = scanSection(section);
    Decimal d = roundForLayout(value, layout);
    if (d.isZero() && index != 2) {
        // Rounded away to nothing: shown as zero, without a sign.
        section = pick(2);
        layout = scanSection(section);
        d = Decimal();
        minus = false;
    }
    if (!layout.scientific && d.exponent > kMaxDigits)
        return generalText(value, kImageDigits, 0, decimalSep);
    const Rendered rendered = renderDigits(layout, d);
    const QString text = SectionWriter(section, layout, rendered, decimalSep).write();
    return minus ? QLatin1Char('-') + text : text;
}

QString floatToStrF(double value, FloatFormat format, int precision, int digits, QChar decimalSep)
{
    QString special;
    if (specialText(value, special))
        return special;
    switch (format) {
    case FloatFormat::General: return generalText(value, precision, digits, decimalSep);
    case FloatFormat::Exponent: return exponentFormText(value, precision, digits, decimalSep);
    case FloatFormat::Fixed: return fixedText(value, precision, digits, false, decimalSep);
    case FloatFormat::Number: return fixedText(value, precision, digits, true, decimalSep);
    }
    return QString();
}

QString floatToStr(double value, QChar decimalSep)
{
    return floatToStrF(value, FloatFormat::General, kImageDigits, 0, decimalSep);
}

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const Decimal d = toDecimal(value, kMaxDigits, decimals);
    if (d.isZero())
        return 0.0;
    const std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exponent);
    return std::strtod(text.c_str(), nullptr);
}

namespace {

// parseFloat of a plain decimal ([sign] digits [separator digits], no exponent) whose
// digits make an integer of at most 2^53 and that has at most 22 decimals: that integer
// and the power of ten are exact doubles, so their quotient is the correctly rounded
// value, the one the general conversion gives too. Cells hold such numbers by the
// hundred thousand. False, with nothing read, for any other text.
bool parsePlainDecimal(QStringView s, double &value)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr quint64 kExactLimit = quint64(1) << 53;
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    quint64 digits = 0;
    int count = 0, decimals = 0;
    bool separator = false;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            digits = digits * 10 + (c - u'0');
            if (digits > kExactLimit)
                return false;
            ++count;
            decimals += separator ? 1 : 0;
        } else if ((c == u',' || c == u'.') && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    if (count == 0 || decimals >= int(std::size(kPow10)))
        return false;
    const double magnitude = double(digits) / kPow10[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool parseFloat(const QString &text, double &value)
{
    return parseFloat(QStringView(text), value);
}

bool parseFloat(QStringView text, double &value)
{
    text = text.trimmed();
    if (parsePlainDecimal(text, value))
        return true;
    // [sign] digits [separator digits] [E [sign] digits], with at least one digit
    // before the exponent.
    QString s = text.toString();
    TextScanner scan(s);
    scan.sign();
    int digits = scan.digits();
    if (scan.oneOf(",."))
        digits += scan.digits();
    if (digits == 0)
        return false;
    if (scan.oneOf("eE")) {
        scan.sign();
        if (scan.digits() == 0)
            return false;
    }
    if (!scan.atEnd())
        return false;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double parsed = s.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInt(const QString &text, int &value)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    // Decimal texts must fit a signed 32-bit integer; hexadecimal ones 32 bits,
    // read as two's complement ("$FFFFFFFF" is -1) as the runtime did.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    const auto bits = static_cast<quint32>(magnitude);
    const auto result = static_cast<qint32>(negative ? 0u - bits : bits);
    value = result;
    return true;
}

QString formatDateTime(const QString &pattern, const QDateTime &t)
{
    QString out;
    QChar lastLetter;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = pattern.indexOf(c, i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        if (QStringLiteral("dmyhnsz").contains(letter)) {
            const int count = runLength(pattern, i);
            // "m" right after an hour means minutes ("hh:mm").
            out += dateTimeToken(letter, count, t, letter == QLatin1Char('m') && lastLetter == QLatin1Char('h'));
            lastLetter = letter;
            i += count;
            continue;
        }
        if (c == QLatin1Char('/'))
            out += QLatin1Char('.'); // the programs' date separator
        else
            out += c;
        ++i;
    }
    return out;
}

QString formatDate(const QDate &d)
{
    return formatDateTime(QStringLiteral("dd.mm.yy"), QDateTime(d, QTime(0, 0)));
}

namespace {

bool parseDateAndTime(const QString &text, QDate &outDate, QTime &outTime)
{
    const QString s = text.trimmed();
    TextScanner scan(s);
    int day = 0, month = 0, year = 0;
    if (!scan.number(1, 2, day) || !scan.oneOf(".") || !scan.number(1, 2, month) || !scan.oneOf("."))
        return false;
    const int yearStart = scan.position();
    if (!scan.number(2, 4, year) || scan.position() - yearStart == 3)
        return false;
    if (scan.position() - yearStart == 2)
        year += 2000;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    QTime time(0, 0);
    if (!scan.atEnd()) {
        int hour = 0, minute = 0, second = 0;
        if (!scan.spaces() || !scan.number(1, 2, hour) || !scan.oneOf(":") || !scan.number(1, 2, minute))
            return false;
        if (scan.oneOf(":") && !scan.number(1, 2, second))
            return false;
        time = QTime(hour, minute, second);
        if (!scan.atEnd() || !time.isValid())
            return false;
    }
    outDate = date;
    outTime = time;
    return true;
}

} // namespace

bool parseDateTime(const QString &text, QDateTime &out)
{
    QDate date;
    QTime time;
    if (!parseDateAndTime(text, date, time))
        return false;
    out = QDateTime(date, time);
    return true;
}

bool parseDate(const QString &text, QDate &out)
{
    QTime time;
    return parseDateAndTime(text, out, time);
}

} // namespace numfmt
