#pragma once
// "Обмен" of the settings dialog: fast monitoring of one meter, saving instantaneous
// values, how archives are read, and the automatic hourly or daily archive downloads.
// The instantaneous-values folder and the download times are stored by the model at once.
#include "workstation/app/settings/settingspage.h"

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QToolButton;

namespace ws { class SettingsDialogModel; }

class ExchangePage : public SettingsPage {
    Q_OBJECT
public:
    ExchangePage(ws::SettingsDialogModel &model, const FolderChooser &chooseFolder, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    void addFastMonitoring(QBoxLayout *layout);
    void addInstantValues(QBoxLayout *layout);
    void addArchiveReading(QBoxLayout *layout);
    void addAutomaticDownloads(QBoxLayout *layout);
    void saveInstantValuesTicked(bool on);
    void chooseInstantValuesFolder();
    void showInstantValuesFolder();
    void editHourlyMinute();
    void editDailyTime();

    ws::SettingsDialogModel &model_;
    const FolderChooser &chooseFolder_;
    QCheckBox *fastMonitor_;               // CheckBox2
    QComboBox *fastMonitorMeter_;          // ComboBox1
    QCheckBox *saveInstantValues_;         // CheckBox22, its caption names the folder
    QToolButton *instantValuesFolder_;     // SpeedButton15
    QCheckBox *archiveHourly_, *archiveEvents_;   // CheckBox8, CheckBox7
    QButtonGroup *archiveFileMode_;        // RadioGroup1: replace or append
    QCheckBox *readAfterOpen_;             // CheckBox4
    QCheckBox *closeAfterRead_;            // CheckBox3
    QCheckBox *mergeCollector_;            // CheckBox12
    QCheckBox *resumeAfterFault_;          // CheckBox27
    QCheckBox *askPeriod_;                 // CheckBox28
    QCheckBox *hourlyDownload_;            // CheckBox5, its caption names the minute
    QCheckBox *dailyDownload_;             // CheckBox6, its caption names the time
    QCheckBox *showDailyWindow_;           // CheckBox11
};
