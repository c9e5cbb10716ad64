/*
 * Turns raw answer bytes into floats and meter numbers by plain byte arithmetic, so the result
 * does not depend on the host's byte order.
 */
#include "exchange/common/answerfields.h"

#include <cstring>

namespace exchange {

float answerFloat(const quint8 *answer, int position)
{
    const quint8 *p = answer + position;
    if ((p[3] & 0x7F) == 0x7F && (p[2] & 0x80) != 0)
        return -1.0f;
    const quint32 bits = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16)
        | (quint32(p[3]) << 24);
    float value;
    // memcpy moves the bit pattern into the float without the aliasing trouble of a pointer cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString answerMeterNumberText(const quint8 *answer)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QChar text[8];
    for (int k = 0; k < 4; ++k) {
        const quint8 b = answer[3 - k];
        text[2 * k] = QLatin1Char(Digits[b >> 4]);
        text[2 * k + 1] = QLatin1Char(Digits[b & 0x0F]);
    }
    return QString(text, 8);
}

quint32 answerMeterNumber(const quint8 *answer, bool *ok)
{
    quint32 number = 0;
    for (int k = 3; k >= 0; --k) {
        const int high = answer[k] >> 4;
        const int low = answer[k] & 0x0F;
        if (high > 9 || low > 9) {
            if (ok)
                *ok = false;
            return 0;
        }
        // Each byte adds two decimal digits: bytes 34 12 00 00 give 0, 0, 12 and then 1234.
        number = number * 100 + quint32(high * 10 + low);
    }
    if (ok)
        *ok = true;
    return number;
}

} // namespace exchange
