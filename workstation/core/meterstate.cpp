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
    if (countChanged) {
        sets.shown.assign(size_t(count), MeterState{});
        sets.work.assign(size_t(count), MeterState{});
        for (int i = 0; i < count; ++i)
            sets.shown[i].RowIndex = sets.work[i].RowIndex = i;
    }
    // Any change of rows moves the indexes on, even at the same count.
    if (!sameRows || countChanged)
        ++sets.generation;
    sets.masks = masksForRows(rowKeys, sets.savedMasks);
    sets.savedMasks.assign(size_t(count), ControlMaskEntry{});
    sets.controlMaskCount = count;
}

} // namespace ws
