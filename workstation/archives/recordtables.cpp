#include "workstation/archives/recordtables.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablewriters.h"
#include "platform/codepage.h"

#include <QFile>

namespace archives {

uint8_t RecordTableColumnSet(DecodingSession &session, int system)
{
    const uint8_t code = session.state.DumpHeader[12 + system];
    if (code >= 63)
        return 255;
    return session.context.schemes.SchemeColumnSet(int8_t(code));
}

QStringList ConfigurationTableLines(DecodingSession &session)
{
    QFile f(session.context.tables.ArchiveTablePaths[ConfigTableIndex]);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'));
}

QString NameRecordTable(DecodingSession &session, int kind, int system)
{
    session.state.TableBaseNames[system] = session.prefix + session.serial()
        + QString::number(system + 1) + session.context.tables.ArchiveKindNames[kind];
    session.ensureTableFolder();
    return session.tableFolder() + QLatin1Char('/')
        + ArchiveTableFileName(session.prefix, session.serial(), recordTableIndex(kind, system), session.context.tables);
}

void OpenRecordTable(DecodingSession &session, ArchiveTableWriter &writer, int kind, int system)
{
    NameRecordTable(session, kind, system);
    session.openTable(writer, recordTableIndex(kind, system));
    writer.write(session.headerBlock(session.state.schemeCode(system))
                 + RecordColumnLine(session.context.tables));
}

} // namespace archives
