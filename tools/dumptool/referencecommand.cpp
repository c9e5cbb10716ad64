#include "referencecommand.h"

#include "dumpworkspace.h"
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
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            positional << arg;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString value = args[++i];
        if (arg == QLatin1String("--from"))
            a.from = dateArg(value);
        else if (arg == QLatin1String("--to"))
            a.to = dateArg(value);
        else if (arg == QLatin1String("--root"))
            a.root = value;
        else if (arg == QLatin1String("--db"))
            a.database = value;
        else
            return false;
    }
    if (positional.size() != 2)
        return false;
    a.dump = positional[0];
    a.file = positional[1];
    return a.from.isValid() && a.to.isValid();
}

} // namespace

int runReference(const QStringList &args, QTextStream &out, QTextStream &err)
{
    (void)out;
    ReferenceArgs a;
    if (!parse(args, a)) {
        err << "usage: dumptool reference DUMP --from DD.MM.YY --to DD.MM.YY [--root DIR] [--db DB] FILE\n";
        return ExitOther;
    }
    return withOpenedDump(a.dump, a.root, a.database, err, [&a](OpenedDump &d) {
        // The reference sheet is made from the daily report; its period picks the days.
        selectReport(d.workspace, QStringLiteral("RadioButton2"), 1, a.from, a.to);
        const QString written = reports::ReferenceWorkbookRun(
            d.workspace, reports::systemCodesOf(d.state.connectionName), nullptr, a.file);
        return written.isEmpty() ? ExitReport : ExitWritten;
    });
}

} // namespace dumptool
