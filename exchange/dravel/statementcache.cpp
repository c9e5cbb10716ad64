#include "exchange/dravel/statementcache.h"

namespace exchange::dravel {

QSqlQuery *StatementCache::prepared(const QSqlDatabase &db, const QByteArray &key,
                                    const std::function<QString()> &makeSql)
{
    if (driver_.isNull() || driver_ != db.driver()) {
        queries_.clear();
        driver_ = db.driver();
    }
    if (const auto found = queries_.constFind(key); found != queries_.constEnd())
        return found->get();
    auto query = std::make_shared<QSqlQuery>(db);
    // Rows are read once, front to back: no cache of rows read so far is kept.
    query->setForwardOnly(true);
    if (!query->prepare(makeSql()))
        return nullptr;
    queries_.insert(key, query);
    return query.get();
}

} // namespace exchange::dravel
