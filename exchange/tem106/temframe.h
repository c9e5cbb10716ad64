#pragma once
// TemFrame: the TEM-106 meter's own request frame. Byte 0 0x55; byte 1 the address
// (the low 8 bits of the meter number, not BCD); byte 2 the address negated; bytes 3
// and 4 the command's high and low nibble; byte 5 the data length n (the low nibble,
// plus 2 when it is odd); n data bytes; and a check byte that makes the byte sum of
// the whole frame 0.
#include <QByteArray>
#include <array>
#include <QtGlobal>

namespace exchange::tem106 {

// Read memory: a two-byte address (high byte first) and a byte count; the answer is
// 7 + count bytes (a 6-byte head, the data, a check byte).
constexpr quint8 TEM_READ_MEMORY = 0xF1;
constexpr int TemHeadSize = 6;

// Data length of a command (3 for TEM_READ_MEMORY).
int temDataLength(quint8 command);

// The frame for the meter numbered `meterNumber`. Only the first n data bytes are sent;
// a command with more data than given gets zero bytes for the rest.
QByteArray makeTemFrame(quint32 meterNumber, quint8 command, const std::array<quint8, 5> &data);

// Answer length of a read of `count` bytes.
constexpr int temReadAnswerLength(int count) { return TemHeadSize + count + 1; }

} // namespace exchange::tem106
