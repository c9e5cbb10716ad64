#include "workstation/app/reports/exportactions.h"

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
    chooseFile = [this](const QString &folder, const QString &name, const QString &filter) {
        QFileDialog dialog(parent_, QString(), folder, filter);
        filedialogs::prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(name);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
    askFields = [this](QMap<int, QString> &header) {
        HtmlFieldsDialog dialog(parent_, header, workspace_.state().programDir);
        dialog.exec();
        return dialog.fieldsAccepted();
    };
}

QString StatementExportActions::ask(const QString &folder, const QString &name, const QString &filter)
{
    QDir().mkpath(folder);
    return chooseFile(folder, name, filter);
}

void StatementExportActions::saveExcel()
{
    const QString report = QDir(workspace_.state().programDir).filePath(QStringLiteral("Report"));
    const QString name = ask(report, QString(), QStringLiteral("Книга Excel (*.xlsx)"));
    if (!name.isEmpty())
        reports::ExportReportToExcel(service_.form.doc, name, reports::officeExportContext(workspace_));
}

void StatementExportActions::saveWord()
{
    const QString report = QDir(workspace_.state().programDir).filePath(QStringLiteral("Report"));
    const QString name = ask(report, QString(), QStringLiteral("Документ Word (*.docx)"));
    if (!name.isEmpty())
        reports::ExportReportToWord(service_.form.doc, name, reports::officeExportContext(workspace_));
}

void StatementExportActions::saveHtml()
{
    const ws::WorkstationState &state = workspace_.state();
    reports::HtmlProtocolData data = reports::htmlProtocolData(workspace_, service_.form.records);
    DialogHtmlUi ui(*this, [this](const QString &folder, const QString &name) {
        QString file = chooseFile(folder, name, QStringLiteral("HTML формат (*.html)"));
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".html");
        return file;
    });
    reports::ExportHtmlProtocol({state.programDir, state.settingsPath, state.ProgramVersionText}, data, ui);
    // Accepted fields stay in the header (the dialog leaves it alone otherwise).
    workspace_.results().ReportHeaderMap = data.ReportHeaderMap;
}
