#include "workstation/archives/recordtables.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablewriters.h"

namespace archives {

uint8_t RecordTableColumnSet(DecodingSession &session, int system)
{
    const uint8_t code = session.state.DumpHeader[12 + system];
    if (code >= 63)
        return 255;
    return session.context.schemes.SchemeColumnSet(int8_t(code));
}

void OpenRecordTable(DecodingSession &session, ArchiveTableWriter &writer, int kind, int system)
{
    session.state.TableBaseNames[system] = session.prefix + session.serial()
        + QString::number(system + 1) + session.context.tables.ArchiveKindNames[kind];
    session.openTable(writer, recordTableIndex(kind, system));
    writer.write(session.headerBlock(session.state.schemeCode(system))
                 + RecordColumnLine(session.context.tables));
}

namespace {

// Header block and column line only, until the rows of the branch are written.
void writeTableFrames(DecodingSession &session)
{
    for (int kind = 0; kind < ArchiveKinds; ++kind) {
        for (int s = 0; s < HeatSystems; ++s) {
            if (RecordTableColumnSet(session, s) == 255)
                continue;
            ArchiveTableWriter writer;
            OpenRecordTable(session, writer, kind, s);
            session.closeTable(writer);
        }
    }
}

} // namespace

void WriteSecondBranchTables(DecodingSession &session)
{
    writeTableFrames(session);
}

} // namespace archives
