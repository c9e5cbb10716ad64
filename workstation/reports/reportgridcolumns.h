#pragma once
// The columns of the archive processing window's grids. The report grid holds a loaded
// archive table, so its columns are the table's own (archives::tablecolumn for record
// tables, archives::eventcolumn for event tables). The settings grids beside it (the
// statement's header and footer, the chart's and the reference's parameters) share
// one layout: a check flag, a caption and, but for the chart grid, a value.
#include "workstation/archives/tablecolumns.h"

namespace reports {

namespace tablecolumn = archives::tablecolumn;
namespace eventcolumn = archives::eventcolumn;

namespace settingcolumn {
enum : int {
    Flag,               // "1" shown, "0" not; the header grid has more flags
    Name,               // "Название"
    Value,              // "Значение"
};
} // namespace settingcolumn

} // namespace reports
