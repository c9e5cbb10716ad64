#pragma once
// "Отчет" of the settings dialog: the statement font and row height, and the report
// options; "Настройка" beside the hot-water option opens the temperature bands.
#include "workstation/app/settings/settingspage.h"

#include <array>

class HotWaterBandsDialog;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

class ReportPage : public SettingsPage {
    Q_OBJECT
public:
    ReportPage(HotWaterBandsDialog &bands, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

    // The seven-digit option is never kept on: after OK its box is cleared, as the
    // stored setting is.
    void clearSevenDigits();

    // The option boxes in page order.
    enum Option {
        MonthYearReports, MeanQWithoutData, LeakMix1, LeakMix2, ComputedQ, ConsumedQ, MeanValues, HotWaterBands,
        SevenDigits, M2EqM1Of1, M2EqM1Of2, EmptyPipe, OptionCount
    };

private:
    void addFontRow(QVBoxLayout *layout);
    void addRowHeight(QVBoxLayout *layout);
    void addOptions(QVBoxLayout *layout, HotWaterBandsDialog &bands);
    void chooseFont();
    // Ticking one of the pair unticks the other.
    void makeExclusive(Option a, Option b);

    QLineEdit *fontName_;    // Edit5
    QLineEdit *fontSize_;    // Edit6
    QSpinBox *rowHeight_;    // CSpinEdit1
    std::array<QCheckBox *, OptionCount> options_{};   // CheckBox13 ... CheckBox26
};
