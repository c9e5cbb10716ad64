/*
 * Builds request frames and computes the check bytes that frames and answers carry. A frame holds
 * the meter number in bytes 0-3, the command in byte 4, five parameters in bytes 5-9, zeros in
 * 10-13 and the two check bytes at the end. Those are computed last, because they cover everything
 * before them.
 */
#include "protocol/requestframe.h"

#include <cstring>

namespace protocol {

namespace {
constexpr int NumberBytes = 4;
constexpr int CommandByte = 4;
constexpr int CoveredBytes = RequestFrameSize - 2;
} // namespace

void encodeBcdNumber(uint32_t number, uint8_t out[4])
{
    // Each pass packs the lowest two decimal digits into one byte: 54535251 becomes 51 52 53 54 in
    // hex.
    for (int k = 0; k < NumberBytes; ++k) {
        const uint32_t pair = number % 100;
        out[k] = static_cast<uint8_t>((pair / 10) * 16 + pair % 10);
        number /= 100;
    }
}

uint32_t decodeBcdNumber(const uint8_t in[4])
{
    // Starts from the last byte, the highest pair. Nibbles above 9 are not rejected: FF adds 15 *
    // 10 + 15 = 165.
    uint32_t number = 0;
    for (int k = NumberBytes - 1; k >= 0; --k)
        number = number * 100 + (in[k] >> 4) * 10 + (in[k] & 0x0F);
    return number;
}

void checkBytes(const uint8_t *bytes, int length, uint8_t &xorByte, uint8_t &sumByte)
{
    uint8_t x = 0;
    uint8_t s = 0;
    for (int i = 0; i < length; ++i) {
        x ^= bytes[i];
        s = static_cast<uint8_t>(s + bytes[i]);
    }
    xorByte = x;
    sumByte = s;
}

bool byteSumIsZero(const uint8_t *bytes, int length)
{
    uint8_t sum = 0;
    for (int k = 0; k < length; ++k)
        sum = uint8_t(sum + bytes[k]);
    // A length of 0 gives true as well.
    return sum == 0;
}

bool checkBytesMatch(const uint8_t *bytes, int covered)
{
    uint8_t x = 0;
    uint8_t s = 0;
    checkBytes(bytes, covered, x, s);
    // The caller must provide covered + 2 readable bytes.
    return bytes[covered] == x && bytes[covered + 1] == s;
}

void makeRequest(uint32_t meterNumber, uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3,
                 uint8_t p4, uint8_t p5, uint8_t out[RequestFrameSize])
{
    // Bytes 10-13 are set nowhere else, yet the check bytes cover them.
    std::memset(out, 0, RequestFrameSize);
    encodeBcdNumber(meterNumber, out);
    out[CommandByte] = command;
    out[5] = p1;
    out[6] = p2;
    out[7] = p3;
    out[8] = p4;
    out[9] = p5;
    checkBytes(out, CoveredBytes, out[14], out[15]);
}

QByteArray makeRequest(uint32_t meterNumber, uint8_t command, uint8_t p1, uint8_t p2,
                       uint8_t p3, uint8_t p4, uint8_t p5)
{
    uint8_t frame[RequestFrameSize];
    makeRequest(meterNumber, command, p1, p2, p3, p4, p5, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), RequestFrameSize);
}

QByteArray withCheckBytes(const QByteArray &body)
{
    uint8_t x = 0;
    uint8_t s = 0;
    checkBytes(reinterpret_cast<const uint8_t *>(body.constData()), int(body.size()), x, s);
    // The checks are already computed, so they do not cover themselves; an empty body yields two
    // zero bytes.
    QByteArray framed = body;
    framed.append(char(x));
    framed.append(char(s));
    return framed;
}

} // namespace protocol
