#include "workstation/app/reports/chartlinelayer.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// An axis's limits as numbers: milliseconds for a date-time axis.
bool axisLimits(QAbstractAxis *axis, double &low, double &high)
{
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

QAbstractAxis *firstAxis(QChart *chart, Qt::Orientation orientation)
{
    const auto axes = chart->axes(orientation);
    return axes.isEmpty() ? nullptr : axes.first();
}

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
    for (size_t from = 0; from + 1 < points.size(); from += kPiece) {
        const size_t count = std::min(kPiece + 1, points.size() - from);
        painter->drawPolyline(points.data() + from, int(count));
    }
}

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

ChartLineLayer::ChartLineLayer(QChart *chart) : QGraphicsObject(chart), chart_(chart)
{
    setZValue(20);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(chart, &QChart::plotAreaChanged, this, [this] { plotAreaMoved(); });
    plot_ = chart->plotArea();
}

void ChartLineLayer::plotAreaMoved()
{
    prepareGeometryChange();
    plot_ = chart_->plotArea();
    followAxes();
    update();
}

void ChartLineLayer::followAxes()
{
    for (QAbstractAxis *axis : chart_->axes()) {
        if (!axis->property("lineLayerFollows").toBool()) {
            connectAxis(axis, this);
            axis->setProperty("lineLayerFollows", true);
        }
    }
}

QRectF ChartLineLayer::boundingRect() const
{
    return plot_.adjusted(-8, -8, 8, 8);
}

ChartLineLayer::Mapping ChartLineLayer::mapping() const
{
    Mapping m;
    m.plot = chart_->plotArea();
    double low = 0, high = 1;
    if (axisLimits(firstAxis(chart_, Qt::Horizontal), low, high)) {
        m.x0 = low;
        m.xSpan = high > low ? high - low : 1.0;
    }
    if (axisLimits(firstAxis(chart_, Qt::Vertical), low, high)) {
        m.y0 = low;
        m.ySpan = high > low ? high - low : 1.0;
    }
    return m;
}

QPointF ChartLineLayer::position(double x, double y) const
{
    return mapping()(x, y);
}

void ChartLineLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Mapping map = mapping();
    painter->save();
    painter->setClipRect(map.plot.adjusted(-1, -1, 1, 1));
    std::vector<QPointF> buffer;
    for (const Line &line : lines_) {
        if (!line.visible)
            continue;
        QPen pen(line.color, line.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        forEachRun(line.points, map, buffer, [&](const std::vector<QPointF> &run) {
            if (run.size() < 2)
                return;
            if (line.stairs == reports::StairMode::None) {
                drawInPieces(painter, run);
            } else {
                drawInPieces(painter, reports::StepPoints(run, line.stairs));
            }
        });
        if (line.pointers) {
            const qreal s = line.pointerSize;
            forEachRun(line.points, map, buffer, [&](const std::vector<QPointF> &run) {
                for (const QPointF &p : run)
                    painter->fillRect(QRectF(p.x() - s, p.y() - s, 2 * s + 1, 2 * s + 1), line.color);
            });
        }
    }
    painter->restore();
}

std::vector<std::vector<QPointF>> ChartLineLayer::runs(int line) const
{
    std::vector<std::vector<QPointF>> out;
    if (line < 0 || line >= int(lines_.size()))
        return out;
    std::vector<QPointF> buffer;
    forEachRun(lines_[size_t(line)].points, [](double x, double y) { return QPointF(x, y); }, buffer,
               [&](const std::vector<QPointF> &run) { out.push_back(run); });
    return out;
}

bool ChartLineLayer::hit(const QPointF &chartPos, int &line, int &index) const
{
    const Mapping map = mapping();
    if (!map.plot.adjusted(-4, -4, 4, 4).contains(chartPos))
        return false;
    for (int l = int(lines_.size()) - 1; l >= 0; --l) {
        const Line &ln = lines_[size_t(l)];
        if (!ln.visible)
            continue;
        const double reach = std::max<double>(ln.pointerSize, ln.width / 2) + 2;
        QPointF previous;
        int previousIndex = -1;
        for (int i = 0; i < int(ln.points.size()); ++i) {
            const reports::ChartPoint &p = ln.points[size_t(i)];
            if (p.null) {
                previousIndex = -1;
                continue;
            }
            const QPointF at = map(p.x, p.y);
            if (std::abs(at.x() - chartPos.x()) <= reach && std::abs(at.y() - chartPos.y()) <= reach) {
                line = l;
                index = i;
                return true;
            }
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
