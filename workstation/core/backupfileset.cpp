/*
 * Saves five database tables and the control masks as separate files, and loads them back into a
 * database. Saving copies the tables into in-memory databases within one read transaction, takes
 * their byte images and only then writes these to the given folders, the masks last. Restoring
 * picks the files from two possible folders, attaches them to a connection of its own and rewrites
 * the live tables in one write transaction. On the way it builds a map from saved to new object
 * keys, through which the masks are then renumbered. Both directions address the shared table list
 * by index.
 */
#include "workstation/core/backupfileset.h"

#include "database/databaseimage.h"
#include "database/dispatcherdb.h"
#include "database/errortext.h"
#include "database/schema.h"
#include "platform/replacingfile.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace ws {

using dispatcherdb::execute;
using dispatcherdb::quoted;

const QString BackupFileSet::ConfigFile = QStringLiteral("Config");

// The position in this list matters: save pairs image i with entry i, and restore takes entry 0 as
// channels, 1 as states, 2 as objects, 3 as impulse heads and 4 as valve controllers. Reordering
// the entries without changing those indexes would make the restore treat one table as another.
const QList<BackupFileSet::TableFile> &BackupFileSet::tableFiles()
{
    namespace t = dispatcherdb::table;
    static const QList<TableFile> files = {
        {QStringLiteral("Table7"), t::Channels, QStringLiteral("код_счетчика")},
        {QStringLiteral("Table2"), t::States, QStringLiteral("код_сч")},
        {QStringLiteral("Table1"), t::Objects, QStringLiteral("Код_сч")},
        {QStringLiteral("Table15"), t::ImpulseHeads, QStringLiteral("Код")},
        {QStringLiteral("Table17"), t::ValveControllers, QStringLiteral("Код")},
    };
    return files;
}

namespace {

// The installation's name under the backup folder: one name per program folder,
// however the folder is reached (links, relative paths).
QString installationKey(const QString &programDir)
{
    const QFileInfo info(programDir);
    // Qt gives an empty canonical path for a folder that does not exist, hence the fallback to the
    // absolute path, in which links stay unresolved.
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = info.absoluteFilePath();
    // The hash turns a path of any length into 64 hex digits without a slash, so it fits as a
    // single folder name.
    return QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString privateBackupFolderPath(const QString &programDir, const QString &cacheHome)
{
    QString base = cacheHome;
    // The argument wins over the environment. A variable that is set but empty counts as unset and
    // leads on to ~/.cache.
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("veltrano/backup/") + installationKey(programDir));
}

// Makes the folder if needed, then checks what really stands at that path before returning it.
// Every refusal goes through `fail`, which returns an empty string and fills `error` only when the
// caller passed one.
QString privateBackupFolder(const QString &programDir, QString *error, const QString &cacheHome)
{
    const QString folder = privateBackupFolderPath(programDir, cacheHome);
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return QString();
    };
    // mkpath also succeeds when the folder is already there, so the checks below have to cover a
    // folder that was not made by this call.
    if (!QDir().mkpath(folder))
        return fail(platform::cannotCreateFolderText(folder));
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    // lstat does not follow a link in the last path component, so a symbolic link in place of the
    // folder is refused even when it points to a directory.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(platform::cannotCreateFolderText(folder));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("Папка резервной копии %1 принадлежит другому пользователю.").arg(folder));
    // The mask 077 picks the group and other bits: mode 0755 gives 055 and is narrowed to 0700,
    // while 0700 gives 0 and needs no chmod. Only a failing chmod refuses the folder.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(QStringLiteral("Папка резервной копии %1 открыта другим пользователям.").arg(folder));
    return folder;
}

namespace {

// Qt keeps connections by name for the whole process, and adding one under a used name replaces
// the old one. The atomic counter keeps the names apart across threads too, as in
// veltrano-backup-save-1 and then veltrano-backup-restore-2.
QString uniqueConnection(const char *purpose)
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("veltrano-%1-%2").arg(QLatin1String(purpose)).arg(++counter);
}

// A connection of its own to the database for the duration of one save or restore,
// so the files it attaches never show on the window's connection.
class OwnConnection {
public:
    OwnConnection(const QString &path, const char *purpose) : name_(uniqueConnection(purpose))
    {
        const dispatcherdb::OpenResult r = dispatcherdb::open(path, name_);
        ok_ = r.ok;
        error_ = r.error;
    }
    ~OwnConnection() { dispatcherdb::close(name_); }
    bool ok() const { return ok_; }
    const QString &error() const { return error_; }
    // The false argument hands out the connection as it is, without trying to open it. Callers
    // hold the result in a local declared after the OwnConnection, so that handle is gone before
    // the destructor closes the connection by name.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    bool ok_ = false;
    QString error_;
};

// ---- save ----

// The five table files as bytes, one moment's picture: each table is copied into an
// in-memory database attached for it, whose image is the file. Nothing touches the
// disk here; the files are put there by the one writer.
bool tableFileImages(const QString &databasePath, QList<QByteArray> &images, QString *error)
{
    // Image i belongs to entry i of this list; writeTableFiles relies on the same order when it
    // picks file names.
    const QList<BackupFileSet::TableFile> &files = BackupFileSet::tableFiles();
    OwnConnection conn(databasePath, "backup-save");
    if (!conn.ok()) {
        *error = conn.error();
        return false;
    }
    QSqlDatabase db = conn.db();
    // The library's own text only in parentheses after the Russian one.
    const auto run = [&](const QString &sql) {
        if (execute(db, sql, {}, error))
            return true;
        *error = dispatcherdb::russianErrorText(*error);
        return false;
    };
    bool ok = true;
    int attached = 0;
    // Each ATTACH of ':memory:' creates a separate empty database, so each image holds one table
    // only. The attaching comes before the transaction starts.
    for (; ok && attached < files.size(); ++attached)
        ok = run(QStringLiteral("ATTACH DATABASE ':memory:' AS bk%1").arg(attached));
    // The loop still counts the attach that failed. If the third fails, `attached` has reached 3
    // and goes back to 2, so just bk0 and bk1 are detached below.
    if (!ok)
        --attached;
    // One read transaction: the five tables are one moment's picture even while the
    // exchange program writes.
    if (ok && !db.transaction()) {
        *error = dispatcherdb::russianErrorText(db.lastError().text());
        ok = false;
    }
    for (int i = 0; ok && i < files.size(); ++i) {
        const BackupFileSet::TableFile &f = files[i];
        // CREATE TABLE AS SELECT carries over column names and values but no primary key or
        // uniqueness. In the file the key is therefore an ordinary column beside the rowid, and
        // the restore has to cope with empty or repeated keys. The first arg call fills %1, the
        // second fills %2 and %3.
        const QString copy = QStringLiteral("CREATE TABLE bk%1.%2 AS SELECT * FROM main.%2 ORDER BY %3")
                                 .arg(i)
                                 .arg(quoted(f.table), quoted(f.key));
        ok = run(copy);
    }
    if (ok && !db.commit()) {
        *error = dispatcherdb::russianErrorText(db.lastError().text());
        ok = false;
    }
    if (!ok)
        db.rollback();
    // The images are taken once the copies are committed, so the read transaction on the live
    // database is not held during this step.
    images.clear();
    for (int i = 0; ok && i < files.size(); ++i) {
        images.append(QByteArray());
        ok = dispatcherdb::databaseImage(db, QStringLiteral("bk%1").arg(i), &images.last(), error);
    }
    // This runs on failure as well, after the commit or rollback, because SQLite does not detach a
    // database that a transaction still uses. Errors go to a throwaway string so that they cannot
    // replace the one being reported.
    for (int i = 0; i < attached; ++i) {
        QString ignored;
        execute(db, QStringLiteral("DETACH DATABASE bk%1").arg(i), {}, &ignored);
    }
    return ok;
}

// Puts the table files into `folder`: all are written beside their targets first and
// only then put in place, so a full disk leaves the earlier set as it was, file for
// file, and no working file behind.
bool writeTableFiles(const QString &folder, const QList<QByteArray> &images, QString *error)
{
    const QList<BackupFileSet::TableFile> &files = BackupFileSet::tableFiles();
    // Holding the files by pointer lets the vector grow without moving them, and keeps each one
    // alive until the commit loop below.
    std::vector<std::unique_ptr<platform::ReplacingFile>> written;
    const auto failed = [&](const platform::ReplacingFile &file) {
        *error = platform::fileWriteFailedText(file.targetPath(), file.errorText());
        return false;
    };
    for (int i = 0; i < files.size(); ++i) {
        written.push_back(std::make_unique<platform::ReplacingFile>(QDir(folder).filePath(files[i].file)));
        platform::ReplacingFile &file = *written.back();
        if (!file.open() || !file.write(images[i]))
            return failed(file);
    }
    for (const auto &file : written) {
        if (!file->commit())
            return failed(*file);
    }
    return true;
}

} // namespace

// The database is read once and the same images go to each folder, so the copies match. The Config
// files are written only after the table files are in place in all folders. A mask failure does
// not fail the save: the first such text is kept in `maskError` and the remaining folders are
// still tried.
BackupFileSet::SaveResult BackupFileSet::save(const QString &databasePath, const QStringList &folders,
                                              const ControlMaskArray &masks)
{
    SaveResult result;
    if (folders.isEmpty()) {
        result.error = QStringLiteral("Нет папки резервной копии.");
        return result;
    }
    QString error;
    QList<QByteArray> images;
    if (!tableFileImages(databasePath, images, &error)) {
        result.error = error;
        return result;
    }
    for (const QString &folder : folders) {
        if (!writeTableFiles(folder, images, &error)) {
            result.error = error;
            return result;
        }
    }
    for (const QString &folder : folders) {
        const QString maskError = ControlMaskFile::write(QDir(folder).filePath(ConfigFile), masks);
        if (!maskError.isEmpty() && result.maskError.isEmpty())
            result.maskError = maskError;
    }
    result.ok = true;
    result.written = true;
    return result;
}

// ---- restore ----

namespace {

// Where the files are looked for: the private folder until a file is missing there,
// then the program's Temp for that file and every later one.
class BackupLookup {
public:
    // Keeps a reference to `folders`, which must outlive the lookup.
    explicit BackupLookup(const BackupFolders &folders) : folders_(folders), folder_(folders.primary) {}
    // The file's path, empty when it is in neither folder.
    QString find(const QString &file)
    {
        if (!folder_.isEmpty() && QFileInfo(QDir(folder_).filePath(file)).isFile())
            return QDir(folder_).filePath(file);
        // The switch is one-way, so the order of the find calls matters. With Table17 in the
        // private folder and Table7 missing there, Table7 and whatever is asked for after it come
        // from the program's Temp, even if the private folder has a later file.
        folder_ = folders_.programTemp;
        const QString path = QDir(folder_).filePath(file);
        return QFileInfo(path).isFile() ? path : QString();
    }
    const QString &folder() const { return folder_; }

private:
    const BackupFolders &folders_;
    QString folder_;
};

// One backup file as attached to the restore connection, filled by attachTable and read by the SQL
// builders below.
struct AttachedTable {
    QString schema;          // "b7"
    QString table;           // table name inside the file
    QStringList shared;      // columns it shares with the live table, key excluded
};

// Attaches one backup file and works out which columns can be copied from it. `out` must come in
// fresh, since shared columns are appended. After a failure the schema may already be attached,
// and detaching it is left to the caller.
bool attachTable(QSqlDatabase db, const QString &path, const QString &schema, const BackupFileSet::TableFile &f,
                 AttachedTable &out, QString *error)
{
    // The path is bound as a parameter, so quotes in it need no escaping. The schema name goes in
    // as plain text and has to be a simple identifier such as b7.
    if (!execute(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema), {path}, error))
        return false;
    out.schema = schema;
    QSqlQuery q;
    if (!execute(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")
                     .arg(schema),
             {}, error, &q))
        return false;
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    // A file with a single table is accepted even under another name. With none, or with several
    // and no match, there is no way to choose, and the restore stops.
    if (names.contains(f.table))
        out.table = f.table;
    else if (names.size() == 1)
        out.table = names.first();
    else {
        *error = QStringLiteral("%1: no table %2.").arg(QFileInfo(path).fileName(), f.table);
        return false;
    }
    QSqlQuery cols;
    if (!execute(db, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {out.table, schema}, error, &cols))
        return false;
    QStringList backupColumns;
    while (cols.next())
        backupColumns << cols.value(0).toString();
    // This comparison is case-sensitive, so a column spelled код_сч does not pass for Код_сч.
    if (!backupColumns.contains(f.key)) {
        *error = QStringLiteral("%1: no column %2.").arg(QFileInfo(path).fileName(), f.key);
        return false;
    }
    const dispatcherdb::TableDef *live = dispatcherdb::findTable(f.table);
    // Only names present on both sides are taken, in the live table's order. If the live table has
    // K, A, B with key K and the backup has K, B, X, `shared` is just B: A is left out of the
    // INSERT and X is ignored.
    for (const QString &name : live->fieldNames()) {
        if (name != f.key && backupColumns.contains(name))
            out.shared << name;
    }
    return true;
}

QString columnList(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << quoted(n);
    return q.join(QStringLiteral(", "));
}

QString source(const AttachedTable &t)
{
    return t.schema + QLatin1Char('.') + quoted(t.table);
}

// An empty table gives 0 through COALESCE, so the new keys in restoreKeyedList then start at 1.
bool maxKey(QSqlDatabase db, const QString &table, const QString &key, qint64 &value, QString *error)
{
    QSqlQuery q;
    if (!execute(db, QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM main.%2").arg(quoted(key), quoted(table)), {}, error,
             &q))
        return false;
    value = q.next() ? q.value(0).toLongLong() : 0;
    return true;
}

// Valve controllers or impulse-input heads: the backup rows get keys above the largest
// key the table had, then the old rows go.
bool restoreKeyedList(QSqlDatabase db, const AttachedTable &b, const BackupFileSet::TableFile &f, QString *error)
{
    qint64 top = 0;
    if (!maxKey(db, f.table, f.key, top, error))
        return false;
    const QString cols = columnList(b.shared);
    // ROW_NUMBER counts from 1 in key order: with `top` 12, backup keys 3 and 7 become 13 and 14.
    // The new rows thus never meet an old key, and the DELETE of keys up to 12 removes exactly the
    // old ones. Deleting by this limit only works because `top` was read before the insert.
    const QString sql = QStringLiteral("INSERT INTO main.%1 (%2%3) SELECT ? + ROW_NUMBER() OVER (ORDER BY %2, rowid)%4 "
                                       "FROM %5 ORDER BY %2, rowid")
                            .arg(quoted(f.table), quoted(f.key), cols.isEmpty() ? QString() : QStringLiteral(", ") + cols,
                                 cols.isEmpty() ? QString() : QStringLiteral(", ") + cols, source(b));
    if (!execute(db, sql, {top}, error))
        return false;
    return execute(db, QStringLiteral("DELETE FROM main.%1 WHERE %2 <= ?").arg(quoted(f.table), quoted(f.key)), {top}, error);
}

// A detail row of the backup for the old key, copied under the new key.
bool copyDetail(QSqlDatabase db, const AttachedTable &b, const BackupFileSet::TableFile &f, qint64 oldKey,
                qint64 newKey, QString *error)
{
    const QString cols = columnList(b.shared);
    // The first placeholder is the new key in the select list, the second the old key in WHERE.
    // LIMIT 1 keeps repeated backup rows from being inserted twice under one key. No matching row
    // is not an error: the object then simply has no such detail row.
    const QString sql = QStringLiteral("INSERT INTO main.%1 (%2%3) SELECT ?%4 FROM %5 WHERE %2 = ? LIMIT 1")
                            .arg(quoted(f.table), quoted(f.key), cols.isEmpty() ? QString() : QStringLiteral(", ") + cols,
                                 cols.isEmpty() ? QString() : QStringLiteral(", ") + cols, source(b));
    return execute(db, sql, {newKey, oldKey}, error);
}

// The objects come back under the keys they had when saved, so that everything kept
// by Код_сч (an answered alarm, a control mask) stays with its heat system. A backup
// row without a usable key of its own (none, or one an earlier row took) is numbered
// by the database.
bool restoreObjects(QSqlDatabase db, const AttachedTable &objects, const AttachedTable &states,
                    const AttachedTable &channels, QHash<qint64, qint64> &newKeys, QString *error)
{
    const QList<BackupFileSet::TableFile> &files = BackupFileSet::tableFiles();
    const BackupFileSet::TableFile &channelFile = files[0], &stateFile = files[1], &objectFile = files[2];

    QSqlQuery rows;
    // Sorting by key and then rowid settles duplicates: of several rows with the same key, the one
    // with the lowest rowid comes first and keeps it. The rows are later fetched by rowid, which
    // stays unique when the key is not.
    if (!execute(db, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY %1, rowid").arg(quoted(objectFile.key), source(objects)),
             {}, error, &rows))
        return false;
    std::vector<std::pair<qint64, QVariant>> backupRows;   // rowid, old key
    while (rows.next())
        backupRows.emplace_back(rows.value(0).toLongLong(), rows.value(1));

    // The old objects and whatever detail rows they had go first: their keys are free.
    for (const BackupFileSet::TableFile *f : {&channelFile, &stateFile, &objectFile}) {
        if (!execute(db, QStringLiteral("DELETE FROM main.%1").arg(quoted(f->table)), {}, error))
            return false;
    }

    const QString cols = columnList(objects.shared);
    const QString insertObject =
        QStringLiteral("INSERT INTO main.%1 (%2%3) SELECT ?%4 FROM %5 WHERE rowid = ?")
            .arg(quoted(objectFile.table), quoted(objectFile.key), cols.isEmpty() ? QString() : QStringLiteral(", ") + cols,
                 cols.isEmpty() ? QString() : QStringLiteral(", ") + cols, source(objects));
    for (const auto &[rowid, oldKeyValue] : backupRows) {
        bool numeric = false;
        const qint64 oldKey = oldKeyValue.toLongLong(&numeric);
        // A saved key is kept if it is a positive number that no earlier row used. Otherwise a
        // NULL is inserted and the database picks the key, which lastInsertId then returns. A row
        // saved under -3 may come back as 41, and its details and mask follow it there through
        // `newKeys`.
        const bool keepKey = numeric && oldKey > 0 && !newKeys.contains(oldKey);
        QSqlQuery q;
        if (!execute(db, insertObject, {keepKey ? QVariant(oldKey) : QVariant(QMetaType(QMetaType::LongLong)), rowid},
                 error, &q))
            return false;
        const qint64 newKey = q.lastInsertId().toLongLong();
        // The first row with a key owns its map entry. A second row saved under 5 gets a new
        // number, but a mask for 5 still goes to the first.
        if (!newKeys.contains(oldKey))
            newKeys.insert(oldKey, newKey);
        // The detail rows are looked up by the saved key and stored under the new one, so this has
        // to come after the object's insert.
        if (!copyDetail(db, states, stateFile, oldKey, newKey, error)
            || !copyDetail(db, channels, channelFile, oldKey, newKey, error))
            return false;
    }
    return true;
}

// Carries each mask to the key its object has now. Entries whose key belonged to no restored
// object are dropped, and the order of the rest is kept.
ControlMaskArray renumberMasks(const ControlMaskArray &entries, const QHash<qint64, qint64> &newKeys)
{
    ControlMaskArray out;
    for (const ControlMaskEntry &e : entries) {
        const auto it = newKeys.constFind(e.key);
        if (it != newKeys.constEnd())
            out.push_back({e.mask, int32_t(it.value())});
    }
    return out;
}

} // namespace

// Restores the object tables if Table7 is found, and the two keyed lists only if their files are
// there too. Without Table7 the outcome is NoBackup and the database is not opened; if Table2 or
// Table1 is missing after that, it is an Error.
BackupFileSet::RestoreResult BackupFileSet::restore(const QString &databasePath, const BackupFolders &folders)
{
    RestoreResult result;
    const QList<TableFile> &files = tableFiles();
    const TableFile &channelFile = files[0], &stateFile = files[1], &objectFile = files[2], &headFile = files[3],
                    &valveFile = files[4];

    // Looked for in the documented order, which decides the folder switch.
    BackupLookup lookup(folders);
    const QString valvePath = lookup.find(valveFile.file);
    // The impulse heads are only looked for when the valve file was found. Without Table17 that
    // live table stays as it is, even if a Table15 exists.
    const QString headPath = valvePath.isEmpty() ? QString() : lookup.find(headFile.file);
    const QString channelPath = lookup.find(channelFile.file);
    if (channelPath.isEmpty()) {
        result.outcome = Outcome::NoBackup;
        return result;
    }
    const QString statePath = lookup.find(stateFile.file);
    const QString objectPath = lookup.find(objectFile.file);
    const QString configPath = lookup.find(ConfigFile);
    result.folder = lookup.folder();

    OwnConnection conn(databasePath, "backup-restore");
    if (!conn.ok()) {
        result.error = conn.error();
        return result;
    }
    QSqlDatabase db = conn.db();
    QString error;
    bool ok = true;
    AttachedTable valves, heads, channels, states, objects;
    QStringList attached;
    // Once one attach has failed the later calls do nothing, so `error` keeps the first cause.
    const auto attach = [&](const QString &path, const char *schema, const TableFile &f, AttachedTable &t) {
        if (!ok)
            return;
        if (path.isEmpty()) {
            error = QStringLiteral("%1 not found.").arg(f.file);
            ok = false;
            return;
        }
        ok = attachTable(db, path, QString::fromLatin1(schema), f, t, &error);
        // Recorded even after a failure, because attachTable can fail with the file already
        // attached. Detaching a schema that never got attached only yields an ignored error.
        attached << QString::fromLatin1(schema);
    };
    if (!valvePath.isEmpty())
        attach(valvePath, "b17", valveFile, valves);
    if (!headPath.isEmpty())
        attach(headPath, "b15", headFile, heads);
    attach(channelPath, "b7", channelFile, channels);
    attach(statePath, "b2", stateFile, states);
    attach(objectPath, "b1", objectFile, objects);

    QHash<qint64, qint64> newKeys;
    if (ok) {
        // The block ends the transaction object's life before the DETACH loop below runs.
        dispatcherdb::WriteTransaction transaction(db);
        ok = transaction.begin(&error);
        if (ok && !valvePath.isEmpty())
            ok = restoreKeyedList(db, valves, valveFile, &error);
        if (ok && !headPath.isEmpty())
            ok = restoreKeyedList(db, heads, headFile, &error);
        if (ok)
            ok = restoreObjects(db, objects, states, channels, newKeys, &error);
        if (ok)
            ok = transaction.commit(&error);
    }
    for (const QString &schema : attached) {
        QString ignored;
        execute(db, QStringLiteral("DETACH DATABASE %1").arg(schema), {}, &ignored);
    }
    if (!ok) {
        result.outcome = Outcome::Error;
        result.error = error;
        return result;
    }

    result.outcome = Outcome::Restored;
    // The masks are read only after the commit, as `newKeys` describes the live rows only then. A
    // Config that cannot be read sets `maskError` and leaves the outcome at Restored.
    if (!configPath.isEmpty()) {
        const ControlMaskFile::Contents contents = ControlMaskFile::load(configPath);
        if (!contents.error.isEmpty()) {
            result.maskError = contents.error;
        } else if (contents.present) {
            result.masksLoaded = true;
            result.masks = renumberMasks(contents.entries, newKeys);
        }
    }
    return result;
}

} // namespace ws
