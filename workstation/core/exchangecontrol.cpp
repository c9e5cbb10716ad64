/*
 * Starts the exchange program, finds its window, sends it commands and follows its messages and
 * its disappearance. Outgoing commands go to a window found by class and caption; incoming link
 * messages update the flags in WorkstationState, the status panel and the archive actions. One
 * timer restarts the program when data waits to be sent, another notices that its window has gone.
 * pollingShownChanged tells listeners that the shared polling flags or the set of unwritten keys
 * changed, and is emitted only on a real change. Adapter announcements are written to the database
 * with monitoring paused.
 */
#include "workstation/core/exchangecontrol.h"

#include "database/errortext.h"
#include "platform/clock.h"
#include "platform/messagebus.h"
#include "platform/programlauncher.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/core/comports.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace ws {

const QString ExchangeControl::NotFoundText = QStringLiteral("Программа обмена с ТС не найдена!");
const QString ExchangeControl::NoObjectText = QStringLiteral("Объект не выбран.");
const QString ExchangeControl::MissingModuleText = QStringLiteral(
    "Для запуска необходимо указать модуль в меню: \nМониторинг/Настройки/Модули/модуль связи");
const QString ExchangeControl::WatchdogMissingModuleText = QStringLiteral(
    "Не найдена программа обмена.\nНеобходимо указать модуль в меню: \nМониторинг/Настройки/Модули/модуль связи");
const QString ExchangeControl::NoLinkText = QStringLiteral(
    "Связь не установлена. Возможная причина: \nотсутствие физического соединения с приборами.\n"
    "После проверки кабельной сети перезагрузите приложение.");
const QString ExchangeControl::GoneStatusText =
    QStringLiteral("ПРОГРАММА ОБМЕНА НЕ РАБОТАЕТ: ПРИБОРЫ НЕ ОПРАШИВАЮТСЯ");

// A single space, not an empty string, is the idle text here and wherever the panel is cleared
// below.
QString ExchangeControl::idleStatusText(const WorkstationState &state)
{
    return state.ExchangeGone ? GoneStatusText : QStringLiteral(" ");
}

namespace {

const QString kExchangeCaption = QStringLiteral("Программа обмена");
const QString kErrorCaption = QStringLiteral("Ошибка");

QString windowClass() { return QString::fromUtf8(protocol::MainWindowClass); }
QString exchangeCaption() { return QString::fromUtf8(protocol::ExchangeWindowCaption); }

} // namespace

QString ExchangeControl::fastMonitoringText(int number)
{
    return QStringLiteral("Счетчик № %1: ВКЛЮЧЕН БЫСТРЫЙ МОНИТОРИНГ").arg(number);
}

// The highest byte comes first: 0x01020304 gives the parts 1, 2, 3, 4.
QString dottedAddress(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

ExchangeControl::ExchangeControl(WorkstationState &state, ExchangeHost &host, MonitoringSeam &monitoring,
                                 ViewsSeam &views, QObject *parent)
    : QObject(parent), state_(state), host_(host), monitoring_(monitoring), views_(views)
{
    // The constructor sets up both timers but starts neither. The watchdog ticks once a minute.
    watchdogTimer_.setInterval(60000);
    connect(&watchdogTimer_, &QTimer::timeout, this, &ExchangeControl::watchExchangeProgram);
    presenceTimer_.setInterval(PresenceCheckMs);
    connect(&presenceTimer_, &QTimer::timeout, this, &ExchangeControl::checkExchangePresence);
}

// ---- starting and finding ----

void ExchangeControl::startExchangeProgram()
{
    startExchange(MissingModuleText);
}

// The text for an unset module is a parameter because the ordinary start and the watchdog word it
// differently; launch failures share the text below.
void ExchangeControl::startExchange(const QString &missingModuleText)
{
    const QString dis = state_.settings.names.Dis;
    if (dis.isEmpty()) {
        prompter().message(kExchangeCaption, missingModuleText, Prompter::Information);
        return;
    }
    const QString program = resolveModulePath(state_.programDir, dis);
    // The database path is the program's only argument and, like the module path, is resolved
    // against the program folder.
    const QString database = resolveModulePath(state_.programDir, state_.DatabasePath);
    const launcher::LaunchResult r = launcher::openProgram(program, {database}, state_.programDir);
    if (r == launcher::LaunchResult::Started) {
        // Started means only that the launch succeeded; the window may appear later, which is why
        // FindExchangeWindow waits for it.
        state_.ExchangeStartedByUs = true;
        return;
    }
    state_.ExchangeStartedByUs = false;
    QString text = QStringLiteral("Ошибка запуска программы обмена");
    if (r == launcher::LaunchResult::FileNotFound)
        text += QStringLiteral("\n\tФайл не найден");
    else if (r == launcher::LaunchResult::PathNotFound)
        text += QStringLiteral("\n\tПуть не найден");
    prompter().message(kErrorCaption, text, Prompter::Critical);
}

bool ExchangeControl::exchangeWindowExists() const
{
    return winmsg::findWindow(windowClass(), exchangeCaption());
}

// The window is looked for on the bus, which needs no event of this thread: the wait
// runs none.
bool ExchangeControl::waitForExchangeWindow()
{
    if (exchangeWindowExists())
        return true;
    // The wait is bounded by waitBoundMs_ and takes the window test as its condition, so it can
    // end as soon as the window appears.
    if (currentClock().sleepMs(waitBoundMs_, [this] { return exchangeWindowExists(); }))
        return true;
    qWarning("Программа обмена: окно не появилось за %d мс", waitBoundMs_);
    return false;
}

// The result is inverted: true means the program was NOT found. A missing window leads to one
// start attempt, and if the program does not count as started by us the wait is skipped. When the
// window is already there, the wait returns at its first test.
bool ExchangeControl::FindExchangeWindow()
{
    state_.ExchangeWindowFound = exchangeWindowExists();
    if (!state_.ExchangeWindowFound) {
        startExchangeProgram();
        if (!state_.ExchangeStartedByUs)
            return true;
    }
    state_.ExchangeWindowFound = waitForExchangeWindow();
    if (state_.ExchangeWindowFound)
        noteExchangePresent();
    return !state_.ExchangeWindowFound;
}

// True only when the bus reports delivery, so a missing window simply gives false.
bool ExchangeControl::postToExchange(quint32 msg, qint64 wParam, qint64 lParam)
{
    return winmsg::postMessage(windowClass(), exchangeCaption(), msg, wParam, lParam) == winmsg::Delivery::Delivered;
}

void ExchangeControl::sendVisCredentials()
{
    if (!exchangeWindowExists())
        return;
    protocol::VisCredentials credentials;
    credentials.login = state_.settings.vis.login;
    credentials.password = state_.settings.vis.password;
    const winmsg::Delivery d = winmsg::copyData(windowClass(), exchangeCaption(), 0, credentials.encode());
    // The warning holds only the delivery result, never the login or password.
    if (d != winmsg::Delivery::Delivered)
        qWarning("Программа обмена: данные ВИС не переданы (%s)", winmsg::deliveryText(d));
}

// ---- the watchdog ----

bool ExchangeControl::needSendPending()
{
    // The heat systems whose state row asks to be sent; errors count as none.
    QSqlQuery q(QSqlDatabase::database(state_.connectionName, false));
    // A failed query leaves this set empty, so the answer is false and the watchdog starts
    // nothing.
    QSet<int> waiting;
    if (q.exec(QStringLiteral("SELECT o.\"Код_сч\" FROM \"Список_счетчиков\" o JOIN \"Сост_сч\" s"
                              " ON s.\"код_сч\" = o.\"Код_сч\" WHERE s.\"NeedSend\" <> 0"))) {
        while (q.next())
            waiting.insert(q.value(0).toInt());
    }
    // Only meters in the shown set that are not switched off count; a waiting row of any other
    // meter does not cause a start.
    for (const MeterState &m : state_.meters.shown)
        if (!m.SwitchedOff && waiting.contains(m.MeterKey))
            return true;
    return false;
}

void ExchangeControl::watchExchangeProgram()
{
    // A failed start shows a modal box; the ticks that come while it waits for the
    // operator must not start (and fail) again beside it.
    if (watchdogTickRunning_)
        return;
    watchdogTickRunning_ = true;
    state_.ExchangeWindowFound = exchangeWindowExists();
    // The database query is last in the condition, so it runs only when the window is missing and
    // no monitoring pass is running.
    if (!state_.ExchangeWindowFound && !monitoring_.passRunning() && needSendPending())
        startExchange(WatchdogMissingModuleText);
    watchdogTickRunning_ = false;
}

// ---- the presence watch ----

void ExchangeControl::checkExchangePresence()
{
    if (exchangeWindowExists()) {
        noteExchangePresent();
        return;
    }
    // A program never seen is not reported as gone. Clearing the flag below also makes the report
    // a single one: later ticks stop here until the window is seen again.
    if (!exchangeSeen_)
        return;
    exchangeSeen_ = false;
    state_.ExchangeWindowFound = false;
    state_.ExchangeGone = true;
    state_.ExchangePollingOff = false;   // nobody to poll at all now
    state_.ExchangeNotWrittenKeys.clear();   // the database tells again once it polls
    qWarning("Программа обмена: её окно пропало, приборы не опрашиваются");
    host_.setStatusText(LinkStatusPanel, GoneStatusText);
    // Both signals follow the last state change, so a slot that reads the state finds it complete.
    Q_EMIT exchangeProgramGone();
    Q_EMIT pollingShownChanged();
}

// Called whenever the window is found or a link message arrives. The panel is cleared only when
// the program comes back after being gone; otherwise each presence tick would wipe the link text
// shown there.
void ExchangeControl::noteExchangePresent()
{
    exchangeSeen_ = true;
    if (!state_.ExchangeGone)
        return;
    state_.ExchangeGone = false;
    host_.setStatusText(LinkStatusPanel, QStringLiteral(" "));
    Q_EMIT pollingShownChanged();
}

void ExchangeControl::notePolling(bool on)
{
    // Nothing changes when the flag already says so, which keeps repeated messages from causing
    // needless redraws.
    if (state_.ExchangePollingOff == !on)
        return;
    state_.ExchangePollingOff = !on;
    Q_EMIT pollingShownChanged();
}

// Whether the poll results of heat system `key` reach the database: the next monitoring
// pass shows its row without values meanwhile.
void ExchangeControl::noteResultsWritten(int key, bool written)
{
    if (key <= 0)
        return;
    QSet<int> &keys = state_.ExchangeNotWrittenKeys;
    // True when the set already agrees: a written key that is not in it, or an unwritten key that
    // is. With key 5 in the set and written true, the test fails and the key is removed.
    if (written == !keys.contains(key))
        return;
    if (written)
        keys.remove(key);
    else
        keys.insert(key);
    Q_EMIT pollingShownChanged();
}

// Drops the keys of meters that are no longer in the records, which would otherwise keep the
// notice up with nothing to name.
void ExchangeControl::forgetObjectsGone()
{
    QSet<int> &keys = state_.ExchangeNotWrittenKeys;
    QSet<int> listed;
    for (const int key : std::as_const(keys))
        if (state_.meters.indexOfKey(key) >= 0)
            listed.insert(key);
    // listed is a subset of keys, so equal sizes mean that nothing was dropped.
    if (listed.size() == keys.size())
        return;
    keys = listed;
    Q_EMIT pollingShownChanged();
}

QString ExchangeControl::notWrittenText(const WorkstationState &state)
{
    const QSet<int> &keys = state.ExchangeNotWrittenKeys;
    if (keys.isEmpty())
        return QString();
    constexpr int kNamed = 3;   // the line stays one line over the list
    QStringList names;
    for (const MeterState &m : state.meters.shown) {
        // Once three names are collected the remaining meters are passed over and show up only in
        // the count.
        if (!keys.contains(m.MeterKey) || names.size() == kNamed)
            continue;
        QString name = m.Street + QLatin1Char(' ') + m.House;
        if (!m.SystemTypeName.isEmpty())
            name += QLatin1Char(' ') + m.SystemTypeName;
        names << name.trimmed();
    }
    // Past the first few, and keys the records do not show yet, are counted.
    const int unnamed = int(keys.size()) - int(names.size());
    QString objects = names.join(QStringLiteral(", "));
    // Five keys with three of them named end in " и ещё 2"; five keys with none in the shown
    // records read "объектов: 5".
    if (unnamed > 0)
        objects += (objects.isEmpty() ? QStringLiteral("объектов: %1") : QStringLiteral(" и ещё %1")).arg(unnamed);
    return QStringLiteral("Программа обмена не может записать базу данных: значения не обновляются (%1)").arg(objects);
}

// ---- messages from the exchange program ----

void ExchangeControl::OnLinkStateMessage(qint64 wParam, qint64 lParam)
{
    // Any message proves the program is alive, so the gone state is lifted before the message
    // itself is handled.
    noteExchangePresent();
    switch (lParam) {
    case protocol::LinkPollingStopped:
        notePolling(false);
        break;
    case protocol::LinkPollingStarted:
        notePolling(true);
        break;
    case protocol::LinkDatabaseNotWritten:
    case protocol::LinkDatabaseWrittenAgain:
        // For these two messages wParam is the meter key, and lParam tells whether writing failed
        // or works again.
        noteResultsWritten(int(wParam), lParam == protocol::LinkDatabaseWrittenAgain);
        break;
    case protocol::LinkStarted: {
        notePolling(true);   // a program that starts, polls
        // A program that starts has nothing it could not write yet.
        if (!state_.ExchangeNotWrittenKeys.isEmpty()) {
            state_.ExchangeNotWrittenKeys.clear();
            Q_EMIT pollingShownChanged();
        }
        ObmenSection &o = state_.settings.obmen;
        // A restarted program is told the fast polling choice again from the settings.
        if (o.F_opros) {
            // The start message may arrive before the window can be found, and the post below
            // needs the window.
            if (waitForExchangeWindow()) {
                // With F_opros set the command is 2 + 1 = 3, and lParam carries the meter number.
                postToExchange(protocol::WM_ARCHIVE_READ, 2 + (o.F_opros ? 1 : 0), o.N_opros);
                host_.setStatusText(LinkStatusPanel, o.F_opros ? fastMonitoringText(o.N_opros) : QStringLiteral(" "));
            }
        }
        // Sent on every start, whether or not fast polling is on.
        sendVisCredentials();
        break;
    }
    case protocol::LinkConnecting:
        host_.setStatusText(LinkStatusPanel, QStringLiteral("Установка соединения: COM%1").arg(wParam));
        break;
    case protocol::LinkFirstAnswer:
        // wParam 0 stands for Ethernet, any other value is the COM port number.
        host_.setStatusText(LinkStatusPanel, wParam == 0 ? QStringLiteral("Связь установлена: ETHERNET")
                                           : QStringLiteral("Связь установлена: COM%1").arg(wParam));
        // The link state is 1 from the first answer and becomes 2 when the first cycle is done.
        state_.ExchangeLinkState = 1;
        host_.enableArchiveActions();
        break;
    case protocol::LinkStateFour:
        host_.setStatusText(LinkStatusPanel, QStringLiteral("СВЯЗЬ НЕ УСТАНОВЛЕНА"));
        prompter().message(kApplicationTitle, NoLinkText);
        break;
    case protocol::LinkFirstCycleDone:
        state_.ExchangeLinkState = 2;
        break;
    default:
        break;
    }
}

void ExchangeControl::toggleFastPolling()
{
    // Column 6 of the selected row holds the meter number. It is checked before anything changes,
    // so without a selection the check mark and settings stay as they were.
    const QString numberText = views_.objectListCell(Cell{state_.settings.table.SlctRow, 6});
    if (numberText.trimmed().isEmpty()) {
        prompter().message(kApplicationTitle, NoObjectText);
        return;
    }
    ObmenSection &o = state_.settings.obmen;
    const bool on = !host_.isQuickPollingChecked();
    host_.setQuickPollingChecked(on);
    o.F_opros = on;
    // The number is stored only when switching on. Switching off therefore ends polling for the
    // meter it was switched on for, even if another row is selected by now.
    if (on)
        o.N_opros = numberText.trimmed().toInt();
    // True means not found. This call may also start the program. The choice stays in the settings
    // either way, and the LinkStarted branch posts it once the program reports its start.
    if (FindExchangeWindow())
        prompter().message(kApplicationTitle, NotFoundText);
    else
        postToExchange(protocol::WM_ARCHIVE_READ, on ? protocol::ArchiveCmdPriorityOn : protocol::ArchiveCmdEndPriority,
                       o.N_opros);
    host_.setStatusText(LinkStatusPanel, on ? fastMonitoringText(o.N_opros) : QStringLiteral(" "));
}

void ExchangeControl::ApplyZunetAddress(int adapter, quint32 address)
{
    applyAnnouncement("IPadr", dottedAddress(address), adapter);
}

void ExchangeControl::ApplyZunetPort(int adapter, int port)
{
    applyAnnouncement("TcpPort", port, adapter);
}

// Writes one announced value to every meter row that has this adapter. The column name goes into
// the SQL text because identifiers cannot be bound; it comes from the two callers above as a fixed
// word, while value and adapter are bound.
void ExchangeControl::applyAnnouncement(const char *field, const QVariant &value, int adapter)
{
    // Another database operation runs: the adapter's next announcement applies it.
    if (state_.DbOperationPending)
        return;
    state_.DbOperationPending = true;
    const bool paused = monitoring_.isRunning();
    if (paused)
        monitoring_.PauseMonitoring();
    // Tested after the pause because a pass may still be running then; in that case the
    // announcement is dropped with a warning rather than written during the pass.
    if (monitoring_.passRunning()) {
        qWarning("Программа обмена: объявление адаптера %d не записано, опрос базы данных не остановлен", adapter);
    } else {
        state_.BulkUpdate = true;
        QSqlQuery q(QSqlDatabase::database(state_.connectionName, false));
        q.prepare(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"%1\" = ? WHERE \"ZUNETadr\" = ?")
                      .arg(QString::fromLatin1(field)));
        q.addBindValue(value);
        q.addBindValue(adapter);
        if (!q.exec())
            qWarning("Программа обмена: объявление адаптера %d не записано: %s", adapter,
                     qPrintable(dispatcherdb::russianErrorText(q.lastError().text())));
        state_.BulkUpdate = false;
    }
    // Only monitoring that was paused here is resumed, and BulkUpdate is already down by then. The
    // pending flag falls last, as in the backup work.
    if (paused)
        monitoring_.resumeMonitoring(false);
    state_.DbOperationPending = false;
}

// ---- serial ports ----

void ExchangeControl::ListComPorts()
{
    // The list is read anew on each call and replaces the one kept in the state.
    state_.ComPortList = listComPorts(state_.settingsPath);
}

} // namespace ws
