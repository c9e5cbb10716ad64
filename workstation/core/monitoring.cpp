#include "workstation/core/monitoring.h"

#include "database/dispatcherdb.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QSqlDatabase>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>

namespace ws {

namespace {

const QString kErrorTimer1 = QStringLiteral("Error Timer1");
const QString kErrorTimer2 = QStringLiteral("Error Timer2");
const QString kErrorReadDataBD = QStringLiteral("Error ReadDataBD");
const QString kNoLinkText = QStringLiteral("СВЯЗЬ НЕ УСТАНОВЛЕНА");

// How long the close waits for the monitoring thread to end.
constexpr int kThreadEndBoundMs = 15000;

} // namespace

// A pass's result as the monitoring thread leaves it: taken over once, either by a
// wait of the GUI thread (which blocks on it, running no event) or by the queued
// finished message, whichever comes first.
struct PassHandOver {
    std::mutex mutex;
    std::condition_variable ready;
    std::shared_ptr<PassResult> result;   // set once the pass has ended
    bool taken = false;
};

// Lives on the monitoring thread and owns that thread's database connection.
class MonitorPassWorker : public QObject {
public:
    explicit MonitorPassWorker(const QString &connectionName) : connectionName_(connectionName) {}

    std::shared_ptr<PassResult> run(const QString &databasePath, MeterStateSets &sets,
                                    const AlarmSettings &settings, const std::atomic_bool &abandon,
                                    const PassHooks &hooks, const QSet<int> &notCurrent)
    {
        if (!open_ || databasePath != openPath_) {
            closeConnection();
            const dispatcherdb::OpenResult opened = dispatcherdb::open(databasePath, connectionName_);
            if (!opened.ok) {
                auto failed = std::make_shared<PassResult>();
                failed->error = opened.error;
                return failed;
            }
            openPath_ = databasePath;
            open_ = true;
        }
        return ReadDataBD(QSqlDatabase::database(connectionName_, false), sets, settings, abandon, hooks, &rows_,
                          notCurrent);
    }

    // On the monitoring thread, as it ends.
    void closeConnection()
    {
        if (open_)
            dispatcherdb::close(connectionName_);
        open_ = false;
        openPath_.clear();
    }

private:
    QString connectionName_;
    QString openPath_;
    bool open_ = false;
    std::vector<MeterSourceRow> rows_;   // kept from pass to pass
};

Monitoring::Monitoring(WorkstationState &state, MonitoringHost &host, ViewsSeam &views, NoticeWindow &notices,
                       QObject *parent)
    : QObject(parent), state_(state), host_(host), views_(views), notices_(notices)
{
    passTimer_.setInterval(3000);
    refreshTimer_.setInterval(10000);
    connect(&passTimer_, &QTimer::timeout, this, &Monitoring::scheduleTick);
    connect(&refreshTimer_, &QTimer::timeout, this, &Monitoring::refreshTick);

    thread_ = new QThread;
    worker_ = new MonitorPassWorker(QStringLiteral("veltrano-monitor-%1").arg(quintptr(this), 0, 16));
    worker_->moveToThread(thread_);
    MonitorPassWorker *worker = worker_;
    connect(thread_, &QThread::finished, worker, [worker] { worker->closeConnection(); }, Qt::DirectConnection);
    thread_->setObjectName(QStringLiteral("ReadDataBD"));
    thread_->start();
}

Monitoring::~Monitoring()
{
    passTimer_.stop();
    refreshTimer_.stop();
    if (abandon_)
        abandon_->store(true);
    thread_->quit();
    if (thread_->wait(QDeadlineTimer(kThreadEndBoundMs))) {
        delete worker_;
        delete thread_;
        return;
    }
    // A pass stuck in the database past every bound: the thread and its worker are
    // left to the end of the process rather than destroyed under their feet.
    qWarning("Мониторинг: поток опроса базы данных не завершился за %d с", kThreadEndBoundMs / 1000);
}

void Monitoring::setPassHooks(const PassHooks &hooks)
{
    hooks_ = hooks;
}

int Monitoring::periodMs() const
{
    return std::max(1, state_.settings.timer.Period) * 1000;
}

int Monitoring::configMs() const
{
    return std::max(3, state_.settings.timer.Config) * 1000;
}

// ---- Timer1: schedule and pass start ----

void Monitoring::scheduleTick()
{
    // A modal question of the schedule keeps this tick open; the ticks that come
    // meanwhile must not ask again or start a pass beside it.
    if (passTickRunning_)
        return;
    passTickRunning_ = true;
    bool setPassRunning = false;
    try {
        if (!(autoDownloadCheck_ && autoDownloadCheck_()) && !PassRunning) {
            PassRunning = true;
            setPassRunning = true;
            host_.setPassImage(true);
            views_.showMapHintIfHovering();
            passTimer_.setInterval(periodMs());
            QDir::setCurrent(state_.programDir);
            startPass();
        }
    } catch (const std::exception &e) {
        if (setPassRunning) {
            PassRunning = false;
            host_.setPassImage(false);
        }
        showError(kErrorTimer1, QString::fromLocal8Bit(e.what()));
    }
    passTickRunning_ = false;
}

void Monitoring::startPass()
{
    abandon_ = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> abandon = abandon_;
    handOver_ = std::make_shared<PassHandOver>();
    const std::shared_ptr<PassHandOver> handOver = handOver_;
    const QString path = state_.resolvedDatabasePath();
    const AlarmSettings settings = alarmSettingsOf(state_.settings);
    const PassHooks hooks = hooks_;
    const QSet<int> notWritten = state_.ExchangeNotWrittenKeys;
    MeterStateSets *sets = &state_.meters;
    MonitorPassWorker *worker = worker_;
    const QPointer<Monitoring> self(this);
    const bool queued = thread_->isRunning() && QMetaObject::invokeMethod(
        worker,
        [=] {
            std::shared_ptr<PassResult> result = worker->run(path, *sets, settings, *abandon, hooks, notWritten);
            {
                std::lock_guard<std::mutex> lock(handOver->mutex);
                handOver->result = std::move(result);
            }
            handOver->ready.notify_all();
            // The finished message: the only thing that crosses back to the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, handOver] {
                    if (self)
                        self->takeOver(*handOver);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (!queued) {
        handOver_.reset();
        PassRunning = false;
        host_.setPassImage(false);
    }
}

void Monitoring::takeOver(PassHandOver &handOver)
{
    std::shared_ptr<PassResult> result;
    {
        std::lock_guard<std::mutex> lock(handOver.mutex);
        if (handOver.taken || !handOver.result)
            return;
        handOver.taken = true;
        result = handOver.result;
    }
    OnMonitorPassFinished(result);
}

bool Monitoring::awaitRunningPass()
{
    const std::shared_ptr<PassHandOver> handOver = handOver_;
    if (!PassRunning || !handOver)
        return true;
    {
        std::unique_lock<std::mutex> lock(handOver->mutex);
        if (!handOver->ready.wait_for(lock, std::chrono::milliseconds(waitBoundMs_),
                                      [&] { return handOver->result != nullptr; }))
            return false;
    }
    takeOver(*handOver);
    return true;
}

// ---- the hand-over ----

void Monitoring::OnMonitorPassFinished(const std::shared_ptr<PassResult> &result)
{
    host_.setPassImage(false);
    // A wait that gave this pass up has said so; its result is not taken over.
    const bool abandoned = abandon_ && abandon_->load();
    if (abandoned)
        result->complete = false;
    const TakeOverOutcome outcome = TakeOverPass(state_.meters, *result, &state_.AlarmStateCount);
    switch (outcome) {
    case TakeOverOutcome::Failed:
        ++passesFailed;
        if (abandoned)
            qInfo("Мониторинг: результат прерванного прохода отброшен");
        else
            showError(kErrorReadDataBD, result->error);
        break;
    case TakeOverOutcome::Stale:
        ++passesFailed;
        qInfo("Мониторинг: результат прохода по прежнему набору записей отброшен");
        break;
    case TakeOverOutcome::TakenOver:
        ++passesTakenOver;
        FirstPassPending = false;
        if (afterTakeOver_)
            afterTakeOver_();
        if (const QString text = objectListStatusText(); !text.isEmpty())
            host_.setStatusText(LinkStatusPanel, text);
        break;
    }
    state_.MonitorPassDone = true;
    PassRunning = false;
    Q_EMIT passFinished(outcome == TakeOverOutcome::TakenOver);
}

QString Monitoring::objectListStatusText() const
{
    const WorkstationState &s = state_;
    if (s.ExchangeGone)
        return ExchangeControl::GoneStatusText;
    if (s.ArchiveReadActive || s.ExchangeLinkState == 0) {
        if (s.ExchangeLinkState == 0 && !host_.isChecked(MonitoringHost::Toggle::ArchiveAll))
            return kNoLinkText;
        return QString();
    }
    if (s.settings.obmen.F_opros)
        return QStringLiteral("Счетчик № %1: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ").arg(s.settings.obmen.N_opros);
    return QStringLiteral(" ");
}

// ---- Timer2: the refresh ----

void Monitoring::refreshTick()
{
    // A modal box raised inside the refresh (the IP-address warning) runs its own
    // event loop; the ticks meanwhile must not start a second refresh inside the first.
    if (Timer2Running)
        return;
    Timer2Running = true;
    // A refresh asked for at once (a switch, a rebuild) shows the views but adds no
    // line to the log, which keeps one line a refresh period.
    const bool askedAtOnce = refreshTimer_.interval() == kRefreshAtOnceMs;
    try {
        const WorkstationSettings &s = state_.settings;
        notices_.FillAlarmTable();
        views_.FillRvlTable();
        refreshTimer_.setInterval(configMs());
        if (state_.ObjectsChanged && ipConflictCheck_)
            ipConflictCheck_();
        if (state_.RefilterRequest) {
            views_.FillFilterCombos(true);
            state_.RefilterRequest = false;
        }
        if (state_.RebuildListRequest) {
            if (!FirstPassPending)
                state_.RebuildListRequest = false;
            views_.BuildObjectList(s.table.SlctRow, false);
        } else {
            views_.RefreshObjectListTexts();
        }
        if (host_.isChecked(MonitoringHost::Toggle::MapView))
            views_.DrawMapObjects();
        else if (host_.isChecked(MonitoringHost::Toggle::TableView))
            views_.RefreshObjectListValues();
        if (host_.isChecked(MonitoringHost::Toggle::Groups))
            views_.RefreshGroupsAndErrors();
        if (host_.isChecked(MonitoringHost::Toggle::SchemeView))
            views_.UpdateSchemeCaptions();
        if (s.form.F_SaveMon && instantValuesLog_ && !askedAtOnce)
            instantValuesLog_();
        views_.ShowCurrentObject(1, s.table.SlctRow, 0);
    } catch (const std::exception &e) {
        showError(kErrorTimer2, QString::fromLocal8Bit(e.what()));
    }
    Timer2Running = false;
}

// ---- switching, pausing, resuming ----

void Monitoring::switchOnOrOff()
{
    const bool wasOn = passTimer_.isActive();
    on_ = !on_;
    host_.setMonitoringChecked(on_);
    if (wasOn)
        WaitForMonitorPass();
    if (on_) {
        passTimer_.setInterval(periodMs());
        refreshTimer_.setInterval(configMs());
        passTimer_.start();
        refreshTimer_.start();
    } else {
        passTimer_.stop();
        refreshTimer_.stop();
    }
    views_.repaintMap();
}

bool Monitoring::WaitForMonitorPass()
{
    if (awaitRunningPass())
        return true;
    // The pass is given up: it stops at its next look at the flag, and whatever it
    // brings back is not taken over.
    if (abandon_)
        abandon_->store(true);
    qWarning("Мониторинг: проход базы данных не закончился за %d мс и прерван", waitBoundMs_);
    host_.setStatusText(LinkStatusPanel, QStringLiteral("Мониторинг: опрос базы данных прерван"));
    return false;
}

void Monitoring::PauseMonitoring()
{
    // The work done while paused (a save, a deletion, a restore) may number the state
    // records anew: the list's place is taken by object now, and found again by the
    // refill that resuming asks for.
    views_.rememberListPlace();
    passTimer_.stop();
    refreshTimer_.stop();
    WaitForMonitorPass();
    // Only a refresh further down this very call chain (a box it shows) can be running:
    // it goes on once this caller has returned.
    if (Timer2Running)
        qWarning("Мониторинг: обновление окна не закончилось за %d с", waitBoundMs_ / 1000);
}

void Monitoring::resumeTimers()
{
    passTimer_.start();
    refreshTimer_.start();
}

bool Monitoring::resumeMonitoring(bool repaintMap, bool refilter)
{
    state_.MonitorPassDone = false;
    if (refilter) {
        views_.restoreListPlaceAtNextRefill();
        state_.RefilterRequest = true;
    }
    passTimer_.setInterval(1);
    passTimer_.start();
    // The first pass starts here and now (it sets the timer's period again) and is
    // taken over before this returns.
    scheduleTick();
    const bool passed = awaitRunningPass() && state_.MonitorPassDone;
    if (!passed)
        qWarning("Мониторинг: первый проход после паузы не закончился за %d с", waitBoundMs_ / 1000);
    refreshTimer_.setInterval(kRefreshAtOnceMs);
    refreshTimer_.start();
    if (repaintMap)
        views_.repaintMap();
    return passed;
}

void Monitoring::applyTimerSettings()
{
    passTimer_.setInterval(periodMs());
    refreshTimer_.setInterval(configMs());
}

void Monitoring::refreshSoon()
{
    refreshTimer_.setInterval(kRefreshAtOnceMs);
}

// ---- errors ----

void Monitoring::showError(const QString &handlerText, const QString &detail)
{
    qWarning("%s: %s", qPrintable(handlerText), qPrintable(detail));
    // One box at a time: while it waits for the operator, later failures only go to
    // the log, so a database that stays unreadable does not stack up boxes.
    if (errorShown_)
        return;
    errorShown_ = true;
    prompter().message(kApplicationTitle, handlerText);
    errorShown_ = false;
}

} // namespace ws
