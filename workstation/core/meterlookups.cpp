/*
 * Finds the row of one heat system by a linear walk over the state records.
 */
#include "workstation/core/meterlookups.h"

#include "workstation/core/meterstate.h"

namespace ws {

int FindMeterKey(const std::vector<MeterState> &records, int meterNumber, int heatSystem, const QString &deviceType)
{
    for (const MeterState &r : records) {
        if (r.Number != meterNumber || r.DeviceTypeName != deviceType)
            continue;
        bool isNumber = false;
        // toInt gives 0 for text that is not a number, so without isNumber a blank Nk would match
        // heat system 0.
        if (r.Nk.trimmed().toInt(&isNumber) == heatSystem && isNumber)
            return r.RowIndex;
    }
    return -1;
}

} // namespace ws
