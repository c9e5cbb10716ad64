#pragma once
// The exchange program's main window ("TForm1", "Программа обмена с ТС"): shows the
// engine's tree, log, status and settings, forwards the operator's actions, and
// carries the window's message-bus endpoint and tray icon. Closing or minimising it
// only hides it in the tray; "Выход" asks, and the workstation's quit closes it.
//
// Once started, the engine lives on the line thread: every exchange and its waits run
// there, and this window's thread never waits on a line. The window's actions and the
// messages of the bus reach the engine as queued calls, which run once the running
// work has returned; only a stop acts at once ("Стоп!", the exit, the close, a pause of
// polling): it cancels the running work, which ends at its next exchange. The engine's
// reports come back by queued signals, with the state they show copied on the line
// thread; the worker's progress (status panel 2) and its cancel are the engine's
// WorkProgress, whose text this window listens to.
#include "exchange/engine/exchangeengine.h"
#include "platform/linethread.h"
#include "platform/windowfeed.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QSystemTrayIcon;
class QTreeWidget;
class QTreeWidgetItem;
class LogMemoView;

namespace winmsg { class Endpoint; }

namespace exchange {

class ExchangeWindow : public QMainWindow {
    Q_OBJECT
public:
    // `hidesToTray`: a close or a minimize hides the window to the tray (where the
    // desktop has one) rather than leaving it shown.
    explicit ExchangeWindow(const EngineConfig &config,
                            bool hidesToTray = QSystemTrayIcon::isSystemTrayAvailable(),
                            QWidget *parent = nullptr);
    ~ExchangeWindow() override;

    // The engine: set it up before start(); afterwards it belongs to the line thread
    // (look at it through onLineThread).
    ExchangeEngine &engine() { return engine_; }
    // What the program plugs into the engine (families, services, export), built on the
    // line thread before the engine starts and released there when the window closes.
    using PlugIns = std::function<std::shared_ptr<void>(ExchangeEngine &engine)>;
    void setPlugIns(PlugIns make) { makePlugIns_ = std::move(make); }
    // Opens the endpoint, adds the tray icon and starts the engine on the line thread;
    // `afterStart` runs there right after the engine's start (a test parks its timers).
    void start(std::function<void(ExchangeEngine &engine)> afterStart = {});
    // Runs `look` on the line thread once what was given to it has run; returns after
    // it, with the window showing what the engine reported until then.
    void onLineThread(const std::function<void(ExchangeEngine &engine)> &look);
    // Without a tray the window stays shown where it would hide.

    // The close steps, then the program ends.
    void closeForGood();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // "Выход": asks; Yes closes (after the running work stops), No hides to the tray.
    void askAndExit();
    // "Настройки": the settings panel under the tree is shown or folded away.
    void showOrHideSettings();
    void showAbout();
    void buildActions();
    void buildWidgets();
    void buildStatusBar();
    void buildTray();
    void connectEngine();
    void hideToTray();
    void showAndRaise();
    void rebuildTree(const QVector<TreeNode> &tree);
    void updateTreeNode(int index, int image);
    void showFed(const WindowFeed::Batch &batch);
    void showRunning(bool running);
    void showTrayState(int state);
    void showMode(int index);
    void showControlStates();
    // The operator's Start: it stops what runs, also in the middle of an exchange's wait.
    void startOrStop();
    // Runs `work` on the line thread after what was given before.
    void toEngine(std::function<void()> work);
    // Running work cancelled, then the engine's shutdown and end on the line thread.
    void finishLineThread();

    ExchangeEngine engine_;
    // After the engine: it ends (and stops running the engine) before the engine goes.
    LineThread lineThread_{QStringLiteral("divivororur line")};
    PlugIns makePlugIns_;
    std::shared_ptr<void> plugIns_; // on the line thread
    bool started_ = false;
    // The engine's state as last reported, for the controls.
    bool startEnabled_ = true;
    bool settingsEnabled_ = true;
    std::unique_ptr<winmsg::Endpoint> endpoint_;
    QAction *startAction_ = nullptr;
    QAction *settingsAction_ = nullptr;
    QAction *exitAction_ = nullptr;
    QAction *aboutAction_ = nullptr;
    QAction *startMenuItem_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QWidget *settingsPanel_ = nullptr;
    QSplitter *treeAndSettings_ = nullptr;
    QLineEdit *periodEdit_ = nullptr;
    QLineEdit *answerCyclesEdit_ = nullptr;
    QCheckBox *debugBox_ = nullptr;
    QComboBox *modeBox_ = nullptr;
    QLineEdit *archiveMeterEdit_ = nullptr;
    QAction *archiveMeterEditItem_ = nullptr;
    QAction *archiveMeterLabelItem_ = nullptr;
    LogMemoView *logView_ = nullptr;
    // The log and the progress text reach the window a few times a second at most.
    std::unique_ptr<WindowFeed> feed_;
    QLabel *statusIcon_ = nullptr;
    QLabel *statusPanel1_ = nullptr;
    QLabel *statusPanel2_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QMenu *trayMenu_ = nullptr;
    QList<QTreeWidgetItem *> treeItems_;
    int settingsPanelHeight_ = 0;
    bool hidesToTray_ = false;
    bool closing_ = false;
};

} // namespace exchange
