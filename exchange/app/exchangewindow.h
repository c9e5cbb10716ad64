#pragma once
// The exchange program's main window ("TForm1", "Программа обмена с ТС"): shows the
// engine's tree, log, status and settings, forwards the operator's actions, and
// carries the window's message-bus endpoint and tray icon. Closing or minimising it
// only hides it in the tray; "Выход" asks, and the workstation's quit closes it.
#include "exchange/engine/exchangeengine.h"
#include "platform/clock.h"

#include <QMainWindow>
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
    explicit ExchangeWindow(const EngineConfig &config, QWidget *parent = nullptr);
    ~ExchangeWindow() override;

    ExchangeEngine &engine() { return engine_; }
    // Opens the endpoint, adds the tray icon and runs the engine's start.
    void start();
    // Without a tray the window stays shown where it would hide.
    bool hidesToTray() const { return hidesToTray_; }
    void setHidesToTray(bool hides) { hidesToTray_ = hides; }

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
    void rebuildTree();
    void updateTreeNode(int index);
    void appendLog(const QString &line);
    void dropFirstLogLine();
    void showRunning(bool running);
    void showTrayState(int state);
    void showMode(int index);
    void showControlStates();

    // The engine's waits let the operator's clicks through; the engine guards its
    // actions against re-entering the work that waits.
    UserInputInWaits userInput_;
    ExchangeEngine engine_;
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
