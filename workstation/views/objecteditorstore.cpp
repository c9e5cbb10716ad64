/*
 * Moves an object's heat systems between the database and ObjectEditorData; a heat system is one
 * row found by street, house, meter number and Nk. Opening runs one wide query per slot, then
 * loads the pulse heads and valve controllers of the slots that have a row. Saving converts the
 * entries in a first pass and writes them in a second, inside a transaction. Nk and HeatSystemKeys
 * count from 0 but grid rows count from 1, hence the recurring r - 1 and q + 1. Saved rows are
 * located by the address as it was at opening, since the operator may have edited it.
 */
#include "workstation/views/objecteditorstore.h"

#include "database/dispatcherdb.h"
#include "platform/numformat.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/views/pulseinputs.h"
#include "workstation/views/valvecontrollers.h"

#include <QPoint>

namespace ws {

namespace {

QList<ListChoice> choices(const EditorSql &sql, const QString &statement)
{
    // The statement must select the code first and the text second. The list's size before the
    // push becomes the entry's index, so the third row read gets index 2.
    QList<ListChoice> out;
    QSqlQuery q = sql.run(statement);
    while (q.next())
        out.push_back({int(out.size()), q.value(1).toString(), q.value(0).toInt()});
    return out;
}

// The first entry with the key counts, the same one applyWControl changes. A key without an entry
// gives 0, so bit 0 is clear and the editor shows W as checked.
int maskOf(const ControlMaskArray &masks, int key)
{
    for (const ControlMaskEntry &e : masks)
        if (e.key == key)
            return e.mask;
    return 0;
}

// The select list must stay in the order of enum Field, which indexes it. Subqueries with LIMIT 1
// are used instead of joins so that a missing detail row gives NULL and the heat system itself is
// still found, and so that duplicate detail rows cannot multiply it.
const QString kHeatSystemRow = QStringLiteral(
    "SELECT o.\"Код_сч\", o.\"Группа\", o.\"Улица\", o.\"Дом\", o.\"Number\", o.\"Абонент\", o.\"Telephon\","
    " o.\"ComPort\", o.\"TcpPort\", o.\"Protocol\", o.\"ArhivRate\", o.\"Modem\", o.\"IpProtocol\", o.\"ZUNETadr\","
    " o.\"IPadr\", o.\"Координата X\", o.\"Координата Y\", o.\"Type\", o.\"отключен\", o.\"Комментарий\","
    " (SELECT y.\"Кодсистемы\" FROM \"КодыСистем\" AS y WHERE y.\"Код\" = o.\"ТСистема\" LIMIT 1),"
    " (SELECT s.\"Wmin\" FROM \"Сост_сч\" AS s WHERE s.\"код_сч\" = o.\"Код_сч\" ORDER BY s.rowid LIMIT 1),"
    " (SELECT s.\"Wmax\" FROM \"Сост_сч\" AS s WHERE s.\"код_сч\" = o.\"Код_сч\" ORDER BY s.rowid LIMIT 1),"
    " (SELECT k.\"КодСхемы\" FROM \"Счетчики\" AS c JOIN \"КодыСхем\" AS k ON k.\"индекс\" = c.\"индекс\""
    "   WHERE c.\"код_счетчика\" = o.\"Код_сч\" ORDER BY c.rowid LIMIT 1)"
    " FROM \"Список_счетчиков\" AS o"
    " WHERE o.\"Улица\" = ? AND o.\"Дом\" = ? AND o.\"Number\" = ? AND o.\"Nk\" = ? ORDER BY o.\"Код_сч\" LIMIT 1");

// Positions in the select list of kHeatSystemRow, from Key = 0 to SchemeText = 23. A column added
// to the query needs its name at the same place here, or every later field reads its neighbour's
// value.
enum Field {
    Key, Group, Street, House, Number, Subscriber, Telephone, ComPort, TcpPort, Protocol, ArhivRate, Modem,
    IpProtocol, Zunet, IpAddress, X, Y, Type, Off, Comment, SystemName, Wmin, Wmax, SchemeText
};

// The located row of heat system `nk` by the meter's old address and number.
std::optional<int> locateHeatSystem(const EditorSql &sql, const SelectedMeter &m, int nk)
{
    // Same conditions and ordering as kHeatSystemRow, so if several rows match, the save picks the
    // row that the opener showed. Nk is bound as text, as objectFields writes it.
    const QVariant key = sql.value(QStringLiteral("SELECT \"Код_сч\" FROM \"Список_счетчиков\" WHERE \"Улица\" = ?"
                                                  " AND \"Дом\" = ? AND \"Number\" = ? AND \"Nk\" = ?"
                                                  " ORDER BY \"Код_сч\" LIMIT 1"),
                                   {m.street, m.house, m.number.toLongLong(), QString::number(nk)});
    if (!key.isValid())
        return std::nullopt;
    return key.toInt();
}

// A blank entry counts as 0 and not as an error, so an operator can leave the TCP port or ZUNET
// field empty. Other text has to parse as a whole number.
bool intEntry(const QString &text, int &value)
{
    if (text.trimmed().isEmpty()) {
        value = 0;
        return true;
    }
    return numfmt::parseInt(text, value);
}

// What one heat system in use writes, converted before the first write.
struct HeatSystemValues {
    // Grid row of the heat system, counted from 1; its Nk is r - 1.
    int r = 0;
    QVariant wmin, wmax;   // null: no limit
    int x = 0, y = 0;
    int systemCode = 0;
    bool off = false;
    bool wControl = false;
    QString comment;
};

// Reads one grid row into `v`. The result turns false at the first number that does not convert,
// leaving the later ones unread; the caller then gives up the whole save, so a half-filled `v` is
// not used.
bool convertHeatSystem(const EditorSql &sql, const ObjectEditorData &d, int r, HeatSystemValues &v)
{
    const TextGrid &g = d.heat;
    v.r = r;
    v.off = g.cell(Cell{r, HeatCol::Off}) == QLatin1String("1");
    v.wControl = g.cell(Cell{r, HeatCol::WControl}) == QLatin1String("1");
    v.comment = g.cell(Cell{r, HeatCol::Comment});
    // A lookup in the database, made before the transaction starts. A name without a row gives
    // code 0 and does not fail the conversion.
    v.systemCode = SystemTypeCode(sql, g.cell(Cell{r, HeatCol::Type}));
    return heatPowerLimitOf(g.cell(Cell{r, HeatCol::Wmin}), v.wmin) && heatPowerLimitOf(g.cell(Cell{r, HeatCol::Wmax}), v.wmax)
           && numfmt::parseInt(g.cell(Cell{r, HeatCol::X}), v.x) && numfmt::parseInt(g.cell(Cell{r, HeatCol::Y}), v.y);
}

using Assignments = std::vector<std::pair<QString, QVariant>>;

// Combines what the heat systems of an object share (address, link, device type) with what belongs
// to this one. The shared part is repeated in the row of every saved slot, so the rows of one
// object stay in step.
Assignments objectFields(const ObjectEditorData &d, const MeterLinkValues &link, const HeatSystemValues &h)
{
    Assignments a = {{"Группа", textValue(d.group)},
                     {"Улица", textValue(d.street)},
                     {"Дом", textValue(d.house)},
                     {"Абонент", textValue(d.subscriber)},
                     {"Number", link.number},
                     {"Nk", QString::number(h.r - 1)},
                     {"ТСистема", h.systemCode},
                     {"отключен", h.off},
                     {"Координата X", h.x},
                     {"Координата Y", h.y},
                     {"Комментарий", textValue(h.comment)},
                     {"Type", d.deviceType.code},
                     {"ArhivRate", d.archiveRate},
                     {"Telephon", textValue(d.telephone)}};
    // The link kind decides which link columns are in the list. A column left out keeps its stored
    // value on UPDATE and gets the table's default on INSERT: kind 1 leaves out Protocol and
    // Modem, kinds from 2 up leave out the IP columns, while kind 0 resets them all.
    if (link.linkKind == 0) {
        a.insert(a.end(), {{"ComPort", 0}, {"Protocol", 0}, {"Modem", 0}, {"IPadr", textValue(QString())}, {"TcpPort", -25},
                           {"ZUNETadr", 0}, {"IpProtocol", 0}});
    } else if (link.linkKind == 1) {
        a.insert(a.end(), {{"ComPort", 0}, {"IPadr", textValue(link.ipAddress)}, {"TcpPort", link.tcpPort},
                           {"ZUNETadr", link.zunet}, {"IpProtocol", link.ipProtocol}});
    } else {
        a.insert(a.end(), {{"ComPort", link.comPort}, {"Protocol", link.protocol}, {"Modem", link.modem}});
    }
    return a;
}

// The quoted field names and their values, in order.
void namesAndValues(const Assignments &fields, QStringList &names, QVariantList &values)
{
    // Both lists grow in step, so a name and its value share a position. The quotes are needed
    // because some column names contain spaces, such as Координата X.
    for (const auto &[name, value] : fields) {
        names << QLatin1Char('"') + name + QLatin1Char('"');
        values << value;
    }
}

// The editor shows a NULL field as empty text, 0 or unticked: written back like that,
// the field has not changed.
bool sameAsStored(const QVariant &stored, const QVariant &written)
{
    // The numbers are compared only if neither side is text. A stored 1 and a written true are
    // both 1 and count as the same, but a stored text "05" and a written "5" differ, so a changed
    // spelling is saved.
    bool storedNumber = false, writtenNumber = false;
    const double a = stored.toDouble(&storedNumber), b = written.toDouble(&writtenNumber);
    if (stored.isNull())
        return written.isNull() || (writtenNumber && b == 0) || written.toString().isEmpty();
    const bool texts = stored.typeId() == QMetaType::QString || written.typeId() == QMetaType::QString;
    if (!texts && storedNumber && writtenNumber)
        return a == b;
    return stored.toString() == written.toString();
}

// The fields of an existing row that the editor changes; the others keep their
// stored values, NULLs included.
Assignments changedFields(const EditorSql &sql, const Assignments &fields, int key)
{
    // The query selects the columns in the order of `fields`, so column i of the result belongs to
    // fields[i].
    QStringList names;
    QVariantList values;
    namesAndValues(fields, names, values);
    QSqlQuery stored = sql.run(QStringLiteral("SELECT %1 FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?")
                                   .arg(names.join(QStringLiteral(", "))),
                               {key});
    // With no stored row to compare against, the full list is returned as changed.
    if (!stored.next())
        return fields;
    Assignments changed;
    for (int i = 0; i < int(fields.size()); ++i)
        if (!sameAsStored(stored.value(i), fields[size_t(i)].second))
            changed.push_back(fields[size_t(i)]);
    return changed;
}

// Updates the row of `key`, or inserts a new one when there is no key. Returns the row's Код_сч in
// both cases, which the caller needs for the detail tables.
int writeHeatSystem(const EditorSql &sql, const Assignments &fields, std::optional<int> key)
{
    QStringList names;
    QVariantList values;
    if (key) {
        const Assignments changed = changedFields(sql, fields, *key);
        // An UPDATE with an empty SET list would not be valid SQL, so an unchanged row is left
        // alone.
        if (changed.empty())
            return *key;
        namesAndValues(changed, names, values);
        // The key goes last because its placeholder stands in the WHERE clause, after those of the
        // SET list.
        values << *key;
        // The separator closes one assignment and starts the next: the names "A" and "B" become
        // "A" = ?, "B" = ?, with the last = ? coming from the template.
        sql.run(QStringLiteral("UPDATE \"Список_счетчиков\" SET %1 = ? WHERE \"Код_сч\" = ?")
                    .arg(names.join(QStringLiteral(" = ?, "))),
                values);
        return *key;
    }
    namesAndValues(fields, names, values);
    // One placeholder is made per name, so three names give ?, ?, ?.
    QSqlQuery q = sql.run(QStringLiteral("INSERT INTO \"Список_счетчиков\" (%1) VALUES (%2)")
                              .arg(names.join(QStringLiteral(", ")),
                                   QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                          values);
    return q.lastInsertId().toInt();
}

// The limits of an existing heat system whose cells the operator changed.
void updateChangedLimits(const EditorSql &sql, const ObjectEditorData &d, const HeatSystemValues &h, int key)
{
    // The cell texts are compared with those seen at opening, not the numbers. A limit that the
    // operator did not touch is thus not written back in its displayed form, which may be less
    // exact than the stored one. openedLimits is indexed by grid row, unlike HeatSystemKeys.
    const std::array<QString, 2> &opened = d.openedLimits[size_t(h.r)];
    QStringList set;
    QVariantList values;
    if (d.heat.cell(Cell{h.r, HeatCol::Wmin}) != opened[0]) {
        set << QStringLiteral("\"Wmin\" = ?");
        values << h.wmin;
    }
    if (d.heat.cell(Cell{h.r, HeatCol::Wmax}) != opened[1]) {
        set << QStringLiteral("\"Wmax\" = ?");
        values << h.wmax;
    }
    if (set.isEmpty())
        return;
    values << key;
    // Limits the change to the Сост_сч row with the lowest rowid, the one whose limits
    // kHeatSystemRow reads.
    sql.run(QStringLiteral("UPDATE \"Сост_сч\" SET %1 WHERE rowid ="
                           " (SELECT rowid FROM \"Сост_сч\" WHERE \"код_сч\" = ? ORDER BY rowid LIMIT 1)")
                .arg(set.join(QStringLiteral(", "))),
            values);
}

// Saves one slot: an existing heat system is located and updated, a new one is inserted together
// with its detail rows. It runs inside the caller's transaction.
void saveHeatSystem(const EditorSql &sql, ObjectEditorData &d, const SelectedMeter &old, const MeterLinkValues &link,
                    const HeatSystemValues &h, SaveOutcome &out)
{
    const bool existing = d.heat.cell(Cell{h.r, HeatCol::Exists}) == QLatin1String("1");
    std::optional<int> key;
    if (existing) {
        key = locateHeatSystem(sql, old, h.r - 1);
        // The slot is reported and skipped without an exception, so the other slots are still
        // saved and committed.
        if (!key) {
            out.notFound << QStringLiteral("Запись не найдена.");
            return;
        }
    }
    const int written = writeHeatSystem(sql, objectFields(d, link, h), key);
    // Counts the slot even if no field differed and no UPDATE was run.
    ++out.postedRows;
    if (existing) {
        updateChangedLimits(sql, d, h, written);
    } else {
        // The new key is put into the editor's data before the commit; saveEditedObject puts the
        // old keys back if the transaction fails.
        d.HeatSystemKeys[size_t(h.r - 1)] = written;
        // A new heat system gets its row in both detail tables here. Later opening reads the
        // limits from Сост_сч and the scheme, heads and controllers from Счетчики, and later
        // saving updates the limits in place.
        sql.run(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"Wmin\", \"Wmax\") VALUES (?, 1, ?, ?)"),
                {written, h.wmin, h.wmax});
        sql.run(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)"), {written});
        out.rowsChanged = true;
    }
    // The key is known only now for a new heat system, so the W setting is paired with it here and
    // not during conversion.
    out.wControl.emplace_back(written, h.wControl);
    out.anySaved = true;
}

// Removes one slot's heat system by its old address. A slot that cannot be located adds a message
// and changes nothing; the remaining slots go on.
void deleteHeatSystem(const EditorSql &sql, const SelectedMeter &old, int r, SaveOutcome &out)
{
    const std::optional<int> key = locateHeatSystem(sql, old, r - 1);
    if (!key) {
        out.notFound << QStringLiteral("Запись не найдена.");
        return;
    }
    // The detail rows that exist go with it; a missing one is no reason to wait.
    sql.run(QStringLiteral("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {*key});
    sql.run(QStringLiteral("DELETE FROM \"Счетчики\" WHERE \"код_счетчика\" = ?"), {*key});
    // The main row goes last, after the detail rows that refer to its key.
    sql.run(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"), {*key});
    out.rowsChanged = true;
}

} // namespace

QList<ListChoice> deviceTypeChoices(const EditorSql &sql)
{
    return choices(sql, QStringLiteral("SELECT \"Код\", \"Тип прибора\" FROM \"Тип прибора\" ORDER BY \"Код\""));
}

QList<ListChoice> systemTypeChoices(const EditorSql &sql)
{
    return choices(sql, QStringLiteral("SELECT \"Код\", \"Кодсистемы\" FROM \"КодыСистем\" ORDER BY \"Код\""));
}

ListChoice choiceWithCode(const QList<ListChoice> &list, int code)
{
    for (const ListChoice &c : list)
        if (c.code == code)
            return c;
    return {};
}

int SystemTypeCode(const EditorSql &sql, const QString &name)
{
    // An invalid QVariant converts to 0, which is how a name without a row turns into code 0.
    return sql.value(QStringLiteral("SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = ? ORDER BY rowid LIMIT 1"),
                     {name})
        .toInt();
}

namespace {

// The Счетчики fields of heat system `meterKey` that name heads or controllers.
QVariantList channelFields(const EditorSql &sql, int meterKey, const QString &fields, int count)
{
    // `fields` goes into the statement as it is, so it must be a fixed column list and `count`
    // must match its length. If the heat system has no Счетчики row, the list comes back empty and
    // the callers' loops do not run.
    QSqlQuery q = sql.run(QStringLiteral("SELECT %1 FROM \"Счетчики\" WHERE \"код_счетчика\" = ? ORDER BY rowid LIMIT 1")
                              .arg(fields),
                          {meterKey});
    QVariantList v;
    if (q.next())
        for (int i = 0; i < count; ++i)
            v << q.value(i);
    return v;
}

void loadPulseHeads(const EditorSql &sql, int meterKey, ObjectEditorData &d)
{
    const QVariantList v = channelFields(
        sql, meterKey, QStringLiteral("\"G1\", \"G2\", \"G3\", \"I_ind1\", \"I_ind2\", \"I_ind3\""), 6);
    // The first half of the list holds G1 to G3 and the second half the matching I_ind values, so
    // G2 at v[1] goes with I_ind2 at v[4]. An empty list gives zero rounds.
    for (int k = 0; k < v.size() / 2; ++k)
        if (!v[k].isNull())
            LoadPulseInputs(sql, d.pulses, v[k].toLongLong(), v[3 + k].toInt());
}

} // namespace

void loadValveControllers(const EditorSql &sql, int meterKey, int meterNumber, ObjectEditorData &d)
{
    const QVariantList v = channelFields(sql, meterKey,
                                         QStringLiteral("\"adr_RVL_1\", \"adr_RVL_2\", \"adr_RVL_3\", \"adr_RVL_4\","
                                                        " \"adr_RVL_5\", \"adr_RVL_6\""),
                                         6);
    // The position is the field's number and not a running count: if adr_RVL_3 is the only one
    // set, its row gets 3.
    for (int k = 0; k < v.size(); ++k)
        if (!v[k].isNull())
            AddRvlEditorRow(sql, d.valves, v[k].toLongLong(), k + 1, meterNumber);
}

bool openObjectForEditing(const EditorSql &sql, const SelectedMeter &meter, const QStringList &links,
                          const QList<ListChoice> &deviceTypes, const ControlMaskArray &masks,
                          std::optional<QPoint> movedTo, ObjectEditorData &d)
{
    // Cleared first, so that a slot without a row keeps kNoRow and no key of a previously opened
    // object remains.
    d.HeatSystemKeys.fill(kNoRow);
    const int n = SchemeCatalogue::HeatSystemCount(meter.deviceTypeName);
    setHeatSystemCount(d, n);
    // Declared outside the loop because a slot without a row passes on the limits and coordinates
    // of the last heat system found before it, or zeros if there was none.
    double wmin = 0, wmax = 0;
    int x = 0, y = 0;
    bool found = false;
    for (int q = 0; q < n; ++q) {
        QSqlQuery row = sql.run(kHeatSystemRow, {meter.street, meter.house, meter.number.toLongLong(), QString::number(q)});
        if (!row.next()) {
            // The system type and scheme are cleared before the row is filled, since otherwise
            // those of the previous heat system would still be in `d`.
            d.RowSystemType.clear();
            d.RowSchemeCode.clear();
            FillHeatSystemRow(d, q + 1, false, false, wmin, wmax, false, x, y, false);
            continue;
        }
        found = true;
        const auto f = [&row](Field field) { return row.value(int(field)); };
        const int key = f(Key).toInt();
        d.HeatSystemKeys[size_t(q)] = key;
        // These fields belong to the object as a whole and are set again for each heat system
        // found, so the last one found decides what the editor shows.
        d.group = f(Group).toString();
        d.street = f(Street).toString();
        d.house = f(House).toString();
        d.number = f(Number).toString();
        d.subscriber = f(Subscriber).toString();
        d.telephone = f(Telephone).toString();
        // The list of link kinds has to be complete first, because storedLinkKind looks for the
        // meter's link in it.
        d.linkKinds = linkKindsWithPort(links, f(ComPort).toInt());
        d.link = storedLinkKind(d.linkKinds, f(ComPort).toInt(), f(TcpPort).toInt());
        d.protocol = f(Protocol).toInt();
        d.archiveRate = f(ArhivRate).toInt();
        d.modem = f(Modem).toInt();
        d.ipProtocol = f(IpProtocol).toInt();
        d.zunet = f(Zunet).toString();
        d.ipAddress = f(IpAddress).toString();
        d.tcpPort = f(TcpPort).toString();
        // A map point from the move command replaces the stored coordinates for all heat systems;
        // saving then writes the new point.
        x = movedTo ? movedTo->x() : f(X).toInt();
        y = movedTo ? movedTo->y() : f(Y).toInt();
        d.deviceType = choiceWithCode(deviceTypes, f(Type).toInt());
        // NULL means that no limit is set and must not turn into 0, which would be a limit.
        wmin = f(Wmin).isNull() ? kNoLimit : double(f(Wmin).toFloat());
        wmax = f(Wmax).isNull() ? kNoLimit : double(f(Wmax).toFloat());
        d.RowSystemType = f(SystemName).toString();
        d.RowSchemeCode = f(SchemeText).toString();
        // Bit 0 of the mask means that W is not checked, so it is inverted: mask 0 or 2 gives
        // checked, mask 1 or 3 gives unchecked.
        FillHeatSystemRow(d, q + 1, true, f(Off).toBool(), wmin, wmax, (maskOf(masks, key) & 1) == 0, x, y, true);
        // Has to follow FillHeatSystemRow, since it keeps the cell texts that updateChangedLimits
        // later compares with.
        d.openedLimits[size_t(q + 1)] = {d.heat.cell(Cell{q + 1, HeatCol::Wmin}), d.heat.cell(Cell{q + 1, HeatCol::Wmax})};
        d.heat.setCell(Cell{q + 1, HeatCol::Comment}, f(Comment).toString());
        loadPulseHeads(sql, key, d);
        // The meter's own head comes after the heads the configuration names.
        LoadPulseInputs(sql, d.pulses, meterOwnHead(d.number), 0);
        loadValveControllers(sql, key, f(Number).toInt(), d);
    }
    return found;
}

bool convertLinkValues(const ObjectEditorData &d, MeterLinkValues &v)
{
    v.linkKind = d.link.index;
    v.street = d.street;
    v.house = d.house;
    v.telephone = d.telephone;
    v.ipAddress = d.ipAddress;
    v.ipProtocol = d.ipProtocol;
    v.protocol = d.protocol;
    v.modem = d.modem;
    if (!numfmt::parseInt(d.number, v.number))
        return false;
    // For kinds from 2 up the port number follows the first three characters of the link text, so
    // COM4 gives 4. The TCP and ZUNET entries are not looked at then and cannot stop the save.
    if (v.linkKind >= 2)
        return numfmt::parseInt(d.link.text.mid(3), v.comPort);
    return intEntry(d.tcpPort, v.tcpPort) && intEntry(d.zunet, v.zunet);
}

SaveOutcome saveEditedObject(const EditorSql &sql, ObjectEditorData &d, const SelectedMeter &old)
{
    SaveOutcome out;
    // Kept for the failure path, because saveHeatSystem changes the keys while the transaction is
    // still open.
    const auto keys = d.HeatSystemKeys;
    try {
        MeterLinkValues link;
        std::vector<HeatSystemValues> saved;
        bool converted = convertLinkValues(d, link);
        // First pass: converts every slot to be saved and stops at the first failure, before the
        // transaction begins.
        for (int r = 1; converted && r <= kMaxHeatSystems; ++r) {
            if (slotAction(d, r) != SlotAction::Save)
                continue;
            saved.emplace_back();
            converted = convertHeatSystem(sql, d, r, saved.back());
        }
        if (!converted) {
            out.error = QStringLiteral("a number of the editor does not convert");
            return out;
        }
        dispatcherdb::WriteTransaction transaction(sql.db());
        QString error;
        if (!transaction.begin(&error))
            throw EditorDbError{error};
        // The second pass takes the converted values by position, so it must visit the slots in
        // the order of the first. With slots 1 and 3 to save and slot 2 to delete, `saved` has two
        // entries and slot 3 takes the second.
        auto next = saved.begin();
        for (int r = 1; r <= kMaxHeatSystems; ++r) {
            switch (slotAction(d, r)) {
            case SlotAction::Save: saveHeatSystem(sql, d, old, link, *next++, out); break;
            case SlotAction::Delete: deleteHeatSystem(sql, old, r, out); break;
            case SlotAction::Nothing: break;
            }
        }
        // The pulse inputs and valve controllers are written before the commit, so they succeed or
        // fail together with the heat systems.
        SavePulseInputs(sql, d.pulses, link);
        DeletePulseInputs(sql);
        SaveRvlRows(sql, d.valves, link, d.number);
        DeleteRvlRows(sql);
        if (!transaction.commit(&error))
            throw EditorDbError{error};
        // Set after the commit has gone through. It can go with entries in notFound, for slots
        // that could not be located.
        out.result = SaveOutcome::Saved;
    } catch (const EditorDbError &e) {
        // The outcome collected so far describes writes that were not committed, so it is dropped
        // and the result is back at Failed.
        out = SaveOutcome{};
        out.error = e.text;
        d.HeatSystemKeys = keys;
    }
    return out;
}

void applyWControl(ControlMaskArray &masks, const std::vector<std::pair<int, bool>> &wControl)
{
    for (const auto &[key, checked] : wControl) {
        for (ControlMaskEntry &e : masks) {
            if (e.key != key)
                continue;
            // Touches bit 0 and keeps the others: mask 6 becomes 7 when W is unchecked, and 7
            // becomes 6 when it is checked. A key that has no entry is passed over.
            e.mask = checked ? (e.mask & ~1) : (e.mask | 1);
            break;
        }
    }
}

} // namespace ws
