/*
 * Builds one statement from a dump and writes it in up to four formats. Parsing settles every
 * option before the dump is opened; the callback then checks the heat system, selects the period
 * and layout, runs the report once, and passes the resulting form to the PDF, Office and HTML
 * writers in turn. Failures before or during the report run stop everything, whereas a failed file
 * only changes the exit code and the remaining formats are still tried.
 */
#include "statementcommand.h"

#include "dumpworkspace.h"
#include "toolarguments.h"
#include "usage.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementservice.h"

#include <QHash>
#include <optional>

namespace dumptool {

namespace {

// An empty path in `pdf`, `xlsx`, `docx` or `html` means that format was not asked for. `kind` has
// no value until parse has accepted --kind.
struct StatementArgs {
    QString dump, layout, root, database, pdf, xlsx, docx, html;
    std::optional<reports::ReportKind> kind;
    QDate from, to;
    int system = 1;
};

// False when the command line is not one; `why` is then the line to say before the
// usage text (empty when the usage alone says it).
bool parse(const QStringList &args, StatementArgs &a, QString &why)
{
    using reports::ReportKind;
    static const QHash<QString, ReportKind> kinds = {{QStringLiteral("hourly"), ReportKind::Hourly},
                                                     {QStringLiteral("daily"), ReportKind::Daily},
                                                     {QStringLiteral("monthly"), ReportKind::Monthly},
                                                     {QStringLiteral("yearly"), ReportKind::Yearly}};
    static const QStringList known = {"--kind", "--from", "--to",   "--system", "--layout", "--root",
                                      "--db",   "--pdf",  "--xlsx", "--docx",   "--html"};
    ToolArguments t;
    if (!splitArguments(args, known, t) || t.positional.size() != 1)
        return false;
    // The fallback applies only when the option is absent. An option present with an empty value
    // stays empty, so an empty --layout is refused below instead of becoming standard.
    const auto option = [&t](const char *name, const QString &otherwise = QString()) {
        return t.options.value(QString::fromLatin1(name), otherwise);
    };
    a.dump = t.positional[0];
    // The lookup is case-sensitive, and a missing --kind looks up an empty key, so both "Daily"
    // and no kind at all end with this message.
    if (!kinds.contains(option("--kind"))) {
        why = QStringLiteral("--kind: ожидается hourly, daily, monthly или yearly");
        return false;
    }
    a.kind = kinds.value(option("--kind"));
    if (!periodArgs(t.options, a.from, a.to, why))
        return false;
    // toInt gives 0 for text that is not a number, so "--system abc" falls to the range check
    // below just as "--system 9" does.
    a.system = option("--system", QStringLiteral("1")).toInt();
    a.layout = option("--layout", QStringLiteral("standard"));
    a.root = option("--root");
    a.database = option("--db");
    a.pdf = option("--pdf");
    a.xlsx = option("--xlsx");
    a.docx = option("--docx");
    a.html = option("--html");
    const bool layoutKnown = a.layout == QLatin1String("standard") || a.layout == QLatin1String("supplier")
                             || a.layout == QLatin1String("passport");
    // Only the first failing check is reported. The result is read from `why` itself, so the
    // caller must pass it in empty; `kind` can be dereferenced because an unknown one has already
    // returned.
    if (a.system < 1 || a.system > 8)
        why = QStringLiteral("--system: ожидается номер тепловой системы от 1 до 8");
    else if (!layoutKnown)
        why = QStringLiteral("--layout: ожидается standard, supplier или passport");
    else if (a.pdf.isEmpty() && a.xlsx.isEmpty() && a.docx.isEmpty() && a.html.isEmpty())
        why = QStringLiteral("не указан ни один файл: --pdf, --xlsx, --docx или --html");
    else if (!a.html.isEmpty() && (*a.kind != ReportKind::Daily || a.layout != QLatin1String("standard")))
        why = QStringLiteral("--html: протокол HTML составляется только из стандартной суточной ведомости "
                             "(--kind daily, --layout standard)");
    return why.isEmpty();
}

} // namespace

int runStatement(const QStringList &args, QTextStream &out, QTextStream &err)
{
    (void)out;
    StatementArgs a;
    QString why;
    if (!parse(args, a, why)) {
        if (!why.isEmpty())
            err << "dumptool: " << why << '\n';
        err << usageOf(Command::Statement);
        return ExitOther;
    }
    // The Office paths are passed with their extension applied, but a format not asked for stays
    // an empty string and is not given an extension.
    removeLeftoversOf({a.pdf, a.xlsx.isEmpty() ? QString() : reports::withOfficeExtension(a.xlsx, QStringLiteral(".xlsx")),
                       a.docx.isEmpty() ? QString() : reports::withOfficeExtension(a.docx, QStringLiteral(".docx")), a.html});
    return withOpenedDump(a.dump, a.root, a.database, err, [&a, &err](OpenedDump &d) {
        reports::ReportWorkspace &w = d.workspace;
        // Checked before selectReport: parse only knows that the number lies in 1-8, and which
        // systems the meter has is known once the dump is open.
        if (const QString missing = missingHeatSystemText(w, a.system); !missing.isEmpty()) {
            err << "dumptool: " << missing << '\n';
            return ExitReport;
        }
        const QString periodNote = selectReport(w, *a.kind, a.system, a.from, a.to);
        // The names "passport" and HeaderOnly mean the same layout here. The last branch can stand
        // for standard because parse let only three names through.
        w.setStatementLayout(a.layout == QLatin1String("supplier")   ? reports::StatementLayout::Supplier
                             : a.layout == QLatin1String("passport") ? reports::StatementLayout::HeaderOnly
                                                                     : reports::StatementLayout::Standard);
        // Kind, system, period and layout must all be set by now, since the run takes them from
        // the workspace. A result other than 0 returns before any file is written.
        const int result = w.runReport();
        if (result != 0) {
            err << "dumptool: " << w.resultText(result) << '\n';
            return ExitReport;
        }
        err << periodNote;
        if (const QString warning = reports::DamagedRecordsWarning(w.dumpFacts(), *a.kind); !warning.isEmpty())
            err << "dumptool: " << warning << '\n';
        // A scheme without an HTML protocol costs that one file; the others asked for
        // are still written.
        const bool htmlPossible = w.results().ProtocolType >= 0;
        reports::StatementForm &form = d.statements.form;
        // Later steps only ever raise this to ExitNotWritten and never reset it: if the PDF fails
        // and the workbook succeeds, the workbook stays on disk and the exit code is still 4.
        int exitCode = ExitWritten;
        QString failure;
        if (!a.pdf.isEmpty() && !reports::writeStatementPdf(form.doc, a.pdf, &failure)) {
            err << QStringLiteral("dumptool: Не удалось записать ведомость PDF: ") << failure << '\n';
            exitCode = ExitNotWritten;
        }
        // Both Office exports share this context, so openFile is cleared before the first of them.
        // An empty return means the file was not written; unlike the PDF and HTML steps, no line
        // is added here.
        reports::OfficeExportContext office = reports::officeExportContext(w);
        office.openFile = nullptr;
        if (!a.xlsx.isEmpty() && reports::ExportReportToExcel(form.doc, a.xlsx, office).isEmpty())
            exitCode = ExitNotWritten;
        if (!a.docx.isEmpty() && reports::ExportReportToWord(form.doc, a.docx, office).isEmpty())
            exitCode = ExitNotWritten;
        const reports::HtmlExportPlace place{d.programDir, d.state.settingsPath, d.state.ProgramVersionText};
        // Tested before the writer is called, so a scheme with a negative ProtocolType gets its
        // own explanation instead of a write error. `failure` is shared with the PDF step, but
        // each text is printed right after the call that set it.
        if (!a.html.isEmpty() && !htmlPossible) {
            err << QStringLiteral("dumptool: --html: у схемы этой тепловой системы нет протокола HTML, ")
                << a.html << QStringLiteral(" не записан\n");
            exitCode = ExitNotWritten;
        } else if (!a.html.isEmpty()
            && !reports::WriteHtmlProtocolWithStoredFields(place, reports::htmlProtocolData(w, form.records), a.html,
                                                           &failure)) {
            err << "dumptool: " << a.html << ": " << failure << '\n';
            exitCode = ExitNotWritten;
        }
        return exitCode;
    });
}

} // namespace dumptool
