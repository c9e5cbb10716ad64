#pragma once
// "Параметры" of the settings dialog: whether flows and their totals are shown by volume
// (m³/h, m³) or by mass (t/h, t).
#include "workstation/app/settings/settingspage.h"

class QButtonGroup;

class FlowUnitsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit FlowUnitsPage(QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    QButtonGroup *flowKind_;         // RadioGroup3
    QButtonGroup *integratorKind_;   // RadioGroup2
};
