/*
 * Drives one modal run of the settings dialog and carries its results outward. A model built from
 * the shared state goes to the host; on acceptance afterAccepted copies the model's values back
 * before the timers, the list and the map are refreshed from them. The fast monitoring request
 * takes a longer way: it waits in this object's own members and enters the settings only in
 * handOverFastMonitoring, which compares the two to see whether the exchange program must be told.
 */
#include "workstation/core/optionsrunner.h"

#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/settingsdialogmodel.h"
#include "workstation/core/workstationstate.h"

namespace ws {

const QString OptionsRunner::RestartText = QStringLiteral("Изменения вступят в силу после перезагрузки приложения");
const QString OptionsRunner::NoExchangeText = QStringLiteral("Программа обмена с ТС не найдена!");

OptionsRunner::OptionsRunner(WorkstationState &state, SettingsDialogHost &host, ViewsSeam &views,
                             MonitoringSeam &monitoring, ExchangeSeam &exchange)
    : state_(state), host_(host), views_(views), monitoring_(monitoring), exchange_(exchange)
{
}

void OptionsRunner::runSettingsDialog()
{
    if (notices_)
        notices_->setHeld(true);
    // The request is passed in separately because the settings may still hold an older value that
    // has not been handed over.
    SettingsDialogModel model(state_);
    model.fastMonitorRequest = FastMonitorRequest;
    model.fastMonitorRequestNumber = FastMonitorRequestNumber;
    // Copies, not references: the comparison after the dialog needs the values from before it.
    // That comparison does not depend on DialogAccepted, so changed credentials are sent however
    // the dialog was closed.
    const QString visLogin = state_.settings.vis.login;
    const QString visPassword = state_.settings.vis.password;

    DialogAccepted = false;
    DialogAccepted = host_.showSettingsDialog(model);
    // Once set, the flag stays set, so each later accepted dialog shows the restart notice again
    // even if it changed no module.
    RestartNeeded = RestartNeeded || model.moduleChanged;

    if (DialogAccepted)
        afterAccepted(model);
    if (state_.settings.vis.login != visLogin || state_.settings.vis.password != visPassword)
        exchange_.sendVisCredentials();
    // A dialog accepted before startup is complete leaves its request in the members; the next
    // accepted dialog after startup hands it over.
    if (DialogAccepted && state_.StartupComplete) {
        if (RestartNeeded)
            prompter().message(kMainCaption, RestartText, Prompter::Information);
        handOverFastMonitoring();
    }
    if (notices_)
        notices_->setHeld(false);
}

void OptionsRunner::afterAccepted(SettingsDialogModel &model)
{
    FastMonitorRequest = model.fastMonitorRequest;
    FastMonitorRequestNumber = model.fastMonitorRequestNumber;
    WorkstationSettings &s = state_.settings;
    s.map.SchColor = model.form.stateColours;
    // The five mark sizes are stored as numbers: 1 for a big mark, 0 otherwise.
    for (int n = 0; n < 5; ++n)
        s.map.SchSize[size_t(n)] = model.form.bigMarks[size_t(n)] ? 1 : 0;
    s.table.GrpColor = model.form.groupColours;

    monitoring_.applyTimerSettings();
    if (notices_)
        notices_->restart();
    host_.applyAcceptedSettings();
    monitoring_.refreshSoon();
    if (host_.groupViewShown())
        views_.BuildObjectList(s.table.SlctRow, false);
    if (host_.mapViewShown())
        host_.repaintMap();
}

void OptionsRunner::handOverFastMonitoring()
{
    ObmenSection &o = state_.settings.obmen;
    // The number counts only while monitoring is requested: going from meter 12 to 15 with it on
    // is a change, but with it off before and after, a different number sends nothing.
    const bool changed = o.F_opros != FastMonitorRequest || (FastMonitorRequest && o.N_opros != FastMonitorRequestNumber);
    if (!changed)
        return;
    o.F_opros = FastMonitorRequest;
    o.N_opros = FastMonitorRequestNumber;
    if (exchange_.FindExchangeWindow()) {
        prompter().message(kApplicationTitle, NoExchangeText);
        return;
    }
    // The first parameter is 3 to switch fast monitoring on and 2 to switch it off.
    exchange_.postToExchange(protocol::WM_ARCHIVE_READ, (o.F_opros ? 1 : 0) + 2, o.N_opros);
    host_.setStatusText(LinkStatusPanel, o.F_opros ? QStringLiteral("Счетчик № %1: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ").arg(o.N_opros)
                                     : QStringLiteral(" "));
}

} // namespace ws
