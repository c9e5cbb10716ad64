#include "database/dispatcherdb.h"
#include "database/databaseimage.h"
#include "database/schema.h"
#include "database/seedrows.h"
#include "database/sitecatalogue.h"
#include "database/sqlexec.h"
#include "platform/replacingfile.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dispatcherdb {

using detail::exec;
using detail::setError;

namespace {

const QByteArray SqliteMagic("SQLite format 3\0", 16);
constexpr int SqliteHeaderSize = 100;

OpenResult failure(const QString &text)
{
    return {false, text};
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Everything that can be told from the outside, before SQLite touches the file:
// SQLite would create a missing file and would take an empty one as a new database.
OpenResult checkPath(const QString &path)
{
    if (path.isEmpty())
        return failure(QStringLiteral("Не указан файл базы данных."));
    const QFileInfo info(path);
    if (!info.exists())
        return failure(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    if (info.isDir())
        return failure(QStringLiteral("Вместо файла базы данных указана папка: %1").arg(path));
    return {true, QString()};
}

// SQLite opens a file it may not write read-only without a word (and makes the -wal
// and -shm files of a WAL database beside it), so the refusal would only come at the
// first write. SQLite also makes those files (and a journal) in the file's folder.
// Both are asked with the rights the program has (AT_EACCESS), as SQLite's own open
// would be, and without opening the file (see OpenFiles).
OpenResult checkWritable(const QString &path)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0) {
        return failure(QStringLiteral("Файл базы данных недоступен для записи: %1 (%2)")
                           .arg(path, systemReason(errno)));
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return failure(QStringLiteral("Папка базы данных недоступна для записи: %1 (%2)")
                           .arg(folder, systemReason(errno)));
    }
    return {true, QString()};
}

// SQLite would take an empty file as a new database and write one into it.
OpenResult checkHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(QStringLiteral("Файл базы данных не открывается: %1 (%2)")
                           .arg(path, file.errorString()));
    }
    const QByteArray header = file.read(SqliteHeaderSize);
    if (header.size() < SqliteHeaderSize || !header.startsWith(SqliteMagic))
        return failure(QStringLiteral("Файл не является базой данных: %1").arg(path));
    return {true, QString()};
}

// The files this process has connections to, by connection. POSIX locks belong to
// the process: closing any descriptor of a database file drops the locks that every
// SQLite connection of this process holds on it, and another program could then take
// the file for its own (checkpoint and remove the WAL under them). So the file itself
// is read only while this process has no connection to it; a further connection to
// the same file relies on SQLite alone. Opening, closing and the check run under one
// lock, so no connection is being opened while the file is read.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
};

struct OpenFiles {
    QMutex lock;
    QHash<QString, FileId> byConnection;

    bool contains(const FileId &id) const
    {
        for (const FileId &f : byConnection) {
            if (f == id)
                return true;
        }
        return false;
    }
};

OpenFiles &openFiles()
{
    static OpenFiles files;
    return files;
}

bool fileIdOf(const QString &path, FileId *id)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

void dropConnection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QSqlDatabase addConnection(const QString &path, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    return db;
}

bool hasTable(QSqlDatabase &db, const QString &table, bool &found, QString *error)
{
    QSqlQuery q(db);
    // A damaged file fails here, while SQLite reads the schema: its own reason is the one
    // to show, not the bind error of a statement that was never prepared.
    if (!q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"))) {
        setError(error, q.lastError().text());
        return false;
    }
    q.addBindValue(table);
    if (!exec(q, error))
        return false;
    found = q.next();
    return true;
}

// WAL lets the workstation read while the exchange program writes; foreign keys
// keep each heat system's state and channel rows with their object.
bool configureConnection(QSqlDatabase &db, QString *error)
{
    if (!exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), error))
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) {
        setError(error, q.lastError().text());
        return false;
    }
    if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        setError(error, QStringLiteral("журнал WAL недоступен (%1)").arg(q.value(0).toString()));
        return false;
    }
    return true;
}

QString uniqueConnectionName(const char *purpose)
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("dispatcherdb-%1-%2").arg(QLatin1String(purpose)).arg(++counter);
}

bool addFamilyDeviceTypes(QSqlDatabase &db, QString *error)
{
    for (size_t i = 0; i < FamilyNames.size(); ++i) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO \"Тип прибора\" (\"Код\", \"Тип прибора\") VALUES (?, ?)"));
        q.addBindValue(qint64(i) + 1);
        q.addBindValue(QString::fromUtf8(FamilyNames[i]));
        if (!exec(q, error))
            return false;
    }
    return true;
}

// Creates the tables that are missing; existing ones are left as they are.
bool createTables(QSqlDatabase &db, QString *error)
{
    for (const TableDef &table : tables()) {
        bool exists = false;
        if (!hasTable(db, table.name, exists, error))
            return false;
        const QStringList statements = createStatements(table);
        for (int i = exists ? 1 : 0; i < statements.size(); ++i) {
            if (!exec(db, statements.at(i), error))
                return false;
        }
    }
    return true;
}

bool seedCatalogues(QSqlDatabase &db, QString *error)
{
    return seedSchemeCodes(db, error) && seedDeviceTypes(db, error);
}

// The new database is built in memory and its bytes handed to the one writer, so only
// a whole database ever appears under the name.
bool buildNewDatabaseImage(const SiteCatalogue *catalogue, QByteArray *image, QString *error)
{
    const QString name = uniqueConnectionName("create");
    bool ok = false;
    {
        QSqlDatabase db = addConnection(QStringLiteral(":memory:"), name);
        if (!db.open()) {
            setError(error, db.lastError().text());
        } else if (exec(db, QStringLiteral("PRAGMA foreign_keys = ON"), error)) {
            WriteTransaction transaction(db);
            ok = transaction.begin(error) && createTables(db, error)
                 && addFamilyDeviceTypes(db, error) && seedCatalogues(db, error)
                 && (!catalogue || writeSiteCatalogue(db, *catalogue, error)) && transaction.commit(error)
                 && databaseImage(db, QStringLiteral("main"), image, error);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (ok)
        markImageWal(*image);
    return ok;
}

} // namespace

namespace {

// The checks before SQLite opens the file; see OpenFiles for why the file's content is
// looked at only while no connection of this process has it open.
OpenResult checkBeforeOpen(const QString &path, const OpenFiles &files, FileId *id)
{
    OpenResult checked = checkPath(path);
    if (!checked.ok)
        return checked;
    if (!fileIdOf(path, id))
        return failure(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    if (!files.contains(*id)) {
        checked = checkHeader(path);
        if (!checked.ok)
            return checked;
    }
    return checkWritable(path);
}

QString openConnection(const QString &path, const QString &connectionName)
{
    QSqlDatabase db = addConnection(path, connectionName);
    QString reason;
    bool objectsFound = false;
    if (!db.open()) {
        reason = QStringLiteral("База данных не открывается: %1 (%2)")
                     .arg(path, db.lastError().text());
    } else if (!hasTable(db, table::Objects, objectsFound, &reason)) {
        // Read-only check: a damaged file is reported before anything is written to it.
        reason = QStringLiteral("Файл не является базой данных или повреждён: %1 (%2)")
                     .arg(path, reason);
    } else if (!objectsFound) {
        reason = QStringLiteral("В файле нет таблиц базы данных диспетчера: %1").arg(path);
    } else if (!configureConnection(db, &reason)) {
        reason = QStringLiteral("База данных не открывается: %1 (%2)").arg(path, reason);
    }
    return reason;
}

} // namespace

OpenResult open(const QString &path, const QString &connectionName)
{
    OpenFiles &files = openFiles();
    QMutexLocker locker(&files.lock);
    FileId id;
    const OpenResult checked = checkBeforeOpen(path, files, &id);
    if (!checked.ok)
        return checked;
    dropConnection(connectionName);
    files.byConnection.remove(connectionName);
    const QString reason = openConnection(path, connectionName);
    if (!reason.isEmpty()) {
        dropConnection(connectionName);
        return failure(reason);
    }
    files.byConnection.insert(connectionName, id);
    return {true, QString()};
}

void close(const QString &connectionName)
{
    OpenFiles &files = openFiles();
    QMutexLocker locker(&files.lock);
    dropConnection(connectionName);
    files.byConnection.remove(connectionName);
}

namespace {

OpenResult createWith(const QString &path, const SiteCatalogue *catalogue)
{
    if (path.isEmpty())
        return failure(QStringLiteral("Не указан файл базы данных."));
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return failure(QStringLiteral("Файл уже существует: %1").arg(path));
    if (!info.absoluteDir().exists())
        return failure(QStringLiteral("Папка не найдена: %1").arg(info.absolutePath()));

    QString reason;
    QByteArray image;
    if (!buildNewDatabaseImage(catalogue, &image, &reason))
        return failure(QStringLiteral("Не удалось создать базу данных %1 (%2)").arg(path, reason));
    platform::ReplacingFile file(path);
    if (file.open() && file.write(image) && file.commitNew())
        return {true, QString()};
    if (file.errorCode() == EEXIST)   // a file appeared under the name meanwhile
        return failure(QStringLiteral("Файл уже существует: %1").arg(path));
    return failure(platform::fileWriteFailedText(path, file.errorText()));
}

} // namespace

OpenResult create(const QString &path)
{
    return createWith(path, nullptr);
}

OpenResult create(const QString &path, const SiteCatalogue &catalogue)
{
    return createWith(path, &catalogue);
}

bool ensureSchemaAndSeed(QSqlDatabase &db, QString *error)
{
    WriteTransaction transaction(db);
    return transaction.begin(error) && createTables(db, error) && seedCatalogues(db, error)
           && transaction.commit(error);
}

namespace {

// BEGIN IMMEDIATE, COMMIT and ROLLBACK prepared once per connection: preparing them for
// every transaction costs about as much as a small write. A connection belongs to one
// thread, so each thread keeps the statements of its own connections.
enum class TransactionStep { Begin, Commit, Rollback, Count };

const char *sqlOf(TransactionStep step)
{
    switch (step) {
    case TransactionStep::Begin:
        return "BEGIN IMMEDIATE";
    case TransactionStep::Commit:
        return "COMMIT";
    default:
        return "ROLLBACK";
    }
}

struct TransactionStatements {
    QPointer<QSqlDriver> driver;
    const void *handle = nullptr;  // the driver's connection: another one after a close and open
    std::array<std::unique_ptr<QSqlQuery>, size_t(TransactionStep::Count)> queries;
};

std::vector<std::unique_ptr<TransactionStatements>> &transactionStatements()
{
    thread_local std::vector<std::unique_ptr<TransactionStatements>> cache;
    return cache;
}

TransactionStatements &statementsOf(const QSqlDatabase &db)
{
    auto &cache = transactionStatements();
    // Statements of connections since removed go with them.
    cache.erase(std::remove_if(cache.begin(), cache.end(), [](const auto &e) { return e->driver.isNull(); }),
                cache.end());
    QSqlDriver *driver = db.driver();
    const QVariant native = driver->handle();
    const void *handle = native.isValid() ? *static_cast<const void *const *>(native.constData()) : nullptr;
    for (auto &e : cache) {
        if (e->driver != driver)
            continue;
        if (e->handle != handle) {
            e->queries = {};
            e->handle = handle;
        }
        return *e;
    }
    auto fresh = std::make_unique<TransactionStatements>();
    fresh->driver = driver;
    fresh->handle = handle;
    cache.push_back(std::move(fresh));
    return *cache.back();
}

// Runs one of the three statements on `db`. A cached statement that no longer has its
// prepared form (its connection was closed and opened again) fails without a database
// error code: it is prepared afresh and run once more. A refusal by the database itself
// (the lock not granted within the busy timeout) is not retried.
bool runTransactionStep(const QSqlDatabase &db, TransactionStep step, QString *error)
{
    std::unique_ptr<QSqlQuery> &query = statementsOf(db).queries[size_t(step)];
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool cached = query != nullptr;
        if (!cached) {
            query = std::make_unique<QSqlQuery>(db);
            if (!query->prepare(QString::fromLatin1(sqlOf(step)))) {
                setError(error, query->lastError().text());
                query.reset();
                return false;
            }
        }
        if (query->exec())
            return true;
        const QSqlError failure = query->lastError();
        query.reset();
        if (!cached || !failure.nativeErrorCode().isEmpty()) {
            setError(error, failure.text());
            return false;
        }
    }
    return false;
}

} // namespace

bool execute(QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error, QSqlQuery *out)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        setError(error, q.lastError().text());
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(error, q.lastError().text());
        return false;
    }
    if (out)
        *out = std::move(q);
    return true;
}

WriteTransaction::WriteTransaction(QSqlDatabase db) : db_(std::move(db)) {}

WriteTransaction::~WriteTransaction()
{
    rollback();
}

bool WriteTransaction::begin(QString *error)
{
    if (!runTransactionStep(db_, TransactionStep::Begin, error))
        return false;
    active_ = true;
    return true;
}

bool WriteTransaction::commit(QString *error)
{
    if (!active_)
        return true;
    if (!runTransactionStep(db_, TransactionStep::Commit, error))
        return false;
    active_ = false;
    return true;
}

void WriteTransaction::rollback()
{
    if (!active_)
        return;
    runTransactionStep(db_, TransactionStep::Rollback, nullptr);
    active_ = false;
}

} // namespace dispatcherdb
