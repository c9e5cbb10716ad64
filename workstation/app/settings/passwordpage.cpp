/*
 * Collects the old password, the new one and its confirmation, and hands them to the model when
 * the button is pressed. The model decides whether the change is accepted and returns a result
 * code. That code selects both the message text and its icon, so the page holds no password rules
 * of its own.
 */
#include "workstation/app/settings/passwordpage.h"

#include "platform/prompter.h"
#include "workstation/core/settingsdialogmodel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The password messages carry the bare program name, without the version.
const QString kPasswordMessageCaption = QStringLiteral("Вельтрано");

} // namespace

PasswordPage::PasswordPage(ws::SettingsDialogModel &model, QWidget *parent) : SettingsPage(parent), model_(model)
{
    auto *box = new QGroupBox(QStringLiteral("Изменение пароля"), this);
    auto *grid = new QGridLayout(box);
    oldPassword_ = lineEdit(QStringLiteral("MaskEdit1"), box, true);
    newPassword_ = lineEdit(QStringLiteral("MaskEdit2"), box, true);
    confirm_ = lineEdit(QStringLiteral("MaskEdit3"), box, true);
    grid->addWidget(new QLabel(QStringLiteral("Старый пароль:"), box), 0, 0);
    grid->addWidget(oldPassword_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Новый пароль:"), box), 1, 0);
    grid->addWidget(newPassword_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Подтверждение пароля:"), box), 2, 0);
    grid->addWidget(confirm_, 2, 1);
    auto *apply = named(new QPushButton(QStringLiteral("Применить"), box), QStringLiteral("Button4"));
    connect(apply, &QPushButton::clicked, this, &PasswordPage::changePassword);
    grid->addWidget(apply, 3, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch();
}

void PasswordPage::changePassword()
{
    // The three texts go to the model exactly as typed, empty ones included; nothing is compared
    // or trimmed here. The fields keep their contents afterwards, whatever the result.
    const ws::PasswordChange result =
        model_.changePassword(oldPassword_->text(), newPassword_->text(), confirm_->text());
    // Changed is the one result shown as information. Any other value, including one added later,
    // appears as a critical message.
    prompter().message(kPasswordMessageCaption, ws::SettingsDialogModel::passwordChangeText(result),
                       result == ws::PasswordChange::Changed ? Prompter::Information : Prompter::Critical);
}
