#pragma once
// The object actions without widgets: which Список_счетчиков rows the selected
// object-list row stands for, the free heat-system slot of a meter, what each action
// asks of the monitoring when it resumes, the defaults of a new object, and the
// writes of deleting and switching objects off and of the common telephone number.
// Every write binds its values; the writes of one action run in one transaction, so
// a failing row leaves the table as it was.
#include "workstation/core/meterstate.h"
#include "workstation/views/editorsql.h"
#include "workstation/views/objecteditor.h"

#include <QList>
#include <QPoint>
#include <optional>
#include <vector>

namespace ws {

// Cells of the selected object-list row the actions read.
struct ActionRow {
    QString record;           // column 1: state-record index, empty in a group row
    QString street, house;    // columns 3, 4
    QString number;           // column 6
    QString deviceTypeName;   // column 7
    QString nk;               // column 9
    QString systemType;       // column 10
};

enum class ObjectAction { AddSch, AddTs, DelTs, OffSch, OffOnSch, OffOnAll, AddTelAll };

// What an action asks of the monitoring when it resumes after success.
struct ResumePlan {
    bool refilterBefore = false;     // RefilterRequest before Timer1
    bool rebuildListAfter = false;   // RebuildListRequest after the pass
    // BuildObjectList(SlctRow, false) after the pass while switched-off meters are
    // hidden (OTKL unchecked).
    bool buildListWhenOffHidden = false;
};
ResumePlan resumePlan(ObjectAction action);

// The selected row's Код_сч: by "Улица;Дом;Number;Nk" in the heat-system view, else
// the meter's first row by "Улица;Дом;Number". Exact, case-sensitive texts.
std::optional<int> locateSelectedRow(const EditorSql &sql, const ActionRow &row, bool heatSystemView);
// The rows of the meter's heat systems 0 .. HeatSystemCount(column 7) - 1, each as
// (Nk, Код_сч); slots without a row are left out.
std::vector<std::pair<int, int>> locateMeterRows(const EditorSql &sql, const ActionRow &row);

// The first heat-system number 0..3 the meter (Number, device type) does not use in
// `records`; -1 when all four are used. Numbers 4..7 are not counted.
int FreeHeatSystemSlot(const std::vector<MeterState> &records, const QString &numberText,
                       const QString &deviceTypeName);

// The map point of a new object: (32767 div zoomValue) × the mouse point.
QPoint newObjectMapPoint(int zoomValue, const QPoint &mouse);

// A new object in the editor: link COM1 (or "Без обмена" without one), RS-CAN,
// 38400, no modem, 127.0.0.1:2001, the first device type, its heat-system rows with
// only the first in use, none of them stored yet.
void prepareNewObject(ObjectEditorData &d, const QStringList &links, const QList<ListChoice> &deviceTypes,
                      const QPoint &mapPoint);

// "Удалить объект: "…" (счетчик № …) ?"
QString deleteQuestion(const ActionRow &row);

// DelTs: every heat system of the meter with the detail rows that exist. Returns how
// many heat systems went. One transaction; throws EditorDbError and deletes nothing
// when a statement fails.
int deleteMeter(const EditorSql &sql, const ActionRow &row);

// OffSch: toggles отключен of heat system `key`. Returns true when afterwards no
// located heat system of the meter is switched on (its valve controllers go out of
// control).
bool toggleHeatSystem(const EditorSql &sql, int key, const ActionRow &row);

// OffOnSch: the meter's heat systems all take the opposite of heat system 0's state
// (on when it has no row). Returns the new state (true: switched off) and how many
// rows were written.
struct MeterSwitch {
    bool off = false;
    int written = 0;
};
MeterSwitch switchMeter(const EditorSql &sql, const ActionRow &row);

// OffOnAll: the new state for the whole table (off when some row is not switched
// off); nothing for an empty table.
std::optional<bool> switchAllTarget(const EditorSql &sql);
// Every row takes `off`, in one transaction.
void switchAll(const EditorSql &sql, bool off);

// AddTelAll: the proposal (the located row's Telephon, empty when none) and the write
// of one number into every row, in one transaction.
QString telephoneProposal(const EditorSql &sql, const ActionRow &row, bool heatSystemView);
void setAllTelephones(const EditorSql &sql, const QString &telephone);

} // namespace ws
