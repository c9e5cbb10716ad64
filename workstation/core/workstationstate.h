#pragma once
// The workstation's state that outlives the start-up: settings, tables, state
// records and the flags that the start-up, the close and the other parts share.
#include "workstation/core/globaltables.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/workstationsettings.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ws {

// "Вельтрано": the main window's caption (the peers find it by it) and the caption of
// the workstation's message boxes that name one.
extern const QString kMainCaption;
extern const QString kApplicationTitle;  // "Вельтрано 3.0": caption of plain messages
extern const QString kSingleInstanceName;// "Morvesta"

// The main window's status-bar panels by what they carry.
enum StatusPanel : int {
    // StatusPanel2: the link with the exchange program, fast monitoring, the monitoring
    // pass's errors and the archive reading's progress and result.
    LinkStatusPanel = 2,
};

struct WorkstationState {
    explicit WorkstationState(const QString &programDir, const QString &settingsPath,
                              GlobalTables &tables = mainTables());

    QString programDir;
    QString settingsPath;
    // A folder of its own for decoded tables and report settings instead of the
    // program folder's Temp (a command-line tool running beside the workstation).
    QString workFolder;
    QString connectionName = QStringLiteral("veltrano");
    GlobalTables &tables;
    WorkstationSettings settings;
    MeterStateSets meters;

    // Start-up.
    bool StartupComplete = false;
    bool BulkUpdate = false;
    bool PasswordPromptMode = false;
    bool PasswordAccepted = false;
    unsigned MissingModulesMask = 0;
    int OptionsTabMask = 0xFFFF;
    bool OptionsFromMain = true;
    QString DatabasePath;        // [Names] Baz as stored
    QString controlMaskPath;     // resolved
    QString ProgramVersionText;
    QDateTime startTime;
    int StartHour = 0;
    int StartMinute = 0;

    // Shared with the exchange-program control, monitoring and the views.
    bool ExchangeStartedByUs = false;
    bool ExchangeWindowFound = false;
    // The exchange program was there and has gone (ended, killed, its window closed):
    // nobody polls the meters until it is back.
    bool ExchangeGone = false;
    // The exchange program runs with its polling switched off ("Стоп!", its search
    // panel): the values shown are not refreshed until it polls again.
    bool ExchangePollingOff = false;
    // The heat systems (Код_сч) whose poll results the exchange program cannot write to
    // the database: their rows show no values as current until they are written again.
    QSet<int> ExchangeNotWrittenKeys;
    bool HelpOpened = false;
    bool DbOperationPending = false;
    bool DbPostDone = false;
    bool MonitorPassDone = false;
    bool AlarmWindowShown = false;
    int ExchangeLinkState = 0;
    bool ObjectEditorOpen = false;
    bool DialogAccepted = false;      // the object editor closed with a save
    bool RvlListPending = false;
    int AlarmStateCount = 0;
    bool ArchiveReadActive = false;
    bool ReadingWindowShown = false;
    bool ArchiveReloaded = false;
    bool RefilterRequest = false;
    // The next refresh rebuilds the object list (set until the first pass is shown).
    bool RebuildListRequest = true;
    bool ObjectsChanged = true;
    int LastDownloadHour = 100;
    int LastDownloadDay = 100;
    bool AutoDownloadRunning = false;
    bool AutoDownloadRepeat = false;

    // Meter number and device type of the meter selected on the scheme page (the
    // archive decoding sets them for the dump it decodes).
    QString ArchiveMeterNumber;
    QString ArchiveModelName;

    // The archive reading window as the meter search and the collector dialogue use it.
    int ArchiveReadSingle = 0;
    bool ArchiveReadAll = false;
    bool ArchiveReadPaused = false;
    int ReadListRow = 0;
    int ReadListPrevRow = 0;
    int CollectorListRow = 0;
    // The archive requests: meter number of the last request (in every progress
    // text), and a stop of the automatic download whose result shows no message.
    int ArchiveRequestNumber = 0;
    bool QuietArchiveStop = false;

    // ListComPorts: "Без обмена", "ETHERNET", then the serial ports that can be opened.
    QStringList ComPortList;

    // The database file as a local path.
    QString resolvedDatabasePath() const;
    // Where dumps are decoded and report settings kept: workFolder, else programDir/Temp.
    QString tempFolder() const;
};

} // namespace ws
