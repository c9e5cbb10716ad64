#pragma once
// The one way the programs write a file: the new content goes to a temporary file
// beside the target, every write, the flush and the sync are checked, and only then
// is the temporary renamed onto the target in one step. Whatever fails (a full disk,
// no rights, an I/O error) leaves the target as it was and removes the temporary, and
// the reason is kept as a Russian text for the caller to show.
//
// The temporary is "<target>.<1 to 6 hex digits>.tmp" and holds an exclusive flock()
// while open, so removeLeftoverTemps() at a program's next start can tell the
// temporaries of a killed program from those of a live writer.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace platform {

// The Russian reason for a failed file step (an errno value): "нет места на диске",
// "нет прав на запись", "ошибка ввода-вывода", ...; an unusual one ends with the
// system's own text in parentheses.
QString fileErrorReason(int error);

// "Ошибка записи файла <name>: <reason>", the message a failed write shows.
QString fileWriteFailedText(const QString &path, const QString &reason);

// "Не удалось создать папку <folder>", said where a folder the work needs cannot be made.
QString cannotCreateFolderText(const QString &folder);

class ReplacingFile {
public:
    explicit ReplacingFile(const QString &targetPath = QString());
    ~ReplacingFile();   // a working file not committed is removed
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    void setTargetPath(const QString &targetPath);
    const QString &targetPath() const { return target_; }
    const QString &workingPath() const { return working_; }
    bool isOpen() const { return fd_ >= 0; }

    // Starts an empty working file beside the target. `ownerOnly`: mode 0600.
    bool open(bool ownerOnly = false);
    // Makes an existing file (an interrupted reading's <name>.part) the working file:
    // it is renamed to a fresh temporary name and writing continues at its end. On
    // failure the file stays under its own name.
    bool adopt(const QString &existingPath);

    bool write(const QByteArray &bytes);   // at the end
    bool write(const char *data, qint64 size);
    // Writes at `offset` (never past the end), growing the file where the bytes reach
    // beyond it.
    bool writeAt(qint64 offset, const QByteArray &bytes);
    // Grows (with zeros) or cuts the working file.
    bool resize(qint64 size);
    // Bytes already written; empty on failure or out of range.
    QByteArray readAt(qint64 offset, qint64 length);
    qint64 size() const { return size_; }

    // Syncs the working file once and renames it onto the target (or onto `otherPath`:
    // an interrupted reading kept as <name>.part). On failure the working file stays
    // open, so the caller may still keep it elsewhere or discard it.
    bool commit();
    bool commitAs(const QString &otherPath);
    // As commit(), but never replaces a file that is already under the target's name
    // (a new database): then it fails with EEXIST and the working file stays open.
    bool commitNew();
    // Removes the working file; the target is untouched.
    void discard();

    // The Russian reason of the last failure, and its errno.
    const QString &errorText() const { return error_; }
    int errorCode() const { return errno_; }

private:
    bool syncForCommit();
    bool fail(int error);
    bool failWith(int error, const QString &text);
    void closeFd();

    QString target_;
    QString working_;
    int fd_ = -1;
    qint64 size_ = 0;
    qint64 denseEnd_ = 0;   // the bytes from the start up to here are all written data
    int errno_ = 0;
    QString error_;
};

// Writes `bytes` as the whole new content of `path` through a ReplacingFile. False with
// *reason (Russian) when the file was not replaced; `path` is then as it was.
bool writeFileReplacing(const QString &path, const QByteArray &bytes, QString *reason = nullptr,
                        bool ownerOnly = false);

// Copies `from` onto `to` the same way (the copy replaces `to` whole or not at all).
bool copyFileReplacing(const QString &from, const QString &to, QString *reason = nullptr);

// A name for a working file beside `target` that a library writes by name itself (a
// workbook, a zip): "<target>.<hex>.tmp", not taken yet, so that the next start of the
// program removes it should the program die before putInPlace.
QString freshWorkingPath(const QString &target);

// Puts a file a library wrote whole under a temporary name (a workbook, a zip) in the
// place of `target`: synced first, then renamed. On failure the temporary is removed and
// `target` stays as it was.
bool putInPlace(const QString &written, const QString &target, QString *reason = nullptr);

// Appends `bytes` to the log file `path` (made when missing), every write checked: a
// write that fails is cut off again, so the file keeps only whole appends. False with
// *reason (Russian) when nothing was appended.
bool appendToFile(const QString &path, const QByteArray &bytes, QString *reason = nullptr);

// Renames `from` onto `to`, replacing `to` in one step when it exists.
bool renameReplacing(const QString &from, const QString &to, QString *reason = nullptr);

// Whether two paths name one file (an output that would overwrite an input).
bool isSameFile(const QString &a, const QString &b);

// Removes the temporaries "<target>.<hex>.tmp" in `folder` whose target name `targetPattern`
// matches whole, unless a live writer holds them. Returns the names removed.
QStringList removeLeftoverTemps(const QString &folder, const QRegularExpression &targetPattern);

// The temporaries a killed program left beside `path` (its settings file, say).
QStringList removeLeftoverTempsOf(const QString &path);

// A fault seam for tests: after `bytesAllowed` more bytes have taken room on the disk
// through ReplacingFile, every write that needs room fails with `error`, as on a full
// disk: overwriting data already written still works, a write that fails gives its
// room back, and with `syncFails` the sync of a file fails too once nothing is left.
// `error` 0 ends the fault.
void simulateWriteFailureAfter(qint64 bytesAllowed, int error, bool syncFails = false);

} // namespace platform
