/*
 * Runs one decode from its command-line arguments: they are parsed, the environment is set up from
 * them, and the converter then works on that environment's state and context. The cut warning
 * reads the state and the printed list reads the context's table paths, so both follow a
 * successful conversion. Tables are listed on `out` and messages go to `err`, so the two never
 * mix.
 */
#include "decodecommand.h"

#include "decodeenvironment.h"
#include "usage.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/dumpheaderfacts.h"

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

// Options may stand before, between or after the two paths, and a repeated option keeps its last
// value. The word after an option is taken as its value, whatever it looks like.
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

} // namespace

void warnIfCut(const QString &dump, const archives::ArchiveDecodeState &state, QTextStream &err)
{
    // Indexed by section number, so the order must match the header's sections, with one name for
    // each of DumpSections.
    static const char *const kNames[] = {"часовых", "суточных", "месячных", "годовых", "событий"};
    const archives::HeaderBytes &h = state.DumpHeader;
    const archives::DumpSectionTable table = archives::ReadDumpSectionTable(h);
    QStringList cut;
    for (int k = 0; k < archives::DumpSections; ++k) {
        const qint64 held = archives::SectionRecordsHeld(table, k, state.DumpFileSize);
        const qint64 count = table.counts[size_t(k)];
        if (held != count)
            cut << QStringLiteral("%1 %2 из %3").arg(QString::fromUtf8(kNames[k])).arg(held).arg(count);
    }
    if (!cut.isEmpty())
        err << "dumptool: " << dump << QStringLiteral(": архив обрезан, записей в файле из указанных в заголовке: ")
            << cut.join(QStringLiteral(", ")) << '\n';
}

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
        // Every failure code except DecodeFailed counts as a refusal of the dump.
        return r.code == archives::DecodeFailed ? ExitOther : ExitRefused;
    }
    // A cut dump still counts as decoded: this only warns, and the exit code stays 0.
    warnIfCut(a.dump, env.state, err);
    const auto &paths = env.context().tables.ArchiveTablePaths;
    // The printed index is the position in the array, so numbers can be skipped: with only entries
    // 0 and 2 filled, the lines begin with 0 and 2.
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i].isEmpty())
            out << i << ' ' << paths[i] << '\n';
    }
    return ExitDecoded;
}

} // namespace dumptool
