/*
 * Gives tests a throwaway dispatcher database and short query helpers on it. create() has to
 * succeed first, since it sets the connection name that db(), and through it each query, looks up.
 * exec() turns a failing statement into a test failure, while value() stays quiet and returns an
 * invalid QVariant; state() and channel() go through value(), addObjectRow() through exec().
 */
#include "exchange/testsupport/testdatabase.h"

#include "database/dispatcherdb.h"

#include <QSqlError>
#include <gtest/gtest.h>

namespace testsupport {

bool TestDatabase::create(const QString &path, const QString &prefix, const void *owner)
{
    path_ = path;
    // The owner's address keeps apart the connections of two owners alive at once with the same
    // prefix, as QSqlDatabase tells connections apart by name.
    connection_ = QStringLiteral("%1-%2").arg(prefix).arg(reinterpret_cast<quintptr>(owner));
    const bool created = dispatcherdb::create(path).ok;
    EXPECT_TRUE(created) << path.toStdString();
    const bool opened = created && dispatcherdb::open(path, connection_).ok;
    EXPECT_TRUE(opened) << path.toStdString();
    return opened;
}

void TestDatabase::close()
{
    if (!connection_.isEmpty())
        dispatcherdb::close(connection_);
}

QSqlQuery TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << " " << q.lastError().text().toStdString();
    for (const QVariant &v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << " " << q.lastError().text().toStdString();
    return q;
}

QVariant TestDatabase::value(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    // A failed statement and an empty result look the same to the caller.
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

int TestDatabase::addObjectRow(const QVariantList &values) const
{
    return exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"отключен\","
                               " \"ComPort\", \"Protocol\", \"Modem\", \"IPadr\", \"TcpPort\", \"IpProtocol\","
                               " \"ZUNETadr\", \"ArhivRate\", \"Telephon\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                values)
        .lastInsertId()
        .toInt();
}

QVariant TestDatabase::state(int code, const QString &field) const
{
    // A column name cannot be bound as a value, so it goes into the text and only the code is
    // bound.
    return value(QStringLiteral("SELECT \"%1\" FROM \"Сост_сч\" WHERE \"код_сч\" = ?").arg(field), {code});
}

QVariant TestDatabase::channel(int code, const QString &field) const
{
    return value(QStringLiteral("SELECT \"%1\" FROM \"Счетчики\" WHERE \"код_счетчика\" = ?").arg(field), {code});
}

} // namespace testsupport
