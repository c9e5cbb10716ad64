/*
 * Works out which folders the workstation writes into and sweeps abandoned working files out of
 * them. The folder list is derived from the program folder and the settings on every call, so both
 * must be filled in before the sweep runs.
 */
#include "workstation/core/leftovertemps.h"

#include "platform/replacingfile.h"
#include "workstation/core/backupfileset.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ws {

QStringList workstationWriteFolders(const WorkstationState &state)
{
    const QDir program(state.programDir);
    QStringList candidates{state.programDir};
    for (const char *sub : {"Temp", "Arhiv", "Arhiv/Sklavor", "Report", "Config", "Modem", "Signal", "Mon"})
        candidates << program.filePath(QString::fromLatin1(sub));
    const QString archive = resolveModulePath(state.programDir, state.settings.names.Dvz);
    candidates << archive << QDir(archive).filePath(QStringLiteral("Sklavor"));
    if (!state.settings.names.Mon.isEmpty())
        candidates << resolveModulePath(state.programDir, state.settings.names.Mon);
    // The setting names a file, so its parent folder is what joins the list.
    candidates << QFileInfo(resolveModulePath(state.programDir, state.settings.names.Baz)).absolutePath();
    if (!state.workFolder.isEmpty())
        candidates << state.workFolder;
    candidates << privateBackupFolderPath(state.programDir);

    QStringList folders;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isDir())
            continue;
        // The canonical path resolves links and relative parts, so an archive setting that points
        // at Arhiv adds no second entry. It is empty for a path that does not exist, which the
        // isDir test has already dropped.
        const QString canonical = info.canonicalFilePath();
        if (!folders.contains(canonical))
            folders << canonical;
    }
    return folders;
}

QStringList removeWorkstationLeftovers(const WorkstationState &state)
{
    // Matches any non-empty name, so the sweep is not limited to particular target files.
    static const QRegularExpression anyTarget(QStringLiteral(".+"));
    QStringList removed;
    for (const QString &folder : workstationWriteFolders(state)) {
        for (const QString &name : platform::removeLeftoverTemps(folder, anyTarget))
            removed << QDir(folder).filePath(name);
    }
    return removed;
}

} // namespace ws
