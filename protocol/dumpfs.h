#pragma once
// File-system steps the dump writers share: a fresh temporary file beside its
// target, and replacing a file by another one in a single rename.
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace protocol::dumpfs {

// Creates and opens (read-write, never an existing file) "<target>.<random>.tmp" in the
// target's folder, so a later rename onto the target stays within one file system.
// The open file holds an exclusive flock(), which tells removeStaleTemps that a live
// writer has it; a process that ends, however it ends, lets go of it.
bool openTempBeside(const QString &targetPath, QFile &file);

// Takes the writer's lock on an open working file (one renamed into place and opened
// again).
void lockWorkingFile(QFile &file);

// Removes the temporary files "<target>.<random>.tmp" in `folder` whose target name
// `targetPattern` matches whole, unless a writer still holds them: those left behind
// by a write that never ended. Other files are never touched. Returns the names removed.
QStringList removeStaleTemps(const QString &folder, const QRegularExpression &targetPattern);

// Renames `from` onto `to`, replacing `to` in one step when it exists.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);

// Pushes a file's (or a folder's entries') data to the disk.
bool syncFile(QFile &file);
void syncFolderOf(const QString &path);

// Writes `bytes` as the whole new content of `path` through a temporary file, so a
// reader sees either the old content or the new one.
bool writeFileReplacing(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Removes `path` when it exists; false only when it exists and stays.
bool removeIfExists(const QString &path);

} // namespace protocol::dumpfs
