#pragma once
// "Сохранить данные" and "Восстановить данные" (saveData, restoreData):
// the questions, monitoring paused for the whole work and resumed on every way out,
// the exchange program's polling paused around a restore, the state records rebuilt
// after it, and the closing messages.
#include "workstation/core/backupfileset.h"

#include <QString>
#include <functional>

namespace ws {

struct WorkstationState;
class MonitoringSeam;
class ExchangeSeam;

class DataBackupActions {
public:
    DataBackupActions(WorkstationState &state, MonitoringSeam &monitoring, ExchangeSeam &exchange);

    // Folders of the set; by default the operator's private folder of this
    // installation and the program's Temp (tests give their own).
    void setFolders(const BackupFolders &folders) { folders_ = folders; hasFolders_ = true; }

    void saveData();
    void restoreData();

    // The action LoadDATA: disabled from the start of a restore, enabled again when
    // it found no backup or failed.
    std::function<void(bool)> setLoadDataEnabled;

    static const QString SaveQuestion;
    static const QString LoadQuestion;
    static const QString SavedText;          // "Данные сохранены"
    static const QString RestoredText;       // "Данные восстановлены"
    static const QString NoBackupText;       // "Невозможно восстановить данные.\nДанные не были сохранены."
    static const QString RestoreErrorText;   // "Ошибка восстановления данных"
    static const QString SaveErrorText;      // "Ошибка сохранения данных"

private:
    bool ask(const QString &question) const;
    bool folders(BackupFolders &out, QString *error) const;
    void rebuildStateRecords(const BackupFileSet::RestoreResult &result);

    WorkstationState &state_;
    MonitoringSeam &monitoring_;
    ExchangeSeam &exchange_;
    BackupFolders folders_;
    bool hasFolders_ = false;
};

} // namespace ws
