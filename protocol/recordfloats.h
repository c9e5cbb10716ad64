#pragma once
// The readings of dump records: little-endian float32, where 00 00 7F FF means 0 and
// any other float with an all-ones exponent is no number.
#include <cstdint>
#include <cstring>

namespace protocol {

// The bits of the little-endian float32 at p, in one load.
inline uint32_t RecordFloatBits(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
constexpr uint32_t RecordFloatExponent = 0x7F800000;
constexpr uint32_t RecordZeroMarker = 0xFF7F0000;   // 00 00 7F FF

// The reading at p: false where it is no number.
inline bool RecordReading(const uint8_t *p, double &value)
{
    const uint32_t bits = RecordFloatBits(p);
    if ((bits & RecordFloatExponent) == RecordFloatExponent)
        return false;
    float f = 0.0f;
    if (bits != RecordZeroMarker)
        std::memcpy(&f, &bits, sizeof f);
    value = double(f);
    return true;
}

} // namespace protocol
