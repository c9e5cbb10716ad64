#include "exchange/app/icons.h"

#include "exchange/engine/objectcache.h"

#include <QPainter>

namespace exchange {

namespace {
QPixmap disc(int size, const QColor &fill, bool crossed = false)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    if (crossed) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(size * 0.3, size * 0.3), QPointF(size * 0.7, size * 0.7));
        p.drawLine(QPointF(size * 0.7, size * 0.3), QPointF(size * 0.3, size * 0.7));
    }
    return pm;
}

// Colours by poll result: 0 partly answered, 1 answered, 2 no answer (and not polled yet).
QColor resultColour(int result)
{
    switch (result) {
    case 0: return QColor(230, 180, 0);
    case 1: return QColor(0, 160, 60);
    default: return QColor(150, 150, 150);
    }
}
} // namespace

QIcon treeIcon(int imageIndex)
{
    const bool meter = imageIndex < ImageCircuitPolledBase;
    const int size = meter ? 16 : 12;
    const int base = meter ? ImageMeterPolledBase : ImageCircuitPolledBase;
    const int offset = imageIndex - base;
    if (offset == 3)
        return QIcon(disc(size, QColor(70, 70, 70), true)); // switched off
    return QIcon(disc(size, resultColour(offset)));
}

QPixmap statusImage(bool running)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (running) {
        p.setBrush(QColor(0, 160, 60));
        p.setPen(Qt::NoPen);
        const QPointF tri[3] = {{5, 3}, {17, 10}, {5, 17}};
        p.drawPolygon(tri, 3);
    } else {
        p.fillRect(QRect(4, 4, 12, 12), QColor(200, 30, 30));
    }
    return pm;
}

QIcon trayIcon(int trayState)
{
    const QColor colours[3] = {QColor(150, 150, 150), QColor(0, 160, 60), QColor(40, 90, 200)};
    return QIcon(disc(32, colours[trayState >= 0 && trayState < 3 ? trayState : 0]));
}

} // namespace exchange
