#pragma once
// What the workstation core asks of the views (object list, map, schemes). The views
// subsystem fills this in; until then the defaults do nothing and there is no map.
#include "platform/cell.h"

#include <QString>

namespace ws {

struct WorkstationSettings;

class ViewsSeam {
public:
    virtual ~ViewsSeam() = default;

    // Map command: a map path, optionally followed by " /d" (then also start the
    // exchange program). A loaded map switches monitoring on.
    virtual void LoadMap(const QString &mapCommand) { (void)mapCommand; }
    // 0 no map, 1 vector map, 2 raster map list.
    virtual int mapKind() const { return 0; }

    // Rebuilds the list and selects `row`; `showAll` ignores the filters (the first
    // build at start, before the filter lists exist).
    virtual void BuildObjectList(int row, bool showAll) { (void)row; (void)showAll; }
    virtual void FillFilterCombos(bool keepSelection) { (void)keepSelection; }
    // Around a database edit: the list's place (the selected object, the open groups)
    // is taken before it, and the refill that follows it gives the place back.
    virtual void rememberListPlace() {}
    virtual void restoreListPlaceAtNextRefill() {}
    virtual void RestoreTabCaptions() {}
    // Captions of the flow and integrator columns of the object and errors lists, as
    // F_rashod and F_integr choose.
    virtual void SetFlowColumnCaptions() {}
    virtual void SetIntegratorColumnCaptions() {}
    virtual void showTableView() {}
    virtual void showMapView() {}
    virtual void showSchemesView() {}

    // Monitoring's refresh (Timer2) and the pass take-over. All read the shown set.
    virtual void FillRvlTable() {}
    virtual void RefreshObjectListTexts() {}
    virtual void RefreshObjectListValues() {}
    virtual void DrawMapObjects() {}
    virtual void RefreshGroupsAndErrors() {}
    virtual void UpdateSchemeCaptions() {}
    // ShowCurrentObject(1, selected row, 0): parameter table, scheme page and the map
    // marker of the selected object.
    virtual void ShowCurrentObject(int value, int row, int kind) { (void)value; (void)row; (void)kind; }
    // The map panel repainted.
    virtual void repaintMap() {}
    // The map's hint switched on when the mouse rests on a map object.
    virtual void showMapHintIfHovering() {}
    // Text of a cell of the object list (StringGrid1); column 1 of an object row holds
    // the index of its state record, column 6 the meter number. Empty when none.
    virtual QString objectListCell(Cell at) const { (void)at; return QString(); }

    // WM_RVL_LIST reply of the exchange program (lParam 0: the valve list was read).
    virtual void OnRvlListMessage(qint64 wParam, qint64 lParam) { (void)wParam; (void)lParam; }

    // At close: what the views keep in the settings file (filter choices, map
    // position and whether a map is loaded, the "Показать на карте" check).
    virtual void storeSettings(WorkstationSettings &s) const { (void)s; }
    // At close: the map's tables and files are released.
    virtual void releaseMap() {}
};

} // namespace ws
