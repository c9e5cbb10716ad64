/*
 * Runs database writes in transactions and holds back those that meet a lock held by another
 * program. A write is tried at once unless others are already waiting or one is running; if the
 * database is busy, it joins a queue that a timer drains from the front. Any other failure drops
 * the write and is reported instead of retried. Outcomes are tracked per key, so listeners hear of
 * changes of state, not of every attempt.
 */
#include "exchange/engine/databasewrites.h"

#include "database/databaseimage.h"
#include "database/dispatcherdb.h"
#include "database/errortext.h"
#include "database/schema.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace exchange {

namespace {

const char LockedText[] = "Результаты опроса не записаны: база данных занята другой программой. "
                          "Они будут записаны, когда она освободится.";
const char KeptWrittenText[] = "Отложенные результаты опроса записаны в базу данных.";

// The connection's busy wait, shortened while the write lock is asked for.
class ShortLockWait {
public:
    ShortLockWait(sqlite3 *handle, int ms) : handle_(handle)
    {
        if (handle_)
            sqlite3_busy_timeout(handle_, ms);
    }
    // Puts back the connection's usual wait, so only the request for the lock is cut short, not
    // the statements and the commit that follow.
    ~ShortLockWait()
    {
        if (handle_)
            sqlite3_busy_timeout(handle_, dispatcherdb::BusyTimeoutMs);
    }
    ShortLockWait(const ShortLockWait &) = delete;
    ShortLockWait &operator=(const ShortLockWait &) = delete;

private:
    sqlite3 *handle_;
};

// Ask right after the failing call, since the connection keeps only its latest result. The mask
// reduces extended codes to the primary one: SQLITE_BUSY_SNAPSHOT, 517 or 0x205, becomes 5,
// SQLITE_BUSY. Without a handle the failure does not count as a lock.
bool lockHeldElsewhere(sqlite3 *handle)
{
    return handle && (sqlite3_extended_errcode(handle) & 0xFF) == SQLITE_BUSY;
}

const QString HeatSystemKeyStart = QStringLiteral("heat system ");

} // namespace

QString heatSystemWriteKey(int code)
{
    return HeatSystemKeyStart + QString::number(code);
}

// Returns 0 for keys of another kind and for a tail that is not a positive number: "heat system
// 12" gives 12, "heat system 0" gives 0.
int heatSystemOfWriteKey(const QString &key)
{
    if (!key.startsWith(HeatSystemKeyStart))
        return 0;
    bool ok = false;
    const int code = QStringView(key).mid(HeatSystemKeyStart.size()).toInt(&ok);
    return ok && code > 0 ? code : 0;
}

// True means that the statement ran; a code with no row in the table changes nothing and still
// returns true.
bool writeAnswerMark(QSqlDatabase &db, int code, bool noAnswer, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(dispatcherdb::quoted(dispatcherdb::table::States), dispatcherdb::quoted(QStringLiteral("ошибки")),
                       dispatcherdb::quoted(QStringLiteral("код_сч"))));
    q.addBindValue(noAnswer);
    q.addBindValue(code);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

DatabaseWrites::DatabaseWrites(Database database, Logger log, QObject *parent)
    : QObject(parent), database_(std::move(database)), log_(std::move(log)), retry_(this)
{
    retry_.setSingleShot(true);
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &DatabaseWrites::writeKept);
}

DatabaseWrites::~DatabaseWrites() = default;

// Busy comes only from beginning or committing; an error from the write itself is Failed. As a
// busy commit leads to another attempt, the write may be called more than once and must give the
// same result when repeated.
DatabaseWrites::Attempt DatabaseWrites::attempt(const DatabaseWrite &write, QString *error)
{
    QSqlDatabase db = database_();
    if (!db.isOpen()) {
        *error = QStringLiteral("database not open");
        return Attempt::Failed;
    }
    sqlite3 *handle = dispatcherdb::nativeHandle(db);
    dispatcherdb::WriteTransaction transaction(db);
    bool begun = false;
    {
        const ShortLockWait wait(handle, LockWaitMs);
        begun = transaction.begin(error);
    }
    if (!begun)
        return lockHeldElsewhere(handle) ? Attempt::Busy : Attempt::Failed;
    if (!write(db, error))
        return Attempt::Failed;
    if (!transaction.commit(error))
        return lockHeldElsewhere(handle) ? Attempt::Busy : Attempt::Failed;
    return Attempt::Written;
}

WriteOutcome DatabaseWrites::write(const QString &key, DatabaseWrite write, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // While older writes wait, a new one queues behind them even if the lock is free by now, so it
    // cannot overtake them. The flag does the same for a call that arrives while an attempt is
    // still running.
    if (!kept_.empty() || writing_) {
        keep(key, std::move(write));
        return WriteOutcome::Deferred;
    }
    writing_ = true;
    const Attempt result = attempt(write, error);
    writing_ = false;
    if (result == Attempt::Busy) {
        keep(key, std::move(write));
        return WriteOutcome::Deferred;
    }
    if (result == Attempt::Failed) {
        noteFailed(key, *error);
        return WriteOutcome::Failed;
    }
    noteWritten(key);
    return WriteOutcome::Written;
}

void DatabaseWrites::keep(const QString &key, DatabaseWrite write)
{
    // Only the newest write for a key is kept, and it moves to the end: with A and B waiting, a
    // new A leaves B, A.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->key == key) {
            kept_.erase(it);
            break;
        }
    }
    kept_.push_back({key, std::move(write)});
    if (!lockLogged_) {
        lockLogged_ = true;
        log_(QString::fromUtf8(LockedText));
    }
    // A running timer is left alone; restarting it with each kept write would push the retry
    // further and further away.
    if (!retry_.isActive())
        retry_.start();
}

void DatabaseWrites::writeKept()
{
    if (writing_) {
        retry_.start();
        return;
    }
    writing_ = true;
    while (!kept_.empty()) {
        QString error;
        const Attempt result = attempt(kept_.front().write, &error);
        // The busy write stays at the front, so the next pass resumes with it and the order holds.
        if (result == Attempt::Busy) {
            writing_ = false;
            retry_.start();
            return;
        }
        // Copied out first, because removing the entry destroys the key that the notes below still
        // need.
        const QString key = kept_.front().key;
        kept_.pop_front();
        if (result == Attempt::Failed)
            noteFailed(key, error);
        else
            noteWritten(key);
    }
    writing_ = false;
    if (lockLogged_) {
        lockLogged_ = false;
        log_(QString::fromUtf8(KeptWrittenText));
    }
}

// Each report has its own latch: the listener hears once per failed key, and the writable callback
// once until some write succeeds. The log latch is not released by a success.
void DatabaseWrites::noteFailed(const QString &key, const QString &error)
{
    if (!failedKeys_.contains(key)) {
        failedKeys_.insert(key);
        if (keyListener_)
            keyListener_(key, false);
    }
    const QString text = pollResultsNotWrittenText(error);
    if (!failureLogged_) {
        failureLogged_ = true;
        log_(text);
    }
    if (!failing_) {
        failing_ = true;
        if (writable_)
            writable_(false, QStringLiteral("База данных не записывается: ") + dispatcherdb::russianErrorText(error));
    }
}

void DatabaseWrites::noteWritten(const QString &key)
{
    // The key is reported as good only if it had failed before. The overall state recovers with
    // the first success of any key, even while other keys are still marked failed.
    if (failedKeys_.remove(key) && keyListener_)
        keyListener_(key, true);
    if (!failing_)
        return;
    failing_ = false;
    if (writable_)
        writable_(true, QString());
}

// Drops the marks of heat systems no longer listed without telling the listener. Keys of other
// kinds decode to 0 and stay.
void DatabaseWrites::forgetHeatSystemsNotIn(const QSet<int> &listed)
{
    for (auto it = failedKeys_.begin(); it != failedKeys_.end();) {
        const int code = heatSystemOfWriteKey(*it);
        if (code != 0 && !listed.contains(code))
            it = failedKeys_.erase(it);
        else
            ++it;
    }
}

QString pollResultsNotWrittenText(const QString &libraryText)
{
    return QStringLiteral("Результаты опроса не записаны в базу данных: ") + dispatcherdb::russianErrorText(libraryText);
}

void DatabaseWrites::writeKeptBeforeClose()
{
    retry_.stop();
    writeKept();
    // The last pass starts the timer again if the database is still busy, so it has to be stopped
    // a second time.
    retry_.stop();
    if (kept_.empty())
        return;
    log_(QStringLiteral("Не записано в базу данных результатов опроса: %1").arg(kept_.size()));
    kept_.clear();
    // Given up, not written: no later pass may say they were.
    lockLogged_ = false;
}

} // namespace exchange
