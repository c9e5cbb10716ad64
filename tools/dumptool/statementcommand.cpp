#include "statementcommand.h"

#include "decodeenvironment.h"
#include "platform/numformat.h"
#include "workstation/archives/archiveopening.h"
#include "workstation/archives/cataloguelookup.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/workstationdecoder.h"
#include "workstation/core/programversion.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/catalogueschemes.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementpainter.h"
#include "workstation/reports/statementservice.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

namespace dumptool {

namespace {

constexpr int ExitWritten = 0;
constexpr int ExitRefused = 1;
constexpr int ExitOther = 2;
constexpr int ExitReport = 3;
constexpr int ExitNotWritten = 4;

struct StatementArgs {
    QString dump, kindRadio, layout = QStringLiteral("standard"), root, database, pdf, xlsx, docx, html;
    QDate from, to;
    int system = 1;
};

QDate dateArg(const QString &text)
{
    QDateTime t;
    return numfmt::parseDateTime(text, t) ? t.date() : QDate();
}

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

// The scheme and heat-system names of the catalogue.
class CatalogueNames : public ws::ArchiveSchemeNames {
public:
    explicit CatalogueNames(ws::SchemeCatalogue &c) : c_(c) {}
    QString SchemeCodeText(int code) override { return c_.SchemeCodeText(code); }
    QString HeatSystemTypeName(int number, int s, const QString &type, bool collector) override
    {
        return c_.HeatSystemTypeName(number, s, type, collector);
    }

private:
    ws::SchemeCatalogue &c_;
};

// The processing window without a window: "shown" runs the statement at once.
class ToolWindowHost : public reports::ReportWindowHost {
public:
    std::function<void()> shown;
    void showModal() override { shown(); }
};

class ToolOpeningHost : public ws::ArchiveOpeningHost {
public:
    std::function<std::unique_ptr<ws::ArchiveFormSeam>()> create;
    QString chooseArchiveFile(const QString &) override { return QString(); }
    std::unique_ptr<ws::ArchiveFormSeam> createArchiveForm() override { return create(); }
};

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
    DecodeEnvironment env;
    QString why;
    if (!env.setUp(a.root, a.database, &why)) {
        err << "dumptool: " << why << '\n';
        return ExitOther;
    }
    // Without an installation the dump is decoded into a program folder of our own.
    QTemporaryDir scratch;
    const QString programDir = a.root.isEmpty() ? scratch.path() : a.root;
    if (a.root.isEmpty() && !QDir(programDir).mkpath(QStringLiteral("Temp"))) {
        err << "dumptool: no temporary program folder\n";
        return ExitOther;
    }
    ws::WorkstationState state(programDir, QDir(programDir).filePath(QStringLiteral("veltrano.INI")), env.tables());
    state.settings = env.settings();
    state.meters.shown = env.meters().shown;
    state.meters.work = env.meters().work;
    state.connectionName = env.connection();
    state.ProgramVersionText = ws::ProgramVersionText();

    archives::WorkstationDumpDecoder decoder(state);
    archives::DecodeStateFacts facts(decoder.decodeState());
    ws::SchemeCatalogue catalogue(state.connectionName, state.meters, &facts);
    CatalogueNames names(catalogue);
    reports::CatalogueReportSchemes reportSchemes(catalogue);
    reports::StatementService statements;
    ws::MonitoringSeam monitoring;
    ws::ViewsSeam views;
    ToolWindowHost windowHost;
    ToolOpeningHost openingHost;
    reports::ReportWorkspace *workspace = nullptr;
    openingHost.create = [&]() -> std::unique_ptr<ws::ArchiveFormSeam> {
        auto w = std::make_unique<reports::ReportWorkspace>(state, reportSchemes);
        w->setHost(&windowHost);
        w->setStatements(&statements);
        w->setDumpFacts([&decoder] { return reports::reportFactsOf(decoder.decodeState()); });
        workspace = w.get();
        return w;
    };
    int exitCode = ExitWritten;
    windowHost.shown = [&] {
        reports::ReportWorkspace &w = *workspace;
        w.setControlChecked(a.kindRadio, true);
        w.RadioButton1Click();
        w.RadioButton4Click(a.system - 1);
        w.SelectPeriodDate(1, -1, a.from);
        w.SelectPeriodDate(2, 1, a.to);
        w.SupplierLayoutRequested = a.layout == QLatin1String("supplier");
        w.HeaderOnlyRequested = a.layout == QLatin1String("passport");
        const int result = w.RunReport();
        if (result != 0) {
            err << "dumptool: " << result << ' ' << w.resultText(result) << '\n';
            exitCode = ExitReport;
            return;
        }
        if (!a.html.isEmpty() && w.results.ProtocolType < 0) {
            err << "dumptool: --html: this heat system's scheme has no HTML protocol\n";
            exitCode = ExitOther;
            return;
        }
        QString failure;
        if (!a.pdf.isEmpty() && !reports::writeStatementPdf(statements.form.doc, a.pdf, &failure)) {
            err << "dumptool: " << a.pdf << ": " << failure << '\n';
            exitCode = ExitNotWritten;
        }
        reports::OfficeExportContext office = reports::officeExportContext(w);
        office.openFile = nullptr;
        if (!a.xlsx.isEmpty() && reports::ExportReportToExcel(statements.form.doc, a.xlsx, office).isEmpty())
            exitCode = ExitNotWritten;
        if (!a.docx.isEmpty() && reports::ExportReportToWord(statements.form.doc, a.docx, office).isEmpty())
            exitCode = ExitNotWritten;
        const reports::HtmlExportPlace place{programDir, state.settingsPath, state.ProgramVersionText};
        if (!a.html.isEmpty()
            && !reports::WriteHtmlProtocolWithStoredFields(place, reports::htmlProtocolData(w, statements.form.records),
                                                           a.html, &failure)) {
            err << "dumptool: " << a.html << ": " << failure << '\n';
            exitCode = ExitNotWritten;
        }
    };
    ws::ArchiveOpening opening(state, openingHost, decoder, names, monitoring, views);
    const int decoded = opening.ReloadArchive(a.dump, QFileInfo(a.dump).completeBaseName(), QString(), false);
    if (decoded != 0) {
        err << "dumptool: " << a.dump << ": " << decoder.lastReason() << '\n';
        return decoded == archives::DecodeFailed ? ExitOther : ExitRefused;
    }
    return exitCode;
}

} // namespace dumptool
