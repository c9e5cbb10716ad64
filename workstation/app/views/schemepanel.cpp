/*
 * Paints one heat system's drawing from a list of shapes and reports double clicks with the
 * panel's number. Each paint asks the stored function for the shapes at the widget's present width
 * and height and passes them to the static drawing routine. No shapes are kept between paints, so
 * a resized panel simply gets a new list.
 */
#include "workstation/app/views/schemepanel.h"

#include "platform/windowscolour.h"
#include "workstation/app/views/objectlistgrid.h"

#include <QPainter>

namespace {
#include "workstation/app/views/pictures/flowmeter.xpm"
#include "workstation/app/views/pictures/heatcomputer.xpm"

// A rectangle given as (left, top, right, bottom) with right and bottom exclusive;
// wires given bottom-up are the same wire.
QRect area(const ws::SchemeShape &s)
{
    // QRect counts both corner points as inside, hence the 1 taken from the larger coordinates:
    // left 10 and right 30 cover pixels 10 to 29, width 20. Equal coordinates give width 0.
    return QRect(QPoint(std::min(s.left, s.right), std::min(s.top, s.bottom)),
                 QPoint(std::max(s.left, s.right) - 1, std::max(s.top, s.bottom) - 1));
}
} // namespace

SchemePanel::SchemePanel(int panel, Shapes shapes, QWidget *parent)
    : QWidget(parent), panel_(panel), shapes_(std::move(shapes))
{
    setObjectName(QStringLiteral("PaintBox%1").arg(panel + 2));
    setAutoFillBackground(true);
}

QPixmap SchemePanel::schemePicture(int index)
{
    // Built at the first call, because a QPixmap needs the running application object and could
    // not be made during static initialization.
    static const QPixmap pictures[2] = {QPixmap(heatcomputer), QPixmap(flowmeter)};
    return index == 0 || index == 1 ? pictures[index] : QPixmap();
}

void SchemePanel::drawShapes(QPainter &p, const std::vector<ws::SchemeShape> &shapes)
{
    for (const ws::SchemeShape &s : shapes) {
        p.save();
        switch (s.kind) {
        case ws::SchemeShape::Rectangle:
            p.setPen(wincolour::toQColor(s.pen));
            p.setBrush(wincolour::toQColor(s.brush));
            // A one-pixel outline reaches one pixel past the rectangle given to drawRect, so a
            // shape from 10 to 30 is passed with width 19 to end at pixel 29.
            p.drawRect(area(s).adjusted(0, 0, -1, -1));
            break;
        case ws::SchemeShape::Fill: {
            QRect r = area(s);
            // A straight wire may have equal coordinates on one axis; without a least size of 1 it
            // would vanish.
            if (r.height() < 1)
                r.setHeight(1);
            if (r.width() < 1)
                r.setWidth(1);
            p.fillRect(r, wincolour::toQColor(s.brush));
            break;
        }
        case ws::SchemeShape::Triangle:
            p.setPen(wincolour::toQColor(s.brush));
            p.setBrush(wincolour::toQColor(s.brush));
            p.drawPolygon(s.corners.data(), 3);
            break;
        case ws::SchemeShape::Picture:
            p.drawPixmap(area(s), schemePicture(s.picture));
            break;
        case ws::SchemeShape::Label:
            p.setPen(Qt::black);
            p.drawText(QRect(s.left, s.top, 200, 20), Qt::AlignLeft | Qt::AlignTop, s.text);
            break;
        case ws::SchemeShape::ValueBox: {
            const QRect r = area(s);
            p.fillRect(r, wincolour::toQColor(s.brush));
            // The clip cuts text that is too long at the box's edge; the frame comes last so that
            // the text cannot cover it.
            p.setClipRect(r);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, s.text);
            p.setClipping(false);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
        }
        }
        p.restore();
    }
}

void SchemePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (shapes_)
        drawShapes(p, shapes_(width(), height()));
}

void SchemePanel::mouseDoubleClickEvent(QMouseEvent *)
{
    Q_EMIT doubleClicked(panel_);
}
