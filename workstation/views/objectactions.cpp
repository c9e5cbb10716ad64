/*
 * Turns a selected object-list row into database keys and carries out deleting, switching and
 * telephone changes on them. The row's address, meter number and heat-system number are looked up
 * first, and the writes then go by Код_сч inside inTransaction, which throws EditorDbError when
 * the transaction cannot begin or commit. Table-wide changes skip the lookup. The helpers for a
 * new object work without SQL: they pick a free slot, a map point and the editor's starting
 * contents.
 */
#include "workstation/views/objectactions.h"

#include "database/dispatcherdb.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/views/objecteditorstore.h"

#include <array>

namespace ws {

namespace {

const QString kMeterRow = QStringLiteral(
    "SELECT \"Код_сч\" FROM \"Список_счетчиков\" WHERE \"Улица\" = ? AND \"Дом\" = ? AND \"Number\" = ?");

// An invalid value means no row was found, which must stay distinct from a key that converts to 0.
std::optional<int> keyOf(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

// Runs `writes` in one write transaction: all of them or none.
template <typename Writes>
void inTransaction(const EditorSql &sql, Writes writes)
{
    dispatcherdb::WriteTransaction transaction(sql.db());
    QString error;
    if (!transaction.begin(&error))
        throw EditorDbError{error};
    // An exception thrown by the writes leaves here before the commit is reached.
    writes();
    if (!transaction.commit(&error))
        throw EditorDbError{error};
}

void setSwitchedOff(const EditorSql &sql, int key, bool off)
{
    sql.run(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"отключен\" = ? WHERE \"Код_сч\" = ?"), {off, key});
}

bool switchedOff(const EditorSql &sql, int key)
{
    return sql.value(QStringLiteral("SELECT \"отключен\" FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"), {key}).toBool();
}

} // namespace

ResumePlan resumePlan(ObjectAction action)
{
    switch (action) {
    case ObjectAction::AddSch:
    case ObjectAction::AddTs:
    case ObjectAction::DelTs: return {true, true, false};
    case ObjectAction::OffOnAll:
    case ObjectAction::AddTelAll: return {true, false, false};
    case ObjectAction::OffSch:
    case ObjectAction::OffOnSch: return {false, false, true};
    }
    return {};
}

std::optional<int> locateSelectedRow(const EditorSql &sql, const ActionRow &row, bool heatSystemView)
{
    // The order of the values must follow the question marks of kMeterRow; a number text that does
    // not convert is bound as 0.
    QVariantList values = {row.street, row.house, row.number.toLongLong()};
    QString statement = kMeterRow;
    if (heatSystemView) {
        statement += QStringLiteral(" AND \"Nk\" = ?");
        values << row.nk;
    }
    return keyOf(sql.value(statement + QStringLiteral(" ORDER BY \"Код_сч\" LIMIT 1"), values));
}

std::vector<std::pair<int, int>> locateMeterRows(const EditorSql &sql, const ActionRow &row)
{
    std::vector<std::pair<int, int>> rows;
    const int n = SchemeCatalogue::HeatSystemCount(row.deviceTypeName);
    // Ascending Nk matters to switchMeter, which takes its new state from slot 0 before it writes
    // the others. Nk is compared as text, so the slot number is bound as a string.
    for (int nk = 0; nk < n; ++nk) {
        const QVariant key = sql.value(kMeterRow + QStringLiteral(" AND \"Nk\" = ? ORDER BY \"Код_сч\" LIMIT 1"),
                                       {row.street, row.house, row.number.toLongLong(), QString::number(nk)});
        if (key.isValid())
            rows.emplace_back(nk, key.toInt());
    }
    return rows;
}

int FreeHeatSystemSlot(const std::vector<MeterState> &records, const QString &numberText,
                       const QString &deviceTypeName)
{
    const int number = numberText.toInt();
    // One counter per slot, so duplicate records do no harm. With records at Nk 0, 1 and 3 the
    // counters end as 1, 1, 0, 1 and the result is 2.
    std::array<int, 4> used{};
    for (const MeterState &r : records) {
        if (r.Number != number || r.DeviceTypeName != deviceTypeName)
            continue;
        bool ok = false;
        const int nk = r.Nk.toInt(&ok);
        if (ok && nk >= 0 && nk < 4)
            ++used[size_t(nk)];
    }
    for (int nk = 0; nk < 4; ++nk)
        if (used[size_t(nk)] == 0)
            return nk;
    return -1;
}

QPoint newObjectMapPoint(int zoomValue, const QPoint &mouse)
{
    if (zoomValue <= 0)
        return {};
    // The division comes first and drops its remainder: zoom value 1000 gives 32 units, so mouse
    // point (10, 20) becomes (320, 640). A zoom value above 32767 gives 0 units and the point (0,
    // 0).
    const int unit = 32767 / zoomValue;
    return {unit * mouse.x(), unit * mouse.y()};
}

void prepareNewObject(ObjectEditorData &d, const QStringList &links, const QList<ListChoice> &deviceTypes,
                      const QPoint &mapPoint)
{
    // Port 0 inserts no port of its own, but a list with fewer than two entries is still replaced
    // by the two fixed kinds.
    d.linkKinds = linkKindsWithPort(links, 0);
    const int com1 = int(d.linkKinds.indexOf(QStringLiteral("COM1")));
    const int link = com1 >= 0 ? com1 : 0;
    d.link = {link, d.linkKinds.value(link), 0};
    d.protocol = 0;
    d.archiveRate = 2;
    d.modem = 0;
    d.ipAddress = QStringLiteral("127.0.0.1");
    d.tcpPort = QStringLiteral("2001");
    d.deviceType = deviceTypes.isEmpty() ? ListChoice{} : deviceTypes.front();
    // The array starts as zeros, which slotAction would take for stored rows; kNoRow keeps it from
    // asking to delete slots that were never saved.
    d.HeatSystemKeys.fill(kNoRow);
    const int n = SchemeCatalogue::HeatSystemCount(d.deviceType.text);
    setHeatSystemCount(d, n);
    // FillHeatSystemRow copies these two texts into each row, so they are emptied before the loop.
    d.RowSystemType.clear();
    d.RowSchemeCode.clear();
    for (int p = 0; p < n; ++p)
        FillHeatSystemRow(d, p + 1, p == 0, false, 0.0, 0.0, false, mapPoint.x(), mapPoint.y(), false);
}

QString deleteQuestion(const ActionRow &row)
{
    return QStringLiteral("Удалить объект: \"%1 %2\" (счетчик № %3) ?").arg(row.street, row.house, row.number);
}

int deleteMeter(const EditorSql &sql, const ActionRow &row)
{
    int deleted = 0;
    inTransaction(sql, [&] {
        // The keys are read inside the transaction, and the list is complete before the first row
        // is deleted.
        for (const auto &[nk, key] : locateMeterRows(sql, row)) {
            (void)nk;
            // The detail rows that exist go with it; a missing one is nothing to wait for.
            sql.run(QStringLiteral("DELETE FROM \"Сост_сч\" WHERE \"код_сч\" = ?"), {key});
            sql.run(QStringLiteral("DELETE FROM \"Счетчики\" WHERE \"код_счетчика\" = ?"), {key});
            sql.run(QStringLiteral("DELETE FROM \"Список_счетчиков\" WHERE \"Код_сч\" = ?"), {key});
            ++deleted;
        }
    });
    return deleted;
}

bool toggleHeatSystem(const EditorSql &sql, int key, const ActionRow &row)
{
    bool noneOn = true;
    inTransaction(sql, [&] {
        // The toggle comes before the loop, so the loop reads the new state. With systems 0 on and
        // 1 off, toggling 0 leaves both off and returns true; toggling 1 leaves both on and
        // returns false.
        setSwitchedOff(sql, key, !switchedOff(sql, key));
        for (const auto &[nk, other] : locateMeterRows(sql, row)) {
            (void)nk;
            if (!switchedOff(sql, other))
                noneOn = false;
        }
    });
    return noneOn;
}

MeterSwitch switchMeter(const EditorSql &sql, const ActionRow &row)
{
    MeterSwitch result;
    inTransaction(sql, [&] {
        for (const auto &[nk, key] : locateMeterRows(sql, row)) {
            // Slot 0 is read before its own update and sets the state for the rest: with 0 on and
            // 1 off, both end switched off. Without a slot 0 row, off stays false and the others
            // are switched on.
            if (nk == 0)
                result.off = !switchedOff(sql, key);
            setSwitchedOff(sql, key, result.off);
            ++result.written;
        }
    });
    return result;
}

std::optional<bool> switchAllTarget(const EditorSql &sql)
{
    // A NULL in отключен falls to the ELSE branch and counts as switched on. Of three rows with
    // one switched off the sum is 2, so the target is off; only a sum of 0 turns everything on.
    QSqlQuery q = sql.run(QStringLiteral("SELECT count(*), sum(CASE WHEN \"отключен\" THEN 0 ELSE 1 END)"
                                         " FROM \"Список_счетчиков\""));
    if (!q.next() || q.value(0).toInt() == 0)
        return std::nullopt;
    return q.value(1).toInt() > 0;
}

void switchAll(const EditorSql &sql, bool off)
{
    inTransaction(sql, [&] { sql.run(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"отключен\" = ?"), {off}); });
}

QString telephoneProposal(const EditorSql &sql, const ActionRow &row, bool heatSystemView)
{
    QString statement = QStringLiteral("SELECT \"Telephon\" FROM \"Список_счетчиков\" WHERE \"Улица\" = ? AND \"Дом\" = ?"
                                       " AND \"Number\" = ?");
    QVariantList values = {row.street, row.house, row.number.toLongLong()};
    if (heatSystemView) {
        statement += QStringLiteral(" AND \"Nk\" = ? AND \"ТСистема\" = ?");
        // The cell holds the type's text while the column is compared with a code, hence the
        // conversion; both values follow the order of the added conditions.
        values << row.nk << SystemTypeCode(sql, row.systemType);
    }
    return sql.value(statement + QStringLiteral(" ORDER BY \"Код_сч\" LIMIT 1"), values).toString();
}

void setAllTelephones(const EditorSql &sql, const QString &telephone)
{
    inTransaction(sql, [&] {
        sql.run(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"Telephon\" = ?"), {textValue(telephone)});
    });
}

} // namespace ws
