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
    static constexpr int CloseWaitMs = 30000;

    // `programFolder`: the executable's folder; the INI beside it maps the COM ports and
    // dumps go to <programFolder>/../Arhiv/Sklavor/.
    explicit SklavorWindow(const QString &programFolder, QWidget *parent = nullptr);
    ~SklavorWindow() override;

    // Shows the window and starts the collector search (after the exchange program was
    // asked to pause and 500 ms have passed).
    void start();

    CollectorSession &session() { return *session_; }
    QString workFolder() const { return workFolder_; }
    bool busy() const { return jobs_ > 0; }
    // A job of the network-address window on the worker; `then` back on this thread.
    void runJobForDialog(std::function<void()> job, std::function<void()> then) { runJob(std::move(job), std::move(then)); }

    // Handlers under their component names.
    void ConnectExecute();
    void ReadExecute();
    void StopExecute();
    void SelectExecute();
    void EraseExecute();
    void AdresNetExecute();
    void ToolButton9Click();
    void N1Click();
    void N2Click();
    void StringGrid1MouseDown(Cell at);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWindow();
    QAction *makeAction(const char *name, const QString &caption, void (SklavorWindow::*handler)());
    // Runs `job` on the worker; `then` runs on the window's thread once it is done.
    void runJob(std::function<void()> job, std::function<void()> then = {});
    void applyActions();
    void refreshGrid();
    void setCell(Cell at, const QString &text);
    void appendLog(const QString &line);
    void onActions(bool read, bool stop, bool erase, bool select, bool netAddress);
    void onRunFinished(int kind, int meterNumber);
    bool waitIdle(int ms);
    void sendPause(int lParam);

    QString programFolder_;
    QString workFolder_;
    bool workFolderUsable_ = false;
    WindowView *view_;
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
    QAction *connect_;
    QAction *read_;
    QAction *stop_;
    QAction *select_;
    QAction *erase_;
    QAction *adresNet_;
    QAction *clear_;
};

} // namespace collector
