/*
 * Writes a send time as text, reads such text back and measures the gap between two date-times.
 * Reading splits the text into words at spaces and the words into numbers at '-'. A part that is
 * not a number is refused before *out is written, while a number outside its range is moved to the
 * nearest limit.
 */
#include "protocol/sendtime.h"

#include <algorithm>
#include <climits>

namespace protocol {

namespace {

constexpr qint64 MsPerDay = 24LL * 60 * 60 * 1000;

// A decimal integer with an optional sign; nothing else.
bool decimalInteger(const QString &text, qint64 *value)
{
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    // The digits are checked first because toLongLong would also take surrounding white space.
    for (int k = i; k < text.size(); ++k) {
        if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    return ok && *value >= INT_MIN && *value <= INT_MAX;
}

// Up to three numbers of a word split at '-'; missing ones are 0.
bool numbersOf(const QString &word, qint64 numbers[3])
{
    // Split drops empty parts, so '-' is never a sign here: "24--5" reads as 24, 5, 0.
    const QStringList parts = Split(word, QLatin1Char('-'));
    for (int k = 0; k < 3; ++k) {
        numbers[k] = 0;
        if (k < parts.size() && !decimalInteger(parts.at(k), &numbers[k]))
            return false;
    }
    return true;
}

qint64 clamp(qint64 v, qint64 low, qint64 high)
{
    return std::min(std::max(v, low), high);
}

} // namespace

QStringList Split(const QString &text, QChar delimiter)
{
    QStringList parts;
    QString current;
    for (const QChar c : text) {
        if (c != delimiter) {
            current.append(c);
            continue;
        }
        if (!current.isEmpty())
            parts.append(current);
        current.clear();
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

QString formatSendTime(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::asprintf("%02d-%02d-%02d %02d-%02d-%02d", d.year() % 100, d.month(), d.day(),
                             h.hour(), h.minute(), h.second());
}

QDateTime neverSent()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0));
}

bool ParseSendTime(const QString &text, QDateTime *out)
{
    if (text.size() < 2) {
        *out = neverSent();
        return true;
    }
    const QStringList words = Split(text, QLatin1Char(' '));
    qint64 date[3], time[3];
    if (!numbersOf(words.value(0), date) || !numbersOf(words.value(1), time))
        return false;
    // 24 gives 2024, a missing year gives 2000, and 12000 is cut to 9999.
    const qint64 year = date[0] >= 0 && date[0] <= 99 ? 2000 + date[0] : clamp(date[0], 1, 9999);
    const qint64 month = clamp(date[1], 1, 12);
    // The month is limited before its length is asked for, so "24-02-31" becomes 29 February 2024.
    const qint64 day = clamp(date[2], 1, QDate(int(year), int(month), 1).daysInMonth());
    *out = QDateTime(QDate(int(year), int(month), int(day)),
                     QTime(int(clamp(time[0], 0, 23)), int(clamp(time[1], 0, 59)), int(clamp(time[2], 0, 59))));
    return true;
}

qint64 naiveMsBetween(const QDateTime &a, const QDateTime &b)
{
    // From 23:00 to 01:00 the next day: 86400000 + 3600000 - 82800000 = 7200000 ms, two hours.
    const qint64 days = b.date().toJulianDay() - a.date().toJulianDay();
    return days * MsPerDay + (b.time().msecsSinceStartOfDay() - a.time().msecsSinceStartOfDay());
}

} // namespace protocol
