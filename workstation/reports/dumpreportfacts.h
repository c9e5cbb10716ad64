#pragma once
// The report facts of the last decoding: dump family, SA-94 mode, flow channel texts
// and diameters, the flow limits of the configuration bytes and the channel flags.
#include "workstation/archives/decodestate.h"
#include "workstation/reports/reportseams.h"

namespace reports {

ReportDumpFacts reportFactsOf(const archives::ArchiveDecodeState &state, const QString &sa94ModeText = QString());

// The line a statement of `kind` prints under its table when more than half of the
// records of its section were judged damaged; empty otherwise.
QString DamagedRecordsWarning(const ReportDumpFacts &facts, ReportKind kind);

} // namespace reports
