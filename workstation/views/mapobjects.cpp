/*
 * Places, paints and describes objects on the map from their state records. markerPixel turns a
 * record's map units into the pixel where its marker is painted. The hint turns the alarm,
 * link-error and exchange bits into one state word, the first matching test deciding. MapHitList
 * holds record indexes, not copies, and drawMapObjects can take such a list to leave its records
 * out of the drawing.
 */
#include "workstation/views/mapobjects.h"

#include "platform/windowscolour.h"
#include "workstation/core/meterstate.h"

#include <QPainter>

namespace views {

QPoint markerPixel(const ws::MeterState &m, int q)
{
    // A q of 0 would divide by zero, so map units then count as pixels. Division drops the
    // fraction: 250 at q 100 gives 2.
    return q == 0 ? QPoint(m.MapX, m.MapY) : QPoint(m.MapX / q, m.MapY / q);
}

bool markerHit(const QPoint &object, const QPoint &mouse)
{
    // Strict on both sides: an object at 100 is hit from 96 to 104, whatever the marker's size.
    return object.x() - 5 < mouse.x() && mouse.x() < object.x() + 5 && object.y() - 5 < mouse.y() &&
           mouse.y() < object.y() + 5;
}

namespace {

bool bit(int word, int n) { return (word >> n) & 1; }

const QString kIndent = QStringLiteral("\n        ");

// Lines of one channel kind: "нет обмена с ИБ" alone, or its low and high limits.
QString channelLines(const QString &name, int count, const ws::MeterState &m, int ibBase, int lowBase, int highBase,
                     const QString &low, const QString &high)
{
    // Channels count from 1, so each base is one below the first bit. For t2 with bases 2, -1 and
    // 3 the link bit is 4, the low limit bit 1 and the high limit bit 5. A link error hides both
    // limit lines of that channel.
    QString text;
    for (int k = 1; k <= count; ++k) {
        const QString head = kIndent + name + QString::number(k);
        if (bit(m.IbErrors, ibBase + k)) {
            text += head + QStringLiteral(" - нет обмена с ИБ");
            continue;
        }
        if (bit(m.AlarmMask, lowBase + k))
            text += head + low;
        if (bit(m.AlarmMask, highBase + k))
            text += head + high;
    }
    return text;
}

QString stateWord(const ws::MeterState &m)
{
    // Bits 12 to 14 as a number, so 0x2000 gives 2 and can lead to "лето2". Values 4 to 7 have no
    // word of their own but still hold back "останов счета".
    const int summer = (m.IbErrors >> 12) & 7;
    if (m.SwitchedOff)
        return QStringLiteral("отключен");
    if (m.NoAnswer)
        return QStringLiteral("нет связи");
    if (!m.ValuesRead)
        return QString();   // it answers; nothing read that a word could judge
    if (bit(m.ExchangeFlags, 7))
        return QStringLiteral("счет выключен");
    if ((m.ExchangeFlags & 0x7C) != 0 && summer == 0)
        return QStringLiteral("останов счета");
    if (bit(m.ExchangeFlags, 1))
        return QStringLiteral("отказ оборудования");
    if (bit(m.AlarmMask, 30))
        return QStringLiteral("договор");
    if (summer == 1 || summer == 2 || summer == 3)
        return QStringLiteral("лето") + QString::number(summer);
    // Limits are judged only here, once the states above have been ruled out; the mask 0x3FF takes
    // bits 0 to 9 and so leaves out the summer bits.
    if (m.AlarmMask == 0 && (m.IbErrors & 0x3FF) == 0)
        return QStringLiteral("норма");
    QString text = QStringLiteral("ОШИБКА");
    text += channelLines(QStringLiteral("t"), m.TempCount, m, 2, -1, 3, QStringLiteral(" < tmin"), QStringLiteral(" > tmax"));
    text += channelLines(QStringLiteral("P"), m.PressCount, m, 6, 7, 11, QStringLiteral(" < Pmin"), QStringLiteral(" > Pmax"));
    text += channelLines(QStringLiteral("G"), m.FlowCount, m, -1, 15, 19, QStringLiteral(" < Gmin"), QStringLiteral(" > Gmax"));
    if (m.HeatCounted) {
        if (bit(m.AlarmMask, 24))
            text += kIndent + QStringLiteral("W < Wmin");
        if (bit(m.AlarmMask, 25))
            text += kIndent + QStringLiteral("W > Wmax");
    }
    return text;
}

} // namespace

QString MapObjectHint(const ws::MeterState &m)
{
    return QStringLiteral("\nсостояние: ") + stateWord(m);
}

QString mapHintBlock(const ws::MeterState &m)
{
    return m.Street + QLatin1Char(' ') + m.House + QStringLiteral(" № ") + QString::number(m.Number) +
           QLatin1Char('\n') + m.SchemeCode + QStringLiteral(" - ") + m.SystemTypeName + MapObjectHint(m);
}

void MapHitList::rebuild(const std::vector<int> &records)
{
    count_ = 0;
    for (int r : records) {
        if (count_ == kCapacity)
            break;
        entries_[size_t(count_++)] = r;
    }
    // The cursor keeps its place, not its record: 2 stays with three hits and becomes 0 with two.
    if (count_ == 0)
        clear();
    else if (cursor_ >= count_)
        cursor_ = 0;
}

void MapHitList::clear()
{
    entries_[0] = -1;
    count_ = 0;
    cursor_ = 0;
}

void MapHitList::advance()
{
    if (count_ > 0)
        cursor_ = (cursor_ + 1) % count_;
}

bool MapHitList::contains(int record) const
{
    for (int i = 0; i < count_; ++i)
        if (entries_[size_t(i)] == record)
            return true;
    return false;
}

void drawMarker(QPainter &painter, const QPoint &at, bool large, const QColor &colour)
{
    const MarkerRadii r = markerRadii(large);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(at.x() - r.outer, at.y() - r.outer, 2 * r.outer, 2 * r.outer));
    painter.setBrush(colour);
    painter.drawEllipse(QRect(at.x() - r.inner, at.y() - r.inner, 2 * r.inner, 2 * r.inner));
}

void drawMapObjects(QPainter &painter, const std::vector<ws::MeterState> &states, const std::vector<int> &records,
                    const std::array<MarkerStyle, 5> &styles, int q, const MapHitList *skip)
{
    // Array order is stacking order: a later style's markers cover earlier ones, and a record
    // whose colour matches no style is not drawn.
    for (const MarkerStyle &style : styles) {
        const QColor colour = wincolour::toQColor(style.colour);
        for (int record : records) {
            if (record < 0 || record >= int(states.size()))
                continue;
            const ws::MeterState &m = states[size_t(record)];
            if (m.StateColour != style.colour || (skip && skip->contains(record)))
                continue;
            drawMarker(painter, markerPixel(m, q), style.large, colour);
        }
    }
}

} // namespace views
