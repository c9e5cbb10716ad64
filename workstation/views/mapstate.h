#pragma once
// The loaded map, shared by the main window's map and the location picker: its kind,
// the zoom steps, the open vector file with its index or the raster step bitmaps, and
// the drawing registers the painter carries from one paint to the next.
#include "workstation/views/vectormap.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

namespace views {

enum MapKindValue {
    NoMap = 0,
    VectorMap = 1,
    RasterMap = 2,
    // Only while a database switch asks whether to reload the map.
    VectorMapAfterSwitch = 3,
    RasterMapAfterSwitch = 4,
};

// Pen and brush of the map canvas as the drawing commands leave them.
struct MapRegisters {
    bool dotted = false;                 // style of the last 0x5A01
    QColor lineColour = Qt::black;
    QColor fillColour = Qt::white;
    QColor textColour = Qt::black;
    QColor penColour = Qt::black;
    QColor brushColour = Qt::white;
    bool penDotted = false;
    bool brushClear = false;
};

struct MapState {
    int MapKind = NoMap;
    int ZoomIndex = 0;
    std::vector<qint16> ZoomValues;

    // Vector map.
    std::unique_ptr<QFile> vectorFile;
    VectorMapIndex index;
    // Raster map: names of the step bitmaps, their folder, the current step's picture.
    QStringList rasterNames;
    QString MapPath;
    QImage bitmap;

    MapRegisters registers;
    // A drawing fault of this map has been reported (once per loaded map).
    bool faultReported = false;

    int stepCount() const { return int(ZoomValues.size()); }
    int zoomValue() const
    {
        return ZoomIndex >= 0 && ZoomIndex < stepCount() ? ZoomValues[size_t(ZoomIndex)] : 32767;
    }
    // q: map units per pixel at the current step.
    int q() const { return unitsPerPixel(zoomValue()); }
    bool loaded() const { return MapKind == VectorMap || MapKind == RasterMap; }
    // Scroll ranges of the current step (vector: from the bounds; raster: the bitmap).
    int rangeX() const;
    int rangeY() const;
    // Drops the map: file closed, bitmap freed, MapKind 0.
    void release();
};

} // namespace views
