// Decoding a dump file into its tables (workstation/archives): any bytes as a dump.
// The decoder must end with one of its results, write only below its output folder,
// and enter only paths of tables it wrote.
#include "fuzzsupport.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/testsupport/fakeschemes.h"
#include "workstation/core/globaltables.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dump = fuzz::writeInput(QStringLiteral("12345678.dvz"), data, size);
    const QString out = fuzz::folder().filePath(QStringLiteral("Temp"));
    QDir(out).removeRecursively();

    ws::GlobalTables tables;
    ws::InitMainTables(tables);
    archives::testing::FakeSchemes schemes;
    archives::ArchiveDecodeState state;
    archives::ArchiveDecodeContext context(tables, schemes);
    const archives::DecodeResult r = archives::ConvertArchiveDump(state, context, dump, out);

    fuzz::require(r.code == archives::DecodeOk || r.code == archives::DecodeCannotOpen || r.code == archives::DecodeRefused
                  || r.code == archives::DecodeFailed);
    fuzz::require(r.ok() || !r.reason.isEmpty());
    fuzz::require(!state.DecodingRunning);
    const QString root = QFileInfo(out).absoluteFilePath() + QLatin1Char('/');
    for (const QString &path : tables.ArchiveTablePaths) {
        if (path.isEmpty())
            continue;
        fuzz::require(QFileInfo(path).absoluteFilePath().startsWith(root));
        fuzz::require(QFileInfo(path).isFile());
    }
    QDir(out).removeRecursively();
    return 0;
}
