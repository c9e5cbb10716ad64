#pragma once
// The exchange program's engine: the object cache and tree, the Start action, the
// polling cycle on the poll timer, the export tick frame on the export timer, and the
// handlers of the window messages. It holds no widget; the window shows its state
// through the signals below and forwards the operator's actions to it.
#include "exchange/engine/exchangecontext.h"
#include "exchange/engine/exchangesettings.h"
#include "exchange/engine/logmemo.h"
#include "exchange/engine/objecttable.h"

#include "platform/messagebus.h"
#include "platform/processalive.h"
#include "protocol/messages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace exchange {

// Posts a message to the workstation's window.
using WorkstationPoster = std::function<void(quint32 msg, qint64 wParam, qint64 lParam)>;

struct EngineConfig {
    QString iniPath;          // ExchangeIni
    QString commandLineTail;  // the database path as given; empty: the default
    QString startFolder;      // current folder at start
    QString programFolder;    // the executable's folder
    QString traceFilePath;    // caption + ".txt" in the program's folder
    WorkstationPoster poster; // where posts to the workstation go; the message bus when empty
};

// The mode box (ComboBox3).
enum ExchangeModeIndex : int { ModeExchange = 0, ModeArchive = 1 };

// Tray states: icon and tip text.
enum TrayState : int { TrayStopped = 0, TrayRunning = 1, TrayArchive = 2 };
QString trayTip(int state);

class ExchangeEngine : public QObject, public ExchangeContext {
    Q_OBJECT
public:
    explicit ExchangeEngine(const EngineConfig &config, QObject *parent = nullptr);
    ~ExchangeEngine() override;

    // --- Plug-ins (not owned) ---
    void setFamilyPoller(int family, FamilyPoller *poller);
    // None (nullptr): no search and no collector (NoServiceCommands).
    void setServiceCommands(ServiceCommands *commands);
    void setImpulseInputControl(ImpulseInputControl *control);
    void setRegionalExport(RegionalExport *exporter);

    // --- Life cycle ---
    // Construction steps of the main window: settings, trace file, database, cache and
    // tree, polling on, WM_LINK_STATE (0, 1). The export timer starts ticking.
    void start();
    // The close steps (FormClose); runs once.
    void shutdown();
    // The engine's database connection ends (after shutdown, on the engine's thread).
    void closeDatabase();

    // --- ExchangeContext ---
    MeterLink &link() override { return link_; }
    ExchangeLog &log() override;
    WorkerState &flags() override { return flags_; }
    QSqlDatabase database() override;
    WriteOutcome writeToDatabase(const QString &key, DatabaseWrite write, QString *error) override;
    // The poll timer runs and no stop is on its way to the running cycle.
    bool pollingEnabled() const override { return pollTimer_.isActive() && !flags_.StopRequested; }
    void postToWorkstation(quint32 msg, qint64 wParam, qint64 lParam) override;
    void setStatusText(int panel, const QString &text) override;
    QString statusText(int panel) const override;
    QString archiveFolder() const override { return archiveFolder_; }
    void showWindow() override { Q_EMIT showWindowRequested(); }

    // --- The operator's actions, the timers and the window messages ---
    // The Start action: stops what runs; otherwise starts polling, or in archive mode
    // reads the chosen meter's archive.
    void startOrStop();
    // The operator's Start as the window gave it while run `run` (runNumber()) was
    // shown: the Start action, unless that run has ended or another has begun since
    // (a stop that its cancel already ended, a start that came too late).
    void startByOperator(quint64 run);
    // The quit of the workstation's command: polling stops and the window closes.
    void requestQuit();
    bool linkInUse() const { return flags_.linkInUse(); }

    // --- From the window's thread, while the engine runs on its worker ---
    // What runs, as the worker last published it.
    enum class Running { Nothing, Polling, ArchiveRead };
    Running runningNow() const { return Running(runningNow_.load()); }
    // What holds the link this moment, as the worker publishes it: a search or a
    // collector command that arrives meanwhile is answered busy.
    enum class LinkWork { Nothing, PollingCycle, Other };
    LinkWork linkWorkNow() const { return LinkWork(linkWork_.load()); }
    // Changes whenever a run (polling, an archive read) starts or ends.
    quint64 runNumber() const { return runNumber_.load(); }
    // "Стоп!": the running work ends at its next exchange; returns the run it stopped
    // (or the one shown when nothing ran), for the Start action queued after it.
    quint64 cancelRunningWork();
    // The close: running work ends at its next exchange and nothing starts again.
    void cancelForClose();
    // A message as it arrives on the window's thread: its stop of running work (a stop,
    // a pause of polling, the close) acts at once; the rest is returned to run on the
    // worker as a queued call.
    std::function<void()> takeMessage(const winmsg::Message &m);
    // The poll timer's tick (Timer1): one polling cycle over the object list.
    void runPollingCycle();
    // The export timer's tick (Timer3): the frame of one regional export pass.
    void runExportTick();
    // The mode box: ModeExchange or ModeArchive.
    void setMode(int index);
    // The tree node the operator clicked: the meter (and family) of the next archive read.
    void selectArchiveMeter(int selectedNode);
    // The period box as typed (seconds between cycles) and the answer box (cycles
    // to wait for an answer): a whole number is taken, anything else is reported.
    void applyPeriodText(const QString &text);
    void applyAnswerCyclesText(const QString &text);
    // The debug box: unchecked 0, checked 1, partly checked 3 (the log's DebugBits).
    void setDebugLevel(Qt::CheckState state);

    // Window messages: `handleMessage` runs sent messages at once and queues posted
    // ones to the engine's event loop; `dispatchMessage` runs any of them at once,
    // through the handler of its message. The program's window takes each message
    // through `takeMessage` and runs the rest on the worker through `dispatchMessage`.
    qint64 handleMessage(const winmsg::Message &m);
    qint64 dispatchMessage(const winmsg::Message &m);
    // WM_EXCHANGE_PAUSE: lParam PausePolling or ResumePolling.
    void pauseOrResumePolling(qint64 wParam, qint64 lParam);
    // WM_ARCHIVE_READ: an archive read of meter lParam, or one of the commands coded
    // in wParam (quit, Start, priority polling).
    void answerArchiveRequest(qint64 wParam, qint64 lParam);
    // WM_METER_SEARCH: the search over every port for a meter that answers.
    void searchMeter(qint64 wParam, qint64 lParam);
    // WM_COLLECTOR: collector command wParam with its argument lParam.
    void runCollectorCommand(qint64 wParam, qint64 lParam);
    // WM_RVL_LIST: the next Dravel poll asks its adapter for the РВ-Л list.
    void noteRvlListRequest(qint64 wParam, qint64 lParam);
    // WM_ARCHIVE_DATES: the period of the next archive read.
    void setArchivePeriod(qint64 wParam, qint64 lParam);
    // WM_COPYDATA: the login and password of the regional system.
    void takeVisCredentials(const QByteArray &data);

    // --- Operations the export and the readers share with the cycle ---
    // Reads the object list and the [ComPorts] map again (reopens a database that
    // failed to open).
    void requeryTables();
    void reloadComPorts();
    // Rebuilds the cache and tree when the object list changed.
    void checkObjectCache();
    // Failed writes of heat systems no longer in the object list are forgotten.
    void forgetWritesOfObjectsGone();
    // Sets the link settings and the port, modem call or network peer up for one row.
    enum class LinkSetup { Ready, PortFailed, DialFailed };
    LinkSetup setUpRowLink(const ObjectRow &row);
    // Resets the per-poll state of every family and polls the row; -1 when its
    // device type is not one of the polled families.
    int pollRow(const ObjectRow &row);
    // The tree icons of the row's nodes after its poll.
    void showPollResult(const ObjectRow &row, int result);
    // The row is written and shown as not answering.
    void markNoAnswer(const ObjectRow &row);
    // The link settings become the link of the meter's first row; false when the list
    // has no such meter (the link is then left as it was, and nothing may go out on it).
    bool useLinkOfMeter(qint32 number, int family);
    QString phoneOf(qint32 number, int family) const;
    // One archive read: the modem call when the link has one, the family's reader,
    // the hang-up.
    void readMeterArchive(qint32 number, int request);

    // --- State for the window and the tests ---
    const ExchangeSettings &settings() const { return settings_; }
    const ObjectTable &objectTable() const { return table_; }
    const ObjectCache &objectCache() const { return cache_; }
    QString periodText() const { return periodText_; }
    void setArchiveMeterText(const QString &text);
    bool startEnabled() const { return startEnabled_; }
    bool settingsEnabled() const { return !flags_.ExchangeRunning; }

    void logLine(const QString &text);

Q_SIGNALS:
    void logLineAdded(const QString &text);
    void logFirstLineDropped();
    void treeRebuilt();
    void treeNodeChanged(int index);
    void runningChanged(bool running);       // status panel 0 icon, Start caption and image
    // Status panel 1. Panel 2, the worker's progress, is the text of flags().Progress.
    void messageTextChanged(const QString &text);
    void trayStateChanged(int state);
    void startEnabledChanged(bool enabled);
    void modeChanged(int index);
    void archiveMeterTextChanged(const QString &text);
    void periodTextChanged(const QString &text);
    void showWindowRequested();
    void closeRequested();                   // the main window is to close, without asking

private:
    class Log;
    // What an archive request sets up before its read (options, collector link, folder).
    struct RequestSetup {
        protocol::ArchiveOptions options;
        bool collector = false;
        QString folder; // empty: the folder stays
    };

    void openDatabase();
    void loadObjects();
    void setTrayState(int state);
    // Start stops what runs at any time; it can start something only while the link
    // is free.
    void refreshStartEnabled();
    void setRunning(bool running);
    void setPeriodText(const QString &text);
    void hangUpIfCalling();
    void closePortsAfterPolling(const QString &logText);
    void startPolling();
    void stopRunning();
    void runArchiveRead();
    // One pass over the object list; in priority mode, passes that alternate the
    // priority meter with the other meters for as long as the mode lasts.
    void pollingPasses();
    void pollingPass(const QVector<ObjectRow> &rows);
    void cycleEnd();
    // The program is closing: nothing starts again.
    bool closing() const { return flags_.QuitRequested || closeAsked_.load(); }
    // The poll timer as an export tick found it; it is held back during the tick.
    struct HeldPollTimer {
        int interval = 0;
        bool wasEnabled = false;
        int remaining = -1;       // ms left to the next cycle when held; -1 when not running
        QElapsedTimer heldFor;    // since the hold
    };
    HeldPollTimer holdPollTimerBack();
    void givePollTimerBack(const HeldPollTimer &held);
    // A pause asked by another program lasts while that program runs: its process is
    // looked at every PauseOwnerCheckMs, and once it has ended, however it ended, the
    // pause ends as its resume would have ended it.
    void watchPauseOwner(qint64 pid);
    void checkPauseOwner();
    RequestSetup requestSetupFor(qint64 wParam, qint64 lParam) const;
    void applyRequestSetup(const RequestSetup &setup);
    // The commands that come as archive requests (quit, Start, priority polling):
    // true when the request was one of them and has been run.
    bool archiveRequestAllowed(qint64 wParam, qint64 lParam);
    bool runArchiveRequestCommand(qint64 wParam, qint64 lParam);
    // The read of a request, its result posted, and polling on again when the request
    // had stopped it or a service command had set the link.
    void runRequestedArchiveRead();
    // Pauses polling for a service command and marks it running.
    void beginServiceCommand();
    // A search or collector command asked for while the link was in use: answered busy;
    // asked for during a polling cycle, it leaves polling off until a later command.
    void answerServiceBusy(quint32 msg, bool duringCycle);
    bool endServiceCommand();
    // Finds the collector's port and reads its unit list; true when it was read (the
    // collector's link then stays set and polling stays paused), the count posted.
    bool readCollectorUnitList();
    // Address of unit `unit` (1-based) of the last list, -1 when there is none.
    qint64 collectorUnitAddress(qint64 unit) const;
    void showMessage(const QString &text);
    FamilyPoller *pollerFor(int family) const;

    EngineConfig config_;
    ExchangeSettings settings_;
    std::unique_ptr<Log> log_;
    MeterLink link_;
    WorkerState flags_;
    ObjectTable table_;
    ObjectCache cache_;
    LogMemo memo_;
    TraceFile traceFile_;
    QTimer pollTimer_;
    QTimer exportTimer_;
    QTimer pauseOwnerTimer_;
    ProcessIdentity pauseOwner_;
    WorkstationPoster poster_;
    FamilyPoller *pollers_[3] = {nullptr, nullptr, nullptr};
    NoServiceCommands noServices_;
    ServiceCommands *services_ = &noServices_; // never null
    ImpulseInputControl *inputs_ = nullptr;
    RegionalExport *export_ = nullptr;
    // The meter a search's link preset belongs to; 0 when the preset (a collector's)
    // serves any meter read through it.
    qint32 presetMeter_ = 0;

    QString connectionName_;
    DatabaseWrites writes_;
    bool databaseOpen_ = false;
    QString lastDatabaseError_;
    QString archiveFolder_;
    QString messageText_; // status panel 1
    bool startEnabled_ = true;
    QString periodText_;
    QString archiveMeterText_ = QStringLiteral(" ");
    int selectedNode_ = -1;
    // Kept for the program's life; the regional posting sends no credentials.
    protocol::VisCredentials visCredentials_;
    bool started_ = false;
    std::atomic<bool> shutDown_{false}; // looked at from the window's thread too
    // Published for the window's thread.
    std::atomic<int> runningNow_{int(Running::Nothing)};
    std::atomic<int> linkWork_{int(LinkWork::Nothing)};
    // Publishes the link's work for the time of one call on the worker.
    class LinkWorkScope {
    public:
        LinkWorkScope(std::atomic<int> &work, LinkWork kind) : work_(work), before_(work.exchange(int(kind))) {}
        ~LinkWorkScope() { work_.store(before_); }
        LinkWorkScope(const LinkWorkScope &) = delete;
        LinkWorkScope &operator=(const LinkWorkScope &) = delete;

    private:
        std::atomic<int> &work_;
        int before_;
    };
    std::atomic<quint64> runNumber_{0};
    std::atomic<bool> closeAsked_{false};
    bool pollingStopAnnounced_ = false;   // the workstation was told polling is off
    quint64 engineRun_ = 0;   // the run of polling or of an archive read (RunStop), 0 none
    std::atomic<quint64> cycleRun_{0};   // the run of the polling cycle going on, 0 none
};

} // namespace exchange
