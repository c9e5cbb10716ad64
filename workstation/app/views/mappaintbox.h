#pragma once
// A paint box for a map: its painting and mouse events go to the owner's handlers.
// A left-button release inside the box is a click, given before the button-up.
#include <QWidget>
#include <functional>

class MapPaintBox : public QWidget {
public:
    explicit MapPaintBox(QWidget *parent = nullptr);

    std::function<void(QPainter &)> onPaint;
    std::function<void(const QPoint &)> onMouseMove;
    std::function<void(const QPoint &, Qt::KeyboardModifiers)> onMouseDown;   // left button
    std::function<void(const QPoint &)> onMouseUp;                            // left button
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void(const QPoint &)> onContextPopup;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

class QScrollArea;

// Scroll positions after a zoom that keep the view's centre: the old centre scaled
// from the old ranges (rx, ry) to the new ones.
QPoint keptCentre(const QScrollArea *box, int rx, int ry, const QSize &newRange);
