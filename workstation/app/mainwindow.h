#pragma once
// MainWindow, the workstation's main window ("Вельтрано"): the frame of actions, menus,
// tool bar, grids and status bar; it drives the core's start-up and close and keeps
// the window side of the settings. The views and the other subsystems plug in
// through the core's seams.
#include "platform/messagebus.h"
#include "workstation/app/mainactions.h"
#include "workstation/core/optionsrunner.h"
#include "workstation/core/shutdownsequence.h"
#include "workstation/core/startupsequence.h"
#include "workstation/core/workstationstate.h"

#include <QIcon>
#include <QMainWindow>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QProgressBar;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class BlockedCloseRelay;

class AlarmLists;
class ObjectListGrid;
class CityMap;
class LinkAndMonitoring;
class MainViews;
class DatabaseSwitching;
class InfoVisCommand;
class ObjectActions;
class ObjectEditing;
class ValveTab;
class QToolBar;
class LineThread;

namespace ws {
class DataBackupActions;
class ModemSetup;
class NoticeControl;
class OptionsRunner;
class ViewsSeam;
class ArchivesSeam;
class MonitoringSeam;
class ExchangeSeam;
class OptionsSeam;
}

class MainWindow : public QMainWindow, public ws::StartupHost, public ws::ShutdownHost, public ws::SettingsDialogHost {
    Q_OBJECT
public:
    // `interactive`: an operator sits at the screen, so the password prompt is the
    // About box; without one (offscreen) it goes through the prompter seam.
    MainWindow(const QString &programDir, const QString &settingsPath, bool interactive);
    ~MainWindow() override;

    // The constructor's start-up; the program ends unless it returns Running.
    ws::StartupResult start();
    // Shows the window as the settings say (maximized or at its bounds).
    void showAsSaved();

    ws::WorkstationState &state() { return *state_; }
    ws::ViewsSeam &views() { return *views_; }
    ws::ArchivesSeam &archives() { return *archives_; }
    // The window's commands, made once in buildActions() and buildMenus().
    const MainActions &commands() const { return actions_; }
    // The status bar's progress gauge, once the start-up has made it.
    QProgressBar *progressGauge() const { return progressGauge_; }
    // The tool bar's monitoring button (ToolButton14): its picture shows a running pass.
    QToolButton *monitoringButton() const { return monitoringButton_; }
    // The monitoring button's picture: a pass running, or monitoring waiting or off.
    static QIcon monitoringIcon(bool passRunning);
    // The line over the object list that says its values are not refreshed.
    void showMonitoringOn(bool on);
    // The same line for the exchange program: gone, or its polling switched off.
    void showWhetherValuesAreFresh();
    // The status bar's word on the instantaneous-values log that cannot be written;
    // empty hides it.
    void showInstantValuesLogProblem(const QString &text);
    void setStatusText(int panel, const QString &text) override;
    QString statusText(int panel) const;

    void showAbout();

    // Settings dialog, data backup and restore, modem set-up, the alarm lists
    // (mainwindow_tools.cpp).
    void runSettingsDialog();
    void saveData();
    void restoreData();
    void runModemSetup();
    AlarmLists &alarmLists() { return *alarmLists_; }
    // The notice scheduling, once it exists: the notice window and the settings
    // dialog report to it.
    void setNoticeControl(ws::NoticeControl *control);
    ws::OptionsRunner &optionsRunner();
    LinkAndMonitoring &link() { return *link_; }
    CityMap &cityMap() { return *cityMap_; }
    // The object list, parameter table and schemes behind views().
    MainViews &mainViews() { return *mainViews_; }
    // The object editor's runner and the valve tab.
    ObjectEditing &objectEditing() { return *objectEditing_; }
    ValveTab &valveTab() { return *valveTab_; }
    ObjectActions &objectActions() { return *objectActions_; }
    DatabaseSwitching &databaseSwitching() { return *databaseSwitching_; }
    InfoVisCommand &infoVis() { return *infoVis_; }

Q_SIGNALS:
    // Every other window message for this window, for the message map of the
    // exchange-program link.
    void windowMessage(const winmsg::Message &message);
    // Each text put on a status panel, also those a later one replaces before a repaint.
    void statusTextSet(int panel, const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // StartupHost
    void applySettings(const ws::WorkstationState &state) override;
    bool promptPassword(const std::function<bool(const QString &)> &check) override;
    void buildAboutBoxUnseen() override;
    void bringToFront() override;
    bool runModuleSettings() override;
    bool closeRequested() const override;
    void setUpGrids() override;
    void applyGroupViewAndTabs() override;
    void createProgressGauge() override;
    // ShutdownHost
    void storeWindowSettings(ws::WorkstationState &state) override;
    void releaseWindowResources() override;
    // SettingsDialogHost
    bool showSettingsDialog(ws::SettingsDialogModel &model) override;
    void applyAcceptedSettings() override;
    bool groupViewShown() const override;
    bool mapViewShown() const override;
    void repaintMap() override;

    void setUpTools();
    // Monitoring, the exchange-program link and their windows (mainwindow_monitoring.cpp).
    void setUpMonitoring();
    // The views behind the core's seam: the object list and the city map.
    void setUpViews();
    // The object editor and the valve tab over the monitoring and the link.
    void setUpObjectEditing();

    void buildActions();
    void buildMenus();
    void buildToolBar();
    void setShortToolBarCaptions();
    void buildClientArea();
    void buildStatusBar();
    QAction *makeAction(QAction *&slot, const char *name, const char *caption, bool checkable = false);
    void applyToggleHints();
    void applyObjectListColumns();
    qint64 onWindowMessage(const winmsg::Message &m);
    void deleteChildWindows();
    void closeWhileStarting();
    // The close's questions, the object editor's first; true when the window may close.
    bool askToClose();
    // An open object editor answers first; false while it keeps the close back.
    bool objectEditorLetsClose();

    std::unique_ptr<ws::WorkstationState> state_;
    std::unique_ptr<ws::ViewsSeam> views_;
    std::unique_ptr<ws::ArchivesSeam> archives_;
    std::unique_ptr<ws::MonitoringSeam> monitoring_;
    std::unique_ptr<ws::ExchangeSeam> exchange_;
    std::unique_ptr<ws::OptionsSeam> options_;
    std::unique_ptr<winmsg::Endpoint> endpoint_;
    // The title bar's close reaches the window under the object editor as the bus's does.
    std::unique_ptr<BlockedCloseRelay> blockedClose_;
    bool interactive_;
    bool closeConfirmed_ = false;
    bool starting_ = false;              // start() runs: a close ends the start-up
    bool closedWhileStarting_ = false;
    // While the close's questions wait for an answer, the bus's messages wait too: a
    // result box (an archive read's end) would otherwise open over the question.
    bool closeQuestionOpen_ = false;
    QList<winmsg::Message> heldMessages_;

    MainActions actions_;
    QSplitter *listSplitter_ = nullptr;     // Splitter1: the list beside the map or schemes
    QSplitter *tabsSplitter_ = nullptr;     // Splitter2: those above the tabs
    QWidget *listPanel_ = nullptr;          // Panel1
    QStackedWidget *viewPages_ = nullptr;   // PageControl2: the map page, the scheme page
    QWidget *mapPage_ = nullptr;            // PageMap
    QWidget *schemePage_ = nullptr;         // PageShm
    CityMap *cityMap_ = nullptr;
    QTabWidget *tabs_ = nullptr;            // PageControl1: the grids under the list
    QGroupBox *objectListFrame_ = nullptr;  // GroupBox2
    ObjectListGrid *objectList_ = nullptr;  // StringGrid1, the views' grid over the object list
    QGroupBox *parameterFrame_ = nullptr;   // GroupBox1
    QTableWidget *parameters_ = nullptr;     // StringGrid2
    QTableWidget *errors_ = nullptr;         // StringGrid3
    QTableWidget *signalling_ = nullptr;     // StringGrid4
    QTableWidget *valves_ = nullptr;         // StringGrid5
    QList<QLabel *> statusPanels_;
    QProgressBar *progressGauge_ = nullptr;
    QLabel *logState_ = nullptr;   // the instantaneous-values log cannot be written
    QToolButton *heatSystemsButton_ = nullptr;   // ToolButton12
    QToolButton *monitoringButton_ = nullptr;    // ToolButton14
    QLabel *monitoringOff_ = nullptr;            // over the object list while values stand still
    bool monitoringOn_ = false;
    QToolButton *detailsButton_ = nullptr;       // ToolButton18
    QToolButton *switchedOffButton_ = nullptr;   // ToolButton21

    // Settings dialog, backup, modem set-up and alarm lists (mainwindow_tools.cpp).
    // The runner and the backup actions are made on first use, when the seams above
    // are the ones the program runs with.
    AlarmLists *alarmLists_ = nullptr;
    ws::NoticeControl *noticeControl_ = nullptr;
    std::unique_ptr<ws::OptionsRunner> optionsRunner_;
    std::unique_ptr<ws::DataBackupActions> dataBackup_;
    std::unique_ptr<ws::ModemSetup> modemSetup_;
    // The modem dialogue's line work; ends before modemSetup_, which it uses.
    std::shared_ptr<LineThread> modemLine_;

    // Monitoring and the exchange-program link (mainwindow_monitoring.cpp).
    LinkAndMonitoring *link_ = nullptr;
    MainViews *mainViews_ = nullptr;        // views_, as the views' own class
    std::unique_ptr<ObjectEditing> objectEditing_;
    ValveTab *valveTab_ = nullptr;
    ObjectActions *objectActions_ = nullptr;
    std::unique_ptr<DatabaseSwitching> databaseSwitching_;
    std::unique_ptr<InfoVisCommand> infoVis_;
    QToolBar *valveToolBar_ = nullptr;      // ToolBar3, beside the valve grid
};
