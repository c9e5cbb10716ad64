/*
 * Replaces the open database while the program runs and brings what depends on it into line.
 * OpenDBExecute confirms, checks the chosen file, stops monitoring and switches, then empties the
 * object list, raises the refresh requests in the shared state and reopens the map where its kind
 * calls for it. The exchange program can be restarted along the way: restartExchange asks it to
 * close, and checkExchangeGone, repeated by a timer, starts the new copy only after the old one
 * has ended or gives up at a deadline.
 */
#include "workstation/app/views/databaseswitching.h"

#include "platform/messagebus.h"
#include "platform/programlauncher.h"
#include "platform/singleinstance.h"
#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "protocol/messages.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/databaseswitch.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace ws;

DatabaseSwitching::DatabaseSwitching(WorkstationState &state, ExchangeSeam &exchange, Window window)
    : state_(state), exchange_(exchange), w_(std::move(window))
{
    exchangeQuitWatch_.setInterval(ExchangeQuitCheckMs);
    // The timer is also the context object, so the connection ends together with it.
    QObject::connect(&exchangeQuitWatch_, &QTimer::timeout, &exchangeQuitWatch_, [this] { checkExchangeGone(); });
    // The file choice is a replaceable function; this default shows a dialog. A cancelled dialog
    // gives an empty string, which OpenDBExecute takes as no choice.
    chooseDatabaseFile = [this] {
        QFileDialog dialog(w_.form, QStringLiteral("Загрузить базу данных"), state_.programDir,
                           QStringLiteral("База данных (*.db *.mdb)"));
        dialog.setObjectName(QStringLiteral("OpenDialog2"));
        filedialogs::prepare(dialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("db"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                        : QString();
    };
}

void DatabaseSwitching::OpenDBExecute()
{
    if (prompter().message(kMainCaption, QStringLiteral("База данных уже открыта. Загрузить новую ?"), Prompter::Question,
                           Prompter::YesNo)
        != Prompter::Yes)
        return;
    const QString chosen = chooseDatabaseFile ? chooseDatabaseFile() : QString();
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    // A file that is no dispatcher database is refused before anything changes.
    const QString unusable = checkDispatcherDatabase(path);
    if (!unusable.isEmpty()) {
        prompter().message(kApplicationTitle, unusable, Prompter::Critical);
        return;
    }
    // Toggled only when on, since the same call would otherwise switch monitoring on. It has to be
    // off before the records are replaced.
    if (w_.monitoringOn())
        w_.toggleMonitoring();
    const DatabaseSwitch done = switchDatabase(state_, path);
    if (!done.switched) {
        prompter().message(kApplicationTitle, done.error, Prompter::Critical);
        return;
    }
    // A mask error is reported but does not undo the switch; the steps below still run.
    if (!done.maskError.isEmpty())
        prompter().message(kApplicationTitle, done.maskError);
    w_.views->showEmptyObjectList();
    state_.RefilterRequest = true;
    state_.RebuildListRequest = true;
    state_.ObjectsChanged = true;

    // The question appears only if this program started the exchange; one started elsewhere is
    // left running.
    if (state_.ExchangeStartedByUs
        && prompter().message(kMainCaption, QStringLiteral("Открыта новая база данных. Перезапустить модуль связи?"),
                              Prompter::Question, Prompter::YesNo)
               == Prompter::Yes)
        restartExchange();

    if (w_.map && (w_.map->mapKind() == 1 || w_.map->mapKind() == 2)) {
        // Kind 1 becomes 3 and kind 2 becomes 4 before the call; with other kinds the map is left
        // alone.
        w_.map->mapState().MapKind += 2;
        w_.map->OpenMapExecute();
    }
}

// Does nothing when no exchange window is found, so a copy is started only in place of a running
// one.
void DatabaseSwitching::restartExchange()
{
    const QString windowClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString caption = QString::fromUtf8(protocol::ExchangeWindowCaption);
    if (!winmsg::findWindow(windowClass, caption))
        return;
    winmsg::sendMessage(windowClass, caption, winmsg::WM_CLOSE, 0, 0);
    // The old program takes its time to quit; the window stays free meanwhile and the
    // new one starts once the old program has ended.
    exchangeQuitBound_ = QDeadlineTimer(exchangeQuitBoundMs);
    // The first check is made at once, so a program that has already ended is replaced without
    // waiting for a timer tick.
    checkExchangeGone();
}

void DatabaseSwitching::checkExchangeGone()
{
    // Its window goes first and the program winds down after it: a copy started
    // before it has ended finds the name held and quits at once.
    const bool gone = !winmsg::findWindow(QString::fromUtf8(protocol::MainWindowClass),
                                          QString::fromUtf8(protocol::ExchangeWindowCaption))
                      && !SingleInstance::isHeld(QString::fromUtf8(protocol::ExchangeInstanceName));
    // Tested before the deadline, so a program that ends just as the time runs out is still
    // replaced. The timer stops first, or the next tick would start another copy.
    if (gone) {
        exchangeQuitWatch_.stop();
        exchange_.startExchangeProgram();
        return;
    }
    if (exchangeQuitBound_.hasExpired()) {
        exchangeQuitWatch_.stop();
        // A second copy would refuse to start; the old one keeps the old file.
        prompter().message(kMainCaption, QStringLiteral("Программа обмена с ТС не завершила работу."), Prompter::Warning);
        return;
    }
    // Starting an active timer would begin its interval anew, so it is started only after the
    // first unsuccessful check.
    if (!exchangeQuitWatch_.isActive())
        exchangeQuitWatch_.start();
}

void DatabaseSwitching::ViewDBExecute()
{
    launcher::openDocument(state_.resolvedDatabasePath());
}
