/*
 * Turns the rows of Список_ИБ into the grid rows of the signalling list and clears watched bits on
 * request. readImpulseHeads fills the heads in order of Код, and refreshSignallingList makes one
 * row per watched input of a computing unit or one per watched impulse head, comparing it with the
 * old row at the same position. No state is kept between calls, so the caller must hand the rows
 * of one refresh to the next as `previous`. switchOffControl goes the other way: it reads the
 * table afresh, finds the head by its shown text and writes the new Контроль by key.
 */
#include "workstation/core/signallinglist.h"

#include "database/errortext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ws {

const QString NoLinkText = QStringLiteral("НЕТ СВЯЗИ");

namespace {

// Bits 24 to 27 of the head number; one set bit among them is enough, and bits 28 to 31 play no
// part.
constexpr qint64 kComputingUnitBits = 0x0F000000;

template <typename Values>
bool valueIs(const QVariant &value, const Values &accepted)
{
    // NULL is turned away before toInt, which would make it 0 and so match a list that holds 0.
    if (value.isNull())
        return false;
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
        return false;
    for (int a : accepted) {
        if (v == a)
            return true;
    }
    return false;
}

int intValue(const QVariant &value)
{
    return value.isNull() ? 0 : value.toInt();
}

SignallingCells identityCells(const ImpulseHeadRow &h)
{
    SignallingCells c;
    c[0] = h.street;
    c[1] = h.house;
    c[2] = QString::number(h.meterNumber);
    c[3] = headNumberText(h.headNumber);
    return c;
}

// One input of a ВУ head: input 1 is bit 0 of Значение, input 2 bit 1.
SignallingCells computingUnitInput(const ImpulseHeadRow &h, int input, const SignallingCells *before,
                                   bool *report)
{
    SignallingCells c = identityCells(h);
    const int bitNo = input - 1;
    // A value of 2 is binary 10, giving 0 for input 1 and 1 for input 2. For -1 all bits are set,
    // so both inputs get 1, and NULL counts as 0 here; the state text below tests h.value itself
    // and so tells these apart.
    const int b = (intValue(h.value) >> bitNo) & 1;
    // The values of Значение that put this input into state 0 or 1.
    static const std::array<int, 2> zeroOf[2] = {{0, 2}, {0, 1}};
    static const std::array<int, 2> oneOf[2] = {{1, 3}, {2, 3}};
    const std::array<int, 2> &stateZero = zeroOf[input - 1];
    const std::array<int, 2> &stateOne = oneOf[input - 1];
    c[4] = inputPart(h.comment, input);
    if (valueIs(h.value, stateOne))
        c[5] = inputPart(h.state1, input);
    else if (valueIs(h.value, stateZero))
        c[5] = inputPart(h.state0, input);
    else if (valueIs(h.value, std::array<int, 1>{-1}))
        c[5] = NoLinkText;

    *report = false;
    const QString shownBefore = before ? (*before)[6] : QString();
    // Nothing is reported without an earlier text in column 6. With -1 after a shown 0 the bit
    // differs, yet the value is in neither list, so a lost link is not reported; it leaves 1 in
    // column 6, and a later 0 in this input then counts as a change.
    if (!shownBefore.isEmpty() && shownBefore.toInt() != b) {
        *report = valueIs(h.value, stateZero)
                  || (valueIs(h.value, stateOne) && shownBefore == QLatin1String("0"));
    }
    c[6] = QString::number(b);
    c[7] = QString::number(input);
    return c;
}

SignallingCells impulseHead(const ImpulseHeadRow &h, const SignallingCells *before, bool *report)
{
    SignallingCells c = identityCells(h);
    c[4] = h.comment;
    if (valueIs(h.value, std::array<int, 1>{1}))
        c[5] = h.state1;
    else if (valueIs(h.value, std::array<int, 1>{0}))
        c[5] = h.state0;
    else if (valueIs(h.value, std::array<int, 1>{-1}))
        c[5] = NoLinkText;

    const QString valueText = h.value.isNull() ? QString() : QString::number(h.value.toInt());
    const QString shownBefore = before ? (*before)[6] : QString();
    *report = false;
    // Unlike a computing unit's input, an empty earlier text counts here, so a head that is 0 on
    // its first showing is reported. A 1 is reported only after 0: -1 to 1 is not, while -1 to 0
    // is.
    if (valueText != shownBefore) {
        *report = valueIs(h.value, std::array<int, 1>{0}) || (valueIs(h.value, std::array<int, 1>{1}) && shownBefore == QLatin1String("0"));
    }
    c[6] = valueText;
    c[7] = QString::number(h.index);
    return c;
}

} // namespace

bool isComputingUnitHead(qint64 headNumber)
{
    return (headNumber & kComputingUnitBits) != 0;
}

QString headNumberText(qint64 headNumber)
{
    // The cast keeps the low 32 bits. switchOffControl compares these texts, so width and letter
    // case must stay the same as in column 3 of the grid.
    return QStringLiteral("%1").arg(quint32(headNumber), 8, 16, QLatin1Char('0')).toUpper();
}

QString inputPart(const QString &text, int input)
{
    const int semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return text;
    // Only the first ';' splits; further ones stay in the part for input 2.
    return input == 1 ? text.left(semicolon) : text.mid(semicolon + 1);
}

SignallingRefresh refreshSignallingList(const std::vector<ImpulseHeadRow> &heads,
                                        const std::vector<SignallingCells> &previous)
{
    SignallingRefresh out;
    const auto add = [&](const SignallingCells &cells, bool report) {
        out.rows.push_back(cells);
        if (report)
            out.changedRows.push_back(int(out.rows.size()));
    };
    // The index is the number of rows made so far, so before() must be asked before add() stores
    // the new row. Once `previous` is used up it gives nullptr, which both row makers read as
    // nothing shown before.
    const auto before = [&]() -> const SignallingCells * {
        const size_t at = out.rows.size();
        return at < previous.size() ? &previous[at] : nullptr;
    };
    for (const ImpulseHeadRow &h : heads) {
        if ((h.control & 3) == 0)
            continue;
        bool report = false;
        if (isComputingUnitHead(h.headNumber)) {
            for (int input = 1; input <= 2; ++input) {
                if ((h.control >> (input - 1)) & 1) {
                    const SignallingCells cells = computingUnitInput(h, input, before(), &report);
                    add(cells, report);
                }
            }
        } else {
            const SignallingCells cells = impulseHead(h, before(), &report);
            add(cells, report);
        }
    }
    out.tabVisible = !out.rows.empty();
    return out;
}

int signallingTabColour(const std::vector<SignallingCells> &rows, int grpColor2, int buttonFace)
{
    for (const SignallingCells &c : rows) {
        // A lost link has to be told by column 5, since column 6 then holds 1 for a computing
        // unit's input and -1 for an impulse head.
        if (c[6] == QLatin1String("0") || c[5] == NoLinkText)
            return grpColor2;
    }
    return buttonFace;
}

bool readImpulseHeads(const QSqlDatabase &db, std::vector<ImpulseHeadRow> &rows, QString *error)
{
    rows.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "SELECT \"Код\", \"Номер_головы\", \"Улица\", \"Дом\", \"Number\", \"Комментарий\", "
            "\"Состояние1\", \"Состояние0\", \"Контроль\", \"Значение\", \"Индекс\" "
            "FROM \"Список_ИБ\" ORDER BY \"Код\""))) {
        if (error)
            *error = dispatcherdb::russianErrorText(q.lastError().text());
        return false;
    }
    while (q.next()) {
        ImpulseHeadRow r;
        r.key = q.value(0).toInt();
        r.headNumber = q.value(1).toLongLong();
        r.street = q.value(2).toString();
        r.house = q.value(3).toString();
        r.meterNumber = q.value(4).toInt();
        r.comment = q.value(5).toString();
        r.state1 = q.value(6).toString();
        r.state0 = q.value(7).toString();
        r.control = q.value(8).toInt();
        // Kept as a QVariant, since toInt would turn NULL into 0 and an impulse head would look in
        // alarm.
        r.value = q.value(9);
        r.index = q.value(10).toInt();
        rows.push_back(r);
    }
    return true;
}

int controlAfterSwitchOff(qint64 headNumber, int control, const QString &inputText)
{
    if (!isComputingUnitHead(headNumber))
        return 0;
    // 254 clears bit 0 and 253 clears bit 1, so 3 becomes 2 for input 1 and 1 for input 2. Any
    // text other than "1" is taken as input 2.
    return inputText == QLatin1String("1") ? (control & 254) : (control & 253);
}

// False has two meanings: with `error` untouched, the text was empty or no head has it; with
// `error` filled, the read or the write failed.
bool switchOffControl(const QSqlDatabase &db, const QString &headText, const QString &inputText, QString *error)
{
    if (headText.isEmpty())
        return false;
    std::vector<ImpulseHeadRow> heads;
    if (!readImpulseHeads(db, heads, error))
        return false;
    for (const ImpulseHeadRow &h : heads) {
        if (headNumberText(h.headNumber) != headText)
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE \"Список_ИБ\" SET \"Контроль\" = ? WHERE \"Код\" = ?"));
        q.addBindValue(controlAfterSwitchOff(h.headNumber, h.control, inputText));
        q.addBindValue(h.key);
        if (!q.exec()) {
            if (error)
                *error = dispatcherdb::russianErrorText(q.lastError().text());
            return false;
        }
        return true;
    }
    return false;
}

} // namespace ws
