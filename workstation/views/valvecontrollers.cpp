/*
 * Links the table Список_РВЛ with two text grids: the valve tab of controlled rows and the object
 * editor's valve grid. A command is given by writing it to the row's Cmd and to the tab's Pending
 * column. The grids hold no database key, so the address, meter number and slot read back from
 * their cells find the row again. On the editor side rows are added to the grid, saved to the
 * table, and table rows that no meter refers to are deleted.
 */
#include "workstation/views/valvecontrollers.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/objecteditor.h"

namespace ws {

const QString kNoData = QStringLiteral("НЕТ ДАННЫХ");

namespace {

// Indexed by the RvlTabCol constants, so the order must follow them; Mark, Pending and Slot have
// no heading.
const char *const kTabHeadings[RvlTabCol::Count] = {"",      "Улица", "Дом",   "№ Счетчика", "Адрес РВ-Л",
                                                    "Задвижка %", "Режим", "Состояние", "", ""};
const char *const kStateTexts[7] = {"ОТКРЫТА", "ЗАКРЫТА", "МОТОР ВКЛ", "ПАУЗА", "КОНТРОЛЬ", "ЛЕТО", "АВАРИЯ"};

// Parsing as unsigned keeps addresses with the top bit set positive, as the masked "Adr" in the
// queries is: "FFFFFFFE" gives 4294967294, not -2. Text that is not hexadecimal gives 0.
qint64 addressOf(const QString &hex) { return qint64(hex.toUInt(nullptr, 16)); }

} // namespace

QString rvlTabHeading(int column) { return QString::fromUtf8(kTabHeadings[column]); }

QString rvlModeText(int sost)
{
    return (sost & 0x80) != 0 ? QStringLiteral("РУЧНОЙ") : QStringLiteral("АВТОМАТ");
}

// Lower bits win: 0x42 has bits 1 and 6 set and reads "ЗАКРЫТА", not "АВАРИЯ".
QString rvlStateText(int sost)
{
    for (int bit = 0; bit < 7; ++bit)
        if ((sost & (1 << bit)) != 0)
            return QString::fromUtf8(kStateTexts[bit]);
    return QString();
}

bool FillRvlTable(const EditorSql &sql, TextGrid &tab)
{
    QSqlQuery q = sql.run(QStringLiteral("SELECT \"Улица\", \"Дом\", \"Number\", \"Индекс\", \"Adr\", \"Sost\", \"Proc\""
                                         " FROM \"Список_РВЛ\" WHERE \"Cmd\" <> 0 ORDER BY \"Код\""));
    // Buffered first, because the number of rows decides the grid's size and whether the tab is
    // shown.
    std::vector<QVariantList> rows;
    while (q.next())
        rows.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6)});
    // With nothing controlled the tab keeps its captions and one blank row.
    if (rows.empty()) {
        for (int r = 1; r < tab.rowCount(); ++r)
            tab.clearRow(r, 0, RvlTabCol::Count - 1);
        tab.setRowCount(2);
        return false;
    }
    tab.setRowCount(int(rows.size()) + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const QVariantList &v = rows[i];
        const int r = int(i) + 1;
        tab.setCell(Cell{r, RvlTabCol::Street}, v[0].toString());
        tab.setCell(Cell{r, RvlTabCol::House}, v[1].toString());
        tab.setCell(Cell{r, RvlTabCol::Number}, QString::number(v[2].toLongLong()));
        tab.setCell(Cell{r, RvlTabCol::Slot}, v[3].toString());
        tab.setCell(Cell{r, RvlTabCol::Address}, hex8(v[4].toLongLong()));
        // SaveRvlRows resets "Sost" to NULL, so a freshly saved controller shows the no-data text
        // here until a state is stored. Pending is left as it was.
        if (v[5].isNull()) {
            for (int c : {RvlTabCol::Percent, RvlTabCol::Mode, RvlTabCol::State})
                tab.setCell(Cell{r, c}, kNoData);
            continue;
        }
        const int sost = v[5].toInt();
        tab.setCell(Cell{r, RvlTabCol::Percent}, QString::number(v[6].toInt()));
        tab.setCell(Cell{r, RvlTabCol::Mode}, rvlModeText(sost));
        // Automatic mode drops the remembered command. In manual mode it stays, and SendRvlCommand
        // then asks no further question for this row.
        if ((sost & 0x80) == 0)
            tab.setCell(Cell{r, RvlTabCol::Pending}, QString());
        tab.setCell(Cell{r, RvlTabCol::State}, rvlStateText(sost));
    }
    return true;
}

// A row that matches no data row, such as 0, removes the mark everywhere.
void selectRvlRow(TextGrid &tab, int row)
{
    for (int r = 1; r < tab.rowCount(); ++r)
        tab.setCell(Cell{r, RvlTabCol::Mark}, r == row ? QStringLiteral(">") : QString());
}

void SendRvlCommand(const EditorSql &sql, TextGrid &tab, int row, int command, const QString &hint)
{
    // A blank row or one outside the grid reads as empty and is ignored.
    const QString address = tab.cell(Cell{row, RvlTabCol::Address});
    if (address.isEmpty())
        return;
    // The mode is recognised by its displayed text, so a row showing the no-data text is never
    // asked about. Command None skips the question too. An answer other than Yes leaves both grid
    // and table unchanged.
    if (command != RvlCommand::None && tab.cell(Cell{row, RvlTabCol::Pending}).isEmpty()
        && tab.cell(Cell{row, RvlTabCol::Mode}) == rvlModeText(0x80)) {
        const QString question = QStringLiteral("Управление РВ-Л № ") + address + QStringLiteral(" у оператора.\n") + hint
                                 + QLatin1Char('?');
        if (prompter().message(kMainCaption, question, Prompter::Question, Prompter::YesNo) != Prompter::Yes)
            return;
    }
    tab.setCell(Cell{row, RvlTabCol::Pending}, QString::number(command));
    // Number and slot are compared as text because they come from grid cells. The mask lets an
    // address stored as a negative number match its unsigned form. The subquery limits the change
    // to the row with the lowest "Код" if several match.
    sql.run(QStringLiteral("UPDATE \"Список_РВЛ\" SET \"Cmd\" = ? WHERE rowid = (SELECT rowid FROM \"Список_РВЛ\""
                           " WHERE (\"Adr\" & 4294967295) = ? AND CAST(\"Number\" AS TEXT) = ?"
                           " AND CAST(\"Индекс\" AS TEXT) = ? ORDER BY \"Код\" LIMIT 1)"),
            {command, addressOf(address), tab.cell(Cell{row, RvlTabCol::Number}), tab.cell(Cell{row, RvlTabCol::Slot})});
}

// The tab is not refilled here: cleared rows stay listed until the next FillRvlTable, which
// selects only rows with a non-zero "Cmd". selectedRow ends on the last matching row and keeps its
// value when none matches.
void ClearRvlCommands(const EditorSql &sql, TextGrid &tab, int &selectedRow, int meterNumber)
{
    for (int r = 1; r < tab.rowCount(); ++r) {
        const QString number = tab.cell(Cell{r, RvlTabCol::Number});
        if (number.isEmpty() || (meterNumber != 0 && number.toInt() != meterNumber))
            continue;
        selectedRow = r;
        selectRvlRow(tab, r);
        SendRvlCommand(sql, tab, r, RvlCommand::None, QString());
    }
}

void AddRvlEditorRow(const EditorSql &sql, TextGrid &g, qint64 address, int slot, int meterNumber)
{
    if (address == 0)
        return;
    const QString text = hex8(address);
    // An address already listed is not added again, whatever its slot.
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(Cell{r, ValveCol::Address}) == text)
            return;
    // A blank last row is used before the grid grows: with captions and one blank row the first
    // controller goes to row 1, the next makes row 2.
    if (!g.cell(Cell{g.rowCount() - 1, ValveCol::Address}).isEmpty())
        g.setRowCount(g.rowCount() + 1);
    const int row = g.rowCount() - 1;
    g.setCell(Cell{row, ValveCol::Address}, text);
    g.setCell(Cell{row, ValveCol::Slot}, QString::number(slot));
    QSqlQuery q = sql.run(QStringLiteral("SELECT \"Cmd\", \"Proc\" FROM \"Список_РВЛ\" WHERE (\"Adr\" & 4294967295) = ?"
                                         " AND \"Индекс\" = ? AND \"Number\" = ? ORDER BY \"Код\" LIMIT 1"),
                          {qint64(quint32(address)), slot, meterNumber});
    // A controller not yet in the table keeps its address and slot in the grid; SaveRvlRows
    // inserts it later.
    if (!q.next())
        return;
    // Any non-zero command counts as controlled, so a stored 3 shows as "1" and is written back as
    // 1 on saving.
    g.setCell(Cell{row, ValveCol::Controlled}, q.value(0).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    g.setCell(Cell{row, ValveCol::State}, q.value(1).toString());
}

// Rows are looked up under numberText but stored with link.number, so a row found under one number
// can be moved to another.
void SaveRvlRows(const EditorSql &sql, const TextGrid &g, const MeterLinkValues &link, const QString &numberText)
{
    for (int r = 1; r < g.rowCount(); ++r) {
        const QString address = g.cell(Cell{r, ValveCol::Address});
        if (address.isEmpty())
            continue;
        QVariant key = sql.value(QStringLiteral("SELECT \"Код\" FROM \"Список_РВЛ\" WHERE (\"Adr\" & 4294967295) = ?"
                                                " AND CAST(\"Number\" AS TEXT) = ? AND CAST(\"Индекс\" AS TEXT) = ?"
                                                " ORDER BY \"Код\" LIMIT 1"),
                                 {addressOf(address), numberText, g.cell(Cell{r, ValveCol::Slot})});
        if (!key.isValid()) {
            // The new key is the highest "Код" plus one, or 1 in an empty table. Only key and
            // address are inserted; the updates below fill in the rest for new and existing rows
            // alike.
            key = sql.value(QStringLiteral("SELECT \"Код\" FROM \"Список_РВЛ\" ORDER BY \"Код\" DESC LIMIT 1")).toInt() + 1;
            sql.run(QStringLiteral("INSERT INTO \"Список_РВЛ\" (\"Код\", \"Adr\") VALUES (?, ?)"), {key, addressOf(address)});
        }
        const int cmd = g.cell(Cell{r, ValveCol::Controlled}) == QLatin1String("1") ? RvlCommand::Controlled : RvlCommand::None;
        sql.run(QStringLiteral("UPDATE \"Список_РВЛ\" SET \"Number\" = ?, \"Индекс\" = ?, \"Cmd\" = ?, \"Sost\" = NULL,"
                               " \"Proc\" = NULL, \"Upr\" = NULL, \"Улица\" = ?, \"Дом\" = ?, \"Telephon\" = ?"
                               " WHERE \"Код\" = ?"),
                {link.number, g.cell(Cell{r, ValveCol::Slot}).toInt(), cmd, textValue(link.street), textValue(link.house),
                 textValue(link.telephone), key});
        // Each branch writes its own connection columns. The first leaves the network columns as
        // they were; the second sets "ComPort" to 0 and leaves "Protocol" and "Modem".
        if (link.linkKind >= 2)
            sql.run(QStringLiteral("UPDATE \"Список_РВЛ\" SET \"ComPort\" = ?, \"Protocol\" = ?, \"Modem\" = ?"
                                   " WHERE \"Код\" = ?"),
                    {link.comPort, link.protocol, link.modem, key});
        else
            sql.run(QStringLiteral("UPDATE \"Список_РВЛ\" SET \"ComPort\" = 0, \"IPadr\" = ?, \"TcpPort\" = ?,"
                                   " \"ZUNETadr\" = ? WHERE \"Код\" = ?"),
                    {textValue(link.ipAddress), link.tcpPort, link.zunet, key});
    }
}

// Works from the stored meter slots, so new addresses must be in "Счетчики" before this runs or
// their rows are deleted. A slot outside 1 to 6 makes the CASE yield NULL, which equals nothing,
// so that row goes as well.
void DeleteRvlRows(const EditorSql &sql)
{
    sql.run(QStringLiteral(
        "DELETE FROM \"Список_РВЛ\" WHERE NOT EXISTS (SELECT 1 FROM \"Список_счетчиков\" AS o"
        " JOIN \"Счетчики\" AS c ON c.\"код_счетчика\" = o.\"Код_сч\""
        " WHERE CAST(o.\"Number\" AS TEXT) = CAST(\"Список_РВЛ\".\"Number\" AS TEXT)"
        " AND CASE \"Список_РВЛ\".\"Индекс\" WHEN 1 THEN c.\"adr_RVL_1\" WHEN 2 THEN c.\"adr_RVL_2\""
        " WHEN 3 THEN c.\"adr_RVL_3\" WHEN 4 THEN c.\"adr_RVL_4\" WHEN 5 THEN c.\"adr_RVL_5\""
        " WHEN 6 THEN c.\"adr_RVL_6\" END = \"Список_РВЛ\".\"Adr\")"));
}

} // namespace ws
