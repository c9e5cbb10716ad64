#pragma once
// What an SA-94 model code means for the reports: the model's name, the text of its
// operating mode, the report columns shown by default and the texts of the two flow
// channels of heat system 1. A dump without a configuration leaves them as the last
// SA-94 dump with one left them.
#include "workstation/core/sa94configuration.h"

#include <QString>
#include <array>
#include <cstdint>

namespace archives {

constexpr int ReportColumnCount = 24;
using ColumnFlagRow = std::array<uint8_t, ReportColumnCount>;

// The SA-94 defaults: Дата, Время, Q, Tp and НС shown. (The report configuration's
// table of default columns keeps this as its SA-94 row.)
extern const ColumnFlagRow Sa94DefaultColumnFlags;

struct Sa94SchemeResults {
    QString Sa94ModeText;                        // empty until an SA-94 dump names a mode
    std::array<QString, 2> FlowChannelText;      // flows 1 and 2 of heat system 1
    ColumnFlagRow ColumnFlags = Sa94DefaultColumnFlags;   // the SA-94 row of the default columns
};

// The mode text of a "4" model by the heat system's configuration code.
QString Sa94SystemModeText(uint8_t systemCode);

// "0,10..2,50 м3/ч   Ду 15 мм": the limits and diameter of a flow channel.
QString Sa94FlowText(const Sa94Channel &channel);

// Works on a copy of the record; of it only the model name goes back into `global`.
void Sa94ModelScheme(Sa94Configuration cfg, uint8_t systemCode, Sa94SchemeResults &results, Sa94Configuration &global);

} // namespace archives
