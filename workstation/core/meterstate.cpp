#include "workstation/core/meterstate.h"

#include <QMutexLocker>
#include <algorithm>

namespace ws {

int MeterStateSets::indexOfKey(int meterKey) const
{
    for (int i = 0; i < meterCount(); ++i)
        if (shown[i].MeterKey == meterKey)
            return i;
    return -1;
}

void MeterStateSets::resize(int count)
{
    shown.assign(size_t(count), MeterState{});
    work.assign(size_t(count), MeterState{});
    for (int i = 0; i < count; ++i) {
        shown[i].RowIndex = i;
        work[i].RowIndex = i;
    }
    masks.assign(size_t(count), ControlMaskEntry{});
    savedMasks.assign(size_t(count), ControlMaskEntry{});
    controlMaskCount = count;
    ++generation;
}

void RebuildMeterStates(MeterStateSets &sets, const std::vector<int> &rowKeys)
{
    QMutexLocker locker(&sets.lock);
    sets.savedMasks.assign(sets.masks.begin(),
                           sets.masks.begin() + std::min<size_t>(size_t(sets.controlMaskCount), sets.masks.size()));
    const int count = int(rowKeys.size());
    bool sameRows = count == int(sets.masks.size());
    for (int i = 0; sameRows && i < count; ++i)
        sameRows = sets.masks[i].key == rowKeys[i];
    const bool countChanged = count != sets.meterCount();
    if (countChanged || !sameRows) {
        // New records, each knowing its heat system; an alarm the operator answered
        // stays answered for that heat system wherever its row now stands.
        std::vector<MeterState> rebuilt(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            rebuilt[i].RowIndex = i;
            rebuilt[i].MeterKey = rowKeys[i];
            const int was = sets.indexOfKey(rowKeys[i]);
            rebuilt[i].AlarmAcknowledged = was >= 0 && sets.shown[size_t(was)].AlarmAcknowledged;
        }
        sets.shown.swap(rebuilt);
    }
    if (countChanged) {
        sets.work.assign(size_t(count), MeterState{});
        for (int i = 0; i < count; ++i)
            sets.work[i].RowIndex = i;
    }
    // Any change of rows moves the indexes on, even at the same count.
    if (!sameRows || countChanged)
        ++sets.generation;
    sets.masks = masksForRows(rowKeys, sets.savedMasks);
    sets.savedMasks.assign(size_t(count), ControlMaskEntry{});
    sets.controlMaskCount = count;
}

} // namespace ws
