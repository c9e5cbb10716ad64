/*
 * Paints a progress bar itself: a framed box filled from the left, with the rounded percentage
 * centred over both parts.
 */
#include "platform/widgets/percentgauge.h"

#include <QPainter>
#include <cmath>

PercentGauge::PercentGauge(QWidget *parent, const QColor &fill) : QProgressBar(parent), fill_(fill)
{
    setTextVisible(true);
}

void PercentGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const qint64 span = qint64(maximum()) - minimum();
    // An empty range shows 0%, and so does a reset bar, whose value lies below its minimum. The
    // 64-bit differences cannot overflow.
    const double fraction = span > 0 ? std::clamp(double(qint64(value()) - minimum()) / double(span), 0.0, 1.0) : 0.0;
    const int filledWidth = int(std::lround(inner.width() * fraction));
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    const QRect empty(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());

    painter.fillRect(empty, Qt::white);
    painter.fillRect(filled, fill_);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QString percent = QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // The same text is drawn twice in the same place, white clipped to the filled part and black
    // to the rest, so it stays readable where the edge cuts through it.
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, percent);
    painter.setClipRect(empty);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, percent);
}
