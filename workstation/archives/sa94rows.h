#pragma once
// One SA-94 record as a table row: readings with their increments since the last
// record of the section, means, operating time and the fault times with their
// letters. The row ends after "Tpt"; its values go into the day sums.
#include "workstation/archives/recordfields.h"
#include "workstation/archives/rowstate.h"

#include <QString>

namespace archives {

class TableText;

struct Sa94RowSettings {
    int kind = 0;               // 0 hourly, 1 daily, 2 monthly, 3 yearly
    bool withConfig = true;     // masses at their own fields; else the volumes stand in
    float heatFactor = 1.0f;    // the heat reading is divided by it
};

// Writes the row text of the record in `buf` (with its "\n") to `out`.
void Sa94RecordRow(TableText &out, const RecordBuffer &buf, RowState &row, const Sa94RowSettings &settings);

} // namespace archives
