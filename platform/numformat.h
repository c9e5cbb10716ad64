#pragma once
// Number and date texts by the rules of the runtime the stored files were written
// with: FormatFloat patterns ("0.00", "#0.0##", "0.###E+00", sections with ';'),
// FloatToStrF general and fixed with precision and digits, round half away from
// zero, ',' as the decimal separator unless told otherwise. Dates "dd.mm.yy".
//
// Rounding works on the value's 15-significant-digit decimal image (more only when
// a format shows more digits), so 2.675 with "0.00" gives "2,68". Digit grouping
// (',' in a pattern, FloatFormat::Number) uses a no-break space with the ','
// separator and ',' with '.'. NaN and infinities read "NAN", "INF", "-INF".
#include <QDate>
#include <QDateTime>
#include <QString>

namespace numfmt {

enum class FloatFormat { General, Exponent, Fixed, Number };

QString formatFloat(const QString &pattern, double value, QChar decimalSep = QLatin1Char(','));
// General: fixed notation unless the integer part needs more than `precision` digits
// or the magnitude is below 0.00001; then "d,dddE<exp>" with at least `digits`
// exponent digits and no '+'. Fixed/Number: `digits` decimals; a value with more
// integer digits than `precision` falls back to General. Exponent: "d,ddd" with
// `precision` digits, "E", sign, at least `digits` exponent digits.
QString floatToStrF(double value, FloatFormat format, int precision, int digits,
                    QChar decimalSep = QLatin1Char(','));
// FloatToStr: general with 15 significant digits.
QString floatToStr(double value, QChar decimalSep = QLatin1Char(','));
// Round half away from zero to `decimals` places.
double roundHalfAway(double value, int decimals = 0);

// Reads a number written with ',' or '.'; false on garbage (value untouched).
bool parseFloat(const QString &text, double &value);
bool parseFloat(QStringView text, double &value);
// Integer with the runtime's StrToIntDef rules: optional sign, decimal or "0x"/"$" hex.
bool parseInt(const QString &text, int &value);

// FormatDateTime patterns used by the programs: dd, d, mm, m, yy, yyyy, hh, h, nn, n,
// ss, s, and literal text in quotes; '.' is the date separator, ':' the time separator.
QString formatDateTime(const QString &pattern, const QDateTime &t);
QString formatDate(const QDate &d);                 // "dd.mm.yy"
// "dd.mm.yy" or "dd.mm.yyyy" (optionally followed by " hh:nn[:ss]"); two-digit years 2000+yy.
bool parseDateTime(const QString &text, QDateTime &out);
// The date of such a text, without making a local date and time of it.
bool parseDate(const QString &text, QDate &out);

} // namespace numfmt
