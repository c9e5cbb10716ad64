/*
 * Turns a state record into the texts of columns 12 to 30. objectListValueTexts fills them,
 * putting a mark letter before each number, which the painting code strips again and turns into
 * colours. The flow, temperature and pressure marks share one order of tests: a set control-mask
 * bit gives Normal at once, contract bits come next, and limits and error bits last.
 */
#include "workstation/views/objectlistvalues.h"

#include "platform/numformat.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstate.h"

namespace ws {

namespace {

// The unsigned shift lets bit 31 read like the others; n must lie within 0 to 31.
bool bit(int word, int n)
{
    return (unsigned(word) >> n) & 1u;
}

QString marked(QChar mark, double value, const QString &pattern)
{
    return mark + numfmt::formatFloat(pattern, value);
}

const QString kFive = QStringLiteral("0.00000");
const QString kTwo = QStringLiteral("0.00");

} // namespace

int summerMode(const MeterState &r)
{
    // The mode sits in bits 12 to 14: 0x2000 gives 2, while 0x5000 gives 5, which is out of range
    // and becomes 0.
    const int mode = (unsigned(r.IbErrors) >> 12) & 7u;
    return mode >= 1 && mode <= 3 ? mode : 0;
}

QChar heatPowerMark(const MeterState &r)
{
    if (bit(r.ControlMask, ControlBits::W))
        return ValueMark::Normal;
    return outsideSetLimits(r.W, r.Wmin, r.Wmax) ? ValueMark::Outside : ValueMark::Normal;
}

QChar flowMark(const MeterState &r, int k)
{
    static const int contractBits[3][2] = {{19, 20}, {21, 22}, {29, 30}};
    const size_t i = size_t(k - 1);
    if (bit(r.ControlMask, ControlBits::G1 - 1 + k))
        return ValueMark::Normal;
    if (bit(r.ExchangeFlags, contractBits[i][0]) || bit(r.ExchangeFlags, contractBits[i][1]))
        return ValueMark::Contract;
    if (r.G[i] > r.Gmax[i] || bit(r.IbErrors, k - 1))
        return ValueMark::Outside;
    if (r.G[i] >= r.Gmin[i])
        return ValueMark::Normal;
    // Reached when the flow does not attain its minimum. A mode of 1 to 3 excuses that, so G 0
    // against Gmin 0.5 is Normal then and Outside otherwise.
    return summerMode(r) ? ValueMark::Normal : ValueMark::Outside;
}

QChar temperatureMark(const MeterState &r, int k)
{
    // Temperature 4 shares the limits of temperature 3, index 2.
    const size_t limits = size_t(k == 4 ? 2 : k - 1);
    const float value = r.t[size_t(k - 1)];
    if (bit(r.ControlMask, ControlBits::T1 - 1 + k))
        return ValueMark::Normal;
    if (bit(r.ExchangeFlags, 24 + k) || (k == 2 && bit(r.ExchangeFlags, 18)))
        return ValueMark::Contract;
    // The negated comparison also catches NaN, which would pass a plain "less than" test as
    // Normal. Error bits 3 to 6 serve temperatures 1 to 4.
    if (value > r.tmax[limits] || !(value >= r.tmin[limits]) || bit(r.IbErrors, 2 + k))
        return ValueMark::Outside;
    return ValueMark::Normal;
}

QChar pressureMark(const MeterState &r, int k)
{
    const size_t i = size_t(k - 1);
    const float value = r.P[i];
    if (bit(r.ControlMask, ControlBits::P1 - 1 + k))
        return ValueMark::Normal;
    // Either of two bits is enough: pressure 2 tests bits 12 and 15.
    if (bit(r.ExchangeFlags, 10 + k) || bit(r.ExchangeFlags, 13 + k))
        return ValueMark::Contract;
    if (value > r.Pmax[i] || !(value >= r.Pmin[i]) || bit(r.IbErrors, 6 + k))
        return ValueMark::Outside;
    return ValueMark::Normal;
}

void objectListValueTexts(const MeterState &r, bool massFlow, bool massIntegrators, ValueColumnTexts &out)
{
    const auto at = [&out](int column) -> QString & { return out[size_t(column - kFirstValueColumn)]; };
    // Clearing first keeps an early return from leaving another record's values behind.
    for (QString &text : out)
        text.clear();
    at(12) = r.StateText;
    if (r.SwitchedOff || r.NoAnswer || !r.ValuesRead)
        return;
    // Channel counts beyond what a record holds are taken as the most it holds.
    const int flows = std::min(r.FlowCount, 3);
    // A fifth temperature would overwrite column 23, the pressure difference.
    const int temps = std::min(r.TempCount, 4);
    const int presses = std::min(r.PressCount, 3);
    if (r.HeatCounted) {
        at(13) = marked(heatPowerMark(r), r.W, kFive);
        at(18) = marked(ValueMark::Normal, double(r.t[0]) - double(r.t[1]), kTwo);
        at(23) = marked(ValueMark::Normal, double(r.P[0]) - double(r.P[1]), kTwo);
        at(27) = marked(ValueMark::Normal, r.Q, kTwo);
    }
    for (int k = 1; k <= flows; ++k) {
        const size_t i = size_t(k - 1);
        // The mark is judged on r.G even when r.Gm is the number printed.
        at(13 + k) = marked(flowMark(r, k), massFlow ? r.Gm[i] : r.G[i], kFive);
        at(27 + k) = marked(ValueMark::Normal, massIntegrators ? r.M[i] : r.V[i], kTwo);
    }
    at(17) = marked(ValueMark::Normal, r.tdv[3], kTwo);
    for (int k = 1; k <= temps; ++k)
        at(18 + k) = marked(temperatureMark(r, k), r.t[size_t(k - 1)], kTwo);
    for (int k = 1; k <= presses; ++k)
        at(23 + k) = marked(pressureMark(r, k), r.P[size_t(k - 1)], kTwo);
}

} // namespace ws
