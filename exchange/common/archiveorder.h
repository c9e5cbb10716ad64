#pragma once
// Order rules the Dravel and KM-5 archive readers share: where the k-th newest record
// of a section's ring lies, which of two events is the older, and the progress
// percent that goes to the workstation only when it changes.
#include <QtGlobal>

namespace exchange {

// Ring index of the k-th newest record (k = 0 the newest) of a ring whose newest
// record is at `newestIndex` and whose highest index is `lastIndex`: newest - k while
// newest >= k, then wrapping to last - k + newest + 1.
int ringIndexOf(int newestIndex, int lastIndex, quint32 k);

// Event stamps: day, month, two-digit year, hour, minute, second (plain numbers).
// `event` is older than `than`: earlier year, month or day, or the same date with
// fewer seconds into the day.
bool isOlderEvent(const quint8 *event, const quint8 *than);

// The last percent posted during one reading; it starts at 0, so a reading's first
// record posts nothing.
class PostedPercent {
public:
    // True when `percent` differs from the last one posted, which it then becomes.
    bool changesTo(int percent);
    void reset() { last_ = 0; }

private:
    int last_ = 0;
};

} // namespace exchange
