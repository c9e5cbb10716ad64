#pragma once
// A daily period whose first row counts from readings taken before the period's first
// instant (the days between spoilt, so without rows of their own): where a finer or
// coarser section knows the readings at that instant (an hourly 24:00 record, a month's
// record ending there), the row counts only from them, so the period bills none of the
// days before it and its start is the meter's reading at its first instant.
#include "workstation/archives/tablecolumns.h"
#include "workstation/reports/gridcells.h"
#include "workstation/reports/periodhours.h"
#include "workstation/reports/periodreadings.h"

#include <QDate>
#include <array>
#include <optional>

namespace reports {

// The readings of the columns Q..P3 at one instant, unknown where none is told.
using ReadingsAtInstant = std::array<ShownReading, archives::tablecolumn::ReadCount>;

// The readings the row of `table` (an hourly or monthly table's grid) ending at 24:00 of
// `day` shows where that row's reading is good (a row with growth); unknown elsewhere.
ReadingsAtInstant ReadingsOfRowEndingAt(const GridCells &table, const QDate &day);

// The first data row of first..last counts from `told`: each integrator it counts
// (with its reading) must be told a reading between the row's start and end, else the
// row stays whole. Sets `limit`'s amounts to the row's growth since `told` (the columns
// that follow an integrator's growth, M1'-M2', Qрассчит. and the like, from those; a
// Qрассчит. of scheme `schemeCode`'s formula by the share of it the period's masses
// make) and, where no hours were limited, a limit of the row's own hours. False where it
// did not.
bool SplitFirstRowAtPeriodStart(const GridCells &grid, int first, int last, const ReadingsAtInstant &told,
                                int schemeCode, std::optional<FirstRowHours> &limit);

// The reading at the first instant of the period that `limit` split, of column `column`
// of kCountColumns: unknown where the row was not split there.
ShownReading SplitStartReading(const GridCells &grid, const std::optional<FirstRowHours> &limit, int column);

} // namespace reports
