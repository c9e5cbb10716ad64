#pragma once
// The texts of table rows that are no numbers, written in code page 1251: dates, hours,
// captions and mark letters.
#include "workstation/archives/fastnumbers.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace archives {

namespace rowtext {
// The mark letters П, Ф, Т, Р, О.
constexpr char Power[] = "\xCF";
constexpr char Failure[] = "\xD4";
constexpr char Temperature[] = "\xD2";
constexpr char Flow[] = "\xD0";
constexpr char EmptyPipe[] = "\xCE";
// "Итого" of the total rows.
constexpr char Total[] = "\xC8\xF2\xEE\xE3\xEE";
} // namespace rowtext

// "dd.mm.yy" of a date.
QString TableDate(const QDate &date);
// "dd.mm.yy" of a date, as TableDate gives it.
void PutDate(TableText &out, const QDate &date);
// "dd.mm.yy" of a record's day, month and year bytes, as FormatRecordDate gives it.
void PutRecordDate(TableText &out, uint8_t day, uint8_t month, uint8_t year);
// "h:mm" of a record's hour and minute bytes.
void PutRecordHour(TableText &out, uint8_t hour, uint8_t minute);
// A number without sign or padding.
void PutInt(TableText &out, unsigned n);
// At least two digits of n >= 0, as the record dates show their bytes.
void PutTwoDigits(TableText &out, int n);

} // namespace archives
