#pragma once
// The preview's save buttons: the file dialogs in front of the workbook, document and
// HTML protocol exports. A test can replace the dialogs through the choosers.
#include <QMap>
#include <QString>
#include <functional>

class QWidget;

namespace reports {
class ReportWorkspace;
class StatementService;
}

class StatementExportActions {
public:
    StatementExportActions(QWidget *parent, reports::ReportWorkspace &workspace, reports::StatementService &service);

    void saveExcel();
    void saveWord();
    void saveHtml();

    // (folder, proposed name, filter) -> chosen file, empty when cancelled.
    std::function<QString(const QString &, const QString &, const QString &)> chooseFile;
    // The extra-fields dialog on the header; false when not accepted.
    std::function<bool(QMap<int, QString> &)> askFields;

private:
    QString reportFolder() const;
    // "<meter>_<period>.<extension>" of the statement shown.
    QString proposedName(const QString &extension) const;
    QString ask(const QString &folder, const QString &name, const QString &filter);

    QWidget *parent_;
    reports::ReportWorkspace &workspace_;
    reports::StatementService &service_;
};
