/*
 * Repeats an item of a reading until the link's out-of-step count is the same before and after its
 * asking. The caller then gives keep() a way to take that item again, which the next ask() or
 * settle() runs if the count moves.
 */
#include "exchange/link/instepasking.h"

#include "exchange/link/meterlink.h"

namespace exchange {

InStepAsking::InStepAsking(MeterLink &link, int goOn, int outOfStepResult)
    : link_(link), goOn_(goOn), outOfStepResult_(outOfStepResult)
{
}

int InStepAsking::ask(const Item &item)
{
    for (int rounds = 0;;) {
        const int before = link_.outOfStepCount();
        const int result = item();
        if (result != goOn_)
            return result;
        if (link_.outOfStepCount() == before) {
            // In step: the item kept before stands; the caller keeps this one.
            takeAgain_ = {};
            return goOn_;
        }
        // With a limit of 3, the fourth round out of step ends the reading.
        if (++rounds > MaxOutOfStepRounds) {
            link_.log().logLine(QString::fromUtf8(OutOfStepText));
            return outOfStepResult_;
        }
        if (takeAgain_) {
            const int again = takeAgain_();
            if (again != goOn_)
                return again;
        }
    }
}

int InStepAsking::settle(int stoppedResult)
{
    const int result = ask([this, stoppedResult] {
        const MeterLink::CancellableWaits cancellable(link_);
        link_.watchAfterLastAnswer();
        return link_.waitCancelled() ? stoppedResult : goOn_;
    });
    // ask() clears this only when it returns goOn_; other results would leave it set.
    takeAgain_ = {};
    return result;
}

} // namespace exchange
