#include "exchange/dravel/statementcache.h"

#include <QSqlResult>
#include <QVariant>

#include <sqlite3.h>

namespace exchange::dravel {

namespace {

// The pointer a driver or result hands out as its native handle; nullptr when none.
const void *pointerIn(const QVariant &native)
{
    return native.isValid() ? *static_cast<const void *const *>(native.constData()) : nullptr;
}

} // namespace

QSqlQuery *StatementCache::prepared(const QSqlDatabase &db, const QByteArray &key,
                                    const std::function<QString()> &makeSql)
{
    if (driver_.isNull() || driver_ != db.driver()) {
        queries_.clear();
        driver_ = db.driver();
    }
    // Closing the connection finalizes the statements prepared on it; the new one may
    // even get the old one's address, so a statement is checked for itself.
    if (const auto found = queries_.constFind(key); found != queries_.constEnd()) {
        if (pointerIn((*found)->result()->handle()))
            return found->get();
        queries_.erase(found);
    }
    auto query = std::make_shared<QSqlQuery>(db);
    // Rows are read once, front to back: no cache of rows read so far is kept.
    query->setForwardOnly(true);
    if (!query->prepare(makeSql()))
        return nullptr;
    queries_.insert(key, query);
    return query.get();
}

sqlite3_stmt *StatementCache::nativeStatement(const QSqlQuery *query)
{
    if (!query || !query->result())
        return nullptr;
    const QVariant native = query->result()->handle();
    if (qstrcmp(native.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return static_cast<sqlite3_stmt *>(const_cast<void *>(pointerIn(native)));
}

NativeSelect::NativeSelect(const QSqlQuery *query) : stmt_(StatementCache::nativeStatement(query))
{
    if (stmt_)
        sqlite3_reset(stmt_);
}

NativeSelect::~NativeSelect()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

bool NativeSelect::bind(int index, int value)
{
    return stmt_ && sqlite3_bind_int(stmt_, index, value) == SQLITE_OK;
}

bool NativeSelect::next()
{
    return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW;
}

int NativeSelect::intAt(int column) const
{
    return sqlite3_column_int(stmt_, column);
}

} // namespace exchange::dravel
