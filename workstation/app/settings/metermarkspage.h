#pragma once
// "Счетчики" of the settings dialog: how a meter is marked on the map in each state (the
// colour and a big or small circle) and the colours of the group rows. Colours go into
// the form as they are chosen; "Восстановить" brings back the default marks.
#include "workstation/app/settings/settingspage.h"

#include <array>

class QGridLayout;
class QLabel;
class QRadioButton;

class MeterMarksPage : public SettingsPage {
    Q_OBJECT
public:
    // `form` holds the colours the page changes.
    MeterMarksPage(ws::OptionsForm &form, const ColourChooser &chooseColour, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

    static constexpr int kStates = 5;   // "Отключен", "Нет связи", "Норма", "Договор", "Ошибка"
    static constexpr int kGroups = 3;   // "Группа (Норма)", "(Ошибка)", "(Договор)"

private:
    void addStateRow(QGridLayout *grid, int state);
    void addGroupRow(QGridLayout *grid, int group);
    void chooseStateColour(int state);
    void chooseGroupColour(int group);
    void restoreDefaults();
    void paintMark(int state);
    void paintGroupPanel(int group);

    ws::OptionsForm &form_;
    const ColourChooser &chooseColour_;
    std::array<QRadioButton *, kStates> bigMark_{};     // "14 х 14": RadioButton1, 3, 5, 7, 9
    std::array<QRadioButton *, kStates> smallMark_{};   // "10 х 10": RadioButton2, 4, 6, 8, 10
    std::array<QLabel *, kStates> markPreview_{};
    std::array<QLabel *, kGroups> groupPanel_{};         // Panel6, Panel7, Panel9
};
