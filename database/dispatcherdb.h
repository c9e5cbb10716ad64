#pragma once
// The dispatcher database: one SQLite file shared by the workstation (and its
// monitoring thread) and the exchange program. Table and field names are the
// documented Russian names, always double-quoted in SQL; values are always bound.
#include <QSqlDatabase>
#include <QString>

namespace dispatcherdb {

struct OpenResult {
    bool ok = false;
    QString error;          // operator-readable reason when !ok
};

// Opens an existing database under `connectionName` (one per thread): WAL journal,
// busy timeout, foreign keys as documented. A missing file is an error and nothing
// is created; a file that is not a database is reported and never overwritten.
OpenResult open(const QString &path, const QString &connectionName);
void close(const QString &connectionName);

// Creates a new database file with the whole schema and the seeded catalogue rows.
// Refuses to touch an existing file.
OpenResult create(const QString &path);

// Creates any missing table and adds the seeding rows that are missing; running it
// twice changes nothing.
bool ensureSchemaAndSeed(QSqlDatabase &db, QString *error = nullptr);

} // namespace dispatcherdb
