#pragma once
// The schematic of one heat system (DrawHeatScheme) as a list of shapes: pipes with
// their flow direction, flow meters, temperature sensors and pressure taps with their
// wiring to the head that reads them, the heat computer and the value boxes coloured
// by their channel's state. The paint box only draws the list.
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace ws {

struct MeterState;

// OwnHeadAddress: the meter number's decimal digits read as a hexadecimal number,
// with the bits 0x0F000000 set (12345 gives 0x0F012345).
quint32 OwnHeadAddress(int meterNumber);

// Channel state index 0..4 selects the colour [Map] SchColor_(index + 1): 0 switched
// off, 1 no link, 2 normal, not checked or never read, 3 contract value, 4 out of limits; 5 the
// channel is not drawn. k is 1-based.
int TempChannelState(const MeterState &r, int k);
int PressChannelState(const MeterState &r, int k);
// Judged by the volume flow against the volume limits in both unit views.
int FlowChannelState(const MeterState &r, int k);

struct SchemeShape {
    enum Kind {
        Rectangle,   // frame in `pen`, filled with `brush`
        Fill,        // a filled rectangle (wires, risers, bars, tap blocks), colour `brush`
        Triangle,    // filled black polygon `corners`
        Picture,     // image `picture` (0 heat computer, 1 flow meter) stretched into the box
        Label,       // black text at (left, top), clear background
        ValueBox,    // `brush`-filled box with a black frame, black text at (left + 2, top)
    };
    Kind kind = Fill;
    int left = 0, top = 0, right = 0, bottom = 0;   // as given: right and bottom exclusive
    int pen = 0;
    int brush = 0;
    int picture = -1;
    std::array<QPoint, 3> corners{};
    QString text;

    bool operator==(const SchemeShape &o) const;
};

constexpr int kSchemeBlue = 0xFF0000;   // pipe strip, Windows colour value
constexpr int kSchemeBlack = 0x000000;
constexpr int kSchemeWhite = 0xFFFFFF;
constexpr int kSchemeUnread = 0xD3D3D3;   // a value box of a value never read

// The shapes of one panel of `width` x `height` for `record`; `hasCan` is the scheme's
// CAN-bus flag, `stateColours` the five [Map] SchColor_ colours.
std::vector<SchemeShape> heatSchemeShapes(const MeterState &record, int width, int height, bool hasCan,
                                          const std::array<int, 5> &stateColours);

// Makes the shapes of heatSchemeShapes legible on a panel `height` pixels high: shapes
// drawn twice at one place (a sensor on the meter's own head is drawn in every pipe's
// pass) are kept once; a label or value box over a flow meter's picture moves beside
// it, to its left (a sensor's name and value move as one); one that still lies over a
// picture or an earlier label or box moves
// down by its own height until it is free, or up when the panel's bottom comes first,
// and where neither has room, one width further left.
// Labels are `textWidth` wide and `lineHeight` high.
void separateSchemeTexts(std::vector<SchemeShape> &shapes, int height,
                         const std::function<int(const QString &)> &textWidth, int lineHeight);

// A value box for `text` anchored (centred) at x, from `top` to `bottom`.
SchemeShape valueBox(const QString &text, int x, int top, int bottom, int colour);

} // namespace ws
