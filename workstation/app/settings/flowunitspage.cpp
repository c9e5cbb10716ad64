/*
 * Two independent radio groups choose volume or mass, one for flow and one for totals. The button
 * ids serve directly as the numbers kept in the form.
 */
#include "workstation/app/settings/flowunitspage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QVBoxLayout>

FlowUnitsPage::FlowUnitsPage(QWidget *parent) : SettingsPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    flowKind_ = radioGroup(QStringLiteral("RadioGroup3"), QStringLiteral("Расход (G)"),
                           {QStringLiteral("Объемный расход (м3/ч)"), QStringLiteral("Массовый расход (т/ч)")}, this,
                           layout);
    integratorKind_ = radioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Интегратор (V/M)"),
                                 {QStringLiteral("Накопленного объема (м3)"), QStringLiteral("Накопленной массы (т)")},
                                 this, layout);
    layout->addStretch();
}

void FlowUnitsPage::showForm(const ws::OptionsForm &form)
{
    // button() returns null for an id the group lacks, so the form must hold the id of an existing
    // button here.
    flowKind_->button(form.flowKind)->setChecked(true);
    integratorKind_->button(form.integratorKind)->setChecked(true);
}

void FlowUnitsPage::readForm(ws::OptionsForm &form) const
{
    // checkedId() is -1 while nothing is checked; max turns that into 0, an id that showForm can
    // look up again.
    form.flowKind = std::max(0, flowKind_->checkedId());
    form.integratorKind = std::max(0, integratorKind_->checkedId());
}
