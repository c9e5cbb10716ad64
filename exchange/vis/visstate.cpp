/*
 * Reads and writes one heat system's row of the state table, found by its code. The methods
 * prepare a statement, bind the values and run it through exec(), which keeps the database's error
 * text for lastError(). A missing row is not an error in any of them.
 */
#include "exchange/vis/visstate.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace exchange::vis {

// A success does not clear error_, so lastError() speaks of the latest failure and is worth
// reading only right after a call returned false.
bool VisStateTable::exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    error_ = q.lastError().text();
    return false;
}

bool VisStateTable::sendState(int code, SendState *out)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT \"NeedSend\", \"FrequenceSend\", \"LastSendDateTime\" FROM \"Сост_сч\""
                             " WHERE \"код_сч\" = ?"));
    q.addBindValue(code);
    if (!exec(q))
        return false;
    *out = SendState();
    // No row: the call still succeeds, with `found` false and the defaults set above. After a
    // database error *out is not touched.
    if (!q.next())
        return true;
    out->found = true;
    out->NeedSend = q.value(0).toInt() != 0;
    out->FrequenceSend = q.value(1).toInt();
    out->LastSendDateTime = q.value(2).toString();
    return true;
}

// A missing row gives true and empty fields, the same as a row of nulls; only sendState() tells
// the two apart.
bool VisStateTable::bodyFields(int code, VisFields *out)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral(
        "SELECT \"OrganizationINN\", \"OrganizationName\", \"TypeObject\", \"FiasId\", \"AddressObject\","
        " \"TypeResurs\", \"CoordLat\", \"CoordLon\", \"t1\", \"t2\", \"P1\", \"P2\", \"Q\","
        " \"NumEntranceBuilding\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?"));
    q.addBindValue(code);
    if (!exec(q))
        return false;
    *out = VisFields();
    if (!q.next())
        return true;
    // Values are taken by position, so these indexes must follow the column order of the SELECT.
    out->OrganizationINN = q.value(0).toString();
    out->OrganizationName = q.value(1).toString();
    out->TypeObject = q.value(2).toString();
    out->FiasId = q.value(3).toString();
    out->AddressObject = q.value(4).toString();
    out->TypeResurs = q.value(5).toString();
    // From here the values stay QVariants, so a null reaches the body builder as null and not as a
    // number.
    out->CoordLat = q.value(6);
    out->CoordLon = q.value(7);
    out->t1 = q.value(8);
    out->t2 = q.value(9);
    out->P1 = q.value(10);
    out->P2 = q.value(11);
    out->Q = q.value(12);
    out->NumEntranceBuilding = q.value(13);
    return true;
}

bool VisStateTable::markSent(int code, const QString &when)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"LastSendDateTime\" = ?, \"LastSendError\" = 0"
                             " WHERE \"код_сч\" = ?"));
    // Bound by position: the time belongs to the first placeholder, the code to the second.
    q.addBindValue(when);
    q.addBindValue(code);
    return exec(q);
}

// LastSendDateTime is left alone, so it still holds the time of the last successful post.
bool VisStateTable::markFailed(int code)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"LastSendError\" = 1 WHERE \"код_сч\" = ?"));
    q.addBindValue(code);
    return exec(q);
}

} // namespace exchange::vis
