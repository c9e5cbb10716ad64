#pragma once
// "Таймер" of the settings dialog: the polling and configuration periods, and how faults
// are announced (a notice every so many seconds, with a system beep or a sound file).
#include "workstation/app/settings/settingspage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class ElidedPathField;

class TimerPage : public SettingsPage {
    Q_OBJECT
public:
    explicit TimerPage(const FileChooser &chooseFile, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    // The notice controls follow "Период вывода сообщений"; the sound controls follow
    // "Звуковое оповещение" and the notices both.
    void enableNoticeControls(bool on);
    void enableSoundControls(bool on);
    void followNoticeBox();
    void followSoundBox();
    void chooseSoundFile();

    const FileChooser &chooseFile_;
    QLineEdit *pollPeriod_, *configPeriod_, *noticePeriod_;   // Edit1, Edit2, Edit3
    QCheckBox *notices_, *sound_;                             // CheckBox9, CheckBox10
    QRadioButton *beep_, *soundFromFile_;                     // RadioButton11, RadioButton12
    QComboBox *beepKind_;                                     // ComboBox2
    ElidedPathField *soundFile_;                                    // Edit4
    QToolButton *soundFileButton_;                            // SpeedButton10
};
