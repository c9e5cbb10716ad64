#include "decodecommand.h"

#include "decodeenvironment.h"
#include "usage.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodestate.h"

#include <algorithm>

namespace dumptool {

namespace {

constexpr int ExitDecoded = 0;
constexpr int ExitRefused = 1;
constexpr int ExitOther = 2;

struct DecodeArgs {
    QString dump;
    QString outDir;
    QString root;
    QString database;
};

bool parse(const QStringList &args, DecodeArgs &a)
{
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--root") || arg == QLatin1String("--db")) {
            if (i + 1 >= args.size())
                return false;
            (arg == QLatin1String("--root") ? a.root : a.database) = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            positional << arg;
        }
    }
    // The tables go where they are asked for, never by default into an installation's
    // Temp, which the workstation and other runs use.
    if (positional.size() != 2)
        return false;
    a.dump = positional[0];
    a.outDir = positional[1];
    return !a.outDir.isEmpty();
}

// "часовых 700 из 1000" for each section that holds fewer whole records than its
// header gives (the file ends before it does), by the header's own pairs.
QStringList cutSections(const archives::ArchiveDecodeState &state)
{
    static const char *const kNames[] = {"часовых", "суточных", "месячных", "годовых", "событий"};
    QStringList cut;
    for (int k = 0; k < 5; ++k) {
        const qint64 offset = protocol::le::getU32(state.DumpHeader.data() + 32 + 8 * k);
        const qint64 count = protocol::le::getU32(state.DumpHeader.data() + 36 + 8 * k);
        const qint64 size = k < 4 ? 512 : 8;
        const qint64 held = offset < state.DumpFileSize ? std::min(count, (state.DumpFileSize - offset) / size) : 0;
        if (held < count)
            cut << QStringLiteral("%1 %2 из %3").arg(QString::fromUtf8(kNames[k])).arg(held).arg(count);
    }
    return cut;
}

} // namespace

int runDecode(const QStringList &args, QTextStream &out, QTextStream &err)
{
    DecodeArgs a;
    if (!parse(args, a)) {
        err << usageOf(Command::Decode);
        return ExitOther;
    }
    DecodeEnvironment env;
    QString why;
    if (!env.setUp(a.root, a.database, &why)) {
        err << "dumptool: " << why << '\n';
        return ExitOther;
    }
    const archives::DecodeResult r = archives::ConvertArchiveDump(env.state, env.context(), a.dump, a.outDir);
    if (!r.ok()) {
        err << "dumptool: " << a.dump << ": " << r.reason << '\n';
        return r.code == archives::DecodeFailed ? ExitOther : ExitRefused;
    }
    const QStringList cut = cutSections(env.state);
    if (!cut.isEmpty())
        err << "dumptool: " << a.dump << QStringLiteral(": архив обрезан, записей в файле из указанных в заголовке: ")
            << cut.join(QStringLiteral(", ")) << '\n';
    const auto &paths = env.context().tables.ArchiveTablePaths;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].isEmpty())
            out << i << ' ' << paths[i] << '\n';
    }
    return ExitDecoded;
}

} // namespace dumptool
