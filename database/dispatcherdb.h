#pragma once
// The dispatcher database: one SQLite file shared by the workstation (and its
// monitoring thread) and the exchange program. Table and field names are the
// documented Russian names, always double-quoted in SQL; values are always bound.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;

namespace dispatcherdb {
struct SiteCatalogue;
}

namespace dispatcherdb {

// How long a statement waits for another program's write to end before it fails.
constexpr int BusyTimeoutMs = 5000;

struct OpenResult {
    bool ok = false;
    QString error;          // operator-readable reason when !ok
};

// Opens an existing database under `connectionName` (one per thread): WAL journal,
// busy timeout, foreign keys as documented. A missing file is an error and nothing
// is created; a file that is not a database is reported and never overwritten; a file
// or folder the program may not write is refused (naming it and the reason) before
// SQLite touches it. A damaged file is reported with SQLite's own reason.
// An earlier connection of the same name is closed first (switching databases).
OpenResult open(const QString &path, const QString &connectionName);
void close(const QString &connectionName);

// Creates a new database file with the whole schema and the seeded catalogue rows.
// Refuses to touch an existing file. The file appears complete or not at all.
OpenResult create(const QString &path);
// The same with a site's catalogue (heat-system types and schemes) written after the
// start-up rows, in the same transaction.
OpenResult create(const QString &path, const SiteCatalogue &catalogue);

// Creates any missing table and adds the seeding rows that are missing; running it
// twice changes nothing. All in one transaction.
bool ensureSchemaAndSeed(QSqlDatabase &db, QString *error = nullptr);

// The two seeding steps of the workstation's start-up (called by ensureSchemaAndSeed);
// each runs in the caller's transaction, if any.
bool seedSchemeCodes(QSqlDatabase &db, QString *error = nullptr);
bool seedDeviceTypes(QSqlDatabase &db, QString *error = nullptr);

// Prepares `sql`, binds `values` in order and runs it; on failure *error (when given)
// gets the driver's text. With `out`, the query, before its first row, is handed over.
bool execute(QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error,
             QSqlQuery *out = nullptr);

// Several writes that belong together: BEGIN IMMEDIATE takes the write lock at once
// (waiting up to the busy timeout), so a transaction that reads before it writes
// cannot fail half-way because the other program wrote in between. Rolls back in
// the destructor unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool begin(QString *error = nullptr);
    bool commit(QString *error = nullptr);
    void rollback();

private:
    QSqlDatabase db_;
    bool active_ = false;
};

} // namespace dispatcherdb
