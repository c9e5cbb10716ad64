/*
 * Starts programs and opens documents as detached processes, reporting each outcome as a
 * LaunchResult. openProgram checks the program and the working folder before starting anything, so
 * a missing path gets its own result instead of a general failure. openDocument takes the same
 * route with xdg-open as the program, and showDocument does so only once xdg-mime has named a
 * handler for the file's type. No state is kept between calls.
 */
#include "platform/programlauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLauncher, "veltrano.launcher")

namespace launcher {
namespace {

// What the shell would report before starting anything: the folder first, then the file.
LaunchResult checkProgram(const QString &program, QString *resolved)
{
    // A bare name such as "xdg-open" is looked up in PATH; anything with a slash, even "./tool",
    // is a path relative to this process's current folder, not to workingDir.
    if (!program.contains(QLatin1Char('/'))) {
        *resolved = QStandardPaths::findExecutable(program);
        return resolved->isEmpty() ? LaunchResult::FileNotFound : LaunchResult::Started;
    }
    const QFileInfo info(program);
    if (!info.absoluteDir().exists())
        return LaunchResult::PathNotFound;
    if (!info.exists())
        return LaunchResult::FileNotFound;
    // A folder, or a file without execute permission, does exist, so it gives Failed and not
    // FileNotFound.
    if (!info.isFile() || !info.isExecutable())
        return LaunchResult::Failed;
    *resolved = info.absoluteFilePath();
    return LaunchResult::Started;
}

} // namespace

LaunchResult openProgram(const QString &program, const QStringList &args,
                         const QString &workingDir, qint64 *pid)
{
    QString resolved;
    const LaunchResult check = checkProgram(program, &resolved);
    if (check != LaunchResult::Started) {
        qCWarning(lcLauncher).noquote() << program << ":" << launchResultText(check);
        return check;
    }
    if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir()) {
        qCWarning(lcLauncher).noquote() << program << ": working folder" << workingDir << "not found";
        return LaunchResult::PathNotFound;
    }
    QProcess process;
    process.setProgram(resolved);
    process.setArguments(args);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    qint64 started = 0;
    // Success means only that the process began: nobody waits for it, and its exit code is not
    // seen here. *pid is written on this path alone and keeps its old value on every failure.
    if (!process.startDetached(&started)) {
        qCWarning(lcLauncher).noquote() << program << ": cannot start:" << process.errorString();
        return LaunchResult::Failed;
    }
    if (pid)
        *pid = started;
    return LaunchResult::Started;
}

LaunchResult openDocument(const QString &path)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return LaunchResult::PathNotFound;
    if (!info.exists())
        return LaunchResult::FileNotFound;
    // An absolute path never starts with '-', so the opener cannot take it for an option.
    const LaunchResult r = openProgram(QStringLiteral("xdg-open"), {info.absoluteFilePath()},
                                       info.absolutePath());
    // A missing opener is no fault of the document.
    return r == LaunchResult::FileNotFound ? LaunchResult::Failed : r;
}

namespace {

// One line of xdg-mime's answer; empty when it is missing, fails or takes too long.
QString askXdgMime(const QStringList &args)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return QString();
    QProcess p;
    p.start(program, args);
    // Blocks the caller for up to 5 seconds, plus 1 more after a kill so the child can end before
    // p is destroyed.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
}

} // namespace

bool hasDefaultApplication(const QString &path)
{
    const QString type = askXdgMime({QStringLiteral("query"), QStringLiteral("filetype"), QFileInfo(path).absoluteFilePath()});
    // For a PDF the first answer is "application/pdf", which the second query turns into its
    // handler; an empty answer to either gives false.
    return !type.isEmpty() && !askXdgMime({QStringLiteral("query"), QStringLiteral("default"), type}).isEmpty();
}

bool showDocument(const QString &path)
{
    return hasDefaultApplication(path) && openDocument(path) == LaunchResult::Started;
}

const char *launchResultText(LaunchResult r)
{
    switch (r) {
    case LaunchResult::Started: return "started";
    case LaunchResult::FileNotFound: return "file not found";
    case LaunchResult::PathNotFound: return "path not found";
    case LaunchResult::Failed: return "failed";
    }
    return "unknown";
}

} // namespace launcher
