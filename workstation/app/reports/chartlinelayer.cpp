/*
 * Paints a chart's lines as a child item above the QChart, mapping each line's points through the
 * limits of the bottom and left axes every time it paints. forEachRun cuts a line at its null
 * points, and the flat painter and the 3D painter both draw one run at a time from it. plot_ is a
 * copy of the plot area that boundingRect relies on, while painting and hit testing read the live
 * area through mapping(). Code that alters lines() from outside has to call changed() to get a
 * repaint. Switching the 3D view goes through setDepthView, which also refits the plot area.
 */
#include "workstation/app/reports/chartlinelayer.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// An axis's limits as numbers: milliseconds for a date-time axis.
bool axisLimits(QAbstractAxis *axis, double &low, double &high)
{
    // The casts give null for a null axis too, so a missing axis ends in false and mapping() keeps
    // its defaults.
    if (auto *time = qobject_cast<QDateTimeAxis *>(axis)) {
        low = double(time->min().toMSecsSinceEpoch());
        high = double(time->max().toMSecsSinceEpoch());
        return true;
    }
    if (auto *value = qobject_cast<QValueAxis *>(axis)) {
        low = value->min();
        high = value->max();
        return true;
    }
    return false;
}

// The axis the values are drawn against: the bottom or the left one.
QAbstractAxis *firstAxis(QChart *chart, Qt::Orientation orientation)
{
    // An axis on the top or the right is passed over; with no match the result is null, which
    // axisLimits and axisTicks accept.
    const Qt::Alignment side = orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft;
    for (QAbstractAxis *axis : chart->axes(orientation))
        if (axis->alignment() == side)
            return axis;
    return nullptr;
}

// The layer is the context of each connection, so the connections end with it. A category axis is
// a QValueAxis and takes the second branch.
void connectAxis(QAbstractAxis *axis, ChartLineLayer *layer)
{
    if (auto *time = qobject_cast<QDateTimeAxis *>(axis))
        QObject::connect(time, &QDateTimeAxis::rangeChanged, layer, [layer] { layer->changed(); });
    else if (auto *value = qobject_cast<QValueAxis *>(axis))
        QObject::connect(value, &QValueAxis::rangeChanged, layer, [layer] { layer->changed(); });
}

// Calls `run` with each unbroken run of mapped points.
template <typename Map, typename Run>
void forEachRun(const reports::ChartPoints &points, const Map &map, std::vector<QPointF> &buffer, Run run)
{
    // The buffer belongs to the caller and is reused for each run, so `run` must copy points it
    // wants to keep. Points A, B, null, null, C give the runs {A, B} and {C}; an empty run is not
    // reported.
    buffer.clear();
    for (const reports::ChartPoint &p : points) {
        if (p.null) {
            if (!buffer.empty())
                run(buffer);
            buffer.clear();
            continue;
        }
        buffer.push_back(map(p.x, p.y));
    }
    if (!buffer.empty())
        run(buffer);
}

// A wide pen strokes a long polyline in time that grows faster than its length; pieces
// of a few dozen points, each starting where the last ended, draw the same line.
void drawInPieces(QPainter *painter, const std::vector<QPointF> &points)
{
    constexpr size_t kPiece = 48;
    // With 100 points the pieces cover 0-48, 48-96 and 96-99. Testing from + 1 keeps an empty
    // vector from wrapping below zero and stops before a piece of a single point.
    for (size_t from = 0; from + 1 < points.size(); from += kPiece) {
        const size_t count = std::min(kPiece + 1, points.size() - from);
        painter->drawPolyline(points.data() + from, int(count));
    }
}

// Where the ticks of an axis stand: a category axis's label places within its range,
// a value axis's evenly spaced ticks.
std::vector<double> axisTicks(QAbstractAxis *axis)
{
    std::vector<double> out;
    // The category axis has to be tested first: it derives from QValueAxis and would otherwise get
    // evenly spaced ticks instead of its label places.
    if (auto *category = qobject_cast<QCategoryAxis *>(axis)) {
        for (const QString &label : category->categoriesLabels()) {
            const double v = category->endValue(label);
            if (v >= category->min() && v <= category->max())
                out.push_back(v);
        }
    } else if (auto *value = qobject_cast<QValueAxis *>(axis)) {
        // A single tick would divide by zero, hence n > 1. A range of 0 to 10 with 5 ticks gives
        // 0, 2.5, 5, 7.5 and 10.
        const int n = value->tickCount();
        for (int i = 0; i < n && n > 1; ++i)
            out.push_back(value->min() + (value->max() - value->min()) * i / (n - 1));
    }
    return out;
}

// Lays the chart out at once, so that its plot area and axes stand where they will be drawn.
void relayOut(QChart *chart)
{
    if (QGraphicsLayout *layout = chart->layout()) {
        // Activating a layout that still counts as valid does nothing, so it is invalidated first.
        layout->invalidate();
        layout->activate();
    }
}

// Returns a moved copy and leaves the run alone, because paintRibbon shifts the same run twice,
// once for each edge.
std::vector<QPointF> shifted(const std::vector<QPointF> &points, const QPointF &by)
{
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.push_back(p + by);
    return out;
}

// The ribbon between two copies of a polyline, filled in pieces so that no polygon
// grows long.
void fillRibbon(QPainter *painter, const std::vector<QPointF> &points, const QPointF &front, const QPointF &back)
{
    constexpr size_t kPiece = 128;
    // Neighbouring pieces share a point, so no gap shows between them: 300 points give 0-128,
    // 128-256 and 256-299.
    for (size_t from = 0; from + 1 < points.size(); from += kPiece) {
        const size_t to = std::min(from + kPiece, points.size() - 1);
        QPolygonF polygon;
        for (size_t i = from; i <= to; ++i)
            polygon << points[i] + front;
        // Walks back from `to` down to and including `from`; the decrement inside the test lets
        // the unsigned index stop at 0 without wrapping.
        for (size_t i = to + 1; i-- > from;)
            polygon << points[i] + back;
        // A ribbon can fold over itself where the line is steep; winding fill paints such
        // overlaps, which the odd-even rule would leave open.
        painter->drawPolygon(polygon, Qt::WindingFill);
    }
}

// Projects p onto the segment and clamps the place to its ends. For p (3, 4) and a segment from
// (0, 0) to (10, 0), t is 0.3 and the distance 4. A segment of no length gives the distance to a.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

// The chart is the parent item, so it owns the layer and the layer draws in the chart's
// coordinates. Mouse buttons are refused so that presses go on to what lies beneath.
ChartLineLayer::ChartLineLayer(QChart *chart) : QGraphicsObject(chart), chart_(chart)
{
    setZValue(20);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(chart, &QChart::plotAreaChanged, this, [this] { plotAreaMoved(); });
    // The depth is derived from the chart's size, so a resize in the 3D view needs a new fit.
    connect(chart, &QGraphicsWidget::geometryChanged, this, [this] {
        if (depth_)
            fitDepthPlot();
    });
    plot_ = chart->plotArea();
}

void ChartLineLayer::setDepthView(bool on)
{
    if (on == depth_)
        return;
    depth_ = on;
    // The walls carry the grid in the 3D view; the chart's own grid would cross them.
    for (QAbstractAxis *axis : chart_->axes())
        axis->setGridLineVisible(!on);
    // Needed in both directions: with depth_ now false it hands the plot area back to the chart's
    // layout.
    fitDepthPlot();
    update();
}

// Seven hundredths of the shorter side in whole pixels, held between 12 and 48: a chart of 900 by
// 600 gets 42.
qreal ChartLineLayer::depthPixels() const
{
    const QSizeF size = chart_->size();
    return std::clamp(std::floor(0.07 * std::min(size.width(), size.height())), 12.0, 48.0);
}

void ChartLineLayer::fitDepthPlot()
{
    // Laying out below can raise geometryChanged, whose handler calls this method again; the flag
    // stops that recursion.
    if (fitting_)
        return;
    // In the 3D view the front face leaves the depth free at the top and the right of
    // the place the chart's layout gives the plot; the title, the legend and the axis
    // labels keep their places, the axes follow the front face.
    fitting_ = true;
    // An empty rectangle returns the plot area to automatic placing. Without this step each refit
    // would take the depth off an area already reduced.
    chart_->setPlotArea(QRectF());
    relayOut(chart_);
    if (depth_) {
        const QRectF automatic = chart_->plotArea();
        const qreal d = depthPixels();
        // A plot no wider or no higher than three depths keeps its automatic area, since little
        // would be left of the front face.
        if (automatic.width() > 3 * d && automatic.height() > 3 * d) {
            chart_->setPlotArea(automatic.adjusted(0, d, -d, 0));
            relayOut(chart_);
        }
    }
    fitting_ = false;
}

bool ChartLineLayer::ribbonDepth(int line, qreal &front, qreal &back) const
{
    if (!depth_ || line < 0 || line >= int(lines_.size()) || !lines_[size_t(line)].visible)
        return false;
    int shown = 0, place = 0;
    for (int i = 0; i < int(lines_.size()); ++i) {
        if (!lines_[size_t(i)].visible)
            continue;
        if (i == line)
            place = shown;
        ++shown;
    }
    const qreal slot = 1.0 / shown;
    front = (place + 0.15) * slot;
    back = (place + 0.85) * slot;
    return true;
}

// The offset goes right and up, and up is negative y. One shown line at a depth of 42 pixels has
// its back edge at (35.7, -35.7).
QPointF ChartLineLayer::ribbonBackOffset(int line) const
{
    qreal front = 0, back = 0;
    if (!ribbonDepth(line, front, back))
        return {};
    return QPointF(back, -back) * depthPixels();
}

QPointF ChartLineLayer::ribbonFrontOffset(int line) const
{
    qreal front = 0, back = 0;
    if (!ribbonDepth(line, front, back))
        return {};
    return QPointF(front, -front) * depthPixels();
}

void ChartLineLayer::plotAreaMoved()
{
    // Has to come before plot_ changes, because the scene still needs the old bounding rectangle
    // to clear and index the item.
    prepareGeometryChange();
    plot_ = chart_->plotArea();
    followAxes();
    update();
}

void ChartLineLayer::followAxes()
{
    for (QAbstractAxis *axis : chart_->axes()) {
        // The mark on the axis keeps repeated calls, such as the one after each plot area change,
        // from connecting the same axis twice.
        if (!axis->property("lineLayerFollows").toBool()) {
            connectAxis(axis, this);
            axis->setProperty("lineLayerFollows", true);
        }
    }
}

QRectF ChartLineLayer::boundingRect() const
{
    // The bounds must cover whatever paint() draws: its clip reaches one pixel beyond the plot,
    // plus the depth at the top and right in the 3D view.
    const qreal d = depth_ ? depthPixels() : 0;
    return plot_.adjusted(-8, -8 - d, 8 + d, 8);
}

ChartLineLayer::Mapping ChartLineLayer::mapping() const
{
    Mapping m;
    m.plot = chart_->plotArea();
    double low = 0, high = 1;
    if (axisLimits(firstAxis(chart_, Qt::Horizontal), low, high)) {
        m.x0 = low;
        // A range of zero length gets a span of 1, so that the mapping never divides by zero.
        m.xSpan = high > low ? high - low : 1.0;
    }
    if (axisLimits(firstAxis(chart_, Qt::Vertical), low, high)) {
        m.y0 = low;
        m.ySpan = high > low ? high - low : 1.0;
    }
    return m;
}

// With a plot whose left is 50 and width 200, and an axis from 0 to 10, x = 5 lands at 150. Values
// outside the axes map outside the plot.
QPointF ChartLineLayer::position(double x, double y) const
{
    return mapping()(x, y);
}

void ChartLineLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Mapping map = mapping();
    painter->save();
    if (!depth_) {
        painter->setClipRect(map.plot.adjusted(-1, -1, 1, 1));
        for (const Line &line : lines_) {
            if (line.visible)
                paintFlatLine(painter, map, line);
        }
        painter->restore();
        return;
    }
    const qreal d = depthPixels();
    painter->setClipRect(map.plot.adjusted(-1, -1 - d, 1 + d, 1));
    paintWalls(painter, map);
    // From the back to the front, so that a nearer ribbon covers a farther one.
    for (int i = int(lines_.size()) - 1; i >= 0; --i) {
        qreal front = 0, back = 0;
        if (ribbonDepth(i, front, back))
            paintRibbon(painter, map, lines_[size_t(i)], front * d, back * d);
    }
    painter->restore();
}

// The faces are filled first, then the grid is drawn on them, then the front edges, so that each
// step stays visible over the last.
void ChartLineLayer::paintWalls(QPainter *painter, const Mapping &map) const
{
    const qreal d = depthPixels();
    const QPointF depth(d, -d);
    const QRectF front = map.plot;
    const QRectF back = front.translated(depth);
    const QPolygonF leftWall{front.topLeft(), front.bottomLeft(), back.bottomLeft(), back.topLeft()};
    const QPolygonF floor{front.bottomLeft(), front.bottomRight(), back.bottomRight(), back.bottomLeft()};
    painter->setPen(QPen(QColor(128, 128, 128), 1));
    painter->setBrush(QColor(236, 236, 236));
    painter->drawPolygon(leftWall);
    painter->setBrush(QColor(214, 214, 214));
    painter->drawPolygon(floor);
    painter->setBrush(Qt::white);
    painter->drawRect(back);

    painter->setPen(QPen(QColor(190, 190, 190), 1));
    for (double t : axisTicks(firstAxis(chart_, Qt::Horizontal))) {
        // Only x is used here, so any y would do. The grid line runs along the floor and then up
        // the back wall.
        const qreal x = map(t, map.y0).x();
        painter->drawLine(QPointF(x, front.bottom()), QPointF(x + d, back.bottom()));
        painter->drawLine(QPointF(x + d, back.top()), QPointF(x + d, back.bottom()));
    }
    for (double t : axisTicks(firstAxis(chart_, Qt::Vertical))) {
        const qreal y = map(map.x0, t).y();
        painter->drawLine(QPointF(front.left(), y), QPointF(back.left(), y - d));
        painter->drawLine(QPointF(back.left(), y - d), QPointF(back.right(), y - d));
    }
    // The front edges, where the axes stand.
    painter->setPen(QPen(Qt::black, 1));
    painter->drawLine(front.bottomLeft(), front.bottomRight());
    painter->drawLine(front.topLeft(), front.bottomLeft());
}

void ChartLineLayer::paintFlatLine(QPainter *painter, const Mapping &map, const Line &line) const
{
    QPen pen(line.color, line.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    std::vector<QPointF> buffer;
    forEachRun(line.points, map, buffer, [&](const std::vector<QPointF> &run) {
        // forEachRun never passes an empty run, so front() is valid here.
        if (run.size() < 2) {
            paintLonePoint(painter, line, run.front());
            return;
        }
        // Steps are made from mapped points, so their corners are in pixels; the stored values
        // stay as they are.
        drawInPieces(painter, line.stairs == reports::StairMode::None ? run : reports::StepPoints(run, line.stairs));
    });
    if (line.pointers)
        paintPointers(painter, map, line, QPointF());
}

// A point with no neighbour to draw a line to (a series of one day) would not show
// at all: it gets a marker of its own, larger than a pointer.
void ChartLineLayer::paintLonePoint(QPainter *painter, const Line &line, const QPointF &at) const
{
    if (line.pointers)
        return;   // the pointers show it
    // The half side is at least 4, which makes a square of 2 * 4 + 1 = 9 pixels centred on the
    // point.
    const qreal s = std::max<qreal>(line.pointerSize, kLonePointHalfSide);
    painter->fillRect(QRectF(at.x() - s, at.y() - s, 2 * s + 1, 2 * s + 1), line.color);
}

void ChartLineLayer::paintRibbon(QPainter *painter, const Mapping &map, const Line &line, qreal front,
                                 qreal back) const
{
    // front and back are already in pixels here, unlike the fractions that ribbonDepth returns.
    const QPointF near(front, -front), far(back, -back);
    QPen edge(line.color.darker(170), line.width);
    edge.setJoinStyle(Qt::RoundJoin);
    std::vector<QPointF> buffer;
    forEachRun(line.points, map, buffer, [&](const std::vector<QPointF> &run) {
        if (run.size() < 2) {
            paintLonePoint(painter, line, run.front() + (near + far) / 2);
            return;
        }
        const std::vector<QPointF> points =
            line.stairs == reports::StairMode::None ? run : reports::StepPoints(run, line.stairs);
        // The fill goes first without a pen, so the seams between its pieces get no outline and
        // the darker edges lie on top.
        painter->setPen(Qt::NoPen);
        painter->setBrush(line.color);
        fillRibbon(painter, points, near, far);
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        drawInPieces(painter, shifted(points, far));
        drawInPieces(painter, shifted(points, near));
        // These two strokes close the ribbon's ends, which the edge lines leave open.
        painter->drawLine(points.front() + near, points.front() + far);
        painter->drawLine(points.back() + near, points.back() + far);
    });
    if (line.pointers)
        paintPointers(painter, map, line, (near + far) / 2);
}

void ChartLineLayer::paintPointers(QPainter *painter, const Mapping &map, const Line &line, const QPointF &shift) const
{
    // A pointerSize of 2 gives squares of 5 pixels. They stand at the data points only, not at the
    // corners that steps add.
    const qreal s = line.pointerSize;
    std::vector<QPointF> buffer;
    forEachRun(line.points, map, buffer, [&](const std::vector<QPointF> &run) {
        for (const QPointF &p : run)
            painter->fillRect(QRectF(p.x() + shift.x() - s, p.y() + shift.y() - s, 2 * s + 1, 2 * s + 1), line.color);
    });
}

std::vector<std::vector<QPointF>> ChartLineLayer::runs(int line) const
{
    std::vector<std::vector<QPointF>> out;
    if (line < 0 || line >= int(lines_.size()))
        return out;
    std::vector<QPointF> buffer;
    // The mapping passes values through unchanged, and push_back copies the run before the buffer
    // is reused.
    forEachRun(lines_[size_t(line)].points, [](double x, double y) { return QPointF(x, y); }, buffer,
               [&](const std::vector<QPointF> &run) { out.push_back(run); });
    return out;
}

bool ChartLineLayer::hit(const QPointF &chartPos, int &line, int &index) const
{
    const Mapping map = mapping();
    if (!map.plot.adjusted(-4, -4, 4, 4).contains(chartPos))
        return false;
    // The last line is tried first, since the flat view paints it over the others.
    for (int l = int(lines_.size()) - 1; l >= 0; --l) {
        const Line &ln = lines_[size_t(l)];
        if (!ln.visible)
            continue;
        // For a pointerSize of 2 and a width of 2 the reach is 4 pixels.
        const double reach = std::max<double>(ln.pointerSize, ln.width / 2) + 2;
        QPointF previous;
        int previousIndex = -1;
        for (int i = 0; i < int(ln.points.size()); ++i) {
            const reports::ChartPoint &p = ln.points[size_t(i)];
            if (p.null) {
                // Forgetting the previous point keeps a press inside a gap from matching a segment
                // that is not drawn.
                previousIndex = -1;
                continue;
            }
            const QPointF at = map(p.x, p.y);
            if (std::abs(at.x() - chartPos.x()) <= reach && std::abs(at.y() - chartPos.y()) <= reach) {
                line = l;
                index = i;
                return true;
            }
            // The point itself was tested first, so a press near the segment's later end reports
            // that end; elsewhere along it the earlier point is reported.
            if (previousIndex >= 0 && distanceToSegment(chartPos, previous, at) <= reach) {
                line = l;
                index = previousIndex;
                return true;
            }
            previous = at;
            previousIndex = i;
        }
    }
    return false;
}

bool ChartLineLayer::valueRange(double &minX, double &maxX, double &minY, double &maxY) const
{
    bool any = false;
    for (const Line &line : lines_) {
        if (!line.visible)
            continue;
        for (const reports::ChartPoint &p : line.points) {
            if (p.null)
                continue;
            // The first point sets all four limits. With no shown point they stay as the caller
            // left them, and only the result tells.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                continue;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    return any;
}
