#pragma once
// SklavorWindow "Чтение архива с УС" (object name "TForm1"): the collector reader's main window. It shows the meter
// table, the log and the tool bar, and hands every collector operation to one worker
// thread, where the logic (CollectorSession) blocks on the serial line while the window
// stays live and Stop works.
#include "collector_reader/app/windowview.h"
#include "collector_reader/core/collectorsession.h"

#include <QAction>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class LogMemoView;
class QProgressBar;
class QTableWidget;
class QThread;
class QToolBar;
class QToolButton;

namespace collector {

class SklavorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int LogLimit = 16000;

    // `programFolder`: the executable's folder; the INI beside it maps the COM ports and
    // dumps go to <programFolder>/../Arhiv/Sklavor/.
    explicit SklavorWindow(const QString &programFolder, QWidget *parent = nullptr);
    ~SklavorWindow() override;

    // Shows the window and starts the collector search (after the exchange program was
    // asked to pause and 500 ms have passed on the worker).
    void start();

    // The window's commands, made where the window is built (object names as documented).
    struct Actions {
        QAction *connect = nullptr;        // "Connect" "Установить связь"
        QAction *read = nullptr;           // "Read" "Читать архив"
        QAction *stop = nullptr;           // "Stop" "Завершить чтение"
        QAction *select = nullptr;         // "Select" "Выделить все"
        QAction *erase = nullptr;          // "Erase" "Удалить архив"
        QAction *netAddresses = nullptr;   // "AdresNet": the network-address window
        QAction *clear = nullptr;          // "ToolButton9" "Очистить УС"
        QAction *collapse = nullptr;       // "N1" "Свернуть" of the grid's menu
        QAction *expand = nullptr;         // "N2" "Развернуть"
    };
    const Actions &actions() const { return actions_; }
    QToolBar *toolBar() const { return toolBar_; }
    QTableWidget *grid() const { return grid_; }

    CollectorSession &session() { return *session_; }
    // The gauge of the present operation.
    const WorkProgress &progress() const { return progress_; }
    QString workFolder() const { return workFolder_; }
    bool busy() const { return jobs_ > 0; }
    // A job of the network-address window on the worker; `then` back on this thread.
    void runJobForDialog(std::function<void()> job, std::function<void()> then) { runJob(std::move(job), std::move(then)); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWindow();
    QAction *makeAction(const char *name, const QString &caption, void (SklavorWindow::*handler)());

    // The actions' handlers.
    void connectCollector();
    void readArchives();
    void stopReading();        // asks the operator first
    void toggleAllMarks();
    void eraseArchives();
    void editNetAddresses();
    void clearCollector();
    void collapseToToolBar();
    void expandGrid();
    // A left press on the grid (row 0 the header): the mark column toggles.
    void gridPressed(Cell at);
    // Runs `job` on the worker; `then` runs on the window's thread once it is done.
    void runJob(std::function<void()> job, std::function<void()> then = {});
    void applyActions();
    void refreshGrid();
    void setCell(Cell at, const QString &text);
    void appendLog(const QString &line);
    void onActions(bool read, bool stop, bool erase, bool select, bool netAddress);
    void onRunFinished(int kind, int meterNumber);
    // The close's last steps, once no run goes on: the port closed, the exchange resumed.
    void finishClose();
    void sendPause(int lParam);

    QString programFolder_;
    QString workFolder_;
    bool workFolderUsable_ = false;
    WindowView *view_;
    // The gauge's moves. No breather: the logic runs on the
    // worker, which has no events of the window to run.
    WorkProgress progress_;
    std::unique_ptr<CollectorSession> session_;
    QThread *worker_;
    QObject *workerContext_;
    int jobs_ = 0;
    ActionStates states_;
    int expandedHeight_ = 0;
    bool closing_ = false;
    bool closed_ = false;

    QTableWidget *grid_;
    LogMemoView *memo_;
    QToolBar *toolBar_;
    QComboBox *portBox_;
    QComboBox *speedBox_;
    QLabel *freeLabel_;
    QProgressBar *gauge_;
    QMenu *popup_;
    Actions actions_;
};

} // namespace collector
