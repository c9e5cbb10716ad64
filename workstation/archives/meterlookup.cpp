/*
 * Linear searches of a meter list, one for the address and one for the device type; a null list or
 * no match gives an empty string.
 */
#include "workstation/archives/decodecontext.h"

namespace archives {

QString FindMeterAddress(const std::vector<ws::MeterState> *meters, int number, const QString &deviceType)
{
    if (!meters)
        return QString();
    for (const ws::MeterState &m : *meters) {
        if (m.Number == number && m.DeviceTypeName == deviceType)
            return m.Street + QLatin1Char(' ') + m.House;
    }
    return QString();
}

// The first entry with this number wins, whatever its device type.
QString FindMeterType(const std::vector<ws::MeterState> *meters, int number)
{
    if (!meters)
        return QString();
    for (const ws::MeterState &m : *meters) {
        if (m.Number == number)
            return m.DeviceTypeName;
    }
    return QString();
}

} // namespace archives
