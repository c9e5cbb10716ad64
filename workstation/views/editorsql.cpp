/*
 * Turns dispatcherdb's error result into an exception, so that callers can chain statements
 * without testing each one.
 */
#include "workstation/views/editorsql.h"

#include "database/dispatcherdb.h"

namespace ws {

QVariant textValue(const QString &text)
{
    // A null QString would be bound as SQL NULL.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QSqlQuery EditorSql::run(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q;
    QString error;
    if (!dispatcherdb::execute(db_, sql, values, &error, &q))
        throw EditorDbError{error};
    return q;
}

QVariant EditorSql::value(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q = run(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace ws
