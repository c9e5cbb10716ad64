#include "exchange/app/icons.h"

#include "exchange/engine/objectcache.h"

#include <QHash>
#include <QPainter>

#include <array>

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

// Icons are made once and shared. Each new pixmap has a cache key of its own, and
// every pixmap an item view paints is kept in the pixmap cache under that key: a new
// icon for every node change would fill the cache for hours.
QIcon makeTreeIcon(int imageIndex)
{
    const bool meter = imageIndex < ImageCircuitPolledBase;
    const int size = meter ? 16 : 12;
    const int base = meter ? ImageMeterPolledBase : ImageCircuitPolledBase;
    const int offset = imageIndex - base;
    if (offset == 3)
        return QIcon(disc(size, QColor(70, 70, 70), true)); // switched off
    return QIcon(disc(size, resultColour(offset)));
}

QPixmap makeStatusImage(bool running)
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

QIcon makeTrayIcon(int trayState)
{
    const QColor colours[3] = {QColor(150, 150, 150), QColor(0, 160, 60), QColor(40, 90, 200)};
    return QIcon(disc(32, colours[trayState]));
}

} // namespace

// The shared icons live to the end of the process: a pixmap must not outlive the
// application object, so they are never destroyed.
QIcon treeIcon(int imageIndex)
{
    static auto *made = new QHash<int, QIcon>;
    auto it = made->find(imageIndex);
    if (it == made->end())
        it = made->insert(imageIndex, makeTreeIcon(imageIndex));
    return *it;
}

QPixmap statusImage(bool running)
{
    static const auto *images = new std::array<QPixmap, 2>{makeStatusImage(false), makeStatusImage(true)};
    return (*images)[running ? 1 : 0];
}

QIcon trayIcon(int trayState)
{
    static const auto *icons = new std::array<QIcon, 3>{makeTrayIcon(0), makeTrayIcon(1), makeTrayIcon(2)};
    return (*icons)[trayState >= 0 && trayState < 3 ? trayState : 0];
}

} // namespace exchange
