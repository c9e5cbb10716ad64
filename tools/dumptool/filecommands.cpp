/*
 * Checks the argument count for each of two commands that turn dump files into a new dump file,
 * runs the archive operation, and maps its outcome to printed lines and an exit code. The output
 * path goes through removeLeftoversOf before the operation starts.
 */
#include "filecommands.h"
#include "toolarguments.h"
#include "usage.h"

#include "workstation/archives/dumpmerge.h"
#include "workstation/archives/dumprepair.h"

namespace dumptool {

namespace {

QString oneLine(const QString &message)
{
    return QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

int runRepair(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() != 2) {
        err << usageOf(Command::Repair);
        return 2;
    }
    removeLeftoversOf({args[1]});
    const archives::RepairOutcome r = archives::RepairArchiveDump(args[0], nullptr, args[1]);
    // A cut-off dump is repaired as far as it goes, but never passes as a whole one.
    const bool whole = r.written && r.truncation.isEmpty();
    (whole ? out : err) << oneLine(r.message) << '\n';
    // OUT exists in this case although the exit code is 1, so the truncation text is added to tell
    // a partial copy from a refused dump.
    if (r.written && !whole)
        err << QStringLiteral("Файл ") << args[0] << QStringLiteral(": ") << r.truncation << '\n';
    return whole ? 0 : 1;
}

int runMerge(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() < 2) {
        err << usageOf(Command::Merge);
        return 2;
    }
    removeLeftoversOf({args[0]});
    const ws::MergeOutcome r = ws::MergeArchiveDumps(
        ws::sortedForMerge(args.mid(1)), true, [&out](const QString &text) { out << oneLine(text) << '\n'; }, args[0],
        /*everyFile=*/true);
    out.flush();
    return r.written ? 0 : 1;
}

} // namespace dumptool
