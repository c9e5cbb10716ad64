/*
 * Turns one MeterState into a list of drawing shapes for the heat scheme and moves overlapping
 * texts apart. heatSchemeShapes places pipes, flow meters, sensors and wires by formula from the
 * panel size and colours the values by the channel state functions, without regard to texts that
 * collide or repeat. separateSchemeTexts takes such a list, drops repeated shapes and shifts
 * labels and value boxes to free places. It knows pipes, flow meters and sensor names by brush,
 * picture number, first letter and position in the list, so code that pushes shapes has to keep
 * these signs.
 */
#include "workstation/views/schemedrawing.h"

#include "database/schemecodes.h"
#include "platform/numformat.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"
#include "workstation/views/parametertable.h"

#include <QRect>

#include <algorithm>
#include <optional>

namespace ws {

namespace {

bool bit(int word, int n)
{
    return (unsigned(word) >> n) & 1u;
}

// 4 when the value is out of its limits (or does not compare), else 2.
int limitState(float value, float min, float max)
{
    return value > max || !(value >= min) ? 4 : 2;
}

SchemeShape box(SchemeShape::Kind kind, int l, int t, int r, int b, int brush, int pen = kSchemeBlack)
{
    SchemeShape s;
    s.kind = kind;
    s.left = l, s.top = t, s.right = r, s.bottom = b;
    s.brush = brush;
    s.pen = pen;
    return s;
}

SchemeShape wire(int l, int t, int r, int b)
{
    return box(SchemeShape::Fill, l, t, r, b, kSchemeBlack);
}

SchemeShape triangle(QPoint a, QPoint b, QPoint c)
{
    SchemeShape s;
    s.kind = SchemeShape::Triangle;
    s.corners = {a, b, c};
    s.brush = kSchemeBlack;
    return s;
}

SchemeShape label(const QString &text, int x, int y)
{
    SchemeShape s;
    s.kind = SchemeShape::Label;
    s.left = x, s.top = y;
    s.text = text;
    return s;
}

SchemeShape picture(int index, int l, int t, int r, int b)
{
    SchemeShape s = box(SchemeShape::Picture, l, t, r, b, 0);
    s.picture = index;
    return s;
}

bool isText(const SchemeShape &s)
{
    return s.kind == SchemeShape::Label || s.kind == SchemeShape::ValueBox;
}

// The area a shape covers, as given (right and bottom exclusive).
QRect area(const SchemeShape &s)
{
    // QRect built from two points includes its bottom right corner, hence the - 1: left 25 and
    // right 35 give a width of 10. The min and max allow for shapes given with swapped edges.
    return QRect(QPoint(std::min(s.left, s.right), std::min(s.top, s.bottom)),
                 QPoint(std::max(s.left, s.right) - 1, std::max(s.top, s.bottom) - 1));
}

// A label is placed by its left and top alone.
void moveShape(SchemeShape &s, int dx, int dy)
{
    s.left += dx, s.top += dy;
    if (s.kind != SchemeShape::Label)
        s.right += dx, s.bottom += dy;
}

// The nearest free place for `text` inside the panel: straight below it, else straight
// above it, in steps of its own height; where that column is full, the same a width
// further left. None when there is none.
std::optional<QRect> freePlace(const QRect &text, int height, const std::function<bool(const QRect &)> &blocked)
{
    const auto fits = [&](const QRect &r) { return r.top() >= 0 && r.bottom() < height && !blocked(r); };
    // The first candidate is the text's own place, so a free text does not move. The whole way
    // down is tried before the way up, even if a place above is closer. The steps are the text's
    // own width and height, which must be above zero for the loops to advance.
    for (QRect column = text; column.left() >= 0; column.translate(-text.width(), 0)) {
        for (QRect r = column; r.top() < height; r.translate(0, text.height()))
            if (fits(r))
                return r;
        for (QRect r = column.translated(0, -text.height()); r.bottom() >= 0; r.translate(0, -text.height()))
            if (fits(r))
                return r;
    }
    return std::nullopt;
}

} // namespace

void separateSchemeTexts(std::vector<SchemeShape> &shapes, int height,
                         const std::function<int(const QString &)> &textWidth, int lineHeight)
{
    // heatSchemeShapes goes through the sensors once per pipe, so one on the meter's own head
    // arrives as several equal copies. Without dropping them, the second copy of a text would be
    // pushed away from the first and shown twice.
    std::vector<SchemeShape> kept;
    for (const SchemeShape &s : shapes)
        if (std::find(kept.begin(), kept.end(), s) == kept.end())
            kept.push_back(s);
    std::vector<QRect> pictures, flowMeters, pipes, texts;
    for (const SchemeShape &s : kept)
        if (s.kind == SchemeShape::Picture) {
            pictures.push_back(area(s));
            // Picture 1 is the flow meter. Its areas are kept apart as well, because texts are
            // first moved out to its left side before a free place is searched.
            if (s.picture == 1)
                flowMeters.push_back(area(s));
        } else if (s.kind == SchemeShape::Rectangle && s.brush == kSchemeWhite) {
            pipes.push_back(area(s));
        }
    // A text moved clear of another does not land across a pipe's lines while the panel
    // has room elsewhere; one that only touches a pipe's edge with its line's spare
    // pixels stays where the scheme puts it.
    std::vector<QRect> pipeLines;
    for (const QRect &pipe : pipes)
        pipeLines.push_back(pipe.adjusted(0, 2, 0, -2));
    const auto blocked = [&](const QRect &r) {
        const auto hits = [&r](const QRect &other) { return other.intersects(r); };
        return std::any_of(pictures.begin(), pictures.end(), hits) || std::any_of(texts.begin(), texts.end(), hits);
    };
    const auto blockedOrOnAPipe = [&](const QRect &r) {
        const auto hits = [&r](const QRect &other) { return other.intersects(r); };
        return blocked(r) || std::any_of(pipeLines.begin(), pipeLines.end(), hits);
    };
    // A label has no right or bottom edge of its own, so its area comes from the measured text
    // width and the line height.
    const auto covered = [&](const SchemeShape &s) {
        return s.kind == SchemeShape::Label ? QRect(s.left, s.top, textWidth(s.text), lineHeight) : area(s);
    };
    // Texts are settled in list order: each one placed joins `texts` and blocks those after it, so
    // earlier texts keep their places and later ones give way.
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!isText(kept[i]))
            continue;
        // A sensor's name and its value move together, keeping their places to each other.
        const bool sensor = kept[i].kind == SchemeShape::Label && i + 1 < kept.size()
                            && kept[i + 1].kind == SchemeShape::ValueBox
                            && (kept[i].text.startsWith(QLatin1Char('t')) || kept[i].text.startsWith(QLatin1Char('P')));
        const size_t last = sensor ? i + 1 : i;
        QRect r = covered(kept[i]);
        if (sensor)
            r = r.united(covered(kept[last]));
        for (const QRect &meter : flowMeters)
            if (r.intersects(meter)) {
                // Moves the text as a whole until its right edge lies 2 pixels left of the
                // picture's left edge.
                r.moveRight(meter.left() - 2);
                // A flow's name put out beside its meter would lie across the pipe:
                // it goes just above it, a little clear of its line.
                for (const QRect &pipe : pipes)
                    if (r.intersects(pipe))
                        r.moveBottom(pipe.top() - 3);
            }
        // A place clear of the pipes is preferred, and one across a pipe is the second choice. If
        // both searches fail the text stays at r, overlapping or not.
        std::optional<QRect> free = freePlace(r, height, blockedOrOnAPipe);
        if (!free)
            free = freePlace(r, height, blocked);
        const QRect placed = free.value_or(r);
        // The shift is measured from the unmoved texts, so it also holds the move out of a flow
        // meter's picture made above.
        const QPoint offset = placed.topLeft() - covered(kept[i]).united(covered(kept[last])).topLeft();
        for (size_t k = i; k <= last; ++k) {
            moveShape(kept[k], offset.x(), offset.y());
            texts.push_back(covered(kept[k]));
        }
        // Together with the loop's own step this passes over the value box already moved with its
        // name.
        i = last;
    }
    shapes = std::move(kept);
}

// separateSchemeTexts drops shapes that compare equal, so a field added to SchemeShape must be
// compared here too, or shapes differing only in it would be lost.
bool SchemeShape::operator==(const SchemeShape &o) const
{
    return kind == o.kind && left == o.left && top == o.top && right == o.right && bottom == o.bottom
           && pen == o.pen && brush == o.brush && picture == o.picture && corners == o.corners && text == o.text;
}

// The decimal digits are read as hexadecimal: 12345 gives 0x0F012345, the same form meterOwnHead
// gives for a number's text. A negative number or one of more than eight digits fails the
// conversion and leaves 0x0F000000.
quint32 OwnHeadAddress(int meterNumber)
{
    bool ok = false;
    const quint32 digits = QString::number(meterNumber).toUInt(&ok, 16);
    return 0x0F000000u | (ok ? digits : 0u);
}

// Results 0 to 4 are indexes into the scheme's state colours: 0 switched off, 1 no link, 2 in
// order or not judged, 3 contract value, 4 outside the limits. 5 means a programmed channel, which
// heatSchemeShapes does not draw. With IbErrors bit 28, TempCount 3 and a programmed count of 2,
// t2 and t3 give 5.
int TempChannelState(const MeterState &r, int k)
{
    if (r.SwitchedOff)
        return 0;
    if (r.NoAnswer)
        return 1;
    if (!r.ValuesRead)
        return 2;   // nothing read, nothing judged
    if (bit(r.ControlMask, ControlBits::T1 - 1 + k))
        return 2;
    if (bit(r.ExchangeFlags, 24 + k) || (k == 2 && bit(r.ExchangeFlags, 18)))
        return 3;
    if (bit(r.IbErrors, 28) && k > r.TempCount - programmedCount(r.SchemeCode))
        return 5;
    const size_t l = size_t(k == 4 ? 2 : k - 1);   // t4 is judged by t3's limits
    return limitState(r.t[size_t(k - 1)], r.tmin[l], r.tmax[l]);
}

int PressChannelState(const MeterState &r, int k)
{
    if (r.SwitchedOff)
        return 0;
    if (r.NoAnswer)
        return 1;
    if (!r.ValuesRead)
        return 2;   // nothing read, nothing judged
    if (bit(r.ControlMask, ControlBits::P1 - 1 + k))
        return 2;
    if (bit(r.ExchangeFlags, 10 + k) || bit(r.ExchangeFlags, 13 + k))
        return 3;
    if (bit(r.IbErrors, 29) || (bit(r.IbErrors, 30) && k > r.PressCount - programmedCount(r.SchemeCode)))
        return 5;
    const size_t i = size_t(k - 1);
    return limitState(r.P[i], r.Pmin[i], r.Pmax[i]);
}

int FlowChannelState(const MeterState &r, int k)
{
    // The same bit pairs stand in ParameterTable::writeBlock; both places must change together.
    static const int contractBits[3][2] = {{19, 20}, {21, 22}, {29, 30}};
    if (r.SwitchedOff)
        return 0;
    if (r.NoAnswer)
        return 1;
    if (!r.ValuesRead)
        return 2;   // nothing read, nothing judged
    if (bit(r.ControlMask, ControlBits::G1 - 1 + k))
        return 2;
    const size_t i = size_t(k - 1);
    if (bit(r.ExchangeFlags, contractBits[i][0]) || bit(r.ExchangeFlags, contractBits[i][1]))
        return 3;
    return limitState(r.G[i], r.Gmin[i], r.Gmax[i]);
}

SchemeShape valueBox(const QString &text, int x, int top, int bottom, int colour)
{
    // Four pixels to each side per character: "65.30" gives a box 40 wide, centred on x.
    const int half = 4 * int(text.size());
    SchemeShape s = box(SchemeShape::ValueBox, x - half, top, x + half, bottom, colour);
    s.text = text;
    return s;
}

// Each sensor is joined to the device its source address names, either the meter's own head or a
// flow meter's head; a sensor with any other source is left out. The number of pipes is the larger
// of pressure and flow counts, and with neither the list comes back empty, even if there are
// temperatures.
std::vector<SchemeShape> heatSchemeShapes(const MeterState &r, int W, int H, bool hasCan,
                                          const std::array<int, 5> &stateColours)
{
    std::vector<SchemeShape> shapes;
    const int temps = std::clamp(r.TempCount, 0, 4);
    const int presses = std::clamp(r.PressCount, 0, 3);
    const int flows = std::clamp(r.FlowCount, 0, 3);
    const int pipes = std::max(presses, flows);
    // Sensor columns share the width between the meter box and the flow meters: W 750 gives a step
    // of 100, t1 to t3 at x 100, 200 and 300, and P1 to P3 at 400, 500 and 600. With H 400 the
    // three pipes start at y 133, 233 and 333.
    const int step = (W - 250) / 5;
    const auto y = [H](int i) { return H / 3 + (i * H) / 4; };
    const quint32 own = OwnHeadAddress(r.Number);
    const auto colour = [&stateColours](int state) { return stateColours[size_t(std::clamp(state, 0, 4))]; };
    const bool lowerFlowMeters = r.SchemeCode == schemecode::M1v;
    // A heat system the exchange program never read values of: its boxes stand empty,
    // as wide as a reading, so no 0 is shown that the meter never said, and neutral
    // grey, so none looks like a value in order; without a link, in the no-link colour.
    const auto reading = [&r](const QString &text, int x, int top, int bottom, int colour) {
        // The box is built from the full text and emptied afterwards, since valueBox takes its
        // width from the text length.
        SchemeShape s = valueBox(text, x, top, bottom, colour);
        if (!r.ValuesRead) {
            s.text.clear();
            if (!r.NoAnswer && !r.SwitchedOff)
                s.brush = kSchemeUnread;
        }
        return s;
    };

    for (int i = 0; i < pipes; ++i) {
        const int yi = y(i);
        shapes.push_back(box(SchemeShape::Rectangle, 25, yi, W - 25, yi + 10, kSchemeWhite));
        shapes.push_back(box(SchemeShape::Rectangle, 25, yi + 5, W - 25, yi + 7, kSchemeBlue, kSchemeBlue));
        if (i == 0) {
            shapes.push_back(wire(5, yi + 5, 15, yi + 6));
            shapes.push_back(triangle({15, yi + 1}, {15, yi + 9}, {21, yi + 5}));
        } else if (i == 1) {
            shapes.push_back(wire(10, yi + 5, 20, yi + 6));
            shapes.push_back(triangle({10, yi + 1}, {10, yi + 9}, {4, yi + 5}));
        }
    }

    for (int i = 0; i < pipes; ++i) {
        // For this scheme code the flow meters are drawn one row lower. Only the position follows
        // `row`; values, sources and states still go by i.
        const int row = lowerFlowMeters ? i + 1 : i;
        const int yr = y(row);
        const quint32 flowSource = quint32(r.FlowSource[size_t(i)]);
        if (i < flows) {
            shapes.push_back(picture(1, W - 140, yr - 65, W - 60, yr + 35));
            // With CAN the flow meters share one vertical wire that ends on the common line at y
            // 37, drawn at the end. Without it each has its own wire to the meter, moved by 10
            // pixels across and 4 up per row to keep them apart.
            if (hasCan) {
                shapes.push_back(wire(W - 70, yr - 35, W - 50, yr - 36));
                shapes.push_back(wire(W - 50, 37, W - 47, yr - 35));
            } else {
                shapes.push_back(wire(W - 70, yr - 35, W - 60 + 10 * row, yr - 36));
                shapes.push_back(wire(W - 60 + 10 * row, 29 - 4 * row, W - 59 + 10 * row, yr - 35));
                shapes.push_back(wire(80, 29 - 4 * row, W - 60 + 10 * row, 30 - 4 * row));
            }
            shapes.push_back(label(QStringLiteral("G%1").arg(i + 1), W - 110, yr - 3));
            // The head address as at least six hexadecimal digits: 0x1A2B is shown as 001A2B.
            shapes.push_back(label(QStringLiteral("%1").arg(flowSource, 6, 16, QLatin1Char('0')).toUpper(), W - 125, yr - 48));
            shapes.push_back(reading(numfmt::formatFloat(QStringLiteral("0.00000"), r.G[size_t(i)]), W - 100, yr - 33,
                                      yr - 18, colour(FlowChannelState(r, i + 1))));
        }
        // Zero stands for no flow head; without this test a sensor whose source is 0 would be
        // joined to it.
        const bool onFlowHead = flowSource != 0;

        for (int n = 0; n < temps; ++n) {
            const int state = TempChannelState(r, n + 1);
            if (state == 5)
                continue;
            const int x = n * step + 100;
            const int yn = y(n);
            const quint32 source = quint32(r.TempSource[size_t(n)]);
            bool below = true;   // label and value below the pipe
            if (source == own) {
                shapes.push_back(wire(80, 52 - 4 * n, x, 53 - 4 * n));
                shapes.push_back(wire(x, 52 - 4 * n, x + 1, yn - 7));
                shapes.push_back(triangle({x, yn - 1}, {x - 4, yn - 7}, {x + 4, yn - 7}));
            } else if (onFlowHead && source == flowSource) {
                shapes.push_back(wire(x, yr + 5 * n - 48, W - 130, yr + 5 * n - 47));
                // A sensor on a pipe above the flow meter's row is wired from under its pipe, so
                // its texts go above; otherwise the wire leaves upwards and the texts stay below.
                // With H 400, n 0 and row 1, the wire runs from y 144 down to 185.
                if (n < row) {
                    below = false;
                    shapes.push_back(wire(x, yn + 11, x + 1, yr + 5 * n - 48));
                    shapes.push_back(triangle({x, yn + 11}, {x - 4, yn + 17}, {x + 4, yn + 17}));
                } else {
                    shapes.push_back(wire(x, yn - 7, x + 1, yr + 5 * n - 48));
                    shapes.push_back(triangle({x, yn - 1}, {x - 4, yn - 7}, {x + 4, yn - 7}));
                }
            } else {
                continue;
            }
            // Bit 25 + n is the contract flag TempChannelState tests as 24 + k, with n counted
            // from 0. The longer name starts 8 pixels further left.
            const bool contract = bit(r.ExchangeFlags, 25 + n);
            const QString name = QStringLiteral("t%1").arg(n + 1) + (contract ? QStringLiteral("(д)") : QString());
            shapes.push_back(label(name, contract ? x - 12 : x - 4, below ? yn + 10 : yn - 15));
            shapes.push_back(reading(numfmt::formatFloat(QStringLiteral("0.00"), r.t[size_t(n)]), x,
                                      below ? yn + 25 : yn - 35, below ? yn + 40 : yn - 20, colour(state)));
        }

        for (int n = 0; n < presses; ++n) {
            const int state = PressChannelState(r, n + 1);
            if (state == 5)
                continue;
            // Pressures take the columns from the fourth on, which t4 shares with P1; the two
            // differ in height, as each stands on its own pipe's row.
            const int x = (n + 3) * step + 100;
            const int yn = y(n);
            const quint32 source = quint32(r.PressSource[size_t(n)]);
            bool below = true;
            if (source == own) {
                shapes.push_back(wire(80, 40 - 4 * n, x, 41 - 4 * n));
                shapes.push_back(wire(x, 40 - 4 * n, x + 1, yn - 4));
                shapes.push_back(wire(x - 4, yn - 4, x + 4, yn - 2));
            } else if (onFlowHead && source == flowSource) {
                shapes.push_back(wire(x, yr + 5 * n - 33, W - 130, yr + 5 * n - 32));
                // The same choice of side as for the temperatures, with a flat bar in place of the
                // arrow head.
                if (n < row) {
                    below = false;
                    shapes.push_back(wire(x, yn + 14, x + 1, yr + 5 * n - 33));
                    shapes.push_back(wire(x - 4, yn + 14, x + 4, yn + 16));
                } else {
                    shapes.push_back(wire(x, yn - 4, x + 1, yr + 5 * n - 33));
                    shapes.push_back(wire(x - 4, yn - 4, x + 4, yn - 2));
                }
            } else {
                continue;
            }
            const bool contract = bit(r.ExchangeFlags, 11 + n) || bit(r.ExchangeFlags, 14 + n);
            const QString name = QStringLiteral("P%1").arg(n + 1) + (contract ? QStringLiteral("(д)") : QString());
            shapes.push_back(label(name, contract ? x - 15 : x - 7, below ? yn + 10 : yn - 15));
            shapes.push_back(reading(numfmt::formatFloat(QStringLiteral("0.00"), r.P[size_t(n)]), x,
                                      below ? yn + 25 : yn - 35, below ? yn + 40 : yn - 20, colour(state)));
        }
    }

    // The meter's box spans x 0 to 80, where the wires of its own sensors end.
    if (pipes > 0) {
        shapes.push_back(box(SchemeShape::Rectangle, 0, 20, 80, 120, kSchemeWhite));
        shapes.push_back(picture(0, 1, 21, 79, 119));
        if (hasCan) {
            shapes.push_back(wire(80, 37, W - 50, 38));
            shapes.push_back(label(QStringLiteral("CAN"), W - 40, 50));
        }
    }
    return shapes;
}

} // namespace ws
