/*
 * Computes the scroll extent of the loaded map from either its vector index or its raster picture,
 * and drops the map completely.
 */
#include "workstation/views/mapstate.h"

namespace views {

int MapState::rangeX() const
{
    // The AfterSwitch kinds match neither branch and give 0.
    if (MapKind == VectorMap)
        return std::max(0, index.rangeX(zoomValue()));
    return MapKind == RasterMap ? bitmap.width() : 0;
}

int MapState::rangeY() const
{
    if (MapKind == VectorMap)
        return std::max(0, index.rangeY(zoomValue()));
    return MapKind == RasterMap ? bitmap.height() : 0;
}

void MapState::release()
{
    vectorFile.reset();
    index = VectorMapIndex();
    rasterNames.clear();
    bitmap = QImage();
    ZoomValues.clear();
    ZoomIndex = 0;
    MapKind = NoMap;
    faultReported = false;
}

} // namespace views
