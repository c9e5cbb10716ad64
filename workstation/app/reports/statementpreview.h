#pragma once
// StatementPreview "Предварительный просмотр": the print preview of the built statement. It
// pages and zooms (the preview keeps a zoom within 2..2000 % and a page within the
// statement), prints, reopens the report settings, shows the working-time summary and
// releases the statement when it closes. The Excel, Word and HTML buttons call the
// exports' hooks.
#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace ws {
struct WorkstationState;
}
namespace reports {
class ReportWorkspace;
class StatementService;
}

class StatementPreview : public QDialog {
    Q_OBJECT
public:
    StatementPreview(ws::WorkstationState &state, reports::StatementService &service, QWidget *parent = nullptr);
    ~StatementPreview() override;

    // The workspace whose statement is shown (its report button rebuilds it).
    void setWorkspace(reports::ReportWorkspace *workspace) { workspace_ = workspace; }
    // Shows the statement built last: modal unless already shown, then refreshed.
    void showStatement();
    void setWorkingTimeButton(bool visible, const QString &hint);
    void setHtmlExportEnabled(bool on);

    // Hooks: the exports' save actions and the settings dialog.
    std::function<void()> saveExcel, saveWord, saveHtml;
    std::function<void()> runOptions;

    int zoom() const { return zoom_; }
    int page() const { return page_; }
    QString statusText(int panel) const;
    QPrintPreviewWidget *preview() const { return QRPreview1_; }

    void FormShow();
    void QRPreview1PageAvailable();
    void ToolButton1Click();     // zoom - 10
    void ToolButton3Click();     // zoom 100
    void ToolButton6Click();     // zoom + 10
    void ToolButton8Click();     // first page
    void ToolButton5Click();     // previous page
    void ToolButton4Click();     // next page
    void ToolButton9Click();     // last page
    void ToolButton11Click();    // printer set-up
    void ToolButton12Click();    // print
    void ToolButton16Click();    // working-time summary
    void ToolButton17Click();    // report settings
    void ReleaseStatement();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QToolButton *addButton(const char *name, const QString &caption, const QString &hint,
                           const std::function<void()> &action);
    void widenToShowTheToolBar();
    void setZoom(int zoom);
    void setPage(int page);
    void showStatus();
    int pageCount() const;
    void paint(QPrinter *printer);

    ws::WorkstationState &state_;
    reports::StatementService &service_;
    reports::ReportWorkspace *workspace_ = nullptr;
    QPrinter *printer_;
    QPrintPreviewWidget *QRPreview1_;
    QProgressBar *progress_;
    QToolBar *toolBar_ = nullptr;
    QAction *workingTimeAction_ = nullptr;
    QLabel *panels_[2];
    int zoom_ = 100;
    int page_ = 1;
};
