#pragma once
// The items of an archive reading (a record, an event, a block of the configuration, a
// section's header) asked so that no answer taken out of step stays in the dump: an
// item is trusted only once the line stayed in step while it and the next item were
// asked. Found out of step, the item kept before is asked again (it may hold an answer
// that was another request's), then the item in hand; so many rounds out of step in a
// row end the reading with the reason. Also across sections: the last record of one is
// checked by the header of the next; and the reading's last item by a watch of the line
// after it (settle()).
#include <functional>

namespace exchange {

class MeterLink;

class InStepAsking {
public:
    // What an item's asking gives: `goOn`, or the result the reading ends with.
    using Item = std::function<int()>;

    // `outOfStepResult`: what the reading ends with when the line stays out of step.
    InStepAsking(MeterLink &link, int goOn, int outOfStepResult);

    // Asks `item` until the line stayed in step through it (the item kept before asked
    // again each time it did not). goOn, or the result the reading ends with.
    int ask(const Item &item);
    // The item just asked is kept: `takeAgain` asks it again and puts it where it was
    // kept (goOn, or the result to end with); empty when it left nothing to take again.
    void keep(Item takeAgain) { takeAgain_ = std::move(takeAgain); }
    // After the reading's last item, which no item follows: the line is watched for a
    // late answer (MeterLink::watchAfterLastAnswer); found out of step, the item kept is
    // asked again and the line watched anew. goOn, `stoppedResult` when a stop ended the
    // watch, or the result the reading ends with. Nothing is kept after it.
    int settle(int stoppedResult);
    // A new reading: nothing is kept.
    void reset() { takeAgain_ = {}; }

private:
    MeterLink &link_;
    const int goOn_;
    const int outOfStepResult_;
    Item takeAgain_;
};

} // namespace exchange
