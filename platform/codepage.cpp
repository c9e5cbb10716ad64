#include "platform/codepage.h"

#include <QList>

#include <array>

namespace codepage {
namespace {

using HighHalf = std::array<char16_t, 128>;

// Bytes 0x80..0xFF of code page 1251. 0x98 has no character; it maps to U+0098 so
// that such a byte survives a read and a rewrite unchanged.
constexpr HighHalf kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0 а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Bytes 0x80..0xFF of code page 866 (Cyrillic letters and the box-drawing set).
constexpr HighHalf kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 80 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // A0 а..п
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // E0 р..я
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

QString decode(const QByteArray &bytes, const HighHalf &table)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = byte < 0x80 ? QChar(byte) : QChar(table[byte - 0x80]);
    }
    return text;
}

// Reverse table for the basic plane: 0 marks a character the code page cannot hold.
using ReverseTable = std::array<unsigned char, 0x10000>;

ReverseTable buildReverse(const HighHalf &table)
{
    ReverseTable reverse{};
    for (int i = 0; i < 128; ++i)
        reverse[table[i]] = static_cast<unsigned char>(0x80 + i);
    return reverse;
}

QByteArray encode(const QString &text, const ReverseTable &reverse)
{
    // Tables are written by the megabyte: one pass over the UTF-16 units into a
    // buffer of the text's length. A character outside the basic plane (a surrogate
    // pair) becomes one '?', as does a lone surrogate.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    while (p < end) {
        const char16_t unit = (p++)->unicode();
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (QChar::isSurrogate(unit)) {
            if (QChar::isHighSurrogate(unit) && p < end && p->isLowSurrogate())
                ++p;
            *out++ = '?';
        } else {
            *out++ = reverse[unit] != 0 ? static_cast<char>(reverse[unit]) : '?';
        }
    }
    bytes.truncate(int(out - bytes.data()));
    return bytes;
}

const ReverseTable &reverse1251()
{
    static const ReverseTable table = buildReverse(kCp1251);
    return table;
}

const ReverseTable &reverse866()
{
    static const ReverseTable table = buildReverse(kCp866);
    return table;
}

} // namespace

QString fromCp1251(const QByteArray &bytes) { return decode(bytes, kCp1251); }
QByteArray toCp1251(const QString &text) { return encode(text, reverse1251()); }
QString fromCp866(const QByteArray &bytes) { return decode(bytes, kCp866); }
QByteArray toCp866(const QString &text) { return encode(text, reverse866()); }

QStringList cp1251Lines(const QByteArray &bytes)
{
    const QString text = fromCp1251(bytes);
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

} // namespace codepage
