#pragma once
// The folders the exchange program's archive readings write to: at start it removes
// what readings that never ended left there (protocol/dumptemps.h).
#include <QString>
#include <QStringList>

namespace exchange {

// The archive folder chosen at start, the installation's Arhiv folder beside the
// program, and in each its Sklavor folder with the collectors' folders ("Sklavor/
// <6 digits>"), as archive requests choose them; only those that exist, each once.
QStringList archiveReadFolders(const QString &startArchiveFolder, const QString &programFolder);

} // namespace exchange
