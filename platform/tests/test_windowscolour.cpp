#include "platform/windowscolour.h"

#include <gtest/gtest.h>

TEST(WindowsColour, RedIsTheLowByteAndTheTopByteIsIgnored)
{
    const struct { int value; QColor colour; } cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x804020, QColor(0x20, 0x40, 0x80)},
        {0x7F804020, QColor(0x20, 0x40, 0x80)},   // a system-colour flag byte is not a colour
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wincolour::toQColor(c.value), c.colour) << std::hex << c.value;
        EXPECT_EQ(wincolour::fromQColor(c.colour), c.value & 0xFFFFFF) << std::hex << c.value;
    }
}
