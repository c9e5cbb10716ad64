/*
 * Carries the workstation from default values to its first view, each step working on the shared
 * WorkstationState. run() calls the private steps in a set order: the settings give the password,
 * the module paths and the database path, the open connection gives the meter rows, and those are
 * in state_.meters before the views are built. A refused password or module check ends the run as
 * Declined, a database failure as Failed with its text.
 */
#include "workstation/core/startupsequence.h"

#include "database/dispatcherdb.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "workstation/core/alarms.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/leftovertemps.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationini.h"
#include "workstation/core/workstationstate.h"

#include <QMutexLocker>
#include <QSqlDatabase>

namespace ws {

const QString StartupSequence::WrongPasswordText = QStringLiteral("Введен неправильный пароль");
const QString StartupSequence::ModulesMissingText = QStringLiteral(
    "   Для работы программы необходимо указать расположение модулей.\n"
    "Один или несколько модулей не указан или не может быть найден. Найти?");
const QString StartupSequence::NoRecordsText = QStringLiteral("Нет записей");
const QString StartupSequence::NoRecordsCaption = QStringLiteral("dfads");

StartupSequence::StartupSequence(WorkstationState &state, StartupHost &host, ViewsSeam &views,
                                 ExchangeSeam &exchange)
    : state_(state), host_(host), views_(views), exchange_(exchange)
{
}

StartupResult StartupSequence::run()
{
    putStartingValues();
    FillSchemeSeedRows(state_.tables);
    readSettings();
    if (!askPassword()) {
        // The prompt can also come back false because the window is closing; then no wrong
        // password message is shown.
        if (host_.closeRequested())
            return {StartupOutcome::Declined, QString()};
        prompter().message(kMainCaption, WrongPasswordText, Prompter::Critical);
        return {StartupOutcome::Declined, WrongPasswordText};
    }
    sayRepeatedSections();
    if (!checkModules())
        return {StartupOutcome::Declined, QString()};
    // Set before the database is opened, so a run that ends as Failed leaves it true, while a
    // Declined one never gets here.
    state_.StartupComplete = true;
    state_.RefilterRequest = false;
    removeWorkstationLeftovers(state_);   // of a run that was killed while it wrote

    QString error;
    if (!openDatabase(&error))
        return {StartupOutcome::Failed, error};
    host_.setUpGrids();
    if (!loadStateRecords(&error))
        return {StartupOutcome::Failed, error};
    buildViews();
    return {};
}

void StartupSequence::putStartingValues()
{
    state_.OptionsFromMain = true;
    state_.OptionsTabMask = 0xFFFF;
    // One clock reading serves all three fields, so the hour and minute cannot come from different
    // moments.
    state_.startTime = currentClock().now();
    state_.StartHour = state_.startTime.time().hour();
    state_.StartMinute = state_.startTime.time().minute();
    state_.LastDownloadHour = 100;
    state_.LastDownloadDay = 100;
    state_.ObjectsChanged = true;
    state_.RefilterRequest = false;
}

void StartupSequence::readSettings()
{
    WorkstationIni::load(state_.settingsPath, state_.programDir, state_.settings, state_.tables);
    host_.applySettings(state_);
}

void StartupSequence::sayRepeatedSections()
{
    // A second [ComPorts] appended by hand would otherwise be ignored without a word.
    const QString text = repeatedSectionsText(IniFile(state_.settingsPath));
    if (!text.isEmpty())
        prompter().message(kMainCaption, text, Prompter::Warning);
}

bool StartupSequence::askPassword()
{
    const QString stored = state_.settings.sn.Identificator;
    // With no password stored nobody is asked, and PasswordAccepted stays as it was.
    if (stored.isEmpty()) {
        host_.buildAboutBoxUnseen();
        return true;
    }
    state_.PasswordPromptMode = true;
    state_.PasswordAccepted = false;
    state_.PasswordAccepted = host_.promptPassword(
        [stored](const QString &typed) { return verifyStartupPassword(stored, typed); });
    state_.PasswordPromptMode = false;
    return state_.PasswordAccepted;
}

bool StartupSequence::checkModules()
{
    // Ends in three ways: no module missing, the question not answered with Yes, or no dialog to
    // show. After the dialog the paths are taken from the settings and checked again, so leaving
    // it without a change brings the same question back.
    for (;;) {
        state_.MissingModulesMask =
            checkModulePaths(state_.programDir, modulePathTexts(state_.settings.names), true);
        if (state_.MissingModulesMask == 0)
            return true;
        host_.bringToFront();
        if (prompter().message(kMainCaption, ModulesMissingText, Prompter::Information, Prompter::YesNo)
            != Prompter::Yes)
            return false;
        // Narrowed for this dialog only; the full mask is restored before `shown` is tested, so
        // both ways on from here leave 0xFFFF.
        state_.OptionsTabMask = 2;
        const bool shown = host_.runModuleSettings();
        state_.OptionsTabMask = 0xFFFF;
        if (!shown)
            return false;
    }
}

bool StartupSequence::openDatabase(QString *error)
{
    state_.DatabasePath = state_.settings.names.Baz;
    state_.controlMaskPath = ControlMaskFile::pathForDatabase(state_.resolvedDatabasePath());
    const dispatcherdb::OpenResult opened =
        dispatcherdb::open(state_.resolvedDatabasePath(), state_.connectionName);
    if (!opened.ok) {
        *error = opened.error;
        return false;
    }
    // The false argument keeps Qt from opening the connection itself; open() above has done that.
    QSqlDatabase db = QSqlDatabase::database(state_.connectionName, false);
    return dispatcherdb::ensureSchemaAndSeed(db, error);
}

bool StartupSequence::loadStateRecords(QString *error)
{
    // The mask file is opened before the tables are read, as the stored order of
    // messages has it; its entries are matched to the rows below.
    const ControlMaskFile::Contents maskFile = ControlMaskFile::load(state_.controlMaskPath);
    // A mask file error is shown but does not end the start-up; only a failed read of the rows
    // does.
    if (!maskFile.error.isEmpty())
        prompter().message(kApplicationTitle, maskFile.error);

    std::vector<MeterSourceRow> rows;
    const MeterStateReader reader(QSqlDatabase::database(state_.connectionName, false));
    if (!reader.readRows(rows, error))
        return false;
    if (rows.empty())
        prompter().message(NoRecordsCaption, NoRecordsText, Prompter::NoIcon, Prompter::OkOnly);

    MeterStateSets &m = state_.meters;
    // Taken only after the messages and the database read, so that nobody waits for the lock while
    // a message box is open. It is held to the end of the method, so another thread that takes it
    // finds shown, work and masks filled together.
    QMutexLocker locker(&m.lock);
    m.resize(int(rows.size()));
    m.masks = ControlMaskFile::masksFor(maskFile, keysOf(rows));
    m.controlMaskCount = m.meterCount();
    FillMeterStates(m.shown, rows, m.masks, alarmSettingsOf(state_.settings), /*firstFill=*/true);
    m.work = m.shown;
    return true;
}

void StartupSequence::buildViews()
{
    const WorkstationSettings &s = state_.settings;
    views_.BuildObjectList(s.table.SlctRow, true);
    views_.FillFilterCombos(false);
    views_.BuildObjectList(s.table.SlctRow, false);
    host_.applyGroupViewAndTabs();
    views_.RestoreTabCaptions();
    views_.BuildObjectList(s.table.SlctRow, false);
    host_.createProgressGauge();
    // A View outside 0 to 2 calls no show method.
    switch (s.table.View) {
    case 1: views_.showTableView(); break;
    case 0: views_.showMapView(); break;
    case 2: views_.showSchemesView(); break;
    default: break;
    }
    exchange_.ListComPorts();
    state_.ObjectsChanged = true;
    // With F_obmen set, a map named city.map is asked for as "city.map /d"; an empty name loads
    // nothing.
    if (!s.names.Map.isEmpty())
        views_.LoadMap(s.obmen.F_obmen ? s.names.Map + QStringLiteral(" /d") : s.names.Map);
}

} // namespace ws
