#include "exchange/km5/km5exchange.h"

#include "protocol/requestframe.h"

namespace exchange::km5 {

TryOutcome exchangeWithTries(MeterLink &link, int answerLength, int tries,
                             const std::function<bool()> &stop)
{
    for (int t = 0; t < tries; ++t) {
        link.pumpMessages();
        if (stop && stop())
            return TryOutcome::Stopped;
        if (link.Read_Page(protocol::RequestFrameSize, answerLength, FamilyKm5) == protocol::ExchangeOk)
            return TryOutcome::Answered;
    }
    return TryOutcome::Failed;
}

} // namespace exchange::km5
