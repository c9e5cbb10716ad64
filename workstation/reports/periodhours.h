#pragma once
// The operating time of a period's first counting row. A damaged record just before
// the period leaves its growth to the period's first row with a value; that row
// counts the amounts from the last good reading, but of the hours only those its
// intervals inside the period hold, so a period's time never passes its hours.
#include "workstation/reports/reportcontrols.h"
#include "workstation/reports/reportgrid.h"

#include <QString>
#include <optional>

namespace reports {

// A working-time cell as the table held it and as the period's run wrote it.
struct LimitedHours {
    Cell at;
    QString original;
    QString written;
};

// Limits the working time of the first row of first..last that holds one when the row
// before the period has none; the cell changed, if any.
std::optional<LimitedHours> limitFirstRowHours(ReportGrid &grid, int first, int last, ReportKind kind);
// Puts the table's own text back, unless the cell was written since.
void restoreHours(ReportGrid &grid, const LimitedHours &limited);

} // namespace reports
