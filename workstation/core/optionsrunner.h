#pragma once
// runSettingsDialog: the settings dialog around its modal run. Before it the alarm
// notices are held; after an accepted dialog the window follows the new settings,
// the timers take their new periods, the regional-system credentials reach the
// exchange program when they changed, the restart notice is shown and fast monitoring
// is handed over to the exchange program.
#include <QString>

namespace ws {

struct WorkstationState;
class SettingsDialogModel;
class ViewsSeam;
class MonitoringSeam;
class ExchangeSeam;
class NoticeControl;

// The window side of the dialog.
class SettingsDialogHost {
public:
    virtual ~SettingsDialogHost() = default;
    // Shows the dialog (with the bands dialog it owns) modally over `model`; true when
    // it was closed by an accepted OK.
    virtual bool showSettingsDialog(SettingsDialogModel &model) = 0;
    // After an accepted dialog: column captions of flows and integrators, visible
    // columns and their widths, map-mark and group colours.
    virtual void applyAcceptedSettings() = 0;
    virtual bool groupViewShown() const = 0;
    virtual bool mapViewShown() const = 0;
    virtual void repaintMap() = 0;
    virtual void setStatusText(int panel, const QString &text) = 0;
};

class OptionsRunner {
public:
    OptionsRunner(WorkstationState &state, SettingsDialogHost &host, ViewsSeam &views, MonitoringSeam &monitoring,
                  ExchangeSeam &exchange);

    // The scheduling of the notices, once it exists.
    void setNoticeControl(NoticeControl *notices) { notices_ = notices; }

    // Runs the dialog once; the tabs shown are those of state.OptionsTabMask.
    void runSettingsDialog();

    bool DialogAccepted = false;
    bool RestartNeeded = false;
    bool FastMonitorRequest = false;
    int FastMonitorRequestNumber = 0;

    static const QString RestartText;        // "Изменения вступят в силу после перезагрузки приложения"
    static const QString NoExchangeText;     // "Программа обмена с ТС не найдена!"

private:
    void afterAccepted(SettingsDialogModel &model);
    void handOverFastMonitoring();

    WorkstationState &state_;
    SettingsDialogHost &host_;
    ViewsSeam &views_;
    MonitoringSeam &monitoring_;
    ExchangeSeam &exchange_;
    NoticeControl *notices_ = nullptr;
};

} // namespace ws
