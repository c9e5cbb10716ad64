#pragma once
// The main window's side of monitoring and of the link with the exchange program:
// it shows what the core's monitoring, exchange control, notice scheduling and meter
// search report (tool button, status panel, actions), owns the windows they open
// (reading window, instantaneous values, help), wires the main window's actions to
// their handlers and its window messages to the message map.
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/metersearch.h"
#include "workstation/core/monitoring.h"
#include "workstation/core/readingwindowmodel.h"

#include <QObject>
#include <memory>

class AlarmLists;
class HelpWindow;
class MainWindow;
class ReadingWindow;
class InstantValuesViewer;

namespace ws {
struct WorkstationState;
class ArchivesSeam;
class AutoDownloadSchedule;
class NoticeScheduler;
class ProgramStarts;
class SoundSink;
class ViewsSeam;
class WorkstationMessageMap;
}

class LinkAndMonitoring : public QObject,
                          public ws::MonitoringHost,
                          public ws::ExchangeHost,
                          public ws::MeterSearchHost {
    Q_OBJECT
public:
    LinkAndMonitoring(MainWindow &window, ws::WorkstationState &state, AlarmLists &alarmLists);
    ~LinkAndMonitoring() override;

    // The notice window and signalling list as monitoring's refresh calls them.
    ws::NoticeWindow &refreshNotices();
    // Everything that needs the core objects, once the window has made them.
    void attach(ws::Monitoring &monitoring, ws::ExchangeControl &exchange, ws::ViewsSeam &views,
                ws::ArchivesSeam &archives);
    // After a complete start-up: the exchange-program watchdog runs.
    void started();

    ws::NoticeScheduler &notices() { return *notices_; }
    ws::Monitoring &monitoring() { return *monitoring_; }
    ws::MeterSearch &search() { return *search_; }
    ReadingWindow *readingWindow() const { return readingWindow_; }
    ws::ReadingWindowModel &readingModel() { return readingModel_; }
    InstantValuesViewer *instantValuesWindow() const { return instantValues_; }

    // MonitoringHost, ExchangeHost, MeterSearchHost
    void setPassImage(bool passRunning) override;
    void setMonitoringChecked(bool on) override;
    void setStatusText(int panel, const QString &text) override;
    bool isChecked(Toggle toggle) const override;
    void enableArchiveActions() override;
    bool isQuickPollingChecked() const override;
    void setQuickPollingChecked(bool on) override;
    void listArchiveActions() override;
    void showReadingWindow() override;
    void refreshReadingWindow() override;
    void collapseReadingWindow() override;

private:
    void hookActions();
    void logInstantValues();

    MainWindow &window_;
    ws::WorkstationState &state_;
    AlarmLists &alarmLists_;
    std::unique_ptr<ws::NoticeWindow> refreshNotices_;
    std::unique_ptr<ws::SoundSink> sound_;
    std::unique_ptr<ws::NoticeScheduler> notices_;
    std::unique_ptr<ws::AutoDownloadSchedule> schedule_;
    std::unique_ptr<ws::MeterSearch> search_;
    std::unique_ptr<ws::ProgramStarts> starts_;
    std::unique_ptr<ws::WorkstationMessageMap> messageMap_;
    ws::ReadingWindowModel readingModel_;
    ws::Monitoring *monitoring_ = nullptr;
    ws::ExchangeControl *exchange_ = nullptr;
    ReadingWindow *readingWindow_ = nullptr;
    InstantValuesViewer *instantValues_ = nullptr;
    HelpWindow *help_ = nullptr;
    QString logProblem_;   // what the status bar says of the log, empty while it is written
};
