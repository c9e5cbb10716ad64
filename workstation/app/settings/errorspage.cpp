/*
 * Shows the leak percentage in a single line edit and carries it to and from the form as plain
 * text, without parsing it; the range is given to the user as a tooltip.
 */
#include "workstation/app/settings/errorspage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

ErrorsPage::ErrorsPage(QWidget *parent) : SettingsPage(parent)
{
    auto *layout = new QHBoxLayout(this);
    leak_ = lineEdit(QStringLiteral("Edit7"), this);
    leak_->setToolTip(QStringLiteral("[2..100]"));
    layout->addWidget(new QLabel(QStringLiteral("Утечка для схемы М[2з] (%)"), this));
    layout->addWidget(leak_);
    layout->addStretch();
}

void ErrorsPage::showForm(const ws::OptionsForm &form)
{
    leak_->setText(form.leakText);
}

void ErrorsPage::readForm(ws::OptionsForm &form) const
{
    form.leakText = leak_->text();
}
