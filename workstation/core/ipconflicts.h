#pragma once
// CheckIpConflicts: two network meters with the same IP address behind different
// network adapters cannot both be reached; the first such pair is shown.
#include "workstation/core/meterstate.h"

#include <QString>
#include <vector>

namespace ws {

struct WorkstationState;

// The first pair (i, j), i < j in record order and then the smallest j, whose
// IpAddress texts are equal, not blank, and whose ZunetAddress differ. False when
// there is none. Works in one walk, so ten thousand records cost no more than a list.
bool findIpConflict(const std::vector<MeterState> &records, int *first, int *second);

// The warning text for the pair, the later record first.
QString ipConflictText(const MeterState &earlier, const MeterState &later);

// Clears ObjectsChanged and shows the warning of the first conflict, if any
// (caption "Вельтрано", warning icon). Reads the shown set only.
void CheckIpConflicts(WorkstationState &state);

} // namespace ws
