/*
 * Repeats the request standing in the link until an answer passes its checks, the tries run out or
 * a stop ends them.
 */
#include "exchange/km5/km5exchange.h"

#include "exchange/km5/km5framing.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

#include <optional>

namespace exchange::km5 {

TryOutcome exchangeWithTries(MeterLink &link, int answerLength, int tries,
                             const std::function<bool()> &stop)
{
    // Tries that a stop ends: their waits end with it too.
    std::optional<MeterLink::CancellableWaits> cancellable;
    // Without a stop condition the waits are left as they are.
    if (stop)
        cancellable.emplace(link);
    for (int t = 0; t < tries; ++t) {
        currentClock().sleepMs(0);
        if (stop && stop())
            return TryOutcome::Stopped;
        const int r = readAnswer(link, answerLength);
        if (r == protocol::ExchangeCancelled)
            return TryOutcome::Stopped;
        // Any other result, such as a bad check or another command's answer, uses up one try.
        if (r == protocol::ExchangeOk)
            return TryOutcome::Answered;
    }
    return TryOutcome::Failed;
}

} // namespace exchange::km5
