/*
 * Runs statements and turns a failure into false plus the error text.
 */
#include "database/sqlexec.h"

#include <QSqlError>

namespace dispatcherdb::detail {

void setError(QString *error, const QString &text)
{
    // A null `error` is allowed; the caller then has only the result.
    if (error)
        *error = text;
}

bool exec(QSqlQuery &query, QString *error)
{
    // On success *error keeps its previous text.
    if (query.exec())
        return true;
    setError(error, query.lastError().text());
    return false;
}

bool exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    setError(error, query.lastError().text());
    return false;
}

} // namespace dispatcherdb::detail
