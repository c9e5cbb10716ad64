/*
 * Shows and returns one login and password pair, with a check box that locks the fields and
 * another that switches how the password is displayed. Neither check box is part of the form: they
 * affect the widgets alone.
 */
#include "workstation/app/settings/regionalinfopage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

RegionalInfoPage::RegionalInfoPage(QWidget *parent) : SettingsPage(parent)
{
    auto *box = new QGroupBox(QStringLiteral("Аутентификация"), this);
    auto *grid = new QGridLayout(box);
    loginLabel_ = new QLabel(QStringLiteral("Логин"), box);
    passwordLabel_ = new QLabel(QStringLiteral("Пароль"), box);
    login_ = lineEdit(QStringLiteral("MaskEdit4"), box);
    password_ = lineEdit(QStringLiteral("MaskEdit5"), box, true);
    allowEditing_ = checkBox(29, QStringLiteral("Редактировать"), box);
    showPassword_ = checkBox(30, QStringLiteral("Показать"), box);
    grid->addWidget(loginLabel_, 0, 0);
    grid->addWidget(login_, 0, 1);
    grid->addWidget(passwordLabel_, 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(showPassword_, 1, 2);
    grid->addWidget(allowEditing_, 2, 0);
    // toggled is not emitted for a box's initial state, so the locked start has to be set by hand.
    enableEditing(false);
    connect(allowEditing_, &QCheckBox::toggled, this, &RegionalInfoPage::enableEditing);
    // The echo mode changes the display alone; text() returns the real password in both modes.
    connect(showPassword_, &QCheckBox::toggled, this,
            [this](bool on) { password_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch();
}

void RegionalInfoPage::enableEditing(bool on)
{
    // The list type is spelled out because the widgets have different classes and no common type
    // could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{login_, password_, loginLabel_, passwordLabel_, showPassword_})
        w->setEnabled(on);
}

void RegionalInfoPage::showForm(const ws::OptionsForm &form)
{
    login_->setText(form.visLogin);
    password_->setText(form.visPassword);
}

void RegionalInfoPage::readForm(ws::OptionsForm &form) const
{
    // Read whether or not editing is unlocked: locked fields still hold what showForm put there,
    // so untouched values return unchanged.
    form.visLogin = login_->text();
    form.visPassword = password_->text();
}
