#pragma once
// Remote valve controllers ("РВ-Л") over Список_РВЛ: the state texts, the valve tab
// of the main window (a grid of texts here), the commands, and the rows of the
// object editor's valve grid. Cmd: 0 not controlled, 1 controlled, 2 open, 3 close,
// 4 stop, 5 automatic mode.
#include "workstation/views/editorsql.h"
#include "workstation/views/textgrid.h"

namespace ws {

namespace RvlCommand {
constexpr int None = 0, Controlled = 1, Open = 2, Close = 3, Stop = 4, Automatic = 5;
}

// Columns of the valve tab (StringGrid5); 8 holds the command last given here, 9 the slot.
namespace RvlTabCol {
constexpr int Mark = 0, Street = 1, House = 2, Number = 3, Address = 4, Percent = 5, Mode = 6, State = 7,
              Pending = 8, Slot = 9, Count = 10;
}
QString rvlTabHeading(int column);

extern const QString kNoData;   // "НЕТ ДАННЫХ"
// Sost bit 7: "РУЧНОЙ", else "АВТОМАТ".
QString rvlModeText(int sost);
// The lowest set bit of 0..6 ("ОТКРЫТА" … "АВАРИЯ"), empty when none.
QString rvlStateText(int sost);

// FillRvlTable: the controlled rows into the tab; true when the tab is to be shown.
bool FillRvlTable(const EditorSql &sql, TextGrid &tab);
// A row of the valve tab selected: ">" in that row only.
void selectRvlRow(TextGrid &tab, int row);
// SendRvlCommand for the tab's row `row`; `hint` is the sender button's hint (empty
// without a sender). A command to a manual controller with no command pending asks.
void SendRvlCommand(const EditorSql &sql, TextGrid &tab, int row, int command, const QString &hint);
// ClearRvlCommands: the listed controllers of one meter (0: all) out of control.
// `selectedRow` follows the mark.
void ClearRvlCommands(const EditorSql &sql, TextGrid &tab, int &selectedRow, int meterNumber);

// The editor's valve grid: one controller of slot 1..6 of meter `meterNumber`.
void AddRvlEditorRow(const EditorSql &sql, TextGrid &valves, qint64 address, int slot, int meterNumber);
void SaveRvlRows(const EditorSql &sql, const TextGrid &valves, const MeterLinkValues &link, const QString &numberText);
// Deletes every row whose meter's slot no longer holds its address.
void DeleteRvlRows(const EditorSql &sql);

} // namespace ws
