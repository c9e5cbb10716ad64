/*
 * Turns a meter's state record into the text cells of one errors row and decides how rows are
 * painted and merged. Each reading gets a mark from its own check; a normal mark leaves the cell
 * empty, any other becomes the first character of the text. Painting later reads only that
 * character, so the marks here and in errorCellPaint must stay the same.
 */
#include "workstation/core/errorslist.h"

#include "platform/numformat.h"
#include "workstation/core/alarms.h"
#include "workstation/core/meterstate.h"

namespace ws {

namespace {

// The shift is done on an unsigned value, so bit 31 reads correctly; n must lie in 0..31.
bool bit(int word, int n)
{
    return (unsigned(word) >> n) & 1u;
}

QString valueCell(QChar mark, double value, const char *pattern)
{
    if (mark == QChar(ErrorMarks::Normal))
        return QString();
    return mark + numfmt::formatFloat(QString::fromLatin1(pattern), value);
}

QChar heatMark(const MeterState &r)
{
    // A set control mask bit switches the check off, here and in the other mark functions, before
    // any fault or limit is looked at.
    if (bit(r.ControlMask, ControlBits::W))
        return ErrorMarks::Normal;
    return outsideSetLimits(r.W, r.Wmin, r.Wmax) ? ErrorMarks::OutOfLimits : ErrorMarks::Normal;
}

// Flow k (1..3): sensor flag bits of the meter's state word per channel. The volume
// flow is judged against the volume limits, as the alarm check does, whichever unit
// the cell shows.
QChar flowMark(const MeterState &r, int k)
{
    const float value = r.G[k - 1];
    static const int sensorBits[3][2] = {{19, 20}, {21, 22}, {29, 30}};
    if (bit(r.ControlMask, ControlBits::G1 - 1 + k))
        return ErrorMarks::Normal;
    // A sensor fault is tested before the limits, so a reading from a faulty sensor is never shown
    // as merely out of limits.
    if (bit(r.ExchangeFlags, sensorBits[k - 1][0]) || bit(r.ExchangeFlags, sensorBits[k - 1][1]))
        return ErrorMarks::SensorFault;
    // IbErrors carries one bit per reading: 0..2 for flows, 3..6 for temperatures and 7..9 for
    // pressures. A set bit marks the reading even when its value lies within the limits.
    if (value > r.Gmax[k - 1] || bit(r.IbErrors, k - 1))
        return ErrorMarks::OutOfLimits;
    if (value >= r.Gmin[k - 1])
        return ErrorMarks::Normal;
    // Below the minimum is normal while the meter runs one of its summer modes.
    const int summerMode = (r.IbErrors >> 12) & 7;
    if (summerMode >= 1 && summerMode <= 3)
        return ErrorMarks::Normal;
    return ErrorMarks::OutOfLimits;
}

// Temperature k (1..4); t4 is judged by the limits of t3.
QChar temperatureMark(const MeterState &r, int k)
{
    const int limits = k == 4 ? 2 : k - 1;
    const float value = r.t[k - 1];
    if (bit(r.ControlMask, ControlBits::T1 - 1 + k))
        return ErrorMarks::Normal;
    // Flag bits 25..28 belong to t1..t4; t2 has bit 18 as a second one.
    if (bit(r.ExchangeFlags, 24 + k) || (k == 2 && bit(r.ExchangeFlags, 18)))
        return ErrorMarks::SensorFault;
    // Written as !(value >= min) so that a NaN, which fails every comparison, counts as out of
    // limits.
    if (value > r.tmax[limits] || !(value >= r.tmin[limits]))
        return ErrorMarks::OutOfLimits;
    if (bit(r.IbErrors, 2 + k))
        return ErrorMarks::OutOfLimits;
    return ErrorMarks::Normal;
}

QChar pressureMark(const MeterState &r, int k)
{
    const float value = r.P[k - 1];
    if (bit(r.ControlMask, ControlBits::P1 - 1 + k))
        return ErrorMarks::Normal;
    // 0x2400 has bits 10 and 13 set, so P1 tests bits 11 and 14, P2 bits 12 and 15, P3 bits 13 and
    // 16.
    if ((unsigned(r.ExchangeFlags) & (0x2400u << k)) != 0)
        return ErrorMarks::SensorFault;
    if (value > r.Pmax[k - 1] || !(value >= r.Pmin[k - 1]))
        return ErrorMarks::OutOfLimits;
    if (bit(r.IbErrors, 6 + k))
        return ErrorMarks::OutOfLimits;
    return ErrorMarks::Normal;
}

} // namespace

ErrorListRow errorRowCells(const MeterState &r, int index, bool massFlow)
{
    ErrorListRow row;
    // A meter that is switched off or silent keeps its identity and state cells but gets no
    // readings.
    const bool off = r.SwitchedOff || r.NoAnswer;
    row[1] = QString::number(index);
    row[2] = r.Group;
    row[3] = r.Street;
    row[4] = r.House;
    row[5] = r.Subscriber;
    row[6] = QString::number(r.Number);
    row[7] = r.DeviceTypeName;
    row[8] = r.Comment;
    row[9] = r.Nk;
    row[10] = r.SystemTypeName;
    row[11] = r.SchemeCode;
    row[12] = r.StateText;

    const QChar w = heatMark(r);
    if (!off && r.HeatCounted)
        row[13] = valueCell(w, r.W, "0.00000");

    for (int k = 1; k <= 3; ++k) {
        // massFlow changes only the number shown; flowMark still judges G.
        const float value = massFlow ? r.Gm[k - 1] : r.G[k - 1];
        if (!off && r.FlowCount >= k)
            row[13 + k] = valueCell(flowMark(r, k), value, "0.00000");
    }
    for (int k = 1; k <= 4; ++k) {
        // The offsets place flows in columns 14..16, temperatures in 19..22 and pressures in
        // 24..26.
        if (!off && r.TempCount >= k)
            row[18 + k] = valueCell(temperatureMark(r, k), r.t[k - 1], "0.00");
    }
    for (int k = 1; k <= 3; ++k) {
        if (!off && r.PressCount >= k)
            row[23 + k] = valueCell(pressureMark(r, k), r.P[k - 1], "0.00");
    }
    return row;
}

bool belongsInErrorsList(const QString &stateText)
{
    return stateText == StateWords::Error || stateText == StateWords::Contract
           || stateText == StateWords::NoLink || stateText == StateWords::Leak;
}

ErrorCellPaint errorCellPaint(const QString &text)
{
    // Must come first, since at(0) needs a non-empty string.
    if (text.isEmpty())
        return ErrorCellPaint::Plain;
    if (text.at(0) == QChar(ErrorMarks::OutOfLimits))
        return ErrorCellPaint::OutOfLimits;
    if (text.at(0) == QChar(ErrorMarks::SensorFault))
        return ErrorCellPaint::SensorFault;
    return ErrorCellPaint::Plain;
}

namespace {

bool identityEqual(const QStringList &a, const QStringList &b)
{
    // Column 5 is not compared, so cells there join even when their texts differ. A row too short
    // to hold a compared column never matches.
    for (int c : {2, 3, 4, 6, 7}) {
        if (c >= a.size() || c >= b.size() || a[c] != b[c])
            return false;
    }
    return true;
}

bool joins(const QStringList &a, const QStringList &b, int column)
{
    if (column < 2 || column > 7)
        return false;
    if (identityEqual(a, b))
        return true;
    // Neighbouring rows of different meters still share the column 2 cell when its text is equal.
    return column == 2 && a.size() > 2 && b.size() > 2 && a[2] == b[2];
}

} // namespace

bool joinsRowAbove(const QStringList &above, const QStringList &row, int column)
{
    return joins(above, row, column);
}

bool joinsRowBelow(const QStringList &row, const QStringList &below, int column)
{
    return joins(row, below, column);
}

// An empty list gives grpColor3, as does a list of nothing but Contract.
int errorsTabColour(const QStringList &stateTexts, int grpColor2, int grpColor3)
{
    for (const QString &s : stateTexts) {
        if (s != StateWords::Contract)
            return grpColor2;
    }
    return grpColor3;
}

} // namespace ws
