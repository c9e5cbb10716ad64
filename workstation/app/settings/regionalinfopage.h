#pragma once
// "Для ВИС МВИТУ" of the settings dialog: the login and password for the regional
// information system, locked until "Редактировать" is ticked; "Показать" shows the password.
#include "workstation/app/settings/settingspage.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class RegionalInfoPage : public SettingsPage {
    Q_OBJECT
public:
    explicit RegionalInfoPage(QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    void enableEditing(bool on);

    QCheckBox *allowEditing_;   // CheckBox29
    QCheckBox *showPassword_;   // CheckBox30
    QLineEdit *login_;          // MaskEdit4
    QLineEdit *password_;       // MaskEdit5
    QLabel *loginLabel_, *passwordLabel_;
};
