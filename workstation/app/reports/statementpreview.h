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
    QPrintPreviewWidget *preview() const { return preview_; }
    // The printer "Печать" prints on (its set-up is "Настройки печати...").
    QPrinter *printer() const { return printer_; }

    // The first page shown, the status refreshed.
    void openAtFirstPage();
    // The zoom kept in the settings applied.
    void restoreZoom();
    // The tool bar's buttons.
    void zoomOut();                 // - 10 %
    void zoomToActualSize();        // 100 %
    void zoomIn();                  // + 10 %
    void showFirstPage();
    void showPreviousPage();
    void showNextPage();
    void showLastPage();
    void setUpPrinter();
    void printStatement();
    void showWorkingTimeSummary();
    void changeReportSettings();    // the report tabs of the settings, then built again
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
    QPrintPreviewWidget *preview_;
    QProgressBar *progress_;
    QToolBar *toolBar_ = nullptr;
    QAction *workingTimeAction_ = nullptr;
    QLabel *panels_[2];
    int zoom_ = 100;
    int page_ = 1;
    bool printerRefused_ = false;   // the last paint could not start on its printer
};
