#pragma once
// At start, the exchange program removes what archive readings that never ended (the
// program killed, a power cut) left in the folders readings write to; see
// protocol/dumptemps.h for what is removed and what never is.
#include <QString>
#include <QStringList>

namespace exchange {

// The archive folder chosen at start, the installation's Arhiv folder beside the
// program, and in each its Sklavor folder with the collectors' folders ("Sklavor/
// <6 digits>"), as archive requests choose them; only those that exist, each once.
QStringList archiveReadFolders(const QString &startArchiveFolder, const QString &programFolder);

// Returns the paths removed.
QStringList removeStaleArchiveTemps(const QStringList &folders);

} // namespace exchange
