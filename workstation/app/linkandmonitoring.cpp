#include "workstation/app/linkandmonitoring.h"

#include "platform/clock.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/helpwindow.h"
#include "workstation/app/instantvaluesviewer.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/core/autodownload.h"
#include "workstation/core/instantvalues.h"
#include "workstation/core/ipconflicts.h"
#include "workstation/core/messagemap.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/noticescheduler.h"
#include "workstation/core/programstarts.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/soundsink.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <stdexcept>

namespace {

// The alarm lists as monitoring's refresh tick uses them: a report folder that cannot
// be made ends the tick with its error, as any refresher's error does. The refresh
// only fills the list; the notices themselves are the scheduler's, so here none.
class RefreshNotices : public ws::NoNoticeWindow {
public:
    explicit RefreshNotices(AlarmLists &lists) : lists_(lists) {}
    void FillAlarmTable() override
    {
        QString error;
        if (!lists_.refillSignallingList(&error))
            throw std::runtime_error(error.toStdString());
    }

private:
    AlarmLists &lists_;
};

} // namespace

LinkAndMonitoring::LinkAndMonitoring(MainWindow &window, ws::WorkstationState &state, AlarmLists &alarmLists)
    : QObject(&window), window_(window), state_(state), alarmLists_(alarmLists),
      refreshNotices_(std::make_unique<RefreshNotices>(alarmLists)),
      sound_(std::make_unique<ws::SystemSoundSink>([] { QApplication::beep(); }))
{
    notices_ = std::make_unique<ws::NoticeScheduler>(state_, alarmLists_, *sound_);
}

LinkAndMonitoring::~LinkAndMonitoring() = default;

ws::NoticeWindow &LinkAndMonitoring::refreshNotices()
{
    return *refreshNotices_;
}

void LinkAndMonitoring::attach(ws::Monitoring &monitoring, ws::ExchangeControl &exchange, ws::ViewsSeam &views,
                               ws::ArchivesSeam &archives)
{
    monitoring_ = &monitoring;
    exchange_ = &exchange;
    schedule_ = std::make_unique<ws::AutoDownloadSchedule>(state_, archives);
    search_ = std::make_unique<ws::MeterSearch>(state_, readingModel_, *this, exchange, archives);
    messageMap_ = std::make_unique<ws::WorkstationMessageMap>(exchange, *search_, archives, views);
    help_ = new HelpWindow(&window_);
    starts_ = std::make_unique<ws::ProgramStarts>(state_, views, *help_);
    readingWindow_ = new ReadingWindow(readingModel_, state_, *search_, archives, &window_);
    instantValues_ = new InstantValuesViewer(state_, views, &window_);

    monitoring.setAutoDownloadCheck([this] { return schedule_->AutoDownloadCheck(); });
    monitoring.setAfterTakeOver([this] { notices_->afterPassTakenOver(); });
    monitoring.setIpConflictCheck([this] { ws::CheckIpConflicts(state_); });
    monitoring.setInstantValuesLog([this] { logInstantValues(); });
    window_.setNoticeControl(notices_.get());

    // Handlers run from the event loop, not inside the bus's own reading.
    connect(&window_, &MainWindow::windowMessage, this, [this](const winmsg::Message &m) { messageMap_->Dispatch(m); },
            Qt::QueuedConnection);
    connect(&exchange, &ws::ExchangeControl::exchangeProgramGone, this, [&archives] { archives.exchangeProgramGone(); });
    connect(&exchange, &ws::ExchangeControl::pollingShownChanged, this, [this] { window_.showWhetherValuesAreFresh(); });
    // A pass taken over follows the object list: the line names the objects as they are
    // now, and forgets those deleted.
    connect(&monitoring, &ws::Monitoring::passFinished, this, [this, &exchange](bool takenOver) {
        if (!takenOver)
            return;
        exchange.forgetObjectsGone();
        window_.showWhetherValuesAreFresh();
    });
    hookActions();
}

void LinkAndMonitoring::started()
{
    exchange_->watchdogTimer().start();
    exchange_->presenceTimer().start();
}

void LinkAndMonitoring::hookActions()
{
    const MainActions &a = window_.commands();
    const auto hook = [this](QAction *command, std::function<void()> handler) {
        command->setEnabled(true);
        connect(command, &QAction::triggered, this, std::move(handler));
    };
    connect(a.monitoring, &QAction::triggered, this, [this] { monitoring_->switchOnOrOff(); });
    hook(a.exchangeProgram, [this] { exchange_->startExchangeProgram(); });
    QAction *quickPolling = a.quickPolling;
    quickPolling->setCheckable(true);
    hook(quickPolling, [this, quickPolling] {
        // The handler itself decides the check mark.
        quickPolling->setChecked(!quickPolling->isChecked());
        exchange_->toggleFastPolling();
    });
    hook(a.meterSearch, [this] { search_->broadcastMeterSearch(); });
    hook(a.remoteConsole, [this] { starts_->startRemoteConsole(); });
    hook(a.collectorReader, [this] { starts_->startCollectorReader(); });
    hook(a.help, [this] { starts_->showHelp(); });
    hook(a.instantValues, [this] { instantValues_->ViewMonExecute(1); });

    // The object menu's item for the selected object's file.
    if (QMenu *popup = window_.mainViews().objectMenu()) {
        QAction *item = popup->addAction(QStringLiteral("Мгновенные значения"));
        item->setToolTip(QStringLiteral("Мгновенные значения"));
        connect(item, &QAction::triggered, this, [this] { instantValues_->ViewMonExecute(2); });
    }
}

void LinkAndMonitoring::logInstantValues()
{
    QStringList problems;
    ws::LogInstantValues(ws::resolveModulePath(state_.programDir, state_.settings.names.Mon), state_.meters.shown,
                         currentClock().now(), &problems);
    // Said where the dispatcher looks, once, and again only when the reason changes:
    // a full disk would otherwise repeat itself every tick for every heat system.
    const QString problem =
        problems.isEmpty() ? QString() : QStringLiteral("Мгновенные значения не записаны: ") + problems.first();
    if (problem == logProblem_)
        return;
    logProblem_ = problem;
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
    window_.showInstantValuesLogProblem(problem);
}

// ---- what the window shows ----

// The picture goes on the action: its button takes the action's picture back whenever
// the action changes (checked, enabled), so a picture set on the button alone is lost.
void LinkAndMonitoring::setPassImage(bool passRunning)
{
    window_.commands().monitoring->setIcon(MainWindow::monitoringIcon(passRunning));
}

void LinkAndMonitoring::setMonitoringChecked(bool on)
{
    window_.commands().monitoring->setChecked(on);
    window_.showMonitoringOn(on);
    if (QToolButton *button = window_.monitoringButton())
        button->setToolTip(on ? QStringLiteral("Мониторинг включен") : QStringLiteral("Мониторинг отключен"));
}

void LinkAndMonitoring::setStatusText(int panel, const QString &text)
{
    window_.setStatusText(panel, text);
}

bool LinkAndMonitoring::isChecked(Toggle toggle) const
{
    const MainActions &a = window_.commands();
    switch (toggle) {
    case Toggle::MapView:
        return a.mapView->isChecked();
    case Toggle::TableView:
        return a.tableView->isChecked();
    case Toggle::SchemeView:
        return a.schemeView->isChecked();
    case Toggle::Groups:
        return a.groups->isChecked();
    case Toggle::ArchiveAll:
        return a.archiveAll->isChecked();
    }
    return false;
}

void LinkAndMonitoring::enableArchiveActions()
{
    window_.commands().archiveCurrent->setEnabled(true);
    window_.commands().archiveAll->setEnabled(true);
}

bool LinkAndMonitoring::isQuickPollingChecked() const
{
    return window_.commands().quickPolling->isChecked();
}

void LinkAndMonitoring::setQuickPollingChecked(bool on)
{
    window_.commands().quickPolling->setChecked(on);
}

void LinkAndMonitoring::listArchiveActions()
{
    window_.commands().archiveAll->setChecked(true);
    window_.commands().archiveCurrent->setEnabled(false);
}

void LinkAndMonitoring::showReadingWindow()
{
    readingWindow_->showWindow();
}

void LinkAndMonitoring::refreshReadingWindow()
{
    readingWindow_->applyModel();
}

void LinkAndMonitoring::collapseReadingWindow()
{
    readingWindow_->collapseReadingWindow();
}
