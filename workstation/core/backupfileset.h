#pragma once
// BackupFileSet: the object tables and control masks that "Сохранить данные" writes
// and "Восстановить данные" loads back across a program update. Each table goes into
// a one-table SQLite file named as before ("Table7", "Table2", "Table1", "Table15",
// "Table17") holding the table under its own name, with its columns' names, types and
// values; "Config" holds the control masks in the control-mask file layout. The set is
// written into the operator's private backup folder and into the program's Temp.
//
// A restore runs in one transaction: whatever fails leaves the database as it was.
// Objects come back under the keys (Код_сч) they had when saved, so that what the
// workstation keeps by key (an answered alarm, a control mask) stays with them; a
// backup row without a usable key of its own is numbered by the database. Their state
// and channel rows are paired with them by the saved key, and so are the control
// masks. Every column that a backup
// table and the live table share is restored; a backup of an older table with fewer
// columns loads, the missing columns getting the database's defaults.
#include "workstation/core/controlmask.h"

#include <QString>
#include <QStringList>

namespace ws {

// The operator's own folder for the set of the installation in `programDir`:
// $XDG_CACHE_HOME/veltrano/backup/<installation> (or ~/.cache/...), where
// <installation> is the SHA-256 of the program folder's canonical path in hex, so
// each installation of one user keeps and finds only its own set. Made with mode
// 0700; refused (empty, `error` set) when it belongs to someone else or others may
// enter it.
QString privateBackupFolder(const QString &programDir, QString *error = nullptr, const QString &cacheHome = QString());
// Where that folder is, without making it.
QString privateBackupFolderPath(const QString &programDir, const QString &cacheHome = QString());

struct BackupFolders {
    QString primary;       // private backup folder
    QString programTemp;   // <program folder>/Temp
};

class BackupFileSet {
public:
    struct TableFile {
        QString file;      // "Table7"
        QString table;     // "Счетчики"
        QString key;       // the key the restore sets
    };
    // In the order of writing: Table7, Table2, Table1, Table15, Table17.
    static const QList<TableFile> &tableFiles();
    static const QString ConfigFile;   // "Config"

    struct SaveResult {
        bool ok = false;
        bool written = false;    // false with ok: no objects, nothing written
        QString error;
        QString maskError;       // "Config" could not be written (the save went on)
    };
    // Writes the set into every folder of `folders` (each must exist).
    static SaveResult save(const QString &databasePath, const QStringList &folders, const ControlMaskArray &masks);

    enum class Outcome { Restored, NoBackup, Error };
    struct RestoreResult {
        Outcome outcome = Outcome::Error;
        QString error;
        bool masksLoaded = false;
        ControlMaskArray masks;   // the backup's masks, keyed by the restored rows' keys
        QString maskError;        // "Config" could not be read (the masks held stay)
        QString folder;           // where the object tables were found
    };
    static RestoreResult restore(const QString &databasePath, const BackupFolders &folders);
};

} // namespace ws
