#pragma once
// Lines that break at gaps, drawn over a QChart's plot area. A QtCharts line cannot
// break (neither a NaN point nor a transparent point does it), and one series per
// unbroken run is many times slower than one line; so the lines are painted here,
// each run as one polyline, mapped through the chart's horizontal and vertical axes.
// The 3D view is drawn here too, in an oblique projection: the plot area is the front
// face (the axes keep their labels there), the back wall lies up and to the right of
// it, joined by the left wall and the floor, and each shown line is a ribbon at its own
// depth, the first line in front.
#include "workstation/reports/chartdata.h"

#include <QColor>
#include <QGraphicsObject>
#include <vector>

class QChart;

class ChartLineLayer : public QGraphicsObject {
    Q_OBJECT
public:
    struct Line {
        reports::ChartPoints points;   // ascending x
        QColor color;
        qreal width = 2;
        bool visible = true;
        bool pointers = false;
        int pointerSize = 2;   // half the side of the pointer square, in pixels
        reports::StairMode stairs = reports::StairMode::None;
    };

    explicit ChartLineLayer(QChart *chart);

    std::vector<Line> &lines() { return lines_; }
    const std::vector<Line> &lines() const { return lines_; }
    void changed() { update(); }
    // Repaints whenever one of the chart's axes changes its range.
    void followAxes();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The 3D view on or off; the depth takes its room from the top and the right of
    // the plot area.
    void setDepthView(bool on);
    bool depthView() const { return depth_; }
    // Where the back (top) edge of a shown line's ribbon lies from the line's place on
    // the front face; nothing in the flat view or for a hidden line.
    QPointF ribbonBackOffset(int line) const;
    QPointF ribbonFrontOffset(int line) const;

    // A value's place on the front face in the chart's coordinates.
    QPointF position(double x, double y) const;
    // The unbroken runs of a line, in values.
    std::vector<std::vector<QPointF>> runs(int line) const;
    // The point of a shown line under `chartPos` (within its pointer or a few pixels),
    // or the first point of the run segment under it; false when none.
    bool hit(const QPointF &chartPos, int &line, int &index) const;
    // The range of the shown lines' points; false when they have none.
    bool valueRange(double &minX, double &maxX, double &minY, double &maxY) const;

private:
    struct Mapping {
        QRectF plot;
        double x0 = 0, xSpan = 1, y0 = 0, ySpan = 1;
        QPointF operator()(double x, double y) const
        {
            return {plot.left() + (x - x0) / xSpan * plot.width(), plot.bottom() - (y - y0) / ySpan * plot.height()};
        }
    };
    Mapping mapping() const;
    void plotAreaMoved();
    void fitDepthPlot();
    qreal depthPixels() const;
    // The depth range of a shown line's ribbon, as fractions of the full depth.
    bool ribbonDepth(int line, qreal &front, qreal &back) const;
    void paintWalls(QPainter *painter, const Mapping &map) const;
    void paintFlatLine(QPainter *painter, const Mapping &map, const Line &line) const;
    void paintRibbon(QPainter *painter, const Mapping &map, const Line &line, qreal front, qreal back) const;
    void paintPointers(QPainter *painter, const Mapping &map, const Line &line, const QPointF &shift) const;
    void paintLonePoint(QPainter *painter, const Line &line, const QPointF &at) const;
    static constexpr qreal kLonePointHalfSide = 4;

    QChart *chart_;
    std::vector<Line> lines_;
    QRectF plot_;
    bool depth_ = false;
    bool fitting_ = false;
};
