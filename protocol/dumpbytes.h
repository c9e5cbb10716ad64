#pragma once
// Little-endian fields of the dump files, read and written byte by byte so the
// layout never depends on the host's byte order or on structure packing.
#include <cstdint>
#include <cstring>

namespace protocol::le {

inline uint16_t getU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)
        | (uint32_t(p[3]) << 24);
}

inline int16_t getI16(const uint8_t *p)
{
    return static_cast<int16_t>(getU16(p));
}

// IEEE-754 single precision, stored little-endian.
inline float getFloat(const uint8_t *p)
{
    const uint32_t bits = getU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void putU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void putI16(uint8_t *p, int16_t v)
{
    putU16(p, static_cast<uint16_t>(v));
}

inline void putFloat(uint8_t *p, float value)
{
    static_assert(sizeof(float) == 4, "dump floats are 32-bit");
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(p, bits);
}

} // namespace protocol::le
