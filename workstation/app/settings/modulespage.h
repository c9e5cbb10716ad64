#pragma once
// "Модули" of the settings dialog: where the other programs, the database, the map and
// the archives are (a path per row, red while the file is missing), and whether the
// exchange program and this one start by themselves. A chosen or removed path is stored
// by the model at once.
#include "workstation/app/settings/settingspage.h"

class QCheckBox;
class QTableWidget;

namespace ws { class SettingsDialogModel; }

class ModulesPage : public SettingsPage {
    Q_OBJECT
public:
    ModulesPage(ws::SettingsDialogModel &model, const FileChooser &chooseFile, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

    // "Изменить...": a file chosen for the selected row.
    void changeSelectedPath();
    // "Удалить": the selected row's path cleared.
    void removeSelectedPath();

private:
    void showRows();

    ws::SettingsDialogModel &model_;
    const FileChooser &chooseFile_;
    // StringGrid1: the module's name, its path as shown (elided), the path as stored (hidden).
    QTableWidget *modules_;
    QCheckBox *startExchange_;   // CheckBox1
    QCheckBox *autostart_;       // CheckBox23
    int selectedRow_ = 0;
};
