/*
 * Keeps the shown set, the work set and the control masks in step with the rows of the object
 * list. A rebuild saves the masks, carries known records over by key, moves the generation on if
 * rows changed, and then assigns the masks again. Position i means the same heat system in the
 * shown set and in the masks, so both have to change together.
 */
#include "workstation/core/meterstate.h"

#include <QHash>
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

// Discards all previous contents and takes no lock itself.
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

std::vector<MeterState> recordsForRows(const std::vector<MeterState> &known, const std::vector<int> &rowKeys)
{
    QHash<int, int> indexOfKey;
    indexOfKey.reserve(int(known.size()));
    // Walking backwards lets the earliest record win when a key occurs twice, because insert
    // replaces the value stored before.
    for (int i = int(known.size()) - 1; i >= 0; --i)
        indexOfKey.insert(known[size_t(i)].MeterKey, i);
    std::vector<MeterState> records(rowKeys.size());
    for (size_t i = 0; i < rowKeys.size(); ++i) {
        const auto was = indexOfKey.constFind(rowKeys[i]);
        if (was != indexOfKey.constEnd())
            records[i] = known[size_t(was.value())];
        // The copied record still holds its old position, so the index is set anew.
        records[i].RowIndex = int(i);
        records[i].MeterKey = rowKeys[i];
    }
    return records;
}

void RebuildMeterStates(MeterStateSets &sets, const std::vector<int> &rowKeys)
{
    QMutexLocker locker(&sets.lock);
    // The smaller of the two counts keeps the copy inside the masks array.
    sets.savedMasks.assign(sets.masks.begin(),
                           sets.masks.begin() + std::min<size_t>(size_t(sets.controlMaskCount), sets.masks.size()));
    const int count = int(rowKeys.size());
    bool sameRows = count == int(sets.masks.size()) && count == sets.meterCount();
    // Equal counts are not enough: keys 5, 7 turning into 7, 5 must also count as a change.
    for (int i = 0; sameRows && i < count; ++i)
        sameRows = sets.masks[i].key == rowKeys[i] && sets.shown[size_t(i)].MeterKey == rowKeys[i];
    const bool countChanged = count != sets.meterCount();
    if (countChanged || !sameRows)
        sets.shown = recordsForRows(sets.shown, rowKeys);
    if (countChanged) {
        sets.work.assign(size_t(count), MeterState{});
        for (int i = 0; i < count; ++i)
            sets.work[i].RowIndex = i;
    }
    // Any change of rows moves the indexes on, even at the same count.
    if (!sameRows || countChanged)
        ++sets.generation;
    // Must follow the save above, which is where each heat system's earlier mask comes from.
    sets.masks = masksForRows(rowKeys, sets.savedMasks);
    for (int i = 0; i < count; ++i)
        sets.shown[size_t(i)].ControlMask = sets.masks[size_t(i)].mask;
    sets.savedMasks.assign(size_t(count), ControlMaskEntry{});
    sets.controlMaskCount = count;
}

} // namespace ws
