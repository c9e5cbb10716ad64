#pragma once
// The working files of the one writer (platform/replacingfile.h) that a killed
// workstation left in the folders it writes to: removed at its next start. A working
// file a live writer holds (the exchange program's, say) stays, and no other file is
// touched.
#include <QStringList>

namespace ws {

struct WorkstationState;

// The folders the workstation writes files into that exist: its program folder and
// Temp, Arhiv (with Sklavor), Report, Config, Modem, Signal, Mon, the archive folder
// of its settings, the database's folder, the work folder and the private backup
// folder; each once.
QStringList workstationWriteFolders(const WorkstationState &state);

// Removes the leftovers in those folders; returns the paths removed.
QStringList removeWorkstationLeftovers(const WorkstationState &state);

} // namespace ws
