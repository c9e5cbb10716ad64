#pragma once
#include <QStringList>
#include <QTextStream>

namespace archives {
struct ArchiveDecodeState;
}

namespace dumptool {

// "dumptool: DUMP: архив обрезан, ...: часовых 700 из 1000" on `err` when a section of
// the decoded dump holds fewer whole records than its header gives (the file or the
// next section begins first); nothing otherwise.
void warnIfCut(const QString &dump, const archives::ArchiveDecodeState &state, QTextStream &err);

// dumptool decode DUMP OUTDIR [--root DIR] [--db DB]: the workstation's decoder with
// no window, into OUTDIR (never by default into an installation's Temp). Prints
// "<index> <path>" per table; returns the exit code (0 decoded, 1 dump refused,
// 2 usage, settings, database or folder).
int runDecode(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace dumptool
