#pragma once
// What the two record branches share: which heat systems get tables, and the frame
// (header block and column line) of each table.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace archives {

class DecodingSession;
class ArchiveTableWriter;

// Column set of heat system s, or 255 when it gets no tables (scheme code 63 or
// more, or a scheme without a column set).
uint8_t RecordTableColumnSet(DecodingSession &session, int system);

// The lines of this decoding's configuration table (none when it cannot be read).
QStringList ConfigurationTableLines(DecodingSession &session);

// The path of the table of `kind` and heat system s, its folder created and its
// base name entered.
QString NameRecordTable(DecodingSession &session, int kind, int system);

// Creates the table of `kind` and heat system s and writes its header block and
// column line.
void OpenRecordTable(DecodingSession &session, ArchiveTableWriter &writer, int kind, int system);

} // namespace archives
