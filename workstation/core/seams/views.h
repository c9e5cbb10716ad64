#pragma once
// What the workstation core asks of the views (object list, map, schemes). The views
// subsystem fills this in; until then the defaults do nothing and there is no map.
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

    virtual void BuildObjectList(int row, bool keepFilters) { (void)row; (void)keepFilters; }
    virtual void FillFilterCombos(bool keepSelection) { (void)keepSelection; }
    virtual void RestoreTabCaptions() {}
    virtual void TblShowExecute() {}
    virtual void MapShowExecute() {}
    virtual void ShmShowExecute() {}

    // At close: what the views keep in the settings file (filter choices, map
    // position and whether a map is loaded, the "Показать на карте" check).
    virtual void storeSettings(WorkstationSettings &s) const { (void)s; }
    // At close: the map's tables and files are released.
    virtual void releaseMap() {}
};

} // namespace ws
