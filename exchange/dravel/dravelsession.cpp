#include "exchange/dravel/dravelsession.h"

namespace exchange::dravel {

void DravelPollData::resetScheme()
{
    SchemeIndex = 0;
    FlowCount = 0;
    TemperatureCount = 0;
    PressureCount = 0;
    SchemeFlag = false;
}

bool AnsweredMarks::any() const
{
    return StateFlags || Instant || Formula || Sources || Ib || Limits != 0 || T4Limits
        || Integrators != 0 || RvlList;
}

} // namespace exchange::dravel
