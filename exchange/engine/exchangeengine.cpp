/*
 * Builds the exchange engine, starts it, keeps its database connection and port map current, and
 * takes it down. The constructor only connects timers, link callbacks and write listeners. start()
 * then reads the settings, opens the database, fills the object cache from the table and switches
 * polling on. While it runs, texts pass through logLine and setStatusText to the window's signals,
 * and writes pass through writes_, which holds back those that meet a lock. shutdown() saves the
 * settings and stops the work, while the connection stays open until closeDatabase() or the
 * destructor. The cancel functions are called from the window's thread and reach the worker
 * through atomics and the stop flag.
 */
#include "exchange/engine/exchangeengine.h"

#include "database/dispatcherdb.h"
#include "exchange/engine/archivetemps.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "protocol/dumptemps.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <utility>

namespace exchange {

// The engine's log sink: lines go to the memo, trace text to the trace file.
class ExchangeEngine::Log : public ExchangeLog {
public:
    explicit Log(ExchangeEngine &engine) : engine_(engine) {}
    void logLine(const QString &text) override { engine_.logLine(text); }
    void writeLog(const QString &text) override { engine_.traceFile_.write(text); }

private:
    ExchangeEngine &engine_;
};

namespace {
// Relative, so openDatabase resolves it against the archive folder: with "/opt/Veltrano/Arhiv/" it
// becomes "/opt/Veltrano/Arhiv/DataBase/ZoveZuve.db".
const QString DefaultDatabase = QStringLiteral("DataBase/ZoveZuve.db");

// The folder the program makes current at start: "../Veltrano/Arhiv/" beside the
// folder it was started in, when that exists.
QString startArchiveFolder(const QString &startFolder)
{
    // Started in "/opt/Exchange", the candidate is "/opt/Veltrano/Arhiv"; when that is not a
    // folder, the start folder itself is used. openDatabase appends relative paths directly to the
    // result, so it must end in '/'.
    const QString candidate = QDir::cleanPath(startFolder + QStringLiteral("/../Veltrano/Arhiv"));
    const QString folder = QFileInfo(candidate).isDir() ? candidate : QDir::cleanPath(startFolder);
    return folder + QLatin1Char('/');
}

// Qt finds connections by name across the whole process, so each engine takes a new number; two
// engines sharing a name would replace each other's connection. It is a plain int, so engines must
// not be constructed on two threads at once.
int connectionCounter = 0;
// How often the program that paused polling is looked for.
constexpr int PauseOwnerCheckMs = 1000;
} // namespace

QString trayTip(int state)
{
    switch (state) {
    case TrayRunning: return QStringLiteral("Обмен включен");
    case TrayArchive: return QStringLiteral("Чтение архива");
    default: return QStringLiteral("Обмен отключен");
    }
}

// link_ takes *log_, so log_ has to stay declared before it. The callbacks given to writes_ run
// only when a write needs them, by which time connectionName_ is set. The timers are children of
// the engine, so moving it to another thread takes them along.
ExchangeEngine::ExchangeEngine(const EngineConfig &config, QObject *parent)
    : QObject(parent),
      config_(config),
      log_(std::make_unique<Log>(*this)),
      link_(*log_, this),
      pollTimer_(this),
      exportTimer_(this),
      pauseOwnerTimer_(this),
      writes_([this] { return database(); }, [this](const QString &line) { logLine(line); }, this)
{
    connectionName_ = QStringLiteral("divivororur-%1").arg(++connectionCounter);
    // Named as the window's timers were, so that a test finds them as it finds widgets.
    pollTimer_.setObjectName(QStringLiteral("Timer1"));
    exportTimer_.setObjectName(QStringLiteral("Timer3"));
    pollTimer_.setSingleShot(false);
    pollTimer_.setInterval(10000);
    exportTimer_.setInterval(60000);
    connect(&pollTimer_, &QTimer::timeout, this, &ExchangeEngine::runPollingCycle);
    // The status bar says the database cannot be written until a write succeeds again;
    // the workstation hears which heat system's results are not written, and when they
    // are again, so that it does not show that heat system's last values as current.
    writes_.setWritableListener([this](bool writable, const QString &text) {
        setStatusText(1, writable ? QStringLiteral(" ") : text);
    });
    writes_.setKeyListener([this](const QString &key, bool written) {
        // A key that belongs to no heat system gives 0, and the workstation is told nothing about
        // it.
        if (const int code = heatSystemOfWriteKey(key))
            postToWorkstation(protocol::WM_LINK_STATE, code,
                              written ? protocol::LinkDatabaseWrittenAgain : protocol::LinkDatabaseNotWritten);
    });
    connect(&exportTimer_, &QTimer::timeout, this, &ExchangeEngine::runExportTick);
    pauseOwnerTimer_.setInterval(PauseOwnerCheckMs);
    connect(&pauseOwnerTimer_, &QTimer::timeout, this, &ExchangeEngine::checkPauseOwner);
    // The link asks through these callbacks instead of holding copies, so a stop or a mode change
    // shows at its next question.
    link_.pollingEnabled = [this] { return pollingEnabled(); };
    link_.archiveMode = [this] { return flags_.ArchiveMode; };
    link_.stopRequested = [this] { return flags_.StopRequested.requested(); };
    poster_ = config.poster;
    if (!poster_) {
        // The window is named by class and caption in each post; no handle is kept that could go
        // stale when the workstation restarts.
        poster_ = [](quint32 msg, qint64 w, qint64 l) {
            winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                                QString::fromUtf8(protocol::WorkstationCaption), msg, w, l);
        };
    }
}

// Also covers an engine destroyed without shutdown(). Kept writes need the connection, so they are
// tried before it closes, and their log lines still find memo_ alive because members are destroyed
// only after this body.
ExchangeEngine::~ExchangeEngine()
{
    pollTimer_.stop();
    exportTimer_.stop();
    writes_.writeKeptBeforeClose();
    traceFile_.close();
    dispatcherdb::close(connectionName_);
}

// A family outside 0..2 is ignored. The poller is not owned: it must outlive its use here or be
// replaced with nullptr.
void ExchangeEngine::setFamilyPoller(int family, FamilyPoller *poller)
{
    if (family >= 0 && family < 3)
        pollers_[family] = poller;
}

void ExchangeEngine::setServiceCommands(ServiceCommands *commands)
{
    services_ = commands ? commands : &noServices_;
}
void ExchangeEngine::setImpulseInputControl(ImpulseInputControl *control) { inputs_ = control; }
void ExchangeEngine::setRegionalExport(RegionalExport *exporter) { export_ = exporter; }

ExchangeLog &ExchangeEngine::log() { return *log_; }

QSqlDatabase ExchangeEngine::database()
{
    // With false, Qt does not try to open a closed connection here, so the handle returned may be
    // closed. Qt allows a connection to be used only on the thread it belongs to.
    return QSqlDatabase::database(connectionName_, false);
}

WriteOutcome ExchangeEngine::writeToDatabase(const QString &key, DatabaseWrite write, QString *error)
{
    return writes_.write(key, std::move(write), error);
}

void ExchangeEngine::postToWorkstation(quint32 msg, qint64 wParam, qint64 lParam)
{
    if (poster_)
        poster_(msg, wParam, lParam);
}

void ExchangeEngine::setStatusText(int panel, const QString &text)
{
    if (panel == 1) {
        messageText_ = text;
        Q_EMIT messageTextChanged(text);
    } else if (panel == 2) {
        // Panel 2 has no signal of its own here: the text lives in Progress, where the window
        // picks it up. Other panel numbers are ignored.
        flags_.Progress.setText(text);
    }
}

QString ExchangeEngine::statusText(int panel) const
{
    return panel == 1 ? messageText_ : panel == 2 ? flags_.Progress.text() : QString();
}

void ExchangeEngine::logLine(const QString &text)
{
    // A view that follows both signals stays equal to the memo: it adds the new line, then removes
    // its first one when the memo dropped a line.
    const bool dropped = memo_.append(text);
    Q_EMIT logLineAdded(text);
    if (dropped)
        Q_EMIT logFirstLineDropped();
}

// The order matters. The archive folder is set before openDatabase, which resolves relative paths
// against it; openDatabase fills the table that loadObjects reads; and the exchange mode is set
// before startOrStop, so that it starts polling and not an archive read. A second call does
// nothing.
void ExchangeEngine::start()
{
    if (started_)
        return;
    started_ = true;
    QString iniUnreadable;
    settings_ = ExchangeSettings::read(config_.iniPath, &iniUnreadable);
    reloadComPorts();
    log_->DebugBits = settings_.DebugBits;
    link_.answerTurns = settings_.AnswerCycles;
    // Bit 2 asks for the trace file; the partly checked debug box sets it as part of 3, the
    // checked one (1) does not.
    if (settings_.DebugBits & 2)
        traceFile_.open(config_.traceFilePath, currentClock().now());
    if (!iniUnreadable.isEmpty()) {
        // The program runs on defaults: the operator learns why now, not at close.
        logLine(iniUnreadable);
        // Remembers who opened the file: one opened only for this message is closed again, one
        // opened for tracing stays open.
        const bool traceOpen = traceFile_.isOpen();
        if (traceOpen || traceFile_.open(config_.traceFilePath, currentClock().now())) {
            traceFile_.write(iniUnreadable + QLatin1Char('\n'));
            if (!traceOpen)
                traceFile_.close();
        }
    }
    // A second [ComPorts] appended by hand is not read: the log says so.
    if (const QString repeated = repeatedSectionsText(IniFile(config_.iniPath)); !repeated.isEmpty())
        logLine(repeated);
    archiveFolder_ = startArchiveFolder(config_.startFolder);
    // No read of this engine has begun yet, so the removal cannot take a dump file one of its own
    // reads is using.
    protocol::removeAllStaleDumpTemps(archiveReadFolders(archiveFolder_, config_.programFolder));
    periodText_ = QString::number(settings_.Period);
    openDatabase();
    loadObjects();
    exportTimer_.start();
    setMode(ModeExchange);
    startOrStop();
    postToWorkstation(protocol::WM_LINK_STATE, 0, protocol::LinkStarted);
}

void ExchangeEngine::openDatabase()
{
    QString path = config_.commandLineTail.isEmpty() ? DefaultDatabase : config_.commandLineTail;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isRelative())
        path = QDir::cleanPath(archiveFolder_ + path);
    const dispatcherdb::OpenResult r = dispatcherdb::open(path, connectionName_);
    databaseOpen_ = r.ok;
    if (r.ok) {
        lastDatabaseError_.clear();
        // WAL keeps the file consistent; a power cut loses at most the last commits, which the next cycle rewrites.
        QSqlQuery(database()).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        table_.requery(database());
        return;
    }
    // requeryTables tries to open again each time it is called, so the same error is reported
    // once, until its text changes or an opening succeeds.
    if (r.error == lastDatabaseError_)
        return;
    lastDatabaseError_ = r.error;
    const QString text = QStringLiteral("Ошибка открытия базы данных ") + path
        + QStringLiteral(": ") + r.error;
    logLine(text);
    setStatusText(1, text);
}

void ExchangeEngine::reloadComPorts()
{
    IniFile ini(config_.iniPath);
    if (!ini.reload())
        return;   // the map read last stays
    const ComPortMap fresh(ini);
    // A port whose device changed is closed; its next open takes the new device.
    for (int n = 1; n < MeterLink::PortCount; ++n) {
        // Compared while the link still holds the old map, which the assignment below replaces.
        // Ports whose device is unchanged stay open.
        if (link_.isPortOpen(n) && fresh.devicePath(n) != link_.comPortMap().devicePath(n))
            link_.closePort(n);
    }
    link_.comPortMap() = fresh;
}

void ExchangeEngine::requeryTables()
{
    reloadComPorts();
    if (!databaseOpen_) {
        // The reopening uses the same connection name, so the failed connection is removed first.
        // openDatabase requeries the table itself, hence the return after it.
        dispatcherdb::close(connectionName_);
        openDatabase();
        return;
    }
    QString error;
    if (!table_.requery(database(), &error) && error != lastDatabaseError_) {
        lastDatabaseError_ = error;
        logLine(QStringLiteral("Ошибка чтения базы данных: ") + error);
    }
}

void ExchangeEngine::loadObjects()
{
    cache_.load(table_.rows());
    Q_EMIT treeRebuilt();
}

void ExchangeEngine::checkObjectCache()
{
    if (cache_.differs(table_.rows(), [this] { return pollingEnabled(); }))
        loadObjects();
}

void ExchangeEngine::showPollResult(const ObjectRow &row, int result)
{
    for (int index : cache_.showPollResult(row, result))
        Q_EMIT treeNodeChanged(index);
}

// Does nothing before start() or on a second call. The trace file is closed only after a failed
// settings write has been recorded in it.
void ExchangeEngine::shutdown()
{
    if (shutDown_ || !started_)
        return;
    shutDown_ = true;
    QString error;
    if (!settings_.write(config_.iniPath, &error)) {
        logLine(error);
        traceFile_.write(error + QLatin1Char('\n'));
        showMessage(error);
    }
    traceFile_.close();
    services_->freeUnitList();
    // While something runs, the Start action is a stop, so this cannot start anything.
    if (flags_.ExchangeRunning)
        startOrStop();
    // No timer of the engine stays on: it goes back to the window's thread, which would
    // have to take the running ones over.
    pollTimer_.stop();
    exportTimer_.stop();
    pauseOwnerTimer_.stop();
    // Comes after the stop, so that writes kept by the last cycle get their final try too. The
    // connection stays open for closeDatabase().
    writes_.writeKeptBeforeClose();
    cache_.clear();
}

void ExchangeEngine::closeDatabase()
{
    writes_.writeKeptBeforeClose();
    dispatcherdb::close(connectionName_);
    databaseOpen_ = false;
}

void ExchangeEngine::setTrayState(int state)
{
    Q_EMIT trayStateChanged(state);
}

void ExchangeEngine::refreshStartEnabled()
{
    // During polling the link is in use, but the button must stay enabled because it then means
    // stop. During a search with no run going on it is disabled until the link is free.
    const bool enabled = flags_.ExchangeRunning || !flags_.linkInUse();
    if (enabled == startEnabled_)
        return;
    startEnabled_ = enabled;
    Q_EMIT startEnabledChanged(enabled);
}

// ArchiveMode must be set before the call, since it decides whether ArchiveRead or Polling is
// published. A repeated true keeps the run already begun, and std::exchange clears engineRun_ so
// that the same run is not ended twice. runNumber_ grows on every call, even a repeated one.
void ExchangeEngine::setRunning(bool running)
{
    // Polling on or an archive read is a run with a stop of its own.
    if (running && !flags_.ExchangeRunning)
        engineRun_ = flags_.StopRequested.begin();
    else if (!running)
        flags_.StopRequested.end(std::exchange(engineRun_, 0));
    flags_.ExchangeRunning = running;
    runningNow_.store(int(!running ? Running::Nothing : flags_.ArchiveMode ? Running::ArchiveRead : Running::Polling));
    ++runNumber_;
    refreshStartEnabled();
    Q_EMIT runningChanged(running);
}

void ExchangeEngine::setPeriodText(const QString &text)
{
    periodText_ = text;
    Q_EMIT periodTextChanged(text);
}

void ExchangeEngine::setArchiveMeterText(const QString &text)
{
    archiveMeterText_ = text;
    Q_EMIT archiveMeterTextChanged(text);
}

void ExchangeEngine::showMessage(const QString &text)
{
    prompter().message(QStringLiteral("Программа обмена"), text, Prompter::NoIcon,
                       Prompter::OkOnly);
}

// Sends no periodTextChanged, unlike setPeriodText, because the text comes from the box itself.
// "15" sets Period to 15; "1x" shows the message and Period keeps its last value, though
// periodText_ holds what was typed.
void ExchangeEngine::applyPeriodText(const QString &text)
{
    periodText_ = text;
    if (text.isEmpty())
        return; // being retyped; Start makes an empty period 1
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        settings_.Period = value;
    else
        showMessage(QStringLiteral("Error change 't_period'"));
}

void ExchangeEngine::applyAnswerCyclesText(const QString &text)
{
    if (text.isEmpty())
        return;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) {
        // The setting is what shutdown() saves; the link's copy makes the new value count at once.
        settings_.AnswerCycles = value;
        link_.answerTurns = value;
    } else {
        showMessage(QStringLiteral("Error change 't_answer'"));
    }
}

void ExchangeEngine::setDebugLevel(Qt::CheckState state)
{
    const int bits = state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 3 : 0;
    log_->DebugBits = bits;
    settings_.DebugBits = bits;
}

quint64 ExchangeEngine::cancelRunningWork()
{
    // Read before the stop is asked for. If run 7 ends right after this line, the caller still
    // gets 7 while runNumber_ is already 8, so startByOperator(7) drops the queued Start instead
    // of beginning new work.
    const quint64 run = runNumber_.load();
    if (runningNow() != Running::Nothing)
        flags_.StopRequested.stopRunning();
    return run;
}

void ExchangeEngine::cancelForClose()
{
    // Set before the stop, so that work ended by it already finds closing() true and starts
    // nothing more.
    closeAsked_.store(true);
    flags_.StopRequested.stopForClose();
}

// Null for a family outside 0..2 and for one with no poller plugged in, so callers must check the
// result.
FamilyPoller *ExchangeEngine::pollerFor(int family) const
{
    return family >= 0 && family < 3 ? pollers_[family] : nullptr;
}

} // namespace exchange
