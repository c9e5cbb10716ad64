#pragma once
// SA-94 dumps ("DRAVL" with the model letter "A"): heat system 1 only, the model code
// and configuration block as a four-line configuration table, an events table
// without events, and record tables walked in stored order with fixed formats.
#include "workstation/archives/convertarchivedump.h"

namespace archives {

class DecodingSession;

// Decodes the SA-94 dump at `dumpPath` into `outDir`/SA-94<serial>/. A serial that
// is not BCD or a reading time that is no date refuses the dump before any table.
DecodeResult ConvertSa94Dump(ArchiveDecodeState &state, ArchiveDecodeContext &context, const QString &dumpPath,
                             const QString &outDir);
// The same for a dump open for reading at its start.
DecodeResult ConvertSa94Dump(ArchiveDecodeState &state, ArchiveDecodeContext &context, QIODevice &dump,
                             const QString &outDir);

// The record tables of heat system 1 (hourly, daily, monthly, yearly).
void WriteSa94ArchiveTables(DecodingSession &session, bool withConfig);

} // namespace archives
