#pragma once
// The impulse-input heads of the object editor (its grid StringGrid2) over Список_ИБ.
// An ИБ head is one input named by the meter's configuration; the meter's own ВУ
// head (bits 0x0F000000 set) has two inputs, shown as two rows whose texts are kept
// joined by ";" in one table row.
#include "workstation/views/editorsql.h"
#include "workstation/views/textgrid.h"

namespace ws {

constexpr qint64 kVuHeadBits = 0x0F000000;

bool isVuHead(qint64 head);
// The meter's own head: its number's digits read as hexadecimal, bits 0x0F000000 set.
qint64 meterOwnHead(const QString &meterNumber);

// Adds the row(s) of one head unless the grid shows it already, filled from the
// head's Список_ИБ row when there is one. `index` is the input index of an ИБ head.
void LoadPulseInputs(const EditorSql &sql, TextGrid &grid, qint64 head, int index);
// Writes every head of the grid (update, or insert with the next Код).
void SavePulseInputs(const EditorSql &sql, const TextGrid &grid, const MeterLinkValues &link);
// Deletes the ИБ heads that no heat system of their meter number names any more.
void DeletePulseInputs(const EditorSql &sql);

// The texts a ВУ head keeps joined: the part of input 1 or 2 (before / after the
// first ";", the whole text without one).
QString vuPart(const QString &joined, int input);

} // namespace ws
