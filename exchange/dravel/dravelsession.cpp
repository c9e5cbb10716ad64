/*
 * Returns the scheme values to their nothing-found state, leaving SchemeCode as it stands.
 */
#include "exchange/dravel/dravelsession.h"

namespace exchange::dravel {

void DravelPollData::resetScheme()
{
    SchemeIndex = 0;
    FlowCount = 0;
    TemperatureCount = 0;
    PressureCount = 0;
    SchemeFlag = false;
    HeatSystemAbsent = false;
}

} // namespace exchange::dravel
