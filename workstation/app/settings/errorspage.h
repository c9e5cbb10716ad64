#pragma once
// "Ошибки" of the settings dialog: the leak, in percent, that counts as a fault for the
// M[2з] scheme.
#include "workstation/app/settings/settingspage.h"

class QLineEdit;

class ErrorsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ErrorsPage(QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    QLineEdit *leak_;   // Edit7
};
