#include "statementcommand.h"

#include "dumpworkspace.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementservice.h"

#include <QHash>

namespace dumptool {

namespace {

struct StatementArgs {
    QString dump, kindRadio, layout = QStringLiteral("standard"), root, database, pdf, xlsx, docx, html;
    QDate from, to;
    int system = 1;
};

bool parse(const QStringList &args, StatementArgs &a)
{
    static const QHash<QString, QString> kinds = {{QStringLiteral("hourly"), QStringLiteral("RadioButton1")},
                                                  {QStringLiteral("daily"), QStringLiteral("RadioButton2")},
                                                  {QStringLiteral("monthly"), QStringLiteral("RadioButton12")},
                                                  {QStringLiteral("yearly"), QStringLiteral("RadioButton13")}};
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
        if (arg == QLatin1String("--kind"))
            a.kindRadio = kinds.value(value);
        else if (arg == QLatin1String("--from"))
            a.from = dateArg(value);
        else if (arg == QLatin1String("--to"))
            a.to = dateArg(value);
        else if (arg == QLatin1String("--system"))
            a.system = value.toInt();
        else if (arg == QLatin1String("--layout"))
            a.layout = value;
        else if (arg == QLatin1String("--root"))
            a.root = value;
        else if (arg == QLatin1String("--db"))
            a.database = value;
        else if (arg == QLatin1String("--pdf"))
            a.pdf = value;
        else if (arg == QLatin1String("--xlsx"))
            a.xlsx = value;
        else if (arg == QLatin1String("--docx"))
            a.docx = value;
        else if (arg == QLatin1String("--html"))
            a.html = value;
        else
            return false;
    }
    if (positional.size() != 1)
        return false;
    a.dump = positional[0];
    const bool layoutKnown = a.layout == QLatin1String("standard") || a.layout == QLatin1String("supplier")
                             || a.layout == QLatin1String("passport");
    return !a.kindRadio.isEmpty() && a.from.isValid() && a.to.isValid() && a.system >= 1 && a.system <= 8
           && layoutKnown && !(a.pdf.isEmpty() && a.xlsx.isEmpty() && a.docx.isEmpty() && a.html.isEmpty())
           && (a.html.isEmpty() || (a.kindRadio == QLatin1String("RadioButton2") && a.layout == QLatin1String("standard")));
}

} // namespace

int runStatement(const QStringList &args, QTextStream &out, QTextStream &err)
{
    (void)out;
    StatementArgs a;
    if (!parse(args, a)) {
        err << "usage: dumptool statement DUMP --kind hourly|daily|monthly|yearly --from DD.MM.YY --to DD.MM.YY "
               "[--system N] [--layout standard|supplier|passport] [--root DIR] [--db DB] [--pdf FILE] "
               "[--xlsx FILE] [--docx FILE] [--html FILE] (at least one; --html: a standard daily statement)\n";
        return ExitOther;
    }
    return withOpenedDump(a.dump, a.root, a.database, err, [&a, &err](OpenedDump &d) {
        reports::ReportWorkspace &w = d.workspace;
        selectReport(w, a.kindRadio, a.system, a.from, a.to);
        w.SupplierLayoutRequested = a.layout == QLatin1String("supplier");
        w.HeaderOnlyRequested = a.layout == QLatin1String("passport");
        const int result = w.RunReport();
        if (result != 0) {
            err << "dumptool: " << result << ' ' << w.resultText(result) << '\n';
            return ExitReport;
        }
        if (!a.html.isEmpty() && w.results.ProtocolType < 0) {
            err << "dumptool: --html: this heat system's scheme has no HTML protocol\n";
            return ExitOther;
        }
        reports::StatementForm &form = d.statements.form;
        int exitCode = ExitWritten;
        QString failure;
        if (!a.pdf.isEmpty() && !reports::writeStatementPdf(form.doc, a.pdf, &failure)) {
            err << "dumptool: " << a.pdf << ": " << failure << '\n';
            exitCode = ExitNotWritten;
        }
        reports::OfficeExportContext office = reports::officeExportContext(w);
        office.openFile = nullptr;
        if (!a.xlsx.isEmpty() && reports::ExportReportToExcel(form.doc, a.xlsx, office).isEmpty())
            exitCode = ExitNotWritten;
        if (!a.docx.isEmpty() && reports::ExportReportToWord(form.doc, a.docx, office).isEmpty())
            exitCode = ExitNotWritten;
        const reports::HtmlExportPlace place{d.programDir, d.state.settingsPath, d.state.ProgramVersionText};
        if (!a.html.isEmpty()
            && !reports::WriteHtmlProtocolWithStoredFields(place, reports::htmlProtocolData(w, form.records), a.html,
                                                           &failure)) {
            err << "dumptool: " << a.html << ": " << failure << '\n';
            exitCode = ExitNotWritten;
        }
        return exitCode;
    });
}

} // namespace dumptool
