/*
 * Holds the rules of the object editor: cell texts are the working state, and flags are the texts
 * 1 and 0. A click goes to the edit function of its grid, which changes the cell itself, asks
 * through the prompter, or returns a follow-up for the window. heatRowCount bounds the heat-system
 * rows that count, while rows beyond it keep their texts. On saving, checkForSave comes first with
 * its message, and slotAction then decides for each slot from the same cells and the stored keys.
 */
#include "workstation/views/objecteditor.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

namespace ws {

namespace {

// The position of each heading is its HeatCol value, so a column added or moved there must be
// changed here too.
const char *const kHeatHeadings[HeatCol::Count] = {"",       "№",     "Тип",      "Комментарий", "Схема",
                                                    "Откл.",  "Wmin",  "Wmax",     "W контр.",    "Коорд. X",
                                                    "Коорд. Y", "",    "Edit"};
const char *const kPulseHeadings[PulseCol::Count] = {"", "№ ИБ", "Комментарий", "Состояние '1'", "Состояние '0'",
                                                     "Индекс ИБ"};
const char *const kValveHeadings[ValveCol::Count] = {"", "№ РВ-Л", "Состояние", "Индекс РВ-Л"};

const QString kValuePrompt = QStringLiteral("Укажите значение:");

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

void toggle(TextGrid &g, Cell at)
{
    // Anything but 1 counts as off, so an empty cell becomes 1 on the first click.
    g.setCell(at, flag(g.cell(at) != QLatin1String("1")));
}

enum class Check { None, Limit, Integer };

bool converts(const QString &text, Check check)
{
    int i = 0;
    QVariant limit;
    switch (check) {
    case Check::None: return true;
    case Check::Limit: return heatPowerLimitOf(text, limit);
    case Check::Integer: return numfmt::parseInt(text, i);
    }
    return false;
}

// The input box of the grids: re-asked while blank (unless `allowEmpty`) or while a
// number does not convert; false when cancelled.
bool askCellValue(const QString &caption, const QString &heading, const QString &initial, bool allowEmpty,
                  Check check, QString &answer)
{
    for (;;) {
        // Each round starts again from the initial text, so a rejected entry is not offered for
        // correction. A blank entry is asked again without a message.
        QString value = initial;
        if (!prompter().inputQuery(caption, kValuePrompt, value))
            return false;
        if (!allowEmpty && value.trimmed().isEmpty())
            continue;
        if (!converts(value, check)) {
            prompter().message(kApplicationTitle, QStringLiteral("Некорректное значение ") + heading,
                               Prompter::Warning);
            continue;
        }
        answer = value;
        return true;
    }
}

// The result also decides which headings react: editHeatCell offers a value for all rows only
// where the check is not None.
Check heatColumnCheck(int column)
{
    if (column == HeatCol::Wmin || column == HeatCol::Wmax)
        return Check::Limit;
    if (column == HeatCol::X || column == HeatCol::Y)
        return Check::Integer;
    return Check::None;
}

// A heading click: one value for every row of the column.
void askForAllRows(TextGrid &g, int rows, int column, const QString &heading, const QString &what, Check check)
{
    QString answer;
    // Row 1 supplies the proposed value. Blank is refused here, so limits can be emptied only cell
    // by cell.
    if (!askCellValue(QStringLiteral("Изменить ") + heading + what, heading, g.cell(Cell{1, column}), false, check, answer))
        return;
    for (int r = 1; r < rows; ++r)
        g.setCell(Cell{r, column}, answer);
}

void askForCell(TextGrid &g, Cell at, const QString &heading, bool allowEmpty, Check check)
{
    QString answer;
    if (askCellValue(QStringLiteral("Изменить ") + heading, heading, g.cell(at), allowEmpty, check, answer))
        g.setCell(at, answer);
}

void writeHeadings(TextGrid &g, const char *const *headings, int count)
{
    for (int c = 0; c < count; ++c)
        g.setCell(Cell{0, c}, QString::fromUtf8(headings[c]));
}

} // namespace

// Nine heat rows are the heading plus kMaxHeatSystems; the other two grids start with the heading
// and one row.
ObjectEditorData::ObjectEditorData()
    : heat(HeatCol::Count, 9), pulses(PulseCol::Count, 2), valves(ValveCol::Count, 2)
{
    writeHeadings(heat, kHeatHeadings, HeatCol::Count);
    writeHeadings(pulses, kPulseHeadings, PulseCol::Count);
    writeHeadings(valves, kValveHeadings, ValveCol::Count);
}

// HeatSystemKeys, openedLimits and the offered linkKinds take no part, so a change in the
// available ports alone does not count as an edit. Lists are compared by position and, for the
// device type and link, by text as well.
bool sameEditorContents(const ObjectEditorData &a, const ObjectEditorData &b)
{
    const auto entries = [](const ObjectEditorData &d) {
        return QStringList{d.group,     d.subscriber, d.number, d.street,          d.house,
                           d.telephone, d.tcpPort,    d.ipAddress, d.zunet, d.deviceType.text,
                           d.link.text};
    };
    const auto choices = [](const ObjectEditorData &d) {
        return std::array<int, 7>{d.deviceType.index, d.link.index, d.protocol,    d.archiveRate,
                                  d.modem,            d.ipProtocol, d.heatRowCount};
    };
    return entries(a) == entries(b) && choices(a) == choices(b) && a.heat == b.heat && a.pulses == b.pulses
           && a.valves == b.valves;
}

QString heatHeading(int column) { return QString::fromUtf8(kHeatHeadings[column]); }
QString pulseHeading(int column) { return QString::fromUtf8(kPulseHeadings[column]); }

namespace {

QString limitCell(double limit)
{
    return isLimitSet(limit) ? numfmt::formatFloat(QStringLiteral("0.0"), limit) : QString();
}

} // namespace

bool heatPowerLimitOf(const QString &cell, QVariant &value)
{
    if (cell.trimmed().isEmpty()) {
        // A null of type double rather than a plain empty variant. A text that does not convert
        // leaves the caller's value untouched.
        value = QVariant(QMetaType::fromType<double>());
        return true;
    }
    double v = 0;
    if (!numfmt::parseFloat(cell, v))
        return false;
    value = v;
    return true;
}

// The caller sets RowSystemType and RowSchemeCode first, since the type and scheme come from
// there. The Comment cell is not written and keeps what it had. The grid may grow, but
// heatRowCount does not change, so setHeatSystemCount is still needed to show the row.
void FillHeatSystemRow(ObjectEditorData &d, int row, bool inUse, bool off, double wmin, double wmax,
                       bool wControl, int x, int y, bool existing)
{
    TextGrid &g = d.heat;
    if (row >= g.rowCount())
        g.setRowCount(row + 1);
    g.setCell(Cell{row, HeatCol::InUse}, flag(inUse));
    g.setCell(Cell{row, HeatCol::Number}, QString::number(row));
    g.setCell(Cell{row, HeatCol::Type}, d.RowSystemType);
    g.setCell(Cell{row, HeatCol::Scheme}, d.RowSchemeCode);
    g.setCell(Cell{row, HeatCol::Off}, flag(off));
    g.setCell(Cell{row, HeatCol::Wmin}, limitCell(wmin));
    g.setCell(Cell{row, HeatCol::Wmax}, limitCell(wmax));
    g.setCell(Cell{row, HeatCol::WControl}, flag(wControl));
    g.setCell(Cell{row, HeatCol::X}, QString::number(x));
    g.setCell(Cell{row, HeatCol::Y}, QString::number(y));
    g.setCell(Cell{row, HeatCol::Picker}, QString());
    g.setCell(Cell{row, HeatCol::Exists}, flag(existing));
}

bool AnyHeatSystemOn(const ObjectEditorData &d)
{
    // Rows hidden by a smaller device type do not count, even if they are still marked in use.
    for (int r = 1; r < d.heatRowCount; ++r)
        if (d.heat.cell(Cell{r, HeatCol::InUse}) == QLatin1String("1") && d.heat.cell(Cell{r, HeatCol::Off}) != QLatin1String("1"))
            return true;
    return false;
}

void setHeatSystemCount(ObjectEditorData &d, int n)
{
    // The count is held within 0 to 8. The grid only grows: going from 4 systems to 2 sets
    // heatRowCount to 3 and leaves rows 3 and 4 with their texts for a later return.
    n = std::min(std::max(n, 0), kMaxHeatSystems);
    if (d.heat.rowCount() < n + 1)
        d.heat.setRowCount(n + 1);
    d.heatRowCount = n + 1;
    for (int r = 1; r <= n; ++r)
        d.heat.setCell(Cell{r, HeatCol::Number}, QString::number(r));
}

namespace {

const QString kComPrefix = QStringLiteral("COM");

// The number of a "COMn" entry; 0 for the other kinds.
int portOfEntry(const QString &entry)
{
    return entry.startsWith(kComPrefix) ? entry.mid(kComPrefix.size()).toInt() : 0;
}

} // namespace

QStringList linkKindsWithPort(const QStringList &offered, int comPort)
{
    QStringList links = offered;
    // Positions 0 and 1 have fixed meanings for linkPanels, storedLinkKind and checkForSave, so a
    // shorter list is replaced as a whole.
    if (links.size() < 2)
        links = {QStringLiteral("Без обмена"), QStringLiteral("ETHERNET")};
    const QString own = kComPrefix + QString::number(comPort);
    if (comPort == 0 || links.contains(own))
        return links;
    // The search begins after the two fixed kinds and relies on the ports being in ascending
    // order. With COM1 and COM4 offered and port 3 stored, it passes COM1, stops at COM4 and
    // inserts COM3 between them.
    int at = 2;
    while (at < links.size() && portOfEntry(links[at]) < comPort)
        ++at;
    links.insert(at, own);
    return links;
}

ListChoice storedLinkKind(const QStringList &links, int comPort, int tcpPort)
{
    int index = 1;
    // A port that is not in the list falls back to position 0, no exchange. Passing the list
    // through linkKindsWithPort with the same port first prevents that.
    if (comPort != 0)
        index = std::max(int(links.indexOf(kComPrefix + QString::number(comPort))), 0);
    else if (tcpPort == -25)
        index = 0;
    return {index, links.value(index), 0};
}

// The values stand in the order serial, network, archive. Every position from 2 up is a serial
// port.
LinkPanels linkPanels(int linkKind)
{
    if (linkKind == 0)
        return {};
    if (linkKind == 1)
        return {false, true, true};
    return {true, false, true};
}

QString hex8(qint64 value)
{
    // Only the low 32 bits are kept, so the result has exactly eight digits: 300 gives 0000012C
    // and -1 gives FFFFFFFF.
    return QStringLiteral("%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper();
}

CellFollowUp editHeatCell(ObjectEditorData &d, Cell at)
{
    const QString heading = heatHeading(at.column);
    const Check check = heatColumnCheck(at.column);
    // Row 0 is the heading row. Its click changes the shown rows only, and columns without a
    // number check ignore it.
    if (at.row == 0) {
        if (check != Check::None)
            askForAllRows(d.heat, d.heatRowCount, at.column, heading, QStringLiteral(" для всех систем"), check);
        return CellFollowUp::Done;
    }
    switch (at.column) {
    case HeatCol::InUse:
    case HeatCol::Off:
    case HeatCol::WControl:
        toggle(d.heat, at);
        return CellFollowUp::Done;
    case HeatCol::Comment:
    case HeatCol::Wmin:
    case HeatCol::Wmax:
    case HeatCol::X:
    case HeatCol::Y:
        // A heat-power limit may be emptied: no limit.
        askForCell(d.heat, at, heading,
                   at.column == HeatCol::Comment || at.column == HeatCol::Wmin || at.column == HeatCol::Wmax, check);
        return CellFollowUp::Done;
    case HeatCol::Type:
        return CellFollowUp::ShowTypeList;
    case HeatCol::Picker:
        return CellFollowUp::PickPosition;
    // The number, scheme and existence columns do not react to a click.
    default:
        return CellFollowUp::Done;
    }
}

CellFollowUp editPulseCell(ObjectEditorData &d, Cell at)
{
    const int rows = d.pulses.rowCount();
    // Columns 2 to 4 hold free text and can be set for one row or, from the heading, for all. The
    // index column lies outside the range and cannot be edited.
    if (at.column >= PulseCol::Comment && at.column < PulseCol::Index) {
        if (at.row == 0)
            askForAllRows(d.pulses, rows, at.column, pulseHeading(at.column), QStringLiteral(" для всех ИБ"), Check::None);
        else
            askForCell(d.pulses, at, pulseHeading(at.column), false, Check::None);
    } else if (at.row > 0 && at.column == PulseCol::Watched) {
        toggle(d.pulses, at);
    }
    return CellFollowUp::Done;
}

CellFollowUp editValveCell(ObjectEditorData &d, Cell at, bool listPending)
{
    if (at.column != ValveCol::Controlled)
        return CellFollowUp::Done;
    // A heading click asks for the valve list, but not again while an earlier request is pending.
    if (at.row == 0)
        return listPending ? CellFollowUp::Done : CellFollowUp::RequestValveList;
    // Taking a valve out of control is always allowed; putting it under control needs a shown heat
    // system that is in use and not switched off.
    if (d.valves.cell(at) == QLatin1String("1")) {
        d.valves.setCell(at, flag(false));
    } else if (AnyHeatSystemOn(d)) {
        d.valves.setCell(at, flag(true));
    } else {
        prompter().message(kApplicationTitle,
                           QStringLiteral("Для управления РВ-Л необходимо включить тепловую систему."),
                           Prompter::Warning);
    }
    return CellFollowUp::Done;
}

QString checkForSave(const ObjectEditorData &d)
{
    const QString prefix = QStringLiteral("Для сохранения базы данных необходимо ");
    if (d.group.isEmpty())
        return prefix + QStringLiteral("указать название группы.");
    if (d.street.isEmpty() || d.house.isEmpty())
        return prefix + QStringLiteral("указать адрес счетчика.");
    if (d.number.isEmpty())
        return prefix + QStringLiteral("указать номер счетчика.");
    if (d.deviceType.index < 0)
        return prefix + QStringLiteral("указать тип счетчика.");
    if (d.link.index < 0)
        return prefix + QStringLiteral("указать параметры связи.");
    // Position 1 is ETHERNET and needs address, port, ZUNET and its own protocol. Every other
    // kind, including no exchange, needs the serial protocol chosen.
    if (d.link.index == 1) {
        if (d.ipAddress.isEmpty() || d.tcpPort.isEmpty())
            return prefix + QStringLiteral("указать параметры связи.");
        if (d.zunet.isEmpty())
            return prefix + QStringLiteral("указать номер ZUNET.");
        if (d.ipProtocol < 0)
            return prefix + QStringLiteral("указать протокол.");
    } else if (d.protocol < 0) {
        return prefix + QStringLiteral("указать параметры связи.");
    }
    bool anyInUse = false;
    for (int r = 1; r < d.heatRowCount; ++r) {
        const TextGrid &g = d.heat;
        // Rows not in use are passed over, so their missing type or coordinates do not block the
        // save.
        if (g.cell(Cell{r, HeatCol::InUse}) != QLatin1String("1"))
            continue;
        anyInUse = true;
        if (g.cell(Cell{r, HeatCol::Type}).isEmpty())
            return prefix + QStringLiteral("указать тип тепловой системы.");
        // An empty limit is no limit; two limits that are set must be in order.
        QVariant wmin, wmax;
        // The second limit is not converted once the first has failed. The outcome matters only
        // with W control on; otherwise a text that is no number passes this check.
        const bool numbers = heatPowerLimitOf(g.cell(Cell{r, HeatCol::Wmin}), wmin)
                             && heatPowerLimitOf(g.cell(Cell{r, HeatCol::Wmax}), wmax);
        const bool checked = g.cell(Cell{r, HeatCol::WControl}) == QLatin1String("1");
        if (checked && !numbers)
            return QStringLiteral("Проверьте значения Wmin и Wmax.");
        // Equal limits pass: 5 and 5 is accepted, 6 and 5 is refused. With either one empty there
        // is nothing to compare.
        if (checked && !wmin.isNull() && !wmax.isNull() && wmin.toDouble() > wmax.toDouble())
            return QStringLiteral("Проверьте значения Wmin и Wmax.\nWmin не может быть больше Wmax.");
        if (g.cell(Cell{r, HeatCol::X}).isEmpty() || g.cell(Cell{r, HeatCol::Y}).isEmpty())
            return prefix + QStringLiteral("указать координаты счетчика.");
    }
    // Also reached when the device type has no heat systems, as the loop then does not run.
    if (!anyInUse)
        return prefix + QStringLiteral("включить тепловую систему.");
    return QString();
}

// A shown row goes by its cells: in use is saved, and not in use is deleted only if it was stored.
SlotAction slotAction(const ObjectEditorData &d, int r)
{
    if (r < d.heatRowCount) {
        if (d.heat.cell(Cell{r, HeatCol::InUse}) == QLatin1String("1"))
            return SlotAction::Save;
        return d.heat.cell(Cell{r, HeatCol::Exists}) == QLatin1String("1") ? SlotAction::Delete : SlotAction::Nothing;
    }
    // A hidden row's cells are ignored and the stored key decides. If a meter stored with four
    // systems changes to a type with two, heatRowCount is 3, so slots 3 and 4 are deleted where
    // they have a key. Slots count from 1 and keys from 0, hence r - 1.
    return d.HeatSystemKeys[size_t(r - 1)] != kNoRow ? SlotAction::Delete : SlotAction::Nothing;
}

} // namespace ws
