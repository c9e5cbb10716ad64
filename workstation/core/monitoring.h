#pragma once
// Monitoring of the workstation: Timer1 starts one pass at a time on the monitoring
// thread (its own database connection), the pass-finished hand-over takes the filled
// set over on the GUI thread, Timer2 refreshes the views from the shown set. The
// operator switches it on and off (switchOnOrOff); parts that need the database to
// themselves pause it (PauseMonitoring) and resume it afterwards (resumeMonitoring).
//
// Every wait here is bounded and runs no event: it blocks on the running pass's
// result, which the monitoring thread leaves without the GUI thread's event loop, and
// takes it over at once. A wait that reaches its bound abandons what it waited for (a
// running pass is told to stop and its result is not taken over) and says so.
#include "workstation/core/monitorpass.h"
#include "workstation/core/seams/monitoring.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace ws {

struct WorkstationState;
class ViewsSeam;
class NoticeWindow;

// What the main window shows of monitoring.
class MonitoringHost {
public:
    virtual ~MonitoringHost() = default;
    // ToolButton14: image 35 while a pass runs, image 9 otherwise.
    virtual void setPassImage(bool passRunning) = 0;
    // GoMntr and its menu item checked, ToolButton14's hint.
    virtual void setMonitoringChecked(bool on) = 0;
    virtual void setStatusText(int panel, const QString &text) = 0;
    // The main window's check marks the refresh and the status text follow.
    enum class Toggle {
        MapView,      // MapShow
        TableView,    // TblShow
        SchemeView,   // ShmShow
        Groups,       // GrpShow
        ArchiveAll,   // ArhivAll
    };
    virtual bool isChecked(Toggle toggle) const = 0;
};

// Monitoring shown nowhere (a headless host or a benchmark): no image, no check mark,
// no status text, and every view toggle unchecked.
class NoMonitoringDisplay : public MonitoringHost {
public:
    void setPassImage(bool passRunning) override { (void)passRunning; }
    void setMonitoringChecked(bool on) override { (void)on; }
    void setStatusText(int panel, const QString &text) override { (void)panel; (void)text; }
    bool isChecked(Toggle toggle) const override { (void)toggle; return false; }
};

class MonitorPassWorker;
struct PassHandOver;

class Monitoring : public QObject, public MonitoringSeam {
    Q_OBJECT
public:
    Monitoring(WorkstationState &state, MonitoringHost &host, ViewsSeam &views, NoticeWindow &notices,
               QObject *parent = nullptr);
    ~Monitoring() override;

    // Collaborators of the ticks (each optional).
    void setAutoDownloadCheck(std::function<bool()> check) { autoDownloadCheck_ = std::move(check); }
    void setAfterTakeOver(std::function<void()> f) { afterTakeOver_ = std::move(f); }
    void setIpConflictCheck(std::function<void()> f) { ipConflictCheck_ = std::move(f); }
    void setInstantValuesLog(std::function<void()> f) { instantValuesLog_ = std::move(f); }
    // Called on the monitoring thread by every pass (tests, benchmark).
    void setPassHooks(const PassHooks &hooks);

    // MonitoringSeam
    bool isRunning() const override { return passTimer_.isActive(); }
    bool passRunning() const override { return PassRunning; }
    void PauseMonitoring() override;
    void resumeTimers() override;
    bool resumeMonitoring(bool repaintMap = true, bool refilter = true) override;
    bool WaitForMonitorPass() override;
    void applyTimerSettings() override;
    void refreshSoon() override;

    void scheduleTick();
    void refreshTick();
    void switchOnOrOff();
    bool monitoringOn() const { return on_; }

    // Waits end after this long (ms).
    void setWaitBound(int ms) { waitBoundMs_ = ms; }
    static constexpr int DefaultWaitBoundMs = 30000;

    QTimer &passTimer() { return passTimer_; }
    QTimer &refreshTimer() { return refreshTimer_; }

    // Flags of the GUI thread.
    bool PassRunning = false;
    bool Timer2Running = false;
    bool FirstPassPending = true;
    int passesTakenOver = 0;
    int passesFailed = 0;

    // The status-bar text of the object list's reopen (panel 2), "" to keep it.
    QString objectListStatusText() const;

Q_SIGNALS:
    // After every pass, taken over or not.
    void passFinished(bool takenOver);

private:
    void startPass();
    void OnMonitorPassFinished(const std::shared_ptr<PassResult> &result);
    void showError(const QString &handlerText, const QString &detail);
    // Takes a finished pass's result over, unless a wait or the finished message did.
    void takeOver(PassHandOver &handOver);
    // Blocks until the running pass (if any) has ended, at most the wait bound, and
    // takes its result over; false at the bound.
    bool awaitRunningPass();
    int periodMs() const;
    int configMs() const;
    // Timer2's interval for a refresh asked for at once.
    static constexpr int kRefreshAtOnceMs = 1;

    WorkstationState &state_;
    MonitoringHost &host_;
    ViewsSeam &views_;
    NoticeWindow &notices_;
    QTimer passTimer_;      // Timer1: a monitoring pass every [Timer] Period
    QTimer refreshTimer_;   // Timer2: the lists' refresh every [Timer] Config
    QThread *thread_ = nullptr;   // owned; left running only when it will not end
    PassHooks hooks_;
    MonitorPassWorker *worker_ = nullptr;
    std::shared_ptr<std::atomic_bool> abandon_;
    std::shared_ptr<PassHandOver> handOver_;   // of the pass started last
    std::function<bool()> autoDownloadCheck_;
    std::function<void()> afterTakeOver_;
    std::function<void()> ipConflictCheck_;
    std::function<void()> instantValuesLog_;
    bool on_ = false;
    bool passTickRunning_ = false;
    bool errorShown_ = false;
    int waitBoundMs_ = DefaultWaitBoundMs;
};

} // namespace ws
