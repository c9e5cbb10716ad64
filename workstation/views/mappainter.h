#pragma once
// The drawing interpreter of a vector map: the current zoom step's graphic blocks,
// then its text sections, onto any painter (the main map, the location picker, an
// image in a test). Pen and brush carry over from one paint to the next in the map's
// registers, as the drawing words leave them.
#include <QColor>
#include <QString>

class QPainter;

namespace views {

struct MapState;

constexpr int kMaxFigurePoints = 550;
constexpr int kMaxTextChars = 49;

// Bits 0-4 red, 5-9 green, 10-14 blue, each shifted left by 3; bit 15 ignored.
QColor Rgb555ToColor(quint16 word);

enum class MapPaintFault {
    None,
    Graphic,   // unknown graphic word, oversized figure, command past the block's words
    Text,      // unknown text word, oversized text, command past the section's words
};

// Draws the current zoom step of the vector map in `map`; the rest of the map is
// skipped at the first fault.
MapPaintFault paintVectorStep(MapState &map, QPainter &painter);

// The message of a fault ("Error graphic comand" / "Error text comand"), or an empty
// text when there is none or this map's fault has been reported already.
QString takeFaultMessage(MapState &map, MapPaintFault fault);

} // namespace views
