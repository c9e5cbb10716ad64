#pragma once
// What the workstation core asks of the views (object list, map, schemes). The views
// subsystem fills this in; NoViews stands for none.
#include "platform/cell.h"

#include <QString>

namespace ws {

struct WorkstationSettings;

class ViewsSeam {
public:
    virtual ~ViewsSeam() = default;

    // Map command: a map path, optionally followed by " /d" (then also start the
    // exchange program). A loaded map switches monitoring on.
    virtual void LoadMap(const QString &mapCommand) = 0;
    // 0 no map, 1 vector map, 2 raster map list.
    virtual int mapKind() const = 0;

    // Rebuilds the list and selects `row`; `showAll` ignores the filters (the first
    // build at start, before the filter lists exist).
    virtual void BuildObjectList(int row, bool showAll) = 0;
    virtual void FillFilterCombos(bool keepSelection) = 0;
    // Around a database edit: the list's place (the selected object, the open groups)
    // is taken before it, and the refill that follows it gives the place back.
    virtual void rememberListPlace() = 0;
    virtual void restoreListPlaceAtNextRefill() = 0;
    virtual void RestoreTabCaptions() = 0;
    // Captions of the flow and integrator columns of the object and errors lists, as
    // F_rashod and F_integr choose.
    virtual void SetFlowColumnCaptions() = 0;
    virtual void SetIntegratorColumnCaptions() = 0;
    virtual void showTableView() = 0;
    virtual void showMapView() = 0;
    virtual void showSchemesView() = 0;

    // Monitoring's refresh (Timer2) and the pass take-over. All read the shown set.
    virtual void FillRvlTable() = 0;
    virtual void RefreshObjectListTexts() = 0;
    virtual void RefreshObjectListValues() = 0;
    virtual void DrawMapObjects() = 0;
    virtual void RefreshGroupsAndErrors() = 0;
    virtual void UpdateSchemeCaptions() = 0;
    // ShowCurrentObject(1, selected row, 0): parameter table, scheme page and the map
    // marker of the selected object.
    virtual void ShowCurrentObject(int value, int row, int kind) = 0;
    // The map panel repainted.
    virtual void repaintMap() = 0;
    // The map's hint switched on when the mouse rests on a map object.
    virtual void showMapHintIfHovering() = 0;
    // Text of a cell of the object list (StringGrid1); column 1 of an object row holds
    // the index of its state record, column 6 the meter number. Empty when none.
    virtual QString objectListCell(Cell at) const = 0;

    // WM_RVL_LIST reply of the exchange program (lParam 0: the valve list was read).
    virtual void OnRvlListMessage(qint64 wParam, qint64 lParam) = 0;

    // At close: what the views keep in the settings file (filter choices, map
    // position and whether a map is loaded, the "Показать на карте" check).
    virtual void storeSettings(WorkstationSettings &s) const = 0;
    // At close: the map's tables and files are released.
    virtual void releaseMap() = 0;
};

// A workstation without views (a headless host, or a test that does not look at
// them): nothing is shown, there is no map and the object list has no cells.
class NoViews : public ViewsSeam {
public:
    void LoadMap(const QString &mapCommand) override { (void)mapCommand; }
    int mapKind() const override { return 0; }
    void BuildObjectList(int row, bool showAll) override { (void)row; (void)showAll; }
    void FillFilterCombos(bool keepSelection) override { (void)keepSelection; }
    void rememberListPlace() override {}
    void restoreListPlaceAtNextRefill() override {}
    void RestoreTabCaptions() override {}
    void SetFlowColumnCaptions() override {}
    void SetIntegratorColumnCaptions() override {}
    void showTableView() override {}
    void showMapView() override {}
    void showSchemesView() override {}
    void FillRvlTable() override {}
    void RefreshObjectListTexts() override {}
    void RefreshObjectListValues() override {}
    void DrawMapObjects() override {}
    void RefreshGroupsAndErrors() override {}
    void UpdateSchemeCaptions() override {}
    void ShowCurrentObject(int value, int row, int kind) override { (void)value; (void)row; (void)kind; }
    void repaintMap() override {}
    void showMapHintIfHovering() override {}
    QString objectListCell(Cell at) const override { (void)at; return QString(); }
    void OnRvlListMessage(qint64 wParam, qint64 lParam) override { (void)wParam; (void)lParam; }
    void storeSettings(WorkstationSettings &s) const override { (void)s; }
    void releaseMap() override {}
};

} // namespace ws
