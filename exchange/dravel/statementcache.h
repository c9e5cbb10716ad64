#pragma once
// Prepared statements of one database connection, kept while that connection lives:
// a poll runs the same few statements for every heat system, and preparing them anew
// each time costs more than running them. When the connection has been replaced
// (another driver, or the same one closed and opened again), the statements are
// prepared again.
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3_stmt;

namespace exchange::dravel {

class StatementCache {
public:
    // The statement known by `key`, prepared on `db` from makeSql() the first time;
    // nullptr when it cannot be prepared. Its bound values are the caller's to set; its
    // rows are read forward only. A statement that reads rows must be finished (QSqlQuery::finish) after use, so
    // that it holds no read snapshot.
    QSqlQuery *prepared(const QSqlDatabase &db, const QByteArray &key, const std::function<QString()> &makeSql);

    // The SQLite statement behind a query prepared here, for writes that bind and run it
    // directly; nullptr when there is none. It stays the query's: the driver finalizes
    // it when the query goes or the connection closes, so it is never kept past
    // either. Whoever runs it resets it afterwards, as the driver would.
    static sqlite3_stmt *nativeStatement(const QSqlQuery *query);

private:
    QPointer<QSqlDriver> driver_;
    QHash<QByteArray, std::shared_ptr<QSqlQuery>> queries_;
};

// A SELECT prepared in a StatementCache, run on the driver's own statement: binding
// and stepping through the query object costs more than the small lookups a poll
// makes for every heat system. Reset when it goes, so it holds no read snapshot.
class NativeSelect {
public:
    explicit NativeSelect(const QSqlQuery *query);
    ~NativeSelect();
    NativeSelect(const NativeSelect &) = delete;
    NativeSelect &operator=(const NativeSelect &) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    bool bind(int index, int value);   // index from 1
    bool next();                       // false at the end or on an error
    int intAt(int column) const;       // NULL reads as 0

private:
    sqlite3_stmt *stmt_;
};

} // namespace exchange::dravel
