#pragma once
// Fields of meter answers that the Dravel and KM-5 code read alike: 4-byte floats and
// the meter number an answer names in its first four bytes.
#include <QString>
#include <QtGlobal>

namespace exchange {

// answerFloat: the IEEE single at `position` of the answer, least significant byte
// first. A value whose exponent bits are all ones (byte 3 & 0x7F = 0x7F and byte 2
// bit 7 set: infinity or NaN) reads as -1.0, so no such value reaches the database.
float answerFloat(const quint8 *answer, int position);

// The meter number named by answer bytes 0-3 (BCD, least significant pair first):
// bytes 3, 2, 1, 0 written as two hex digits each, read as a decimal number. *ok is
// false (and 0 returned) when a digit is not decimal: such an answer names no number.
quint32 answerMeterNumber(const quint8 *answer, bool *ok = nullptr);

// The same eight digits as text, leading zeros kept ("00001234").
QString answerMeterNumberText(const quint8 *answer);

} // namespace exchange
