// The raster map list (.dir) that names a bitmap per zoom step, and the map command of
// the settings file that names the map: any bytes as the list (and, read as code page
// 1251, as the command). What is accepted must be usable as the map window uses it:
// a name per step, and zoom values it may divide by.
#include "fuzzsupport.h"
#include "platform/codepage.h"
#include "workstation/views/mapcommand.h"
#include "workstation/views/mapstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const views::MapCommand command = views::parseMapCommand(codepage::fromCp1251(bytes));
    fuzz::require(command.path == command.path.trimmed());

    const views::RasterMapList list = views::parseRasterMapList(bytes);
    if (!list.ok)
        return 0;
    fuzz::require(!list.names.isEmpty() && size_t(list.names.size()) == list.zoomValues.size());
    views::MapState map;
    map.MapKind = views::RasterMap;
    map.rasterNames = list.names;
    map.ZoomValues = list.zoomValues;
    for (int step = 0; step < map.stepCount(); ++step) {
        fuzz::require(!map.rasterNames[step].isEmpty());
        map.ZoomIndex = views::startZoomIndex(map.stepCount(), true, step);
        fuzz::require(map.ZoomIndex == step);
        // The map window and the location picker divide by q.
        fuzz::require(map.q() != 0);
    }
    return 0;
}
