/*
 * Starts the shared state from default settings, without reading the settings file, and works out
 * paths at each call, so a later change to DatabasePath or workFolder takes effect at once.
 */
#include "workstation/core/workstationstate.h"

#include "workstation/core/modulepaths.h"
#include "protocol/messages.h"

#include <QDir>

namespace ws {

const QString kMainCaption = QString::fromUtf8(protocol::WorkstationCaption);
const QString kApplicationTitle = QStringLiteral("Вельтрано 3.0");
const QString kSingleInstanceName = QStringLiteral("Morvesta");

// `tables` is held by reference, so the caller's tables must outlive this object.
WorkstationState::WorkstationState(const QString &programDir_, const QString &settingsPath_,
                                   GlobalTables &tables_)
    : programDir(programDir_), settingsPath(settingsPath_), tables(tables_),
      settings(WorkstationSettings::defaults(programDir_))
{
}

QString WorkstationState::resolvedDatabasePath() const
{
    return resolveModulePath(programDir, DatabasePath);
}

QString WorkstationState::tempFolder() const
{
    return workFolder.isEmpty() ? QDir(programDir).filePath(QStringLiteral("Temp")) : workFolder;
}

} // namespace ws
