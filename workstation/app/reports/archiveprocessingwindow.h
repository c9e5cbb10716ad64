#pragma once
// ArchiveProcessingWindow "Обработка архива": the archive processing window over its report workspace.
// It builds the documented controls (tool bar, meter panel, report kinds, heat-system
// rows, period boxes, the settings panel with the five grids), mirrors the workspace's
// state into them and forwards the operator's actions to the workspace.
#include "workstation/reports/reportworkspace.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QComboBox;
class QEvent;
class QStackedWidget;
class QTableView;
class QToolButton;
class QWidget;
class ProcessingCharts;
class ProcessingStatements;
class ReportGridModel;
class CalendarDialog;

class ArchiveProcessingWindow : public QDialog, public reports::ReportWorkspace {
    Q_OBJECT
public:
    ArchiveProcessingWindow(ws::WorkstationState &state, reports::ReportSchemes &schemes, QWidget *parent = nullptr);
    ~ArchiveProcessingWindow() override;

    // Decodes a dump chosen by "Загрузить архив..." and refills this window.
    using Reloader = std::function<int(const QString &path, const QString &number, const QString &model, bool collector)>;
    void setReloader(Reloader reloader) { reloader_ = std::move(reloader); }
    // The dump file dialog (tests answer it).
    void setDumpChooser(std::function<QString(const QString &folder)> chooser) { chooseDump_ = std::move(chooser); }

    // A control the report logic reads or changes.
    QWidget *widgetOf(reports::ControlId id) const { return components_.value(id); }
    QTableView *gridView(reports::GridId id) const { return views_[size_t(int(id) - 1)]; }
    QComboBox *comboBox(reports::BoxId id) const { return combos_[size_t(int(id) - 1)]; }
    CalendarDialog *calendar() const { return calendar_; }
    ProcessingCharts *chartWindows() const { return charts_.get(); }
    ProcessingStatements *statementWindows() const { return statements_.get(); }

    // The settings panel (the grids' pages) opened or closed, and the page it shows.
    void showSettingsPanel(bool open);
    void showSettingsPage(int page);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Host;
    QWidget *buildToolBar();
    QWidget *buildMeterPanel();
    QWidget *buildKinds();
    QWidget *buildHeatSystems();
    QWidget *buildPeriod();
    void buildSettingsPanel();
    QTableView *buildGrid(reports::GridId id, QWidget *parent);
    QComboBox *buildBox(reports::BoxId id, QWidget *parent);
    // `w` named as documented and kept as the control `id`.
    QWidget *keep(reports::ControlId id, QWidget *w);
    void syncControl(reports::ControlId id);
    void syncBox(reports::BoxId id);
    void syncGrid(reports::GridId id);
    void syncAll();

    std::unique_ptr<Host> host_;
    std::unique_ptr<ProcessingCharts> charts_;
    std::unique_ptr<ProcessingStatements> statements_;
    QHash<reports::ControlId, QWidget *> components_;
    std::array<QTableView *, 5> views_{};
    std::array<ReportGridModel *, 5> models_{};
    std::array<QComboBox *, 6> combos_{};
    QWidget *leftPanel_ = nullptr;
    QStackedWidget *notebook1_ = nullptr;
    QStackedWidget *notebook2_ = nullptr;
    CalendarDialog *calendar_ = nullptr;
    Reloader reloader_;
    std::function<QString(const QString &)> chooseDump_;
    bool closing_ = false;
};
