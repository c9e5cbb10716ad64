#pragma once
// The shell's "open" verb for programs: starts a detached process with an argument
// list and working folder, and tells a missing file from a missing folder.
#include <QString>
#include <QStringList>

namespace launcher {

enum class LaunchResult { Started, FileNotFound, PathNotFound, Failed };

LaunchResult openProgram(const QString &program, const QStringList &args,
                         const QString &workingDir, qint64 *pid = nullptr);
// Opens a document with the desktop's default application (xdg-open).
LaunchResult openDocument(const QString &path);
// Whether the desktop names a default application for the document's type (xdg-mime);
// false when it names none or cannot be asked.
bool hasDefaultApplication(const QString &path);
// Opens the document when the desktop has a program for it; false when none opened it
// (nothing is started then, so no opener complains on stderr).
bool showDocument(const QString &path);
const char *launchResultText(LaunchResult r);

} // namespace launcher
