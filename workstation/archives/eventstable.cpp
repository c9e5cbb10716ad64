#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablewriters.h"

namespace archives {

void WriteEventsTable(DecodingSession &session)
{
    ArchiveDecodeState &st = session.state;
    st.EmptyPipeEventCounts = {};
    st.EmptyPipeIntervals = {};
    ArchiveTableWriter writer;
    session.openTable(writer, EventsTableIndex);
    writer.write(session.headerBlock(st.schemeCode(0)) + EventsColumnLine());
    session.closeTable(writer);
}

} // namespace archives
