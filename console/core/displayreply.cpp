/*
 * Turns raw reply bytes into display lines, cursor and field positions, and limit values. Replies
 * may be short: single bytes go through byteAt, which gives 0 past the end, and the limits are
 * tested with allFF before they are decoded. Text is gathered as raw bytes and converted last, in
 * displayText.
 */
#include "console/core/displayreply.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

namespace console {

namespace {

constexpr int CursorAt = 5;
constexpr int ModeAt = 6;
constexpr int FieldStartAt = 7;
constexpr int FieldLengthAt = 8;
constexpr int TextAt = 9;
constexpr int TextEnd = TextAt + 2 * DisplayLineLength;   // 57
constexpr int LineTextAt = 5;
constexpr int CheckBytesLength = 2;

uint8_t byteAt(const QByteArray &b, int i)
{
    return i < b.size() ? uint8_t(b.at(i)) : 0;
}

// True also when the field runs past the end of the reply, so a short reply leaves those values
// unchanged.
bool allFF(const QByteArray &b, int at, int n)
{
    if (at + n > b.size())
        return true;
    for (int k = 0; k < n; ++k) {
        if (uint8_t(b.at(at + k)) != 0xFF)
            return false;
    }
    return true;
}

int clipped(int position)
{
    return std::clamp(position, 0, DisplayLineLength - 1);
}

} // namespace

uint8_t displayByteTo1251(uint8_t b)
{
    // The two letter runs close up: 0x80-0xAF become 0xC0-0xEF and 0xE0-0xEF become 0xF0-0xFF.
    if (b >= 0x80 && b <= 0xAF)
        return uint8_t(b + 0x40);
    if (b >= 0xE0 && b <= 0xEF)
        return uint8_t(b + 0x10);
    return b;
}

QString displayText(const QByteArray &cp866)
{
    QByteArray converted = cp866;
    for (char &c : converted)
        c = char(displayByteTo1251(uint8_t(c)));
    return codepage::fromCp1251(converted);
}

DisplayLines decodeDisplayReply(const QByteArray &reply)
{
    DisplayLines d;
    d.cursor = byteAt(reply, CursorAt);
    d.mode = byteAt(reply, ModeAt);
    d.fieldStart = byteAt(reply, FieldStartAt);
    d.fieldLength = byteAt(reply, FieldLengthAt);
    if (d.cursor > DisplayLineLength - 1 && d.mode != 0) {
        d.secondLine = 1;
        d.cursor -= DisplayLineLength;
    } else if (d.fieldStart > DisplayLineLength - 1 && d.mode == 0) {
        d.secondLine = 1;
        d.fieldStart -= DisplayLineLength;
    }
    d.cursor = clipped(d.cursor);
    d.fieldStart = clipped(d.fieldStart);
    // Clamped after the start, on which it depends: start 20 with length 10 leaves 4.
    d.fieldLength = std::clamp(d.fieldLength, 0, DisplayLineLength - d.fieldStart);

    // A 72-byte reply stops at 57, a 32-byte one at 30, giving 21 characters. Below 12 bytes no
    // text is left.
    const int end = std::min<int>(TextEnd, int(reply.size()) - CheckBytesLength);
    QByteArray text;
    for (int i = TextAt; i < end && reply.at(i) != '\0'; ++i)
        text.append(reply.at(i));
    d.line1 = displayText(text.left(DisplayLineLength));
    d.line2 = displayText(text.mid(DisplayLineLength));
    return d;
}

QString decodeLineReply(const QByteArray &reply)
{
    QByteArray text;
    for (int i = LineTextAt; i < LineTextAt + DisplayLineLength; ++i) {
        // Bytes missing from a short reply read as 0 and become blanks too, so the line keeps its
        // full width.
        const uint8_t b = byteAt(reply, i);
        text.append(b == 0 ? ' ' : char(b));
    }
    return displayText(text);
}

void decodeLimitsBlock(const QByteArray &reply, ParamValues &values)
{
    // Least significant byte first: 00 00 80 3F gives 1.0.
    auto f32 = [&](int at) {
        quint32 bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= quint32(byteAt(reply, at + k)) << (8 * k);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    // The cast through int16_t keeps the sign: F6 FF gives -10.
    auto i16 = [&](int at) { return float(int16_t(uint16_t(byteAt(reply, at) | (byteAt(reply, at + 1) << 8)))); };
    if (!allFF(reply, 8, 4))
        values[15] = f32(8);
    if (!allFF(reply, 12, 4))
        values[29] = f32(12);
    // FF FF would decode as -1 but counts as no value here.
    if (!allFF(reply, 24, 2))
        values[18] = i16(24);
    if (!allFF(reply, 26, 2))
        values[32] = i16(26);
    if (!allFF(reply, 32, 1))
        values[22] = float(byteAt(reply, 32));
    if (!allFF(reply, 33, 1))
        values[36] = float(byteAt(reply, 33));
}

} // namespace console
