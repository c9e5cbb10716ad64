/*
 * Runs the two operator actions that write the database to a backup set and read it back. Each
 * refuses while another database operation is pending, then asks, and does its work inside a
 * DatabaseWorkScope, whose end releases the shared flags and monitoring. The file work is
 * BackupFileSet's; what is left here is choosing folders, passing the control masks and turning
 * results into messages. A restore also rebuilds the meter records in memory before monitoring
 * resumes.
 */
#include "workstation/core/databackup.h"

#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "protocol/messages.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QDir>
#include <QMutexLocker>
#include <QSqlDatabase>

namespace ws {

const QString DataBackupActions::SaveQuestion = QStringLiteral(
    "Сохранение данных - это сохранение БД для последующего восстановления (Файл->Восстановить данные).\n"
    "Данная процедура предназначена для сохранения информации из БД перед обновлением программы.\n\n"
    "Запустить сохранение данных?");
const QString DataBackupActions::LoadQuestion = QStringLiteral(
    "Восстановление данных - это загрузка ранее сохраненной БД (Файл->Сохранить данные).\n"
    "Данная процедура предназначена для восстановления информации в БД после обновления программы.\n"
    "При этом текущие данные будут утеряны.\n\n"
    "Запустить восстановление данных?");
const QString DataBackupActions::SavedText = QStringLiteral("Данные сохранены");
const QString DataBackupActions::RestoredText = QStringLiteral("Данные восстановлены");
const QString DataBackupActions::NoBackupText =
    QStringLiteral("Невозможно восстановить данные.\nДанные не были сохранены.");
const QString DataBackupActions::RestoreErrorText = QStringLiteral("Ошибка восстановления данных");
const QString DataBackupActions::SaveErrorText = QStringLiteral("Ошибка сохранения данных");

namespace {

// Monitoring paused for the work and resumed on every way out; the shared flags of a
// database operation held meanwhile.
class DatabaseWorkScope {
public:
    // Whether monitoring runs is read before it is paused, so monitoring that was already stopped
    // stays stopped afterwards.
    DatabaseWorkScope(WorkstationState &state, MonitoringSeam &monitoring)
        : state_(state), monitoring_(monitoring), resume_(monitoring.isRunning())
    {
        state_.DbOperationPending = true;
        if (resume_)
            monitoring_.PauseMonitoring();
    }
    ~DatabaseWorkScope()
    {
        // The constructor does not raise BulkUpdate; the callers do so just before the file work.
        // Clearing it here covers every path, and it comes before monitoring resumes.
        // DbOperationPending falls last, so no other operation that checks it starts in between.
        state_.BulkUpdate = false;
        if (resume_)
            monitoring_.resumeMonitoring(true);
        state_.DbOperationPending = false;
    }

private:
    WorkstationState &state_;
    MonitoringSeam &monitoring_;
    bool resume_;
};

} // namespace

DataBackupActions::DataBackupActions(WorkstationState &state, MonitoringSeam &monitoring, ExchangeSeam &exchange)
    : state_(state), monitoring_(monitoring), exchange_(exchange)
{
}

bool DataBackupActions::ask(const QString &question) const
{
    return prompter().message(kMainCaption, question, Prompter::Question, Prompter::YesNo) == Prompter::Yes;
}

// Folders given through setFolders are returned as they are. Otherwise success depends only on the
// private folder: an empty primary means false, with programTemp already filled in.
bool DataBackupActions::folders(BackupFolders &out, QString *error) const
{
    if (hasFolders_) {
        out = folders_;
        return true;
    }
    out.programTemp = QDir(state_.programDir).filePath(QStringLiteral("Temp"));
    out.primary = privateBackupFolder(state_.programDir, error);
    return !out.primary.isEmpty();
}

void DataBackupActions::saveData()
{
    if (state_.DbOperationPending || !ask(SaveQuestion))
        return;
    QString message = SavedText;
    {
        DatabaseWorkScope scope(state_, monitoring_);
        BackupFolders where;
        QString error;
        const QString programTemp = QDir(state_.programDir).filePath(QStringLiteral("Temp"));
        // Both this Temp and where.programTemp are created, because folders given through
        // setFolders may name another place.
        if (!QDir().mkpath(programTemp)) {
            message = platform::cannotCreateFolderText(programTemp);
        } else if (!folders(where, &error) || !QDir().mkpath(where.programTemp)) {
            // An error text comes from the private folder lookup; with none, the message names the
            // folder of the set.
            message = error.isEmpty() ? platform::cannotCreateFolderText(where.programTemp) : error;
        } else if (state_.meters.meterCount() > 0) {
            state_.BulkUpdate = true;
            ControlMaskArray masks;
            {
                // The masks are copied under the lock, so the lock is not held while the backup is
                // written.
                QMutexLocker locker(&state_.meters.lock);
                masks = state_.meters.masks;
            }
            const BackupFileSet::SaveResult r =
                BackupFileSet::save(state_.resolvedDatabasePath(), {where.primary, where.programTemp}, masks);
            // A mask problem is reported apart from r.ok: the save may count as done and still
            // show this text before the closing message.
            if (!r.maskError.isEmpty())
                prompter().message(kApplicationTitle, r.maskError);
            if (!r.ok)
                message = SaveErrorText + QStringLiteral(": ") + r.error;
        }
    }
    // Shown after the scope has ended, so monitoring does not stay paused while the box is open.
    prompter().message(kApplicationTitle, message);
}

void DataBackupActions::restoreData()
{
    if (state_.DbOperationPending || !ask(LoadQuestion))
        return;
    // The exchange program stops polling while the tables are replaced.
    exchange_.postToExchange(protocol::WM_EXCHANGE_PAUSE, 0, protocol::PausePolling);
    if (setLoadDataEnabled)
        setLoadDataEnabled(false);

    BackupFileSet::RestoreResult result;
    {
        DatabaseWorkScope scope(state_, monitoring_);
        BackupFolders where;
        QString error;
        if (!folders(where, &error)) {
            // No private folder: only the program's Temp can hold a backup.
            where.primary.clear();
            where.programTemp = QDir(state_.programDir).filePath(QStringLiteral("Temp"));
        }
        state_.BulkUpdate = true;
        result = BackupFileSet::restore(state_.resolvedDatabasePath(), where);
        // Runs for Error as well as Restored, and inside the scope, so the records are rebuilt
        // before monitoring resumes.
        if (result.outcome != BackupFileSet::Outcome::NoBackup)
            rebuildStateRecords(result);
    }
    if (!result.maskError.isEmpty())
        prompter().message(kApplicationTitle, result.maskError);
    switch (result.outcome) {
    case BackupFileSet::Outcome::Restored:
        prompter().message(kApplicationTitle, RestoredText);
        break;
    case BackupFileSet::Outcome::NoBackup:
        prompter().message(kApplicationTitle, NoBackupText);
        break;
    case BackupFileSet::Outcome::Error:
        qWarning("restore failed: %s", qPrintable(result.error));
        prompter().message(kApplicationTitle, RestoreErrorText);
        break;
    }
    // After a successful restore the action stays disabled.
    if (result.outcome != BackupFileSet::Outcome::Restored && setLoadDataEnabled)
        setLoadDataEnabled(true);
    // Reached on every outcome, so each pause posted above is matched by a resume.
    exchange_.postToExchange(protocol::WM_EXCHANGE_PAUSE, 0, protocol::ResumePolling);
}

// Brings the records in memory in line with the restored tables. If the object keys cannot be
// read, masks and records both stay as they were.
void DataBackupActions::rebuildStateRecords(const BackupFileSet::RestoreResult &result)
{
    std::vector<int> keys;
    const MeterStateReader reader(QSqlDatabase::database(state_.connectionName, false));
    if (!reader.readObjectKeys(keys))
        return;
    MeterStateSets &m = state_.meters;
    // Masks and their count change together under the lock, which is released before the rebuild
    // that follows.
    if (result.masksLoaded) {
        QMutexLocker locker(&m.lock);
        m.masks = result.masks;
        m.controlMaskCount = int(result.masks.size());
    }
    RebuildMeterStates(m, keys);
}

} // namespace ws
