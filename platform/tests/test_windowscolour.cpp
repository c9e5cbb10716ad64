#include "platform/windowscolour.h"

#include <gtest/gtest.h>

TEST(WindowsColour, RedIsTheLowByteAndTheTopByteIsIgnored)
{
    struct Case {
        int value;
        QColor colour;
    };
    // The last: a flag in the top byte (a system colour) is not part of the colour.
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)},
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x804020, QColor(0x20, 0x40, 0x80)},
        {0x7F804020, QColor(0x20, 0x40, 0x80)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wincolour::toQColor(c.value), c.colour) << std::hex << c.value;
        EXPECT_EQ(wincolour::fromQColor(c.colour), c.value & 0xFFFFFF) << std::hex << c.value;
    }
}
