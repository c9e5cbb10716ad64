/*
 * Fills the parameter grid of the current object from MeterState records and lets single checks be
 * switched off and on from it. showBlocks compares a layout key with the last one, decides whether
 * rows are laid out anew or written over in place, and has writeBlock put out one block per record
 * through writeRow. The header rows noted in ParameterTableBlocks let toggleCheck and enableChecks
 * find the meter behind a row, so both work on what showBlocks wrote last. These two change the
 * control masks in MeterStateSets under its lock; the drawing reads the ControlMask of the records
 * it is given.
 */
#include "workstation/views/parametertable.h"

#include "database/schemecodes.h"
#include "platform/numformat.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/meterstate.h"
#include "workstation/views/objectlistvalues.h"

#include <QMutexLocker>
#include <algorithm>

namespace ws {

// Also the marker by which toggleCheck and enableChecks recognise a switched-off check in the
// state cell, so the rows have to be written with this same constant.
const QString kNotChecked = QStringLiteral("не контролируется");

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kNormal = QStringLiteral("норма");
const QString kError = QStringLiteral("ОШИБКА");
const QString kContract = QStringLiteral("договор");
const QString kNoHead = QStringLiteral("НЕТ ОБМЕНА С ИБ");
const QString kProgrammed = QStringLiteral("програм.");
const QString kIntegrator = QStringLiteral("интегратор");

bool bit(int word, int n)
{
    return (unsigned(word) >> n) & 1u;
}

QString fixed(double v, const char *pattern)
{
    return numfmt::formatFloat(QString::fromLatin1(pattern), v);
}

QString limit(double v)
{
    return numfmt::floatToStrF(v, numfmt::FloatFormat::General, 7, 4);
}

// A heat-power limit: empty when not set.
QString setLimit(double v)
{
    return isLimitSet(v) ? limit(v) : QString();
}

// Дmin and Дmax: empty for exactly -1.
QString deviation(float v)
{
    return v == -1.0f ? QString() : limit(v);
}

// The negated comparison makes NaN count as outside, since it is neither above max nor at least
// min. A value equal to a limit is inside.
bool outside(float value, float min, float max)
{
    return value > max || !(value >= min);
}

} // namespace

// The first matching test gives the word, so the order is a ranking, and moving a test changes the
// word of a system with several conditions. No word is taken from the flags while the values are
// unread.
QString heatSystemStateWord(const MeterState &r)
{
    const int summer = summerMode(r);
    if (r.SwitchedOff)
        return QStringLiteral("отключен");
    if (r.NoAnswer)
        return QStringLiteral("нет связи");
    if (!r.ValuesRead)
        return QString();
    if (bit(r.ExchangeFlags, 7))
        return QStringLiteral("счет выключен");
    // Mask 0x7C takes bits 2 to 6. Any of IbErrors bits 12 to 14, the summer mode, keeps them from
    // counting as a stop: with flags 0x04 and IbErrors 0x1000 this test fails and the later ones
    // decide.
    if ((unsigned(r.ExchangeFlags) & 0x7Cu) != 0 && ((unsigned(r.IbErrors) >> 12) & 7u) == 0)
        return QStringLiteral("останов счета");
    if (bit(r.ExchangeFlags, 1))
        return QStringLiteral("отказ оборудования");
    if (summer)
        return QStringLiteral("лето") + QString::number(summer);
    // The lowest set bit wins: with bits 20 and 21 both set the result is "G1 > max". writeBlock
    // reads the same four bits as the contract state of G1 and G2.
    static const char *const flowWords[] = {"G1 < min", "G1 > max", "G2 < min", "G2 > max"};
    for (int b = 19; b <= 22; ++b)
        if (bit(r.ExchangeFlags, b))
            return QString::fromLatin1(flowWords[b - 19]);
    return QString();
}

// The result is subtracted from the channel count to find where the programmed channels begin: 3
// temperatures and a result of 2 make t2 and t3 the programmed ones.
int programmedCount(const QString &code)
{
    if (code == schemecode::M3rLatin)   // Latin M
        return 3;
    if (code == schemecode::M2o || code == schemecode::M2i || code == schemecode::M2r
        || code == schemecode::Bare2r)
        return 2;
    return 1;
}

ParameterTable::ParameterTable() : grid(kParameterTableColumns, 2)
{
    const QStringList captions = parameterTableHeaders();
    for (int c = 0; c < kParameterTableColumns; ++c)
        grid.setCell(Cell{0, c}, captions.value(c));
}

// The layout key stays as it was, so this has to be paired with zeroKey or forceLayout; otherwise
// a showBlocks with an equal key writes its rows without growing the grid again.
void ParameterTable::ClearParameterTable()
{
    grid.setRowCount(2);
    grid.clearRow(1, 0, kParameterTableColumns - 1);
}

void ParameterTable::zeroKey()
{
    for (ParameterLayoutEntry &e : key_)
        e.temps = e.presses = e.flows = 0, e.heat = false;
    key_.resize(0);
}

bool ParameterTable::showBlocks(const std::vector<MeterState> &all, const std::vector<int> &records, int callKind)
{
    std::vector<ParameterLayoutEntry> key;
    for (const int i : records) {
        const MeterState &r = all[size_t(i)];
        key.push_back({r.SystemTypeName, r.TempCount, r.PressCount, r.FlowCount, r.HeatCounted});
    }
    // Equal keys mean the same rows in the same places, so values can be written over without
    // resizing. The key does not hold `kind`, though that decides which rows exist; a change of it
    // needs callKind 2 or forceLayout.
    const bool layOut = forced_ || callKind == 2 || key != key_;
    if (layOut) {
        grid.setRowCount(2);
        grid.clearRow(1, 0, kParameterTableColumns - 1);
        key_ = key;
        forced_ = false;
    }
    // Rebuilt even without a new layout, because another object's meters can have an equal layout
    // key but different meter keys.
    ParameterTableBlocks.clear();
    int row = 1;
    for (const int i : records)
        writeBlock(all[size_t(i)], row, layOut);
    // While growing, writeRow keeps one spare row below the last one written, and it is cut here.
    // For a single header row the grid grows to 3 rows and ends with 2.
    if (layOut && grid.rowCount() > 2)
        grid.setRowCount(grid.rowCount() - 1);
    return layOut;
}

// Writes one row and moves `row` on to the next. Value and limits of a block with unread values
// are blanked here, in one place, so callers format their numbers without checking.
void ParameterTable::writeRow(int &row, bool grow, const QString &label, const QString &value,
                              const QString (&limits)[4], const QString &state)
{
    grid.setCell(Cell{row, parametercolumn::Name}, label);
    grid.setCell(Cell{row, parametercolumn::Value}, valuesUnread_ ? QString() : value);
    for (int c = 0; c < 4; ++c)
        grid.setCell(Cell{row, parametercolumn::Min + c}, valuesUnread_ ? QString() : limits[c]);
    grid.setCell(Cell{row, parametercolumn::State}, state);
    ++row;
    if (grow)
        grid.setRowCount(row + 1);
}

void ParameterTable::writeBlock(const MeterState &r, int &row, bool grow)
{
    // Values never read: the rows stand, empty, with no state that would judge them.
    valuesUnread_ = !r.ValuesRead;
    const bool off = r.SwitchedOff || r.NoAnswer || valuesUnread_;
    const int summer = summerMode(r);
    const int temps = std::clamp(r.TempCount, 0, 4);
    const int presses = std::clamp(r.PressCount, 0, 3);
    const int flows = std::clamp(r.FlowCount, 0, 3);

    ParameterTableBlocks.push_back({r.MeterKey, row});
    grid.clearRow(row, 1, 7);
    const QString noLimits[4];
    writeRow(row, grow, r.SystemTypeName, QString(), noLimits, heatSystemStateWord(r));

    const auto shows = [this](int k) { return kind == AllKinds || kind == k; };
    if (shows(TemperatureKind)) {
        writeRow(row, grow, QStringLiteral("     Ta (°C)"), fixed(r.tdv[3], "0.00"), noLimits, QString());
        if (r.HeatCounted) {
            // dT has only a lower limit, in slot 3 of tmin, and its deviation in tdn[3]; slot 3 of
            // tdv is the Ta shown above. Summer mode lifts the limit. The head errors tested are
            // those of t1 and t2, since the difference needs both.
            const float dT = r.t[0] - r.t[1];
            QString state = kNormal;
            if (off)
                state = kBlank;
            else if (bit(r.ControlMask, ControlBits::dT))
                state = kNotChecked;
            else if (bit(r.ExchangeFlags, 18))
                state = kContract;
            else if (bit(r.IbErrors, 3) || bit(r.IbErrors, 4))
                state = kNoHead;
            else if (!(dT >= r.tmin[3]) && !summer)
                state = kError;
            const QString limits[4] = {limit(r.tmin[3]), QString(), deviation(r.tdn[3]), QString()};
            writeRow(row, grow, QStringLiteral("     dT (°C)"), fixed(double(r.t[0]) - double(r.t[1]), "0.00"), limits, state);
        }
        const int programmed = programmedCount(r.SchemeCode);
        for (int k = 1; k <= temps; ++k) {
            // Slot 3 of these arrays serves dT and Ta, so t4 takes the limits of t3 from slot 2.
            const size_t i = size_t(k - 1), l = size_t(k == 4 ? 2 : k - 1);
            QString value = fixed(r.t[i], "0.00");
            QString state = kNormal;
            // A switched-off check hides all the rest, and contract and programmed channels are
            // named before head errors and limits are looked at. The bits run with k: t1 has
            // exchange flag 25 and head error 3, t4 has 28 and 6.
            if (off)
                state = kBlank;
            else if (bit(r.ControlMask, ControlBits::T1 - 1 + k))
                state = kNotChecked;
            else if (bit(r.ExchangeFlags, 24 + k) || (k == 2 && bit(r.ExchangeFlags, 18)))
                state = kContract;
            else if (bit(r.IbErrors, 28) && k > r.TempCount - programmed)
                state = kProgrammed, value += QStringLiteral("д");
            else if (bit(r.IbErrors, 2 + k))
                state = kNoHead;
            else if (outside(r.t[i], r.tmin[l], r.tmax[l]))
                state = kError;
            const QString limits[4] = {limit(r.tmin[l]), limit(r.tmax[l]), deviation(r.tdn[l]), deviation(r.tdv[l])};
            writeRow(row, grow, QStringLiteral("     t%1   (°C)").arg(k), value, limits, state);
        }
    }
    if (shows(PressureKind)) {
        if (r.HeatCounted)
            writeRow(row, grow, QStringLiteral("     dP (атм)"), fixed(double(r.P[0]) - double(r.P[1]), "0.00"), noLimits,
                     QString());
        for (int k = 1; k <= presses; ++k) {
            const size_t i = size_t(k - 1);
            QString value = fixed(r.P[i], "0.00");
            QString state = kNormal;
            if (off)
                state = kBlank;
            else if (bit(r.ControlMask, ControlBits::P1 - 1 + k))
                state = kNotChecked;
            else if (bit(r.IbErrors, 29) || (bit(r.IbErrors, 30) && k == r.PressCount))
                state = kProgrammed, value += QStringLiteral("д");
            else if (bit(r.IbErrors, 6 + k))
                state = kNoHead;
            else if (outside(r.P[i], r.Pmin[i], r.Pmax[i]))
                state = kError;
            else if (bit(r.ExchangeFlags, 10 + k) || bit(r.ExchangeFlags, 13 + k))
                state = kContract;
            const QString limits[4] = {limit(r.Pmin[i]), limit(r.Pmax[i]), deviation(r.Pdn[i]), deviation(r.Pdv[i])};
            writeRow(row, grow, QStringLiteral("     P%1 (атм)").arg(k), value, limits, state);
        }
    }
    if (shows(FlowKind)) {
        static const int contractBits[3][2] = {{19, 20}, {21, 22}, {29, 30}};
        for (int k = 1; k <= flows; ++k) {
            const size_t i = size_t(k - 1);
            // The state judges the volume value against the volume limits, as the alarm
            // check does; only the shown number and limits follow the unit view.
            QString state = kNormal;
            // A flow above its maximum is an error in any mode, one below its minimum only outside
            // summer mode, which is why the two limits are tested apart.
            if (off)
                state = kBlank;
            else if (bit(r.ControlMask, ControlBits::G1 - 1 + k))
                state = kNotChecked;
            else if (bit(r.ExchangeFlags, contractBits[i][0]) || bit(r.ExchangeFlags, contractBits[i][1]))
                state = kContract;
            else if (bit(r.IbErrors, k - 1))
                state = kNoHead;
            else if (r.G[i] > r.Gmax[i])
                state = kError;
            else if (r.G[i] >= r.Gmin[i] || summer)
                state = kNormal;
            else
                state = kError;
            float lim[4] = {r.Gmin[i], r.Gmax[i], r.Gdn[i], r.Gdv[i]};
            // The limits are for volume, so the mass view scales them by the present ratio Gm / G:
            // with G 2, Gm 1.9 and Gmin 1 the row shows 0.95. Zero flow has no ratio and keeps the
            // volume limits; -1 is left alone so that deviation() still blanks it.
            if (massFlow && r.G[i] != 0.0f)
                for (float &v : lim)
                    if (v != -1.0f)
                        v = float(double(v) * double(r.Gm[i]) / double(r.G[i]));
            const QString limits[4] = {limit(lim[0]), limit(lim[1]), deviation(lim[2]), deviation(lim[3])};
            writeRow(row, grow, QStringLiteral("     G%1").arg(k) + (massFlow ? QStringLiteral(" (т/ч)") : QStringLiteral(" (м3/ч)")),
                     fixed(massFlow ? r.Gm[i] : r.G[i], "0.00000"), limits, state);
        }
    }
    if (shows(PowerKind) && r.HeatCounted) {
        QString state = kNormal;
        if (off)
            state = kBlank;
        else if (bit(r.ControlMask, ControlBits::W))
            state = kNotChecked;
        else if (outsideSetLimits(r.W, r.Wmin, r.Wmax))
            state = kError;
        const QString limits[4] = {setLimit(r.Wmin), setLimit(r.Wmax), QString(), QString()};
        writeRow(row, grow, QStringLiteral("     W  (Гкал/ч)"), fixed(r.W, "0.00000"), limits, state);
    }
    if (shows(HeatKind) && r.HeatCounted)
        writeRow(row, grow, QStringLiteral("     Q  (Гкал)"), fixed(r.Q, "0.00"), noLimits, kIntegrator);
    if (shows(IntegratorKind)) {
        for (int k = 1; k <= flows; ++k) {
            const size_t i = size_t(k - 1);
            const QString label = massIntegrators ? QStringLiteral("     M%1 (т)").arg(k) : QStringLiteral("     V%1 (м3)").arg(k);
            writeRow(row, grow, label, fixed(massIntegrators ? r.M[i] : r.V[i], "0.00"), noLimits, kIntegrator);
        }
    }
}

// Takes the parameter from the row's label and the direction of the switch from its state cell. If
// no mask entry has the block's key, neither cell nor mask changes and the result is false.
bool ParameterTable::toggleCheck(int row, MeterStateSets &sets)
{
    if (row < 2 || row >= grid.rowCount())
        return false;
    const ParameterBlock *block = nullptr;
    // Blocks are stored with rising header rows, so the last one above the clicked row owns it. A
    // header's label is a type name, which the letter tests below could take for a parameter.
    for (const ParameterBlock &b : ParameterTableBlocks) {
        if (b.headerRow == row)
            return false;   // a header row
        if (b.headerRow < row)
            block = &b;
    }
    if (!block)
        return false;
    const QString label = grid.cell(Cell{row, parametercolumn::Name});
    // Parameter labels start with five blanks, so index 5 is the letter and index 6 the digit: the
    // t2 row gives 't' and 2. Ta, dP, Q and the integrators match no branch. A change to the
    // labels in writeBlock must be followed here.
    const QChar c6 = label.size() >= 6 ? label.at(5) : QChar();
    const QChar c7 = label.size() >= 7 ? label.at(6) : QChar();
    const int digit = c7.isDigit() ? c7.digitValue() : -1;
    int bitNumber = -1;
    if (c6 == QLatin1Char('d') && c7 == QLatin1Char('T'))
        bitNumber = ControlBits::dT;
    else if (c6 == QLatin1Char('t') && digit >= 1 && digit <= 4)
        bitNumber = ControlBits::T1 - 1 + digit;
    else if (c6 == QLatin1Char('P') && digit >= 1 && digit <= 3)
        bitNumber = ControlBits::P1 - 1 + digit;
    else if (c6 == QLatin1Char('G') && digit >= 1 && digit <= 3)
        bitNumber = ControlBits::G1 - 1 + digit;
    else if (c6 == QLatin1Char('W'))
        bitNumber = ControlBits::W;
    if (bitNumber < 0)
        return false;

    QMutexLocker locker(&sets.lock);
    for (ControlMaskEntry &entry : sets.masks) {
        if (entry.key != block->key)
            continue;
        const int32_t mask = int32_t(1u << bitNumber);
        if (grid.cell(Cell{row, parametercolumn::State}) == kNotChecked) {
            // The true state is not worked out here; the cell stays blank until showBlocks writes
            // the row again.
            grid.setCell(Cell{row, parametercolumn::State}, kBlank);
            entry.mask &= ~mask;
        } else {
            grid.setCell(Cell{row, parametercolumn::State}, kNotChecked);
            entry.mask |= mask;
        }
        return true;
    }
    return false;
}

void ParameterTable::enableChecks(MeterStateSets &sets, bool allMeters)
{
    {
        // The enclosing braces release the lock before the grid loop, which needs nothing from
        // `sets`.
        QMutexLocker locker(&sets.lock);
        for (ControlMaskEntry &entry : sets.masks) {
            if (allMeters) {
                entry.mask = 0;
                continue;
            }
            for (const ParameterBlock &b : ParameterTableBlocks)
                if (b.key == entry.key)
                    entry.mask = 0;
        }
    }
    for (int row = 2; row < grid.rowCount(); ++row)
        if (grid.cell(Cell{row, parametercolumn::State}) == kNotChecked)
            grid.setCell(Cell{row, parametercolumn::State}, kBlank);
}

} // namespace ws
