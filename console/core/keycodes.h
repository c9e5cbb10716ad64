#pragma once
// The keyboard's keys that drive the front panel, and the code the keys held down
// together give (the first matching line of the table wins).
#include <cstdint>

namespace console {

enum HeldKey : unsigned {
    HeldRight = 1u << 0,
    HeldDown = 1u << 1,
    HeldLeft = 1u << 2,
    HeldUp = 1u << 3,
    HeldEsc = 1u << 4,
    HeldShift = 1u << 5,
    HeldEnter = 1u << 6,
    HeldSpace = 1u << 7,
};

// The key code for the keys held down (HeldKey bits); 0 when none applies.
uint8_t keyCodeForHeld(unsigned held);

// "Влево" clicked: 13 when the last 9 or 12 still queued is 9, 17 when it is 12, else 1.
uint8_t leftButtonCode();

} // namespace console
