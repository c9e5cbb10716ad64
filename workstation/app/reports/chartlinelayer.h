#pragma once
// Lines that break at gaps, drawn over a QChart's plot area. A QtCharts line cannot
// break (neither a NaN point nor a transparent point does it), and one series per
// unbroken run is many times slower than one line; so the lines are painted here,
// each run as one polyline, mapped through the chart's horizontal and vertical axes.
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

    // A value's place in the chart's coordinates.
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

    QChart *chart_;
    std::vector<Line> lines_;
    QRectF plot_;
};
