#pragma once
// How a row's time counters (Tu, Te, Tdt, Tgd, Tgu) and its operating time fill the
// row's interval.
#include "workstation/archives/rowstate.h"

#include <array>

namespace archives {

// The counters' hours `delta` and the operating time `tp` together fill `interval`: an
// excess is taken from the first flagged counter that can give way, a deficit goes to
// the first flagged one, else to Tu. Returns whether it went to Tu unflagged (the
// hours without power).
bool FitCountersIntoInterval(float tp, float interval, std::array<float, CounterCount> &delta,
                             const std::array<bool, CounterCount> &flag);

} // namespace archives
