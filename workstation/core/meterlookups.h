#pragma once
// Look-ups of one heat system in the shown state records, by meter number, heat-system
// number and device type (first match in record order, exact text comparison).
#include <QString>
#include <vector>

namespace ws {

struct MeterState;

// FindMeterKey: the RowIndex of the record whose Number, Nk (read as a number) and
// DeviceTypeName equal the arguments; -1 when there is none. A record whose Nk is
// not a number matches no heat-system number.
int FindMeterKey(const std::vector<MeterState> &records, int meterNumber, int heatSystem, const QString &deviceType);

} // namespace ws
