/*
 * Turns Qt's paint and mouse events into calls of optional handlers; an event whose handler is not
 * set is dropped. Positions are passed in the widget's own coordinates, rounded to whole pixels. A
 * separate function works out the scroll positions that follow a zoom.
 */
#include "workstation/app/views/mappaintbox.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

MapPaintBox::MapPaintBox(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt does not clear the background first, so onPaint has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void MapPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (onPaint)
        onPaint(painter);
}

void MapPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove(event->position().toPoint());
}

void MapPaintBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onMouseDown)
        onMouseDown(event->position().toPoint(), event->modifiers());
}

void MapPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (rect().contains(at) && onClick)
        onClick();
    // Also called for a release outside the box, so a drag begun inside it gets its end.
    if (onMouseUp)
        onMouseUp(at);
}

void MapPaintBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

void MapPaintBox::contextMenuEvent(QContextMenuEvent *event)
{
    if (onContextPopup)
        onContextPopup(event->pos());
}

QPoint keptCentre(const QScrollArea *box, int rx, int ry, const QSize &newRange)
{
    const QSize view = box->viewport()->size();
    // 64 bits keep the product of range and centre from overflowing. With a value of 300, a view
    // 400 wide and rx 1000 the centre is 500; a new width of 2000 gives 1000 - 200 = 800.
    const qint64 cx = box->horizontalScrollBar()->value() + view.width() / 2;
    const qint64 cy = box->verticalScrollBar()->value() + view.height() / 2;
    return QPoint(rx > 0 ? int(newRange.width() * cx / rx) - view.width() / 2 : 0,
                  ry > 0 ? int(newRange.height() * cy / ry) - view.height() / 2 : 0);
}
