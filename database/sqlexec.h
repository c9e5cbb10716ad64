#pragma once
// Small helpers for the database module's own statements.
#include <QSqlQuery>
#include <QString>

namespace dispatcherdb::detail {

// Runs a prepared (or plain, when `sql` is given) statement; on failure puts the
// statement's error text into *error.
bool exec(QSqlQuery &query, QString *error);
bool exec(QSqlDatabase &db, const QString &sql, QString *error);

void setError(QString *error, const QString &text);

} // namespace dispatcherdb::detail
