#include "referencecommand.h"

#include "dumpworkspace.h"
#include "toolarguments.h"
#include "usage.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/referenceworkbook.h"
#include "workstation/reports/reportworkspace.h"

#include <QDir>
#include <QFileInfo>

namespace dumptool {

namespace {

struct ReferenceArgs {
    QString dump, root, database, file;
    QDate from, to;
};

bool parse(const QStringList &args, ReferenceArgs &a, QString &why)
{
    ToolArguments t;
    if (!splitArguments(args, {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--root"),
                               QStringLiteral("--db")},
                        t)
        || t.positional.size() != 2)
        return false;
    a.dump = t.positional[0];
    a.file = t.positional[1];
    a.root = t.options.value(QStringLiteral("--root"));
    a.database = t.options.value(QStringLiteral("--db"));
    return periodArgs(t.options, a.from, a.to, why);
}

} // namespace

int runReference(const QStringList &args, QTextStream &out, QTextStream &err)
{
    (void)out;
    ReferenceArgs a;
    QString why;
    if (!parse(args, a, why)) {
        if (!why.isEmpty())
            err << "dumptool: " << why << '\n';
        err << usageOf(Command::Reference);
        return ExitOther;
    }
    return withOpenedDump(a.dump, a.root, a.database, err, [&a, &err](OpenedDump &d) {
        // The workstation's own words for a missing template name no file; a terminal
        // user needs to know which one to put in place.
        const QString templateFile = reports::referenceTemplatePath(d.state.programDir);
        if (!QFileInfo(templateFile).isFile()) {
            err << QStringLiteral("dumptool: нет шаблона справки %1 (книга Excel с подстановками в фигурных "
                                  "скобках, например scripts/demo.d/Spravka.xlsx)\n")
                       .arg(QDir::toNativeSeparators(templateFile));
            return ExitReport;
        }
        // The reference sheet is made from the daily report; its period picks the days.
        const QString periodNote = selectReport(d.workspace, reports::ReportKind::Daily, 1, a.from, a.to);
        const QString written = reports::ReferenceWorkbookRun(
            d.workspace, reports::systemCodesOf(d.state.connectionName), nullptr, a.file);
        if (written.isEmpty())
            return ExitReport;
        err << periodNote;
        return ExitWritten;
    });
}

} // namespace dumptool
