// The main window's settings dialog, data backup and restore, modem set-up and alarm
// lists: the actions and the window side of the core's runners.
#include "platform/inifile.h"
#include "platform/linethread.h"
#include "platform/serialline.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/modemwindow.h"
#include "workstation/app/pagecontrol.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/core/autostart.h"
#include "workstation/core/comports.h"
#include "workstation/core/databackup.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/options.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/settingsdialogmodel.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// The start-up's module page runs the same dialog.
class MainWindowOptions : public ws::OptionsSeam {
public:
    explicit MainWindowOptions(MainWindow &window) : window_(window) {}
    // The result is true after an accepted and after a cancelled dialog alike, since the window's
    // method returns nothing to tell them apart.
    bool runSettingsDialog() override
    {
        window_.runSettingsDialog();
        return true;
    }

private:
    MainWindow &window_;
};

// Forwards to the main window's monitoring and views as they are at the time of the
// call (they may be replaced after the lists are built).
class ListsMonitoring : public ws::MonitoringSeam {
public:
    // The getter is kept, not its result. It runs again for every forwarded call, so it has to
    // return a live object each time and must not be empty.
    explicit ListsMonitoring(std::function<ws::MonitoringSeam &()> get) : get_(std::move(get)) {}
    bool isRunning() const override { return get_().isRunning(); }
    void PauseMonitoring() override { get_().PauseMonitoring(); }
    bool passRunning() const override { return get_().passRunning(); }
    void resumeTimers() override { get_().resumeTimers(); }
    // Default arguments are chosen by the static type of the caller's expression, so the values
    // written here count for calls made directly on this class. Both flags are passed on
    // unchanged.
    bool resumeMonitoring(bool repaintMap = true, bool refilter = true) override { return get_().resumeMonitoring(repaintMap, refilter); }
    bool WaitForMonitorPass() override { return get_().WaitForMonitorPass(); }
    void applyTimerSettings() override { get_().applyTimerSettings(); }
    void refreshSoon() override { get_().refreshSoon(); }

private:
    std::function<ws::MonitoringSeam &()> get_;
};

// The same late lookup for the views. It matters here because setUpViews destroys the earlier
// views object when it assigns the new one, while the alarm lists keep their reference to this
// forwarder.
class ListsViews : public ws::ViewsSeam {
public:
    explicit ListsViews(std::function<ws::ViewsSeam &()> get) : get_(std::move(get)) {}
    void LoadMap(const QString &mapCommand) override { get_().LoadMap(mapCommand); }
    int mapKind() const override { return get_().mapKind(); }
    void BuildObjectList(int row, bool showAll) override { get_().BuildObjectList(row, showAll); }
    void FillFilterCombos(bool keepSelection) override { get_().FillFilterCombos(keepSelection); }
    void rememberListPlace() override { get_().rememberListPlace(); }
    void restoreListPlaceAtNextRefill() override { get_().restoreListPlaceAtNextRefill(); }
    void RestoreTabCaptions() override { get_().RestoreTabCaptions(); }
    void SetFlowColumnCaptions() override { get_().SetFlowColumnCaptions(); }
    void SetIntegratorColumnCaptions() override { get_().SetIntegratorColumnCaptions(); }
    void showTableView() override { get_().showTableView(); }
    void showMapView() override { get_().showMapView(); }
    void showSchemesView() override { get_().showSchemesView(); }
    void FillRvlTable() override { get_().FillRvlTable(); }
    void RefreshObjectListTexts() override { get_().RefreshObjectListTexts(); }
    void RefreshObjectListValues() override { get_().RefreshObjectListValues(); }
    void DrawMapObjects() override { get_().DrawMapObjects(); }
    void RefreshGroupsAndErrors() override { get_().RefreshGroupsAndErrors(); }
    void UpdateSchemeCaptions() override { get_().UpdateSchemeCaptions(); }
    void ShowCurrentObject(int value, int row, int kind) override { get_().ShowCurrentObject(value, row, kind); }
    void repaintMap() override { get_().repaintMap(); }
    void showMapHintIfHovering() override { get_().showMapHintIfHovering(); }
    QString objectListCell(Cell at) const override { return get_().objectListCell(at); }
    void OnRvlListMessage(qint64 wParam, qint64 lParam) override { get_().OnRvlListMessage(wParam, lParam); }
    void storeSettings(ws::WorkstationSettings &s) const override { get_().storeSettings(s); }
    void releaseMap() override { get_().releaseMap(); }

private:
    std::function<ws::ViewsSeam &()> get_;
};

// Reads the settings file afresh on each call, so the map reflects what the file holds at that
// moment.
ComPortMap workstationPorts(const QString &settingsPath)
{
    const IniFile ini(settingsPath);
    return ComPortMap(ini);
}

} // namespace

// Runs before setUpMonitoring, which needs alarmLists_ for the link and the views. The forwarders
// make this order possible: the lists can be built while monitoring_ and views_ are still due to
// be replaced.
void MainWindow::setUpTools()
{
    options_ = std::make_unique<MainWindowOptions>(*this);
    // These two live as long as the lists do.
    auto *monitoring = new ListsMonitoring([this]() -> ws::MonitoringSeam & { return *monitoring_; });
    auto *views = new ListsViews([this]() -> ws::ViewsSeam & { return *views_; });
    // The cast to PageControl is unchecked, so tabs_ must have been created as one.
    alarmLists_ = new AlarmLists(*state_, errors_, signalling_, static_cast<PageControl *>(tabs_), *monitoring,
                                 *views, this);
    // QObject emits destroyed from its own destructor, after the body of the AlarmLists destructor
    // has finished. The forwarders are therefore still there if that body uses them.
    connect(alarmLists_, &QObject::destroyed, this, [monitoring, views] {
        delete monitoring;
        delete views;
    });

    // Enables a command in the same step that gives it a handler. It accepts only MainWindow
    // methods without arguments, which is why the alarms command, whose receiver is the lists
    // object, is wired separately below.
    const auto hook = [this](QAction *command, void (MainWindow::*handler)()) {
        command->setEnabled(true);
        connect(command, &QAction::triggered, this, handler);
    };
    hook(actions_.settings, &MainWindow::runSettingsDialog);
    hook(actions_.saveData, &MainWindow::saveData);
    hook(actions_.restoreData, &MainWindow::restoreData);
    hook(actions_.modemSetup, &MainWindow::runModemSetup);
    actions_.alarms->setEnabled(true);
    connect(actions_.alarms, &QAction::triggered, alarmLists_, &AlarmLists::openAlarmReport);
}

// The pointer is stored as well as passed on, because the options runner may not exist yet;
// optionsRunner() hands it over when it creates one. The alarm lists must already exist.
void MainWindow::setNoticeControl(ws::NoticeControl *control)
{
    noticeControl_ = control;
    alarmLists_->setNoticeControl(control);
    if (optionsRunner_)
        optionsRunner_->setNoticeControl(control);
}

// Created at first use and then kept. It is given the views, monitoring and exchange objects of
// that moment, not a lookup, so the first call belongs after setUpMonitoring has put the lasting
// ones in place.
ws::OptionsRunner &MainWindow::optionsRunner()
{
    if (!optionsRunner_) {
        optionsRunner_ = std::make_unique<ws::OptionsRunner>(*state_, *this, *views_, *monitoring_, *exchange_);
        optionsRunner_->setNoticeControl(noticeControl_);
    }
    return *optionsRunner_;
}

void MainWindow::runSettingsDialog()
{
    optionsRunner().runSettingsDialog();
}

// Shows the dialog modally and reports whether it was accepted; closing or cancelling gives false.
// The autostart object is declared before the dialog, so it is destroyed after it.
bool MainWindow::showSettingsDialog(ws::SettingsDialogModel &model)
{
    ws::XdgAutostart autostart;
    SettingsDialog dialog(model, state_->OptionsTabMask, autostart, QCoreApplication::applicationFilePath(), this);
    dialog.raise();
    return dialog.exec() == QDialog::Accepted;
}

// Brings the visible tables in line with the settings now in the state: captions first, then the
// object list's columns, the parameter table's columns and the colours of the tabs.
void MainWindow::applyAcceptedSettings()
{
    // For both lists.
    views_->SetFlowColumnCaptions();
    views_->SetIntegratorColumnCaptions();
    applyObjectListColumns();
    // Column 0 is left as it is. The second bound guards against a table with fewer columns than
    // the settings describe: with 8 described and 5 present, n runs from 1 to 4.
    for (int n = 1; n < ws::kParameterColumns && n < parameters_->columnCount(); ++n) {
        const ws::ColumnLayout &layout = state_->settings.splitters.parameterTable[size_t(n)];
        // Visibility is set for each column in the range, but a width only for a visible one with
        // a kept width of 0 or more. A negative value leaves the present width alone.
        parameters_->setColumnHidden(n, !layout.visible);
        if (layout.visible && layout.keptWidth >= 0)
            parameters_->setColumnWidth(n, layout.keptWidth);
    }
    alarmLists_->colourTabs();
}

bool MainWindow::groupViewShown() const
{
    return actions_.groups->isChecked();
}

bool MainWindow::mapViewShown() const
{
    return actions_.mapView->isChecked();
}

void MainWindow::repaintMap()
{
    views_->repaintMap();
}

// Saving and restoring share one runner, built by whichever is used first, and built only when
// monitoring and exchange are needed for it.
void MainWindow::saveData()
{
    if (!dataBackup_)
        dataBackup_ = std::make_unique<ws::DataBackupActions>(*state_, *monitoring_, *exchange_);
    dataBackup_->saveData();
}

void MainWindow::restoreData()
{
    if (!dataBackup_)
        dataBackup_ = std::make_unique<ws::DataBackupActions>(*state_, *monitoring_, *exchange_);
    // Set before the restore starts, so that the runner can switch the restore command off and on
    // while it works. Assigning it on each call also covers a runner that saveData created.
    dataBackup_->setLoadDataEnabled = [this](bool on) { actions_.restoreData->setEnabled(on); };
    dataBackup_->restoreData();
}

// The setup and its line thread are members and outlast the dialog, which only holds references to
// them. Reopening the window therefore finds the same setup object and the thread already started.
void MainWindow::runModemSetup()
{
    const ComPortMap ports = workstationPorts(state_->settingsPath);
    if (!modemSetup_)
        modemSetup_ = std::make_unique<ws::ModemSetup>(ports);
    if (!modemLine_) {
        modemLine_ = std::make_shared<LineThread>(QStringLiteral("modem line"));
        modemLine_->start();
    }
    // Only serial ports that can be opened now; no "ETHERNET", no "Без обмена".
    QStringList items;
    for (const QString &item : ws::listComPorts(state_->settingsPath))
        if (item.startsWith(QLatin1String("COM")))
            items << item;
    // exec() blocks until the dialog closes. The window is then destroyed at the end of this
    // scope, and its destructor stops any work still on the line.
    ModemWindow window(*modemSetup_, *modemLine_, items, state_->programDir, this);
    window.exec();
}
