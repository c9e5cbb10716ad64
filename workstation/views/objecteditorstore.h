#pragma once
// The object editor against the database: the lists it offers, filling it with a
// meter's heat systems (the opener) and writing it back (the OK button) in one
// transaction. Mask changes and the follow-up of the window are left to the caller,
// which applies them after the commit.
#include "workstation/core/controlmask.h"
#include "workstation/views/editorsql.h"
#include "workstation/views/objecteditor.h"

#include <QList>
#include <optional>
#include <vector>

namespace ws {

// The selected object-list row: columns 3, 4, 6 and 7 as they were at opening.
struct SelectedMeter {
    QString street, house, number, deviceTypeName;
};

// The device types ("Тип прибора") and system types (КодыСистем) in Код order, each
// entry carrying its Код.
QList<ListChoice> deviceTypeChoices(const EditorSql &sql);
QList<ListChoice> systemTypeChoices(const EditorSql &sql);
// The entry carrying `code`; index -1 when none does.
ListChoice choiceWithCode(const QList<ListChoice> &choices, int code);

// SystemTypeCode: Код of the first КодыСистем row named exactly `name`, 0 when none.
int SystemTypeCode(const EditorSql &sql, const QString &name);

// Fills `d` with the meter's heat systems 0..n-1 (n from its device type). `links`:
// the link kinds offered (ComPortList); d.linkKinds gets them with the meter's own
// port; `masks`: the control masks; `movedTo`: the map point
// of the move command. False when no heat system of the meter has a row.
bool openObjectForEditing(const EditorSql &sql, const SelectedMeter &meter, const QStringList &links,
                          const QList<ListChoice> &deviceTypes, const ControlMaskArray &masks,
                          std::optional<QPoint> movedTo, ObjectEditorData &d);

// The valve controllers of heat system `meterKey` (its Счетчики row) into the grid.
void loadValveControllers(const EditorSql &sql, int meterKey, int meterNumber, ObjectEditorData &d);

struct SaveOutcome {
    enum Result { Saved, Failed } result = Failed;
    bool anySaved = false;          // DialogAccepted
    bool rowsChanged = false;       // heat systems added or deleted: rebuild the records
    int postedRows = 0;             // Список_счетчиков rows written
    QStringList notFound;           // one "Запись не найдена." per slot not located
    // Heat-power control per saved heat system: Код_сч and whether W is checked.
    std::vector<std::pair<int, bool>> wControl;
    QString error;                  // the database's text when Failed
};

// The OK button's writes after its checks and confirmation: every heat-system slot,
// the pulse inputs and the valve controllers in one transaction. Nothing is written
// unless every number converts. On success the new keys are in d.HeatSystemKeys.
SaveOutcome saveEditedObject(const EditorSql &sql, ObjectEditorData &d, const SelectedMeter &old);

// The editor's entries as the save writes them; false when one does not convert.
bool convertLinkValues(const ObjectEditorData &d, MeterLinkValues &v);

// Sets bit 0 (W not checked) of the first entry of each key as `wControl` says.
void applyWControl(ControlMaskArray &masks, const std::vector<std::pair<int, bool>> &wControl);

} // namespace ws
