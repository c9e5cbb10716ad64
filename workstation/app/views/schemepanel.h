#pragma once
// PaintBox2 .. PaintBox5 of the scheme page: each draws the shape list of its heat
// system for its current size (over DrawHeatScheme).
#include "workstation/views/schemedrawing.h"

#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

class SchemePanel : public QWidget {
    Q_OBJECT
public:
    using Shapes = std::function<std::vector<ws::SchemeShape>(int width, int height)>;
    SchemePanel(int panel, Shapes shapes, QWidget *parent = nullptr);

    // The two pictures of ImageList2: 0 heat computer, 1 flow meter (80 x 100).
    static QPixmap schemePicture(int index);
    // Draws a shape list (also used to paint the page into an image).
    static void drawShapes(QPainter &painter, const std::vector<ws::SchemeShape> &shapes);
    // The shapes as the next paint draws them at the panel's current size.
    std::vector<ws::SchemeShape> shapes() const { return shapes_ ? shapes_(width(), height()) : std::vector<ws::SchemeShape>(); }

Q_SIGNALS:
    void doubleClicked(int panel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int panel_;
    Shapes shapes_;
};
