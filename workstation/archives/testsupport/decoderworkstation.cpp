/*
 * Sets up a dispatcher database and workstation state for tests that decode dumps. The constructor
 * fills the tables before the state is built on them and records the connection name. open() then
 * creates the database file in the state's program folder, opens it under that name and inserts
 * the caller's events. The destructor closes the same connection, so instances alive together need
 * different names.
 */
#include "workstation/archives/testsupport/decoderworkstation.h"

#include "database/dispatcherdb.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace archives::testing {

namespace {
// The tables are filled before the state takes them over.
ws::GlobalTables &initialised(ws::GlobalTables &tables)
{
    ws::InitMainTables(tables);
    return tables;
}
} // namespace

DecoderWorkstation::DecoderWorkstation(const QString &folder, const QString &connection, const QString &versionText)
    : state(folder, QDir(folder).filePath(QStringLiteral("veltrano.INI")), initialised(tables))
{
    state.connectionName = connection;
    state.ProgramVersionText = versionText;
}

DecoderWorkstation::~DecoderWorkstation()
{
    dispatcherdb::close(state.connectionName);
}

bool DecoderWorkstation::open(const QList<EventName> &events, QString *error)
{
    const QString db = QDir(state.programDir).filePath(QStringLiteral("ZoveZuve.db"));
    dispatcherdb::OpenResult r = dispatcherdb::create(db);
    if (r.ok)
        r = dispatcherdb::open(db, state.connectionName);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    // The false fetches the connection without trying to open it, which dispatcherdb::open has
    // already done.
    QSqlQuery q(QSqlDatabase::database(state.connectionName, false));
    for (const EventName &e : events) {
        q.prepare(QStringLiteral("INSERT INTO \"Message_Dravel\" (\"Код события\", \"Наименование события\", "
                                 "\"Принадлежность\") VALUES (?, ?, ?)"));
        q.addBindValue(e.code);
        q.addBindValue(e.name);
        q.addBindValue(e.kind);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace archives::testing
