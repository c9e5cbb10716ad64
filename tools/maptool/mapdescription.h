#pragma once
// A city map described in a few lines of text, written as a vector map file (.dvp).
//
//   size X Y                        bounds in map units (origin and X0, Y0 at 0, unit 1)
//   steps V1 V2 ...                 zoom values, one per zoom step (at most 9)
//   layer                           starts the next layer
//   line #RRGGBB W x y x y ...      polyline, width W (1 or 2)
//   road #EDGE #INNER x y ...       3-pixel line in EDGE with a 1-pixel line in INNER
//   area #LINE #FILL x y ...        filled polygon
//   block #LINE #FILL x y ...       filled polygon outlined in the fill colour
//   dotted | solid                  pen style for the following figures
//   text #RRGGBB x y words...       a text (code page 866 in the file) at (x, y)
// Lines starting with '#' and empty lines are skipped. Every figure is drawn at every
// zoom step; coordinates are map units, so objects at (X, Y) sit on the drawing.
#include <QByteArray>
#include <QString>

namespace maptool {

struct Result {
    bool ok = false;
    QString error;   // "строка N: ..." when not ok
    QByteArray file;
};

Result buildVectorMap(const QString &description);

} // namespace maptool
