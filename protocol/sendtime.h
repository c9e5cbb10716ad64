#pragma once
// The send time kept in `Сост_сч`.`LastSendDateTime` ("yy-mm-dd hh-nn-ss"): written by
// the exchange program's regional export and read back by it and by the workstation's
// regional-system dialog, with one reader for both. Date-times are naive local: no
// time zone takes part in any difference.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace protocol {

// Split: the non-empty parts of `text` between the delimiters, in order; leading,
// trailing and repeated delimiters give nothing.
QStringList Split(const QString &text, QChar delimiter);

// "yy-mm-dd hh-nn-ss": 17 May 2024, 09:05:03 gives "24-05-17 09-05-03".
QString formatSendTime(const QDateTime &t);

// The moment a heat system counts as never sent: 1 January of the year 1, 00:00:00.
QDateTime neverSent();

// ParseSendTime: reads a LastSendDateTime text back. Fewer than two characters: never
// sent. Otherwise the first word gives year, month, day and the second hour, minute,
// second (split at '-'); missing numbers count 0, years 0-99 are 2000 + the number,
// and every field is limited to its range. False when a number is not a decimal
// integer (*out is then left alone).
bool ParseSendTime(const QString &text, QDateTime *out);

// Naive milliseconds between two date-times (b - a), from their calendar fields.
qint64 naiveMsBetween(const QDateTime &a, const QDateTime &b);

} // namespace protocol
