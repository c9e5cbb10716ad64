#pragma once
// Texts of the regional export: the send time kept in `Сост_сч`.`LastSendDateTime`
// (protocol/sendtime.h, shared with the workstation), the text splitter, and the
// heat-system names of the log lines.
#include "protocol/sendtime.h"

#include <QString>

namespace exchange::vis {

using protocol::formatSendTime;
using protocol::naiveMsBetween;
using protocol::neverSent;
using protocol::ParseSendTime;
using protocol::Split;

// The heat-system name of a kind: "ГВС", "СВТ", "СВХ", "ХВС", "ЦО", "", "ГВС тупиковое", "Расходомер",
// "ТС1" ... "ТС4" for kinds 1 ... 12; any other kind gives "".
QString heatSystemName(int kind);

} // namespace exchange::vis
