#include "dumpworkspace.h"

#include "decodecommand.h"
#include "decodeenvironment.h"
#include "platform/numformat.h"
#include "platform/prompter.h"
#include "workstation/archives/archiveopening.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/workstationdecoder.h"
#include "workstation/core/programversion.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/catalogueschemes.h"
#include "workstation/reports/dumpreportfacts.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace dumptool {

namespace {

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

// The processing window without a window: "shown" runs the command at once.
class ToolWindowHost : public reports::NoReportWindow {
public:
    std::function<void()> shown;
    void showModal() override { shown(); }
};

class ToolOpeningHost : public ws::ArchiveOpeningHost {
public:
    std::function<std::unique_ptr<ws::ArchiveFormSeam>()> create;
    // No operator to choose a file: every choice is cancelled, and there is no gauge.
    QString chooseArchiveFile(const QString &) override { return QString(); }
    QString chooseDumpToRepair(const QString &) override { return QString(); }
    WorkProgress *repairProgress() override { return nullptr; }
    std::unique_ptr<ws::ArchiveFormSeam> createArchiveForm() override { return create(); }
};

// With no operator, what the workspace would show in a message box is a line on stderr;
// questions take their default answer.
class ErrorStreamPrompter : public Prompter {
public:
    explicit ErrorStreamPrompter(QTextStream &err) : err_(err) { setPrompter(this); }
    ~ErrorStreamPrompter() override { setPrompter(nullptr); }
    ErrorStreamPrompter(const ErrorStreamPrompter &) = delete;
    ErrorStreamPrompter &operator=(const ErrorStreamPrompter &) = delete;

    Answer message(const QString &, const QString &text, Icon, Buttons buttons) override
    {
        err_ << "dumptool: " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
        err_.flush();
        return buttons == YesNo || buttons == YesNoCancel ? Yes : Ok;
    }
    bool inputQuery(const QString &, const QString &, QString &, bool) override { return false; }

private:
    QTextStream &err_;
};

// The installation's report settings (one file a meter, kept beside its decoded
// tables) as the workstation would read them; they are copied, so no run changes them.
void copyReportSettings(const QString &from, const QString &to)
{
    const QDir source(from);
    for (const QString &name : source.entryList({QStringLiteral("*.vlx")}, QDir::Files))
        QFile::copy(source.filePath(name), QDir(to).filePath(name));
}

} // namespace

QDate dateArg(const QString &text)
{
    QDateTime t;
    return numfmt::parseDateTime(text, t) ? t.date() : QDate();
}

bool periodArgs(const QHash<QString, QString> &options, QDate &from, QDate &to, QString &why)
{
    for (const auto &[name, date] : {std::pair<QString, QDate *>{QStringLiteral("--from"), &from},
                                     std::pair<QString, QDate *>{QStringLiteral("--to"), &to}}) {
        const QString text = options.value(name);
        *date = dateArg(text);
        if (date->isValid())
            continue;
        why = text.isEmpty() ? QStringLiteral("нет %1 ДД.ММ.ГГ").arg(name)
                             : QStringLiteral("%1 %2: это не дата, ожидается ДД.ММ.ГГ или ДД.ММ.ГГГГ").arg(name, text);
        return false;
    }
    return true;
}

namespace {

// "выведены дни с 01.01.26 по 20.01.26": the period the boxes hold, in the kind's units.
QString periodShown(const reports::ReportWorkspace &w, reports::ReportKind kind)
{
    const QDate from = dateArg(w.periodFromText()), to = dateArg(w.periodToText());
    switch (kind) {
    case reports::ReportKind::Monthly:
        return QStringLiteral("месяцы с %1 по %2").arg(from.toString(QStringLiteral("MM.yy")), to.toString(QStringLiteral("MM.yy")));
    case reports::ReportKind::Yearly:
        return QStringLiteral("годы с %1 по %2").arg(from.year()).arg(to.year());
    default:
        return QStringLiteral("дни с %1 по %2").arg(w.periodFromText(), w.periodToText());
    }
}

} // namespace

QString selectReport(reports::ReportWorkspace &w, reports::ReportKind kind, int system, const QDate &from,
                     const QDate &to)
{
    w.setKind(kind);
    w.loadReportKind();
    w.selectHeatSystem(system - 1);
    if (!w.selectPeriodWithinTable(from, to))
        return QString();
    return QStringLiteral("dumptool: архив хранит не весь период с %1 по %2; выведены %3\n")
        .arg(from.toString(QStringLiteral("dd.MM.yy")), to.toString(QStringLiteral("dd.MM.yy")), periodShown(w, kind));
}

QString missingHeatSystemText(const reports::ReportWorkspace &w, int system)
{
    if (w.isHeatSystemShown(system - 1))
        return QString();
    QStringList present;
    for (int row = 0; row < reports::kHeatSystemRows; ++row)
        if (w.isHeatSystemShown(row))
            present << QString::number(row + 1);
    return QStringLiteral("у счетчика нет тепловой системы %1 (в архиве %2)")
        .arg(system)
        .arg(present.isEmpty() ? QStringLiteral("нет тепловых систем")
                               : QStringLiteral("тепловые системы: ") + present.join(QStringLiteral(", ")));
}

int withOpenedDump(const QString &dump, const QString &root, const QString &database, QTextStream &err,
                   const std::function<int(OpenedDump &)> &use)
{
    DecodeEnvironment env;
    QString why;
    if (!env.setUp(root, database, &why)) {
        err << "dumptool: " << why << '\n';
        return ExitOther;
    }
    // The dump is decoded into a folder of our own, never into the installation's Temp,
    // where the workstation and other runs decode theirs; without an installation that
    // folder is the program folder too.
    QTemporaryDir scratch;
    const QString programDir = root.isEmpty() ? scratch.path() : root;
    const QString workFolder = QDir(scratch.path()).filePath(QStringLiteral("Temp"));
    if (!scratch.isValid() || !QDir().mkpath(workFolder)) {
        err << QStringLiteral("dumptool: невозможно создать временную папку\n");
        return ExitOther;
    }
    if (!root.isEmpty())
        copyReportSettings(QDir(root).filePath(QStringLiteral("Temp")), workFolder);
    ws::WorkstationState state(programDir, QDir(programDir).filePath(QStringLiteral("veltrano.INI")), env.tables());
    state.workFolder = workFolder;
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
    // A command-line run: no monitoring, no views.
    ws::NoMonitoring monitoring;
    ws::NoViews views;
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
        OpenedDump opened{*workspace, statements, state, programDir};
        warnIfCut(dump, decoder.decodeState(), err);
        exitCode = use(opened);
    };
    ErrorStreamPrompter prompts(err);
    ws::ArchiveOpening opening(state, openingHost, decoder, names, monitoring, views);
    // A copy in the installation's collector folder is named as the workstation names
    // it there: by its scheme codes, never by the database's heat systems.
    const bool collector = !root.isEmpty()
                           && QFileInfo(QFileInfo(dump).absolutePath()).canonicalFilePath()
                                  == QFileInfo(QDir(root).filePath(QStringLiteral("Arhiv/Sklavor"))).canonicalFilePath();
    const int decoded = opening.ReloadArchive(dump, QFileInfo(dump).completeBaseName(), QString(), collector);
    if (decoded != 0) // the opening has said why, through the prompter
        return decoded == archives::DecodeFailed ? ExitOther : ExitRefused;
    return exitCode;
}

} // namespace dumptool
