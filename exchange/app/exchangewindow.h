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

    void ExitExecute();
    void OptionsExecute();
    void HelpExecute();
    void N7Click();
    // The close steps, then the program ends.
    void closeForGood();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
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
    QAction *start_ = nullptr;
    QAction *options_ = nullptr;
    QAction *exit_ = nullptr;
    QAction *help_ = nullptr;
    QAction *n1_ = nullptr;
    QTreeWidget *tree_ = nullptr;
    QWidget *panel2_ = nullptr;
    QSplitter *splitter2_ = nullptr;
    QLineEdit *edit1_ = nullptr;
    QLineEdit *edit2_ = nullptr;
    QCheckBox *chkbDebug_ = nullptr;
    QComboBox *comboBox3_ = nullptr;
    QLineEdit *edit14_ = nullptr;
    QAction *edit14Action_ = nullptr;
    QAction *label5Action_ = nullptr;
    LogMemoView *memo1_ = nullptr;
    QLabel *statusIcon_ = nullptr;
    QLabel *statusPanel1_ = nullptr;
    QLabel *statusPanel2_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QMenu *popupMenu1_ = nullptr;
    QList<QTreeWidgetItem *> treeItems_;
    int panel2Height_ = 0;
    bool hidesToTray_ = false;
    bool closing_ = false;
};

} // namespace exchange
