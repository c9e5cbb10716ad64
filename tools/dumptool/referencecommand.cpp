#include "referencecommand.h"

#include "dumpworkspace.h"
#include "toolarguments.h"
#include "usage.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/referenceworkbook.h"
#include "workstation/reports/reportworkspace.h"

namespace dumptool {

namespace {

struct ReferenceArgs {
    QString dump, root, database, file;
    QDate from, to;
};

bool parse(const QStringList &args, ReferenceArgs &a)
{
    ToolArguments t;
    if (!splitArguments(args, {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--root"),
                               QStringLiteral("--db")},
                        t)
        || t.positional.size() != 2)
        return false;
    a.dump = t.positional[0];
    a.file = t.positional[1];
    a.from = dateArg(t.options.value(QStringLiteral("--from")));
    a.to = dateArg(t.options.value(QStringLiteral("--to")));
    a.root = t.options.value(QStringLiteral("--root"));
    a.database = t.options.value(QStringLiteral("--db"));
    return a.from.isValid() && a.to.isValid();
}

} // namespace

int runReference(const QStringList &args, QTextStream &out, QTextStream &err)
{
    (void)out;
    ReferenceArgs a;
    if (!parse(args, a)) {
        err << usageOf(Command::Reference);
        return ExitOther;
    }
    return withOpenedDump(a.dump, a.root, a.database, err, [&a](OpenedDump &d) {
        // The reference sheet is made from the daily report; its period picks the days.
        selectReport(d.workspace, reports::ReportKind::Daily, 1, a.from, a.to);
        const QString written = reports::ReferenceWorkbookRun(
            d.workspace, reports::systemCodesOf(d.state.connectionName), nullptr, a.file);
        return written.isEmpty() ? ExitReport : ExitWritten;
    });
}

} // namespace dumptool
