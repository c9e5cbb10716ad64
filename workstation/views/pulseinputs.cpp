/*
 * Moves the impulse-input heads of a meter between the editor's grid and the table Список_ИБ.
 * LoadPulseInputs adds one row for an ordinary head and two neighbouring rows for a head with
 * kVuHeadBits set; SavePulseInputs relies on that pairing and writes the two rows as one record.
 * Records are found by head number through headRowKey, whose 0 means there is none yet.
 * DeletePulseInputs works on the table alone and does not look at the grid.
 */
#include "workstation/views/pulseinputs.h"

#include "workstation/views/objecteditor.h"

namespace ws {

namespace {

const QString kNormal = QStringLiteral("норма");
const QString kAbnormal = QStringLiteral("НЕНОРМА");

QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

bool ticked(const TextGrid &g, int row) { return g.cell(Cell{row, PulseCol::Watched}) == QLatin1String("1"); }

// Код of the first Список_ИБ row (in Код order) of this head, 0 when none.
int headRowKey(const EditorSql &sql, qint64 head)
{
    // Both sides are cut to 32 unsigned bits, so a head number stored as a negative integer still
    // matches its unsigned form.
    QSqlQuery q = sql.run(QStringLiteral("SELECT \"Код\", \"Номер_головы\" FROM \"Список_ИБ\" ORDER BY \"Код\""));
    while (q.next())
        if (quint32(q.value(1).toLongLong()) == quint32(head))
            return q.value(0).toInt();
    return 0;
}

} // namespace

bool isVuHead(qint64 head) { return (head & kVuHeadBits) != 0; }

// Number "12345" becomes 0x0F012345. A text that is not valid hexadecimal reads as 0 and leaves
// just the bits 0x0F000000.
qint64 meterOwnHead(const QString &meterNumber)
{
    return qint64(meterNumber.trimmed().toUInt(nullptr, 16) | quint32(kVuHeadBits));
}

// Only the first ";" divides: "a;b;c" gives "a" for input 1 and "b;c" for input 2.
QString vuPart(const QString &joined, int input)
{
    const int cut = int(joined.indexOf(QLatin1Char(';')));
    if (cut < 0)
        return joined;
    return input == 1 ? joined.left(cut) : joined.mid(cut + 1);
}

void LoadPulseInputs(const EditorSql &sql, TextGrid &g, qint64 head, int index)
{
    const QString text = hex8(head);
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(Cell{r, PulseCol::Head}) == text)
            return;
    // Reuses the last row while its head cell is empty and appends one otherwise. The head text
    // must therefore be set before the next call, or the second input of a ВУ head would get the
    // same row as the first.
    const auto addRow = [&g] {
        if (!g.cell(Cell{g.rowCount() - 1, PulseCol::Head}).isEmpty())
            g.setRowCount(g.rowCount() + 1);
        return g.rowCount() - 1;
    };
    const bool vu = isVuHead(head);
    const int first = addRow();
    g.setCell(Cell{first, PulseCol::Head}, text);
    g.setCell(Cell{first, PulseCol::Index}, vu ? QStringLiteral("1") : QString::number(index));
    if (vu) {
        const int second = addRow();
        g.setCell(Cell{second, PulseCol::Head}, text);
        g.setCell(Cell{second, PulseCol::Index}, QStringLiteral("2"));
    }
    const int key = headRowKey(sql, head);
    // A head without a record keeps its new row with just head and index filled in;
    // SavePulseInputs inserts the record later.
    if (key == 0)
        return;
    QSqlQuery q = sql.run(QStringLiteral("SELECT \"Контроль\", \"Комментарий\", \"Состояние1\", \"Состояние0\""
                                         " FROM \"Список_ИБ\" WHERE \"Код\" = ?"),
                          {key});
    if (!q.next())
        return;
    const int control = q.value(0).toInt();
    if (!vu) {
        g.setCell(Cell{first, PulseCol::Watched}, control != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        for (int c = 0; c < 3; ++c)
            g.setCell(Cell{first, PulseCol::Comment + c}, q.value(1 + c).toString());
        return;
    }
    // Контроль holds one bit per input: a value of 2 leaves input 1 unwatched and input 2 watched.
    for (int input = 1; input <= 2; ++input) {
        const int row = first + input - 1;
        g.setCell(Cell{row, PulseCol::Watched}, (control & input) != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        for (int c = 0; c < 3; ++c)
            g.setCell(Cell{row, PulseCol::Comment + c}, vuPart(q.value(1 + c).toString(), input));
    }
}

void SavePulseInputs(const EditorSql &sql, const TextGrid &g, const MeterLinkValues &link)
{
    for (int i = 1; i < g.rowCount(); ++i) {
        const QString headText = g.cell(Cell{i, PulseCol::Head});
        // The first row of a ВУ head is passed over because its second row, index 2, writes both,
        // reading the first from row i - 1. The two rows must stay neighbours in this order.
        if (headText.isEmpty()
            || (g.cell(Cell{i, PulseCol::Index}) == QLatin1String("1") && isVuHead(headText.toUInt(nullptr, 16))))
            continue;
        const qint64 head = qint64(headText.toUInt(nullptr, 16));
        int control = 0;
        QString comment, state1, state0;
        if (isVuHead(head)) {
            const int p = i - 1;
            control = (ticked(g, p) ? 1 : 0) + (ticked(g, i) ? 2 : 0);
            comment = g.cell(Cell{p, PulseCol::Comment}) + QLatin1Char(';') + g.cell(Cell{i, PulseCol::Comment});
            state1 = orDefault(g.cell(Cell{p, PulseCol::State1}), kNormal) + QLatin1Char(';')
                     + orDefault(g.cell(Cell{i, PulseCol::State1}), kNormal);
            state0 = orDefault(g.cell(Cell{p, PulseCol::State0}), kAbnormal) + QLatin1Char(';')
                     + orDefault(g.cell(Cell{i, PulseCol::State0}), kAbnormal);
        } else {
            control = ticked(g, i) ? 1 : 0;
            comment = g.cell(Cell{i, PulseCol::Comment});
            state1 = orDefault(g.cell(Cell{i, PulseCol::State1}), kNormal);
            state0 = orDefault(g.cell(Cell{i, PulseCol::State0}), kAbnormal);
        }
        int key = headRowKey(sql, head);
        // A new head gets a bare record with the next Код first, so the updates below serve new
        // and known heads alike.
        if (key == 0) {
            key = sql.value(QStringLiteral("SELECT \"Код\" FROM \"Список_ИБ\" ORDER BY \"Код\" DESC LIMIT 1")).toInt() + 1;
            sql.run(QStringLiteral("INSERT INTO \"Список_ИБ\" (\"Код\", \"Номер_головы\") VALUES (?, ?)"), {key, head});
        }
        // Each save sets Значение back to -1. For a ВУ head Индекс becomes 2, as the values come
        // from its second row.
        sql.run(QStringLiteral("UPDATE \"Список_ИБ\" SET \"Контроль\" = ?, \"Комментарий\" = ?, \"Состояние1\" = ?,"
                               " \"Состояние0\" = ?, \"Улица\" = ?, \"Дом\" = ?, \"Number\" = ?, \"Индекс\" = ?,"
                               " \"Значение\" = -1, \"Telephon\" = ?, \"ComPort\" = ? WHERE \"Код\" = ?"),
                {control, textValue(comment), state1, state0, textValue(link.street), textValue(link.house), link.number,
                 g.cell(Cell{i, PulseCol::Index}).toInt(), textValue(link.telephone), link.comPort, key});
        // Kind 0 overwrites the network address, port and protocol with zeros, so nothing stays
        // from an earlier network link. The last branch leaves these columns as they are.
        if (link.linkKind == 1)
            sql.run(QStringLiteral("UPDATE \"Список_ИБ\" SET \"IPadr\" = ?, \"TcpPort\" = ?, \"Ду\" = ?,"
                                   " \"IpProtocol\" = ? WHERE \"Код\" = ?"),
                    {textValue(link.ipAddress), link.tcpPort, link.zunet, link.ipProtocol, key});
        else if (link.linkKind == 0)
            sql.run(QStringLiteral("UPDATE \"Список_ИБ\" SET \"IPadr\" = '0', \"TcpPort\" = 0, \"Ду\" = ?,"
                                   " \"IpProtocol\" = 0 WHERE \"Код\" = ?"),
                    {link.zunet, key});
        else
            sql.run(QStringLiteral("UPDATE \"Список_ИБ\" SET \"Protocol\" = ?, \"Modem\" = ? WHERE \"Код\" = ?"),
                    {link.protocol, link.modem, key});
    }
}

// 251658240 is kVuHeadBits in decimal, which keeps the meters' own heads out of the deletion; a
// change of the constant has to be repeated in this text.
void DeletePulseInputs(const EditorSql &sql)
{
    // A head is still named when a heat system of the same meter number (compared as
    // text) has it in G1, G2 or G3; with no heat system at all nothing is deleted.
    sql.run(QStringLiteral(
        "DELETE FROM \"Список_ИБ\" WHERE (\"Номер_головы\" & 251658240) = 0"
        " AND EXISTS (SELECT 1 FROM \"Список_счетчиков\")"
        " AND NOT EXISTS (SELECT 1 FROM \"Список_счетчиков\" AS o JOIN \"Счетчики\" AS c"
        "   ON c.\"код_счетчика\" = o.\"Код_сч\""
        "   WHERE CAST(o.\"Number\" AS TEXT) = CAST(\"Список_ИБ\".\"Number\" AS TEXT)"
        "   AND \"Список_ИБ\".\"Номер_головы\" IN (c.\"G1\", c.\"G2\", c.\"G3\"))"));
}

} // namespace ws
