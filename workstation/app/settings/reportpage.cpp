/*
 * Builds the settings page for the report's font, row height and option boxes, and carries their
 * values between the controls and the dialog's form. The constructor creates the controls, so
 * showForm and readForm can rely on them afterwards. One table ties an option's position to its
 * check box number, caption and form field; building, showing and reading all loop over it, so an
 * option needs a table row and an enumerator at the same position. Edits stay in the controls
 * until readForm copies them out.
 */
#include "workstation/app/settings/reportpage.h"

#include "workstation/app/bandsdialog.h"
#include "workstation/core/settingsdialogmodel.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds what differs between two option boxes. The pointer to member lets showForm and readForm
// reach the right bool of a form without a switch. The row's position is the key, not its number:
// HotWaterBands is 7 and finds number 20, while M2EqM1Of1 is 9 and finds 24.
struct OptionBox {
    int number;   // of its object name "CheckBox<number>"
    const char *caption;
    bool ws::OptionsForm::*value;
};

// In ReportPage::Option order.
const OptionBox kOptionBoxes[ReportPage::OptionCount] = {
    {13, "Отображать месячный и годовой отчеты", &ws::OptionsForm::monthYearReports},
    {14, "Выводить Qсреднее при отсутствии данных в ВУ", &ws::OptionsForm::meanQWithoutData},
    {15, "Утечка и подмес для схемы М[2з] - погрешность 1%", &ws::OptionsForm::leakMix1},
    {16, "Утечка и подмес для схемы М[2з] - погрешность 2%", &ws::OptionsForm::leakMix2},
    {17, "Выводить Qрассчетное при отсутствии значений Q в ВУ", &ws::OptionsForm::computedQ},
    {18, "Выводить Qпотребленное", &ws::OptionsForm::consumedQ},
    {19, "Отображать средние значения параметров", &ws::OptionsForm::meanValues},
    {20, "Несоответствие температуры ГВС: M[2o], М[2oк]", &ws::OptionsForm::hotWaterBands},
    {21, "Расширенные значения параметров (7 знакомест)", &ws::OptionsForm::sevenDigits},
    {24, "M2 = M1  для схемы М[2з] - погрешность 1%", &ws::OptionsForm::m2EqM1Of1},
    {25, "M2 = M1  для схемы М[2з] - погрешность 2%", &ws::OptionsForm::m2EqM1Of2},
    {26, "Отображать отсутствие воды в трубе", &ws::OptionsForm::emptyPipe},
};

} // namespace

ReportPage::ReportPage(HotWaterBandsDialog &bands, QWidget *parent) : SettingsPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    addFontRow(layout);
    addRowHeight(layout);
    addOptions(layout, bands);
    layout->addStretch();
}

void ReportPage::addFontRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    fontName_ = lineEdit(QStringLiteral("Edit5"), this);
    fontSize_ = lineEdit(QStringLiteral("Edit6"), this);
    fontName_->setReadOnly(true);
    fontSize_->setReadOnly(true);
    auto *choose = speedButton(12, QString(), this);
    connect(choose, &QToolButton::clicked, this, &ReportPage::chooseFont);
    row->addWidget(new QLabel(QStringLiteral("Шрифт:"), this));
    row->addWidget(fontName_);
    row->addWidget(new QLabel(QStringLiteral("Размер:"), this));
    row->addWidget(fontSize_);
    row->addWidget(choose);
    layout->addLayout(row);
}

void ReportPage::addRowHeight(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    rowHeight_ = named(new QSpinBox(this), QStringLiteral("CSpinEdit1"));
    // Wider than the allowed heights on purpose, so that a typed 40 reaches the handler below and
    // becomes 32. With a tight range the spin box would refuse the keystroke instead.
    rowHeight_->setRange(0, 999);
    // A typed value outside 8..32 becomes the nearer bound at once.
    connect(rowHeight_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        // setValue emits valueChanged again, and this test ends the recursion: 40 is set to 32,
        // the nested call finds 32 unchanged by the clamp and stops.
        if (ws::clampRowHeight(v) != v)
            rowHeight_->setValue(ws::clampRowHeight(v));
    });
    row->addWidget(new QLabel(QStringLiteral("Высота строки:"), this));
    row->addWidget(rowHeight_);
    row->addStretch();
    layout->addLayout(row);
}

void ReportPage::addOptions(QVBoxLayout *layout, HotWaterBandsDialog &bands)
{
    for (int option = 0; option < OptionCount; ++option) {
        const OptionBox &box = kOptionBoxes[option];
        options_[size_t(option)] = checkBox(box.number, QString::fromUtf8(box.caption), this);
        if (option != HotWaterBands) {
            layout->addWidget(options_[size_t(option)]);
            continue;
        }
        auto *row = new QHBoxLayout;
        row->addWidget(options_[size_t(option)]);
        auto *setup = named(new QPushButton(QStringLiteral("Настройка"), this), QStringLiteral("Button6"));
        // Captured by reference, so the bands dialog must outlive this button; SettingsDialog owns
        // both.
        connect(setup, &QPushButton::clicked, this, [&bands] { bands.exec(); });
        row->addWidget(setup);
        layout->addLayout(row);
    }
    // Hidden or disabled, these two boxes still take part in showForm and readForm, so their
    // settings travel through the form although the user cannot change them.
    options_[MeanQWithoutData]->setVisible(false);
    options_[ComputedQ]->setEnabled(false);
    makeExclusive(LeakMix1, LeakMix2);
    makeExclusive(M2EqM1Of1, M2EqM1Of2);
}

// Listens to clicked, which setChecked does not emit, so the two handlers cannot set each other
// off and showForm puts in the ticks as the form has them. Both boxes may be off: unticking one
// leaves the other alone.
void ReportPage::makeExclusive(Option a, Option b)
{
    QCheckBox *first = options_[a], *second = options_[b];
    connect(first, &QCheckBox::clicked, this, [second](bool on) {
        if (on)
            second->setChecked(false);
    });
    connect(second, &QCheckBox::clicked, this, [first](bool on) {
        if (on)
            first->setChecked(false);
    });
}

void ReportPage::chooseFont()
{
    bool ok = false;
    // On Cancel getFont still returns a font, so ok decides whether the fields change.
    const QFont chosen = QFontDialog::getFont(&ok, QFont(fontName_->text(), fontSize_->text().toInt()), window());
    if (ok) {
        fontName_->setText(chosen.family());
        fontSize_->setText(QString::number(chosen.pointSize()));
    }
}

void ReportPage::showForm(const ws::OptionsForm &form)
{
    fontName_->setText(form.reportFont);
    fontSize_->setText(form.reportFontSize);
    rowHeight_->setValue(form.rowHeight);
    for (int option = 0; option < OptionCount; ++option)
        options_[size_t(option)]->setChecked(form.*kOptionBoxes[option].value);
}

void ReportPage::readForm(ws::OptionsForm &form) const
{
    form.reportFont = fontName_->text();
    form.reportFontSize = fontSize_->text();
    form.rowHeight = rowHeight_->value();
    for (int option = 0; option < OptionCount; ++option)
        form.*kOptionBoxes[option].value = options_[size_t(option)]->isChecked();
}

void ReportPage::clearSevenDigits()
{
    options_[SevenDigits]->setChecked(false);
}
