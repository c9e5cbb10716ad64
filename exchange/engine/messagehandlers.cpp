// Handlers of the window messages from the workstation and the collector reader.
#include "exchange/engine/exchangeengine.h"

#include "exchange/link/modem.h"

#include <QDir>
#include <QFileInfo>

namespace exchange {

using namespace protocol;

// Pause messages and WM_COPYDATA are handled before this returns, so their effect is complete when
// the caller goes on. All others are queued to this object's event loop and answered with 0 at
// once.
qint64 ExchangeEngine::handleMessage(const winmsg::Message &m)
{
    const bool sent = m.msg == WM_EXCHANGE_PAUSE || m.msg == winmsg::WM_COPYDATA;
    if (sent)
        return dispatchMessage(m);
    // The message is captured by value, because the queued call runs after the caller's reference
    // may be gone.
    QMetaObject::invokeMethod(this, [this, m] { dispatchMessage(m); }, Qt::QueuedConnection);
    return 0;
}

// Splits a message in two: what must reach running work happens here at once, and the rest is
// returned as a function for the caller to run later. The branches are tried in order and the
// first match wins; those without their own return end in the plain dispatch at the bottom.
std::function<void()> ExchangeEngine::takeMessage(const winmsg::Message &m)
{
    const bool quit = m.msg == winmsg::WM_CLOSE
        || (m.msg == WM_ARCHIVE_READ && classifyArchiveRead(m.wParam, m.lParam) == ArchiveReadKind::Quit);
    if (quit) {
        cancelForClose();
    } else if (m.msg == WM_ARCHIVE_READ && classifyArchiveRead(m.wParam, m.lParam) == ArchiveReadKind::PressStart) {
        // The workstation's Start is the operator's.
        const quint64 run = cancelRunningWork();
        // This path bypasses dispatchMessage, so it repeats that method's shutdown check and its
        // refresh of the Start button. The run number taken at the cancel goes along to the start.
        return [this, run] {
            if (shutDown_)
                return;
            startByOperator(run);
            refreshStartEnabled();
        };
    } else if (m.msg == WM_ARCHIVE_READ && classifyArchiveRead(m.wParam, m.lParam) == ArchiveReadKind::Request) {
        // The read goes before the rest of a polling cycle, whatever meters are silent in
        // it: the cycle ends at its next exchange; polling goes on after the read.
        flags_.StopRequested.stopRun(cycleRun_.load());
    } else if (m.msg == WM_EXCHANGE_PAUSE && m.lParam == PausePolling && runningNow() == Running::Polling) {
        // The collector reader opens its port soon after: the cycle ends at its next
        // exchange, and the pause that follows closes the ports.
        flags_.StopRequested.stopRunning();
        return [this, m] { dispatchMessage(m); };
    } else if (m.msg == WM_METER_SEARCH || m.msg == WM_COLLECTOR) {
        // Three outcomes: a polling cycle is stopped and the sender told busy; other link work or
        // an archive read goes on untouched and the sender is told busy; with the link idle the
        // command is dispatched below.
        const LinkWork work = linkWorkNow();
        if (work == LinkWork::PollingCycle) {
            // As before the worker: the cycle ends at its next exchange, polling stays off.
            flags_.StopRequested.stopRunning();
            return [this, m] { answerServiceBusy(m.msg, true); };
        }
        if (work != LinkWork::Nothing || runningNow() == Running::ArchiveRead)
            return [this, m] { answerServiceBusy(m.msg, false); };
    }
    return [this, m] { dispatchMessage(m); };
}

// Carries out one message by its number; unknown numbers do nothing. Once shutDown_ is set,
// messages are dropped without a reply.
qint64 ExchangeEngine::dispatchMessage(const winmsg::Message &m)
{
    if (shutDown_)
        return 0;
    switch (m.msg) {
    case winmsg::WM_COPYDATA: takeVisCredentials(m.data); break;
    case winmsg::WM_CLOSE: Q_EMIT closeRequested(); break;
    case WM_EXCHANGE_PAUSE: {
        // Comparing the flag before and after finds the message that really began a pause. A
        // second pause message while paused therefore does not replace the watched owner.
        const bool wasPaused = flags_.PausedByMessage;
        pauseOrResumePolling(m.wParam, m.lParam);
        if (!wasPaused && flags_.PausedByMessage)
            watchPauseOwner(m.senderPid);
        break;
    }
    case WM_ARCHIVE_READ: answerArchiveRequest(m.wParam, m.lParam); break;
    case WM_METER_SEARCH: searchMeter(m.wParam, m.lParam); break;
    case WM_COLLECTOR: runCollectorCommand(m.wParam, m.lParam); break;
    case WM_RVL_LIST: noteRvlListRequest(m.wParam, m.lParam); break;
    case WM_ARCHIVE_DATES: setArchivePeriod(m.wParam, m.lParam); break;
    default: break;
    }
    refreshStartEnabled();
    return 0;
}

// startOrStop serves both directions, so the timer state is tested first. Resuming also needs
// PausedByMessage: polling that was stopped in another way is not started by a resume message.
void ExchangeEngine::pauseOrResumePolling(qint64 /*wParam*/, qint64 lParam)
{
    if (lParam == PausePolling && pollTimer_.isActive()) {
        startOrStop();
        flags_.PausedByMessage = true;
    } else if (lParam == ResumePolling && !pollTimer_.isActive() && flags_.PausedByMessage) {
        startOrStop();
        flags_.PausedByMessage = false;
    }
}

void ExchangeEngine::watchPauseOwner(qint64 pid)
{
    pauseOwner_ = ProcessIdentity::of(pid);
    if (pid > 0) // an unknown sender cannot be watched
        pauseOwnerTimer_.start();
}

// One check of the watch on the program that asked for the pause. The watch ends when the pause is
// over or the owner is gone; while the owner lives, the timer keeps running.
void ExchangeEngine::checkPauseOwner()
{
    if (shutDown_ || !flags_.PausedByMessage || pollTimer_.isActive()) {
        pauseOwnerTimer_.stop(); // the pause ended otherwise
        return;
    }
    if (pauseOwner_.isAlive())
        return;
    pauseOwnerTimer_.stop();
    const QString ended = QStringLiteral("Программа, приостановившая обмен, завершилась");
    if (flags_.ArchiveMode) {
        logLine(ended);
        flags_.PausedByMessage = false; // the operator's archive mode stays
        return;
    }
    logLine(ended + QStringLiteral(": обмен возобновлен"));
    // Goes the way of a real resume message, which also clears PausedByMessage.
    pauseOrResumePolling(0, ResumePolling);
}

// Works out options and folder without changing the engine; applyRequestSetup puts them into
// effect. The folder stays empty when no candidate exists.
ExchangeEngine::RequestSetup ExchangeEngine::requestSetupFor(qint64 wParam, qint64 lParam) const
{
    RequestSetup s;
    s.options = ArchiveOptions::fromRequest(wParam);
    s.collector = s.options.collector;
    const QString base = config_.programFolder + QStringLiteral("/../Arhiv/");
    QStringList candidates;
    if (s.collector) {
        const QString sklavor = base + QStringLiteral("Sklavor/");
        // The collector's own folder is tried before the common one: lParam 123 gives
        // "Sklavor/000123/", then "Sklavor/".
        candidates << sklavor + QStringLiteral("%1/").arg(lParam, 6, 10, QLatin1Char('0'))
                   << sklavor;
    } else {
        candidates << base;
    }
    for (const QString &c : candidates) {
        if (QFileInfo(c).isDir()) {
            // cleanPath resolves the ".." and strips the trailing slash, so the slash is added
            // again.
            s.folder = QDir::cleanPath(c) + QLatin1Char('/');
            break;
        }
    }
    return s;
}

// For a collector this overwrites the current link settings and marks them as preset. That mark
// later makes runRequestedArchiveRead return to exchange mode after the read.
void ExchangeEngine::applyRequestSetup(const RequestSetup &setup)
{
    flags_.ArchiveOptions = setup.options;
    flags_.CollectorArchive = setup.collector;
    if (setup.collector) {
        flags_.LinkPreset = true;
        presetMeter_ = 0;
        LinkSettings &link = link_.settings;
        // Without a known collector port the port already set stays in use.
        if (services_->collectorPort() > 0)
            link.comPort = services_->collectorPort();
        link.serialProtocol = 1;
        link.modemType = 0;
        link.archiveSpeedIndex = 3;
    }
    // An empty folder means none was found, and the previous archive folder is kept.
    if (!setup.folder.isEmpty())
        archiveFolder_ = setup.folder;
}

// The order matters: a refused request must return before the setup touches link and folder, and
// commands that are not reads are finished before any mode change. Only then is polling stopped
// and the read started.
void ExchangeEngine::answerArchiveRequest(qint64 wParam, qint64 lParam)
{
    if (classifyArchiveRead(wParam, lParam) == ArchiveReadKind::Request && !archiveRequestAllowed(wParam, lParam))
        return;
    applyRequestSetup(requestSetupFor(wParam, lParam));
    if (runArchiveRequestCommand(wParam, lParam))
        return;

    if (flags_.ArchiveMode)
        return;
    if (link_.modem().initState == 2)
        link_.modem().hangUp();
    if (flags_.ExchangeRunning) {
        // Remembers that polling was running, so that runRequestedArchiveRead can start it again.
        flags_.ResumePolling = true;
        startOrStop();
    }
    setMode(ModeArchive);
    setArchiveMeterText(QString::number(lParam));
    flags_.ArchiveRequest = archiveRequestByte(wParam & ArchiveRequestBits::CommandMask);
    runRequestedArchiveRead();
}

// A request over the bus reads only a meter of the database (a collector's meter need
// not be there, but has a number); any other is refused with a log line.
bool ExchangeEngine::archiveRequestAllowed(qint64 wParam, qint64 lParam)
{
    // The number is narrowed to 32 bits first; zero and negative numbers are refused for
    // collectors too.
    const qint32 number = qint32(lParam);
    bool known = number > 0;
    if (known && !ArchiveOptions::fromRequest(wParam).collector) {
        // The tables are queried again before the lookup, so a meter added since the last query is
        // found.
        requeryTables();
        known = table_.findMeter(number, archiveRequestByte(wParam) & 3) != nullptr;
    }
    if (!known)
        logLine(QStringLiteral("Запрос чтения архива счетчика № %1 отклонен: счетчика нет в базе данных").arg(number));
    return known;
}

// True means the message is finished, which includes the kinds that do nothing. False is returned
// for a real read request, which the caller then carries out.
bool ExchangeEngine::runArchiveRequestCommand(qint64 wParam, qint64 lParam)
{
    switch (classifyArchiveRead(wParam, lParam)) {
    case ArchiveReadKind::Quit: requestQuit(); return true;
    case ArchiveReadKind::PressStart: startOrStop(); return true;
    case ArchiveReadKind::EndPriority: flags_.PriorityMode = false; return true;
    case ArchiveReadKind::PriorityOn:
        flags_.PriorityMode = true;
        flags_.PriorityMeter = static_cast<qint32>(lParam);
        return true;
    case ArchiveReadKind::Nothing: return true;
    case ArchiveReadKind::Request: break;
    }
    return false;
}

// Runs the read between setting and clearing ArchivePending, then posts the result to the
// workstation before polling may start again, so the reply does not wait for a polling cycle.
void ExchangeEngine::runRequestedArchiveRead()
{
    flags_.ArchivePending = true; // the read keeps the requested meter and says it reads for the workstation
    startOrStop();
    flags_.ArchivePending = false;
    postToWorkstation(WM_ARCHIVE_READ, flags_.ArchiveResult, SectionFinal);
    // Nothing is restarted while the program closes. Otherwise either flag is enough; the preset
    // is cleared before the start, ResumePolling after it.
    if (!closing() && (flags_.ResumePolling || flags_.LinkPreset)) {
        flags_.LinkPreset = false;
        setMode(ModeExchange);
        startOrStop();
        flags_.ResumePolling = false;
    }
}

// Hangs up and stops a running exchange before asking for the window to close. The hang-up needs a
// modem type, a port and the matching modem state.
void ExchangeEngine::requestQuit()
{
    flags_.QuitRequested = true;
    const LinkSettings &link = link_.settings;
    if (link.modemType != 0 && link.comPort != 0 && link_.modem().initState == 1)
        link_.modem().hangUp();
    if (flags_.ExchangeRunning)
        startOrStop();
    Q_EMIT closeRequested();
}

// First step of the meter search and the collector commands: polling pauses for them
// and goes on at their end.
void ExchangeEngine::beginServiceCommand()
{
    // The resume flag is set only if polling was active, so endServiceCommand does not start
    // polling that was already off.
    if (pollTimer_.isActive()) {
        startOrStop();
        flags_.ResumeAfterService = true;
    }
    flags_.ServiceRunning = true;
    refreshStartEnabled();
}

void ExchangeEngine::answerServiceBusy(quint32 msg, bool duringCycle)
{
    if (shutDown_)
        return;
    // Takes polling off after the interrupted cycle and leaves ResumeAfterService set, so the next
    // command that reaches endServiceCommand turns it on again.
    if (duringCycle && pollTimer_.isActive()) {
        startOrStop();
        flags_.ResumeAfterService = true;
    }
    postToWorkstation(msg, msg == WM_METER_SEARCH ? SearchFailed : ReplyBusy, SearchBusy);
}

// Returns true when polling was started again, false when there was nothing to resume.
bool ExchangeEngine::endServiceCommand()
{
    flags_.ServiceRunning = false;
    if (!flags_.ResumeAfterService)
        return false;
    startOrStop();
    flags_.ResumeAfterService = false;
    return true;
}

void ExchangeEngine::searchMeter(qint64, qint64)
{
    // Marks the link as taken for as long as the search runs, the state in which takeMessage
    // answers further service commands with busy.
    const LinkWorkScope linkWork(linkWork_, LinkWork::Other);
    beginServiceCommand();
    const RunStop::Scope run(flags_.StopRequested);
    if (services_->findComPorts()) {
        // The result overwrites the flag, so a failed search also drops an earlier preset. On
        // success endServiceCommand is skipped and polling stays off; the archive read that
        // follows starts it again.
        flags_.LinkPreset = services_->findMeterOnPorts();
        if (flags_.LinkPreset) {
            presetMeter_ = qint32(services_->foundMeter());
            flags_.ServiceRunning = false;
            return; // its link settings stay for a following archive request
        }
    } else {
        postToWorkstation(WM_METER_SEARCH, SearchFailed, SearchNoPort);
    }
    endServiceCommand();
}

bool ExchangeEngine::readCollectorUnitList()
{
    if (services_->findComPorts()) {
        flags_.LinkPreset = services_->listCollectorUnits();
        if (flags_.LinkPreset) {
            presetMeter_ = 0;
            flags_.ServiceRunning = false;
            postToWorkstation(WM_COLLECTOR, ReplyUnitCount, services_->unitCount());
            return true;
        }
    }
    // The count -1 stands for both failures, no port and no list, and the caller then ends the
    // command normally.
    postToWorkstation(WM_COLLECTOR, ReplyUnitCount, -1);
    return false;
}

// Units count from 1: with three units, 1 to 3 give an address, while 0 and 4 give -1.
qint64 ExchangeEngine::collectorUnitAddress(qint64 unit) const
{
    const int count = services_->unitCount();
    return unit >= 1 && unit <= count ? services_->unitAddress(static_cast<int>(unit)) : -1;
}

void ExchangeEngine::runCollectorCommand(qint64 wParam, qint64 lParam)
{
    const LinkWorkScope linkWork(linkWork_, LinkWork::Other);
    beginServiceCommand();
    const RunStop::Scope run(flags_.StopRequested);
    switch (wParam) {
    case CollectorReadList:
        if (readCollectorUnitList())
            return; // the collector's link stays set for its archive read
        break;
    case CollectorOwnNumber:
        flags_.ServiceRunning = false;
        postToWorkstation(WM_COLLECTOR, ReplyOwnNumber, link_.meterNumber);
        return;
    case CollectorUnitAddress:
        flags_.ServiceRunning = false;
        postToWorkstation(WM_COLLECTOR, ReplyUnitAddress, collectorUnitAddress(lParam));
        return;
    case CollectorDeleteMeter: {
        // Any result but 0 is reported as -1. The break leads to endServiceCommand, so paused
        // polling goes on after the reply.
        const int r = services_->deleteMeterArchive(static_cast<qint32>(lParam));
        postToWorkstation(WM_COLLECTOR, ReplyMeterDeleted, r == 0 ? 0 : -1);
        break;
    }
    case CollectorClearFlash: {
        const int r = services_->clearCollectorFlash();
        postToWorkstation(WM_COLLECTOR, ReplyFlashCleared, r == 0 ? 0 : -1);
        break;
    }
    default:
        flags_.ServiceRunning = false;
        return;
    }
    endServiceCommand();
}

void ExchangeEngine::noteRvlListRequest(qint64 wParam, qint64 lParam)
{
    // Only a message with both parameters zero counts as the request; others are ignored.
    if (wParam == 0 && lParam == 0)
        flags_.RvlListRequested = true;
}

void ExchangeEngine::setArchivePeriod(qint64 wParam, qint64 lParam)
{
    flags_.ArchivePeriod = ArchivePeriod::decode(wParam, lParam);
}

void ExchangeEngine::takeVisCredentials(const QByteArray &data)
{
    visCredentials_.updateFrom(VisCredentials::parse(data));
    // The log tells only that the data changed, never the data itself.
    logLine(QString());
    logLine(QStringLiteral("Были обновлены данные для аутентификации в ВИС МВИТУ"));
    logLine(QString());
}

} // namespace exchange
