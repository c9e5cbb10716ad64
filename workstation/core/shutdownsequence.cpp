/*
 * Ends the program in two steps. closeQuery asks the user, holding monitoring still meanwhile, and
 * returns whether closing may go on; close then saves settings and control masks, releases the
 * window and map, asks the help viewer and the exchange program to quit, and closes the database
 * last. Both steps work on the shared WorkstationState, whose flags decide which parts run.
 */
#include "workstation/core/shutdownsequence.h"

#include "database/dispatcherdb.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationini.h"
#include "workstation/core/workstationstate.h"

#include <QMutexLocker>

namespace ws {

const QString ShutdownSequence::WaitForOperationText = QStringLiteral(
    "Программа ожидает завершения процесса.\n"
    "Закрытие программы может привести к потере данных.\n"
    "Дождаться завершения ?");
const QString ShutdownSequence::ConfirmQuitText = QStringLiteral("Завершить работу программы ?");
const QString ShutdownSequence::HelpWindowClass = QStringLiteral("HH Parent");
const QString ShutdownSequence::HelpWindowCaption = QStringLiteral("Справочная система: Вельтрано");

ShutdownSequence::ShutdownSequence(WorkstationState &state, ShutdownHost &host, ViewsSeam &views,
                                   MonitoringSeam &monitoring)
    : state_(state), host_(host), views_(views), monitoring_(monitoring)
{
}

bool ShutdownSequence::closeQuery()
{
    if (state_.DbOperationPending) {
        // Yes means waiting for the operation, so closing is refused and the flags stay as they
        // are.
        if (prompter().message(kMainCaption, WaitForOperationText, Prompter::Warning, Prompter::YesNo)
            == Prompter::Yes)
            return false;
        // The user chose not to wait: the flags are set as if the operation and the monitoring
        // pass had ended.
        state_.DbOperationPending = false;
        state_.DbPostDone = true;
        state_.MonitorPassDone = true;
    }
    // Remembered so that declining to quit restarts monitoring only if it was running before.
    // After a Yes it stays paused for the shutdown.
    const bool monitoringRan = monitoring_.isRunning();
    if (monitoringRan)
        monitoring_.PauseMonitoring();
    if (prompter().message(kMainCaption, ConfirmQuitText, Prompter::Question, Prompter::YesNo)
        == Prompter::Yes)
        return true;
    if (monitoringRan)
        monitoring_.resumeTimers();
    return false;
}

void ShutdownSequence::close()
{
    // An unfinished start-up skips the whole sequence, so it cannot overwrite the settings or mask
    // files from here.
    if (!state_.StartupComplete)
        return;
    // Saving must come first: the window and the views hand over their settings before their
    // resources are released.
    saveSettings();
    saveControlMasks();
    host_.releaseWindowResources();
    views_.releaseMap();
    closeHelpViewer();
    askExchangeToQuit();
    dispatcherdb::close(state_.connectionName);
}

void ShutdownSequence::saveSettings()
{
    // The host and the views write their parts into the state before the file is saved; in the
    // other order the file would miss them. A failed save is reported, and the shutdown continues.
    host_.storeWindowSettings(state_);
    views_.storeSettings(state_.settings);
    QString error;
    if (!WorkstationIni::save(state_.settingsPath, state_.settings, state_.tables, &error))
        prompter().message(kApplicationTitle, error);
}

void ShutdownSequence::saveControlMasks()
{
    ControlMaskArray masks;
    {
        // The lock covers just the copy. The file is written and an error shown after it is
        // released, so other users of the lock do not wait for the disk or the user.
        QMutexLocker locker(&state_.meters.lock);
        masks = state_.meters.masks;
    }
    const QString error = ControlMaskFile::write(state_.controlMaskPath, masks);
    if (!error.isEmpty())
        prompter().message(kApplicationTitle, error);
}

void ShutdownSequence::closeHelpViewer()
{
    // The window is looked for only if this workstation opened help.
    if (state_.HelpOpened && winmsg::findWindow(HelpWindowClass, HelpWindowCaption))
        winmsg::postMessage(HelpWindowClass, HelpWindowCaption, winmsg::WM_CLOSE, 0, 0);
}

void ShutdownSequence::askExchangeToQuit()
{
    // An exchange program this workstation did not start is left running.
    if (!state_.ExchangeStartedByUs)
        return;
    const QString windowClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString caption = QString::fromUtf8(protocol::ExchangeWindowCaption);
    // The search result is kept in the state, and the quit command is posted only when the window
    // exists. Posting does not wait for the exchange program to end.
    state_.ExchangeWindowFound = winmsg::findWindow(windowClass, caption);
    if (state_.ExchangeWindowFound)
        winmsg::postMessage(windowClass, caption, protocol::WM_ARCHIVE_READ, protocol::ArchiveCmdControl,
                            protocol::ArchiveControlQuit);
}

} // namespace ws
