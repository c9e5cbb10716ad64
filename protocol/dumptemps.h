#pragma once
// Leftovers of archive readings that never ended (the program killed, a power cut, a
// full disk): the temporary files of a dump, of its resume state and of its .bak, which
// platform::ReplacingFile names "<target>.<random>.tmp", and the resume files no reading
// can take up: a used-up state (.~dat) and a .part without its .dat. The dump, the .bak,
// a .part with its .dat, the dated copies and every other file are never touched, nor
// a temporary file a live writer still holds, nor the resume files beside it.
#include "protocol/dumpnames.h"

#include <QStringList>

namespace protocol {

// Those of one meter's readings of one kind, all date ranges included.
QStringList removeStaleDumpTemps(const QString &folder, uint32_t meterNumber, DumpKind kind);

// Those of every meter and both kinds.
QStringList removeAllStaleDumpTemps(const QString &folder);

// Those of every meter and both kinds in each of `folders`, as a program that reads
// archives into them removes them at its start. Returns the paths removed.
QStringList removeAllStaleDumpTemps(const QStringList &folders);

} // namespace protocol
