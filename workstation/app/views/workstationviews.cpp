/*
 * Passes the core's view calls on to the object list, the map, the valve tab or the object editor.
 * The last three are plain pointers that are not deleted here and may still be null, in which case
 * their calls do nothing. The list is called unchecked, so it must never be set to null.
 */
#include "workstation/app/views/workstationviews.h"

#include "workstation/app/views/citymap.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/valvetab.h"

#include <QScrollArea>

void WorkstationViews::LoadMap(const QString &mapCommand)
{
    if (map_)
        map_->LoadMap(mapCommand);
}

int WorkstationViews::mapKind() const
{
    // Without a map the kind reads as 0.
    return map_ ? map_->mapKind() : 0;
}

void WorkstationViews::showMapView()
{
    list_->showMapView();
    if (map_)
        map_->showMapView();
}

void WorkstationViews::DrawMapObjects()
{
    list_->DrawMapObjects();
    if (map_)
        map_->DrawMapObjects();
}

void WorkstationViews::repaintMap()
{
    if (map_)
        map_->repaintMap();
}

void WorkstationViews::storeSettings(ws::WorkstationSettings &s) const
{
    // Both write into the same settings object, the map after the list.
    list_->storeSettings(s);
    if (map_)
        map_->storeSettings(s);
}

void WorkstationViews::releaseMap()
{
    if (map_)
        map_->releaseMap();
}

void WorkstationViews::FillRvlTable()
{
    if (valves_)
        valves_->FillRvlTable();
}

void WorkstationViews::OnRvlListMessage(qint64 wParam, qint64 lParam)
{
    if (editing_)
        editing_->OnRvlListMessage(wParam, lParam);
}
