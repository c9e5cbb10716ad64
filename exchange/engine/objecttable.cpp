/*
 * Loads the object list with one joined query and answers meter lookups from memory. The lookups
 * scan the stored rows and never touch the database, so they find nothing before the first
 * successful requery or after a clear.
 */
#include "exchange/engine/objecttable.h"
#include "database/errortext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace exchange {

namespace {
// The column order is a contract with rowFrom, which reads by position. The LEFT JOIN keeps an
// object whose type has no match; its type name is then NULL.
const char *const RowsQuery =
    "SELECT s.\"Код_сч\", s.\"Number\", s.\"Nk\", s.\"отключен\", s.\"ComPort\","
    " s.\"Protocol\", s.\"Modem\", s.\"IPadr\", s.\"TcpPort\", s.\"ZUNETadr\","
    " s.\"ArhivRate\", s.\"IpProtocol\", s.\"Telephon\", s.\"Type\", s.\"ТСистема\","
    " t.\"Тип прибора\""
    " FROM \"Список_счетчиков\" s LEFT JOIN \"Тип прибора\" t ON t.\"Код\" = s.\"Type\""
    " ORDER BY s.\"Number\", s.\"Nk\", s.\"Код_сч\"";

// A NULL column becomes 0 or an empty string, so a missing ComPort reads as 0, which setUpRowLink
// treats as a network link.
ObjectRow rowFrom(const QSqlQuery &q)
{
    ObjectRow r;
    r.code = q.value(0).toInt();
    r.Number = q.value(1).toInt();
    r.Nk = q.value(2).toString();
    // Not only 1 switches a row off: -1 does too.
    r.SwitchedOff = q.value(3).toInt() != 0;
    r.link.comPort = q.value(4).toInt();
    r.link.serialProtocol = q.value(5).toInt();
    r.link.modemType = q.value(6).toInt();
    r.link.ipAddress = q.value(7).toString();
    r.link.networkPort = q.value(8).toInt();
    r.link.adapterNumber = q.value(9).toInt();
    r.link.archiveSpeedIndex = q.value(10).toInt();
    r.link.ipProtocol = q.value(11).toInt();
    r.Telephon = q.value(12).toString();
    r.Type = q.value(13).toInt();
    r.TSystem = q.value(14).toInt();
    r.TypeName = q.value(15).toString();
    return r;
}
} // namespace

bool ObjectTable::requery(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The query text holds Cyrillic identifiers, hence the explicit UTF-8 decoding.
    if (!q.exec(QString::fromUtf8(RowsQuery))) {
        if (error)
            *error = dispatcherdb::russianErrorText(q.lastError().text());
        return false;
    }
    QVector<ObjectRow> rows;
    while (q.next())
        rows.append(rowFrom(q));
    rows_ = std::move(rows);
    return true;
}

QVector<ObjectRow> ObjectTable::rowsOfMeter(qint32 number) const
{
    QVector<ObjectRow> out;
    for (const ObjectRow &r : rows_) {
        if (r.Number == number)
            out.append(r);
    }
    return out;
}

// The pointer leads into rows_, so it must not be kept across a requery or clear.
const ObjectRow *ObjectTable::findMeter(qint32 number, int family) const
{
    const QString name = familyName(family);
    for (const ObjectRow &r : rows_) {
        if (r.Number == number && r.TypeName == name)
            return &r;
    }
    return nullptr;
}

QString ObjectTable::findPhone(qint32 number, int family) const
{
    const ObjectRow *row = findMeter(number, family);
    return row ? row->Telephon : QString();
}

} // namespace exchange
