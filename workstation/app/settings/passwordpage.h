#pragma once
// "Пароли" of the settings dialog: the start-up password changed at once by "Применить",
// whatever the dialog ends with.
#include "workstation/app/settings/settingspage.h"

class QLineEdit;

namespace ws { class SettingsDialogModel; }

class PasswordPage : public SettingsPage {
    Q_OBJECT
public:
    explicit PasswordPage(ws::SettingsDialogModel &model, QWidget *parent = nullptr);

    // The password is changed by "Применить" alone: the form holds nothing of it.
    void showForm(const ws::OptionsForm &) override {}
    void readForm(ws::OptionsForm &) const override {}

private:
    void changePassword();

    ws::SettingsDialogModel &model_;
    QLineEdit *oldPassword_;   // MaskEdit1
    QLineEdit *newPassword_;   // MaskEdit2
    QLineEdit *confirm_;       // MaskEdit3
};
