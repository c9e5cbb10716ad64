#pragma once
// The parameter table of the current object, on the first tab under the object list
// (StringGrid2 in GroupBox1): the texts of ws::ParameterTable, a parameter-kind list in
// the frame's caption that narrows the table to one kind, a click on the check column
// that switches a parameter's alarm check, and a menu that switches the flow and
// integrator units and turns the alarm checks back on.
#include "workstation/views/parametertable.h"

#include <QObject>
#include <vector>

class GridColumnFit;
class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QTableWidget;

namespace ws {
struct WorkstationState;
struct MeterState;
}

class ParameterTableView : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QGroupBox *frame = nullptr;            // GroupBox1, captioned with the kind shown
        QTableWidget *grid = nullptr;          // StringGrid2
        QAction *checksOfCurrent = nullptr;    // N34: parameter checks of the current meter on
        QAction *checksOfAll = nullptr;        // N35: parameter checks of all meters on
    };
    ParameterTableView(const Widgets &widgets, ws::WorkstationState &state, QObject *parent);

    ws::ParameterTable &table() { return table_; }
    // The heat-system blocks of `records` (indexes `blocks`) in the kind chosen;
    // `kind` is the caller's reason (0 details, 1 selection, 2 kind changed).
    void showBlocks(const std::vector<ws::MeterState> &records, const std::vector<int> &blocks, int kind);
    // Nothing shown; `forget` also drops the shown object, so that the next one counts as new.
    void clear(bool forget = false);
    // The kind list back at "Все" (a new filter set), without asking for a new showing.
    void resetKind();
    // The next showing lays the table out anew (the list's heat-system rows switched).
    void forceLayout() { table_.forceLayout(); }
    // The kind list at the right end of the frame's caption, wide while it is dropped down.
    void placeKindList(bool wide = false);

    // The operator chose a parameter kind: the table shows only that kind.
    void showKind(int index);
    // A press on the table: the check column switches a parameter's alarm check.
    void pressCell(Cell at, Qt::MouseButton button);

Q_SIGNALS:
    // The kind changed: the current object is to be shown again.
    void kindChosen();
    // The units of the flow or integrator columns switched in the settings.
    void flowUnitsSwitched();
    void integratorUnitsSwitched();

private:
    void buildMenu();
    void write();
    void setChecks(bool allMeters);
    void updateUnitItems();
    void switchFlowUnits();
    void switchIntegratorUnits();

    Widgets w_;
    ws::WorkstationState &state_;
    ws::ParameterTable table_;
    GridColumnFit *fit_ = nullptr;
    QComboBox *kindList_ = nullptr;            // ComboBox2
    QMenu *menu_ = nullptr;                    // PopupMenu3
    QAction *flowUnitsItem_ = nullptr;         // VidRashod
    QAction *integratorUnitsItem_ = nullptr;   // VidIntegr
};
