#include "workstation/archives/intervalfit.h"

#include <algorithm>
#include <cmath>

namespace archives {

bool FitCountersIntoInterval(float tp, float interval, std::array<float, CounterCount> &delta,
                             const std::array<bool, CounterCount> &flag)
{
    const float L = interval;
    auto total = [&] { return tp + delta[0] + delta[1] + delta[2] + delta[3] + delta[4]; };
    // A counter that neither the excess nor halving changes (huge beside the excess,
    // or not finite) cannot give way and is passed over. Every pass lowers a counter,
    // and halving a float down to a day takes some 130 passes: the bound only guards
    // rows whose rounding keeps leaving a sliver of excess.
    constexpr int kMostPasses = 1024;
    int pass = 0;
    for (float excess = total() - L; excess > 0.001f && pass < kMostPasses; excess = total() - L, ++pass) {
        bool gave = false;
        for (int i = 0; i < CounterCount && !gave; ++i) {
            if (!flag[i] || !std::isfinite(delta[i]))
                continue;
            const float lowered = delta[i] >= excess ? delta[i] - excess : delta[i] > L ? delta[i] / 2.0f : delta[i];
            gave = lowered != delta[i];
            delta[i] = lowered;
        }
        if (!gave)
            break;
    }
    // Counters that together, none alone, pass the excess give it up in their order:
    // a row never holds more hours than its interval.
    for (int i = 0; i < CounterCount && total() - L > 0.001f; ++i)
        if (flag[i] && std::isfinite(delta[i]))
            delta[i] = std::max(0.0f, delta[i] - (total() - L));
    const float deficit = L - total();
    if (deficit <= 0.0f)
        return false;
    for (int i = 0; i < CounterCount; ++i)
        if (flag[i]) {
            delta[i] += deficit;
            return false;
        }
    delta[0] += deficit;
    return true;
}

} // namespace archives
