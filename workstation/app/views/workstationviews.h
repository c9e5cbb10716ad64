#pragma once
// The views as the core sees them: the object list and the city map behind one seam.
// Map calls go to the map; the rest to the object list, which tells the map the
// object its selection shows.
#include "workstation/core/seams/views.h"

#include <memory>

class CityMap;
class ObjectEditing;
class ValveTab;

class WorkstationViews : public ws::ViewsSeam {
public:
    WorkstationViews() = default;
    void setObjectList(std::unique_ptr<ws::ViewsSeam> list) { list_ = std::move(list); }
    void setMap(CityMap *map) { map_ = map; }
    // The object editor (valve-list replies) and the valve tab, once they exist.
    void setObjectEditing(ObjectEditing *editing, ValveTab *valves)
    {
        editing_ = editing;
        valves_ = valves;
    }
    ws::ViewsSeam &objectList() { return *list_; }
    CityMap *map() const { return map_; }

    void LoadMap(const QString &mapCommand) override;
    int mapKind() const override;
    void BuildObjectList(int row, bool keepFilters) override { list_->BuildObjectList(row, keepFilters); }
    void FillFilterCombos(bool keepSelection) override { list_->FillFilterCombos(keepSelection); }
    void rememberListPlace() override { list_->rememberListPlace(); }
    void restoreListPlaceAtNextRefill() override { list_->restoreListPlaceAtNextRefill(); }
    void RestoreTabCaptions() override { list_->RestoreTabCaptions(); }
    void SetFlowColumnCaptions() override { list_->SetFlowColumnCaptions(); }
    void SetIntegratorColumnCaptions() override { list_->SetIntegratorColumnCaptions(); }
    void showTableView() override { list_->showTableView(); }
    void showMapView() override;
    void showSchemesView() override { list_->showSchemesView(); }
    void FillRvlTable() override;
    void RefreshObjectListTexts() override { list_->RefreshObjectListTexts(); }
    void RefreshObjectListValues() override { list_->RefreshObjectListValues(); }
    void DrawMapObjects() override;
    void RefreshGroupsAndErrors() override { list_->RefreshGroupsAndErrors(); }
    void UpdateSchemeCaptions() override { list_->UpdateSchemeCaptions(); }
    void ShowCurrentObject(int value, int row, int kind) override { list_->ShowCurrentObject(value, row, kind); }
    void repaintMap() override;
    void showMapHintIfHovering() override { list_->showMapHintIfHovering(); }
    QString objectListCell(Cell at) const override { return list_->objectListCell(at); }
    void OnRvlListMessage(qint64 wParam, qint64 lParam) override;
    void storeSettings(ws::WorkstationSettings &s) const override;
    void releaseMap() override;

private:
    std::unique_ptr<ws::ViewsSeam> list_ = std::make_unique<ws::NoViews>();
    CityMap *map_ = nullptr;
    ObjectEditing *editing_ = nullptr;
    ValveTab *valves_ = nullptr;
};
