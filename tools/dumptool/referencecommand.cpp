/*
 * Turns a dump into a filled reference workbook. The arguments are parsed first; the dump is then
 * opened, and a callback working on it finds the template, selects the daily report of heat system
 * 1 and runs the fill. The callback's return value becomes the exit code, so a missing template
 * and a failed fill both end as ExitReport, while bad arguments end as ExitOther before the dump
 * is touched.
 */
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
    QString dump, root, database, templateFile, file;
    QDate from, to;
};

// A wrong option or a positional count other than two returns false with `why` untouched, so the
// caller prints the usage alone; a bad period gets its text from periodArgs.
bool parse(const QStringList &args, ReferenceArgs &a, QString &why)
{
    ToolArguments t;
    if (!splitArguments(args, {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--root"),
                               QStringLiteral("--db"), QStringLiteral("--template")},
                        t)
        || t.positional.size() != 2)
        return false;
    a.dump = t.positional[0];
    a.file = t.positional[1];
    a.root = t.options.value(QStringLiteral("--root"));
    a.database = t.options.value(QStringLiteral("--db"));
    a.templateFile = t.options.value(QStringLiteral("--template"));
    return periodArgs(t.options, a.from, a.to, why);
}

// The template the sheet is filled from: --template, else the installation's
// Program/Spravka.xlsx. Empty with `why` when there is none to look for or it is missing.
QString templateOf(const ReferenceArgs &a, QString &why)
{
    if (a.templateFile.isEmpty() && a.root.isEmpty()) {
        why = QStringLiteral("нет шаблона справки: укажите --root ПАПКА_ПРОГРАММЫ (шаблон Program/Spravka.xlsx в ней) "
                             "или --template ФАЙЛ");
        return QString();
    }
    // An explicit --template wins even when --root is given too, and a missing one is an error:
    // there is no fallback to the installation's template.
    const QString file = a.templateFile.isEmpty() ? reports::referenceTemplatePath(a.root) : a.templateFile;
    if (!QFileInfo(file).isFile()) {
        why = QStringLiteral("нет шаблона справки %1 (книга Excel с подстановками в фигурных скобках, например "
                             "scripts/demo.d/Spravka.xlsx)")
                  .arg(QDir::toNativeSeparators(file));
        return QString();
    }
    return file;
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
    removeLeftoversOf({a.file});
    return withOpenedDump(a.dump, a.root, a.database, err, [&a, &err](OpenedDump &d) {
        // A terminal user needs to know which template to put in place, and where.
        QString why;
        // Looked up only once the dump is open, so a refused dump gives its own exit code even
        // when the template is missing as well.
        const QString templateFile = templateOf(a, why);
        if (templateFile.isEmpty()) {
            err << "dumptool: " << why << '\n';
            return ExitReport;
        }
        // The reference sheet is made from the daily report; its period picks the days.
        const QString periodNote = selectReport(d.workspace, reports::ReportKind::Daily, 1, a.from, a.to);
        const QString written = reports::ReferenceWorkbookRun(
            d.workspace, reports::systemCodesOf(d.state.connectionName), nullptr, a.file, templateFile);
        // No line is added here: the workspace's messages already go to `err` while the dump is
        // open.
        if (written.isEmpty())
            return ExitReport;
        err << periodNote;
        return ExitWritten;
    });
}

} // namespace dumptool
