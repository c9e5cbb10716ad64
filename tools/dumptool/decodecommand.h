#pragma once
#include <QStringList>
#include <QTextStream>

namespace dumptool {

// dumptool decode DUMP OUTDIR [--root DIR] [--db DB]: the workstation's decoder with
// no window, into OUTDIR (never by default into an installation's Temp). Prints
// "<index> <path>" per table; returns the exit code (0 decoded, 1 dump refused,
// 2 usage, settings, database or folder).
int runDecode(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace dumptool
