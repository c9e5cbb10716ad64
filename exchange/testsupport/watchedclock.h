#pragma once
// A test's manual clock that looks at the test's watch in every step of every wait of
// the code under test: the test acts there (a line lost, a message from the bus) as
// at that moment of the exchange.
#include "platform/clock.h"

#include <functional>

namespace testsupport {

struct WatchedClock : ManualClock {
    bool sleepMs(int ms, const std::function<bool()> &until) override
    {
        return ManualClock::sleepMs(ms, [&] {
            if (watch)
                watch();
            return until && until();
        });
    }
    std::function<void()> watch;
};

} // namespace testsupport
