#pragma once
// Decoding of the device's display replies and of its limits block.
#include "console/core/consoleview.h"

#include <QByteArray>
#include <QString>

namespace console {

constexpr int DisplayLineLength = 24;

// Code page 866 display text to the 1251 letters: 0x80-0xAF + 0x40, 0xE0-0xEF + 0x10,
// every other byte unchanged; then read as code page 1251.
uint8_t displayByteTo1251(uint8_t b);
QString displayText(const QByteArray &cp866);

// The full-display reply (byte 4 not 0): cursor, mode, field and the two lines.
// Each line takes at most 24 characters (bytes 9 to 56), up to the first 0 byte, and
// never the check bytes; positions outside a line are clipped into it.
DisplayLines decodeDisplayReply(const QByteArray &reply);

// A line reply: bytes 5-28, a 0 byte as a blank.
QString decodeLineReply(const QByteArray &reply);

// The limits block (16/20/0/0) into `values`: G1 min, max (float32 at 8, 12) into 15,
// 29; t1 min, max (signed 16-bit whole degrees at 24, 26) into 18, 32; P1 min, max
// (the raw byte at 32, 33) into 22, 36; a value whose bytes are all FF is left alone.
void decodeLimitsBlock(const QByteArray &reply, ParamValues &values);

} // namespace console
