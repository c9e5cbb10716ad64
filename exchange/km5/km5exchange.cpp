#include "exchange/km5/km5exchange.h"

#include "exchange/km5/km5framing.h"
#include "platform/clock.h"
#include "protocol/requestframe.h"

namespace exchange::km5 {

TryOutcome exchangeWithTries(MeterLink &link, int answerLength, int tries,
                             const std::function<bool()> &stop)
{
    for (int t = 0; t < tries; ++t) {
        currentClock().sleepMs(0);
        if (stop && stop())
            return TryOutcome::Stopped;
        if (readAnswer(link, answerLength) == protocol::ExchangeOk)
            return TryOutcome::Answered;
    }
    return TryOutcome::Failed;
}

} // namespace exchange::km5
