/*
 * Builds the request frame byte by byte, taking the data length from the command's low nibble and
 * closing with a check byte computed over everything before it.
 */
#include "exchange/tem106/temframe.h"

namespace exchange::tem106 {

namespace {
constexpr quint8 FrameStart = 0x55;
}

int temDataLength(quint8 command)
{
    const int low = command & 0x0F;
    return low + ((low & 1) ? 2 : 0);
}

QByteArray makeTemFrame(quint32 meterNumber, quint8 command, const std::array<quint8, 5> &data)
{
    const quint8 address = quint8(meterNumber & 0xFF);
    const int n = temDataLength(command);
    QByteArray frame;
    frame.append(char(FrameStart));
    frame.append(char(address));
    frame.append(char(quint8(256 - address)));
    frame.append(char(command >> 4));
    frame.append(char(command & 0x0F));
    frame.append(char(n));
    for (int k = 0; k < n; ++k)
        frame.append(char(k < int(data.size()) ? data[size_t(k)] : 0));
    // Sums modulo 256: the version request for meter 1234 reaches 0xC7, so its check byte is 0x39.
    quint8 sum = 0;
    for (char c : frame)
        sum = quint8(sum + quint8(c));
    frame.append(char(quint8(256 - sum)));
    return frame;
}

} // namespace exchange::tem106
