/*
 * Runs the three saves of the statement shown: a file dialog proposes a name, and the path chosen
 * goes to the matching export. The workbook and document saves go through ask(), while the HTML
 * save hands the export a small callback object, so that the export itself can request the header
 * fields and the file. Both dialogs sit in replaceable function members that the constructor fills
 * with the real ones.
 */
#include "workstation/app/reports/exportactions.h"

#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/app/reports/fieldshtmldialog.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/exportstatement.h"
#include "workstation/reports/htmlprotocolexport.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/statementservice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Passes the export's questions on to the choosers of the action object. It holds that object by
// reference and must not outlive it; saveHtml() keeps it on the stack for one export.
class DialogHtmlUi : public reports::HtmlExportUi {
public:
    explicit DialogHtmlUi(StatementExportActions &a, const std::function<QString(const QString &, const QString &)> &ask)
        : actions(a), ask_(ask)
    {
    }
    bool askFields(QMap<int, QString> &header) override { return actions.askFields(header); }
    QString chooseFile(const QString &folder, const QString &name) override { return ask_(folder, name); }

    StatementExportActions &actions;
    std::function<QString(const QString &, const QString &)> ask_;
};

} // namespace

StatementExportActions::StatementExportActions(QWidget *parent, reports::ReportWorkspace &workspace,
                                               reports::StatementService &service)
    : parent_(parent), workspace_(workspace), service_(service)
{
    // The default choosers capture this, so a copied object would still open its dialogs through
    // the original.
    chooseFile = [this](const QString &folder, const QString &name, const QString &filter) {
        QFileDialog dialog(parent_, QString(), folder, filter);
        filedialogs::prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(name);
        // A cancel and an empty selection both come back as an empty string, which saveExcel() and
        // saveWord() take as nothing to write.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
    askFields = [this](QMap<int, QString> &header) {
        HtmlFieldsDialog dialog(parent_, header, workspace_.state().programDir);
        // The result of exec() is not needed: fieldsAccepted() starts false and only
        // acceptFields() sets it, so closing the dialog by its frame counts as a refusal.
        dialog.exec();
        return dialog.fieldsAccepted();
    };
}

QString StatementExportActions::ask(const QString &folder, const QString &name, const QString &filter)
{
    // The folder is made first so that the dialog can open in it; it stays there after a cancel.
    QDir().mkpath(folder);
    return chooseFile(folder, name, filter);
}

QString StatementExportActions::reportFolder() const
{
    return QDir(workspace_.state().programDir).filePath(QStringLiteral("Report"));
}

QString StatementExportActions::proposedName(const QString &extension) const
{
    return reports::exportFileName(workspace_.meterNumberText(), workspace_.periodFromText(), workspace_.periodToText(),
                                   extension);
}

void StatementExportActions::saveExcel()
{
    const QString name = ask(reportFolder(), proposedName(QStringLiteral("xlsx")), QStringLiteral("Книга Excel (*.xlsx)"));
    if (!name.isEmpty())
        reports::ExportReportToExcel(service_.form.doc, name, reports::officeExportContext(workspace_));
}

void StatementExportActions::saveWord()
{
    const QString name = ask(reportFolder(), proposedName(QStringLiteral("docx")), QStringLiteral("Документ Word (*.docx)"));
    if (!name.isEmpty())
        reports::ExportReportToWord(service_.form.doc, name, reports::officeExportContext(workspace_));
}

void StatementExportActions::saveHtml()
{
    const ws::WorkstationState &state = workspace_.state();
    reports::HtmlProtocolData data = reports::htmlProtocolData(workspace_, service_.form.records);
    QString saved;
    // saved is captured by reference because the message after the export needs the path chosen
    // inside this callback.
    DialogHtmlUi ui(*this, [this, &saved](const QString &folder, const QString &name) {
        saved = chooseFile(folder, name, QStringLiteral("HTML формат (*.html)"));
        // A typed "protocol" becomes "protocol.html", while "protocol.htm" stays as it is. The
        // empty check keeps a cancel from turning into a file named ".html".
        if (!saved.isEmpty() && QFileInfo(saved).suffix().isEmpty())
            saved += QStringLiteral(".html");
        return saved;
    });
    // The protocol is no document a desktop program is asked to show: the user is told
    // where it went.
    if (reports::ExportHtmlProtocol({state.programDir, state.settingsPath, state.ProgramVersionText}, data, ui))
        prompter().message(ws::kApplicationTitle,
                           QStringLiteral("Протокол сохранен в файл:\n%1").arg(QDir::toNativeSeparators(saved)),
                           Prompter::Information);
    // Accepted fields stay in the header (the dialog leaves it alone otherwise).
    workspace_.results().ReportHeaderMap = data.ReportHeaderMap;
}
