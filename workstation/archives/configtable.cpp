#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablewriters.h"

namespace archives {

void DecodeVisTConfigBlock(DecodingSession &)
{
}

void WriteConfigurationTable(DecodingSession &session)
{
    ArchiveTableWriter writer;
    session.openTable(writer, ConfigTableIndex);
    session.closeTable(writer);
}

} // namespace archives
