#pragma once
// The errors list (tab "Ошибки", grid StringGrid3): one row per heat system in a
// fault state with only the readings that are out of their limits or reported faulty.
// The cells are texts; the painting is decided from the texts alone.
#include "workstation/core/objectlistcolumns.h"

#include <QString>
#include <QStringList>
#include <array>

namespace ws {

struct MeterState;

constexpr int kErrorListColumns = 31;          // the object list's columns

using ErrorListRow = std::array<QString, kErrorListColumns>;

// Marks in front of a value: normal (the cell stays empty), out of limits, sensor fault.
namespace ErrorMarks {
constexpr char16_t Normal = u'н';
constexpr char16_t OutOfLimits = u'О';
constexpr char16_t SensorFault = u'д';
} // namespace ErrorMarks

// FillErrorRow: the cells of one row from `record` (its index into the shown set goes
// into column 1). `massFlow` is [Obmen] F_rashod. Columns 0 and 23 are left empty.
ErrorListRow errorRowCells(const MeterState &record, int index, bool massFlow);

// The state words that put a heat system into the errors list.
bool belongsInErrorsList(const QString &stateText);

// How a value cell (column > 12 of a data row) is painted, by its first character.
enum class ErrorCellPaint { Plain, OutOfLimits, SensorFault };
ErrorCellPaint errorCellPaint(const QString &text);
// Background colours (0x00BBGGRR) of the painted cells.
constexpr int kOutOfLimitsBrush = 0xDFDFDF;
constexpr int kSensorFaultBrush = 0xCFCFCF;
constexpr int kSwitchedOffBrush = 0xDFDFDF;

// Merging of one meter's heat systems in consecutive rows: a cell of columns 2..7
// joins the row above when columns 2, 3, 4, 6 and 7 are equal (column 2 alone for
// column 2). `above`/`below` are the neighbours' cells.
bool joinsRowAbove(const QStringList &above, const QStringList &row, int column);
bool joinsRowBelow(const QStringList &row, const QStringList &below, int column);

// Colour of the tab "Ошибки": GrpColor3 unless some row holds another state than
// "Договор", then GrpColor2. `stateTexts` are column 12 of the data rows.
int errorsTabColour(const QStringList &stateTexts, int grpColor2, int grpColor3);

} // namespace ws
