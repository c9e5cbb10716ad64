/*
 * Lays out the periods and the fault announcement settings, and greys out the controls that have
 * no effect under the current ticks. Two check boxes form a chain: the notice box governs the
 * sound box, and both govern the choice of beep or file. User clicks enter the chain through the
 * follow methods, and showForm runs it once itself after loading. Periods are passed on as the
 * typed text, with no check here.
 */
#include "workstation/app/settings/timerpage.h"

#include "platform/widgets/elidedpathfield.h"
#include "workstation/core/settingsdialogmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

// The chooser is kept by reference, so one assigned to the dialog's member later is used at the
// next click. The referenced object must outlive the page.
TimerPage::TimerPage(const FileChooser &chooseFile, QWidget *parent) : SettingsPage(parent), chooseFile_(chooseFile)
{
    auto *grid = new QGridLayout(this);
    pollPeriod_ = lineEdit(QStringLiteral("Edit1"), this);
    configPeriod_ = lineEdit(QStringLiteral("Edit2"), this);
    noticePeriod_ = lineEdit(QStringLiteral("Edit3"), this);
    grid->addWidget(new QLabel(QStringLiteral("Период опроса базы данных (сек.)"), this), 0, 0);
    grid->addWidget(pollPeriod_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Период обновления конфигурации (сек.)"), this), 1, 0);
    grid->addWidget(configPeriod_, 1, 1);
    notices_ = checkBox(9, QStringLiteral("Период вывода сообщений об ошибках (сек.)"), this);
    grid->addWidget(notices_, 2, 0);
    grid->addWidget(noticePeriod_, 2, 1);
    sound_ = checkBox(10, QStringLiteral("Звуковое оповещение"), this);
    grid->addWidget(sound_, 3, 0);
    // Both radio buttons have the page as parent, which makes Qt treat them as one exclusive pair.
    // That is why readForm needs to look at only one of them.
    beep_ = named(new QRadioButton(QStringLiteral("Сигнал"), this), QStringLiteral("RadioButton11"));
    soundFromFile_ = named(new QRadioButton(QStringLiteral("Файл"), this), QStringLiteral("RadioButton12"));
    beepKind_ = named(new QComboBox(this), QStringLiteral("ComboBox2"));
    beepKind_->addItems(
        {QStringLiteral("Критическая ошибка"), QStringLiteral("Ошибка"), QStringLiteral("Восклицание")});
    soundFile_ = named(new ElidedPathField(this), QStringLiteral("Edit4"));
    soundFileButton_ = speedButton(10, QStringLiteral("Выбрать файл..."), this);
    grid->addWidget(beep_, 4, 0);
    grid->addWidget(beepKind_, 4, 1);
    grid->addWidget(soundFromFile_, 5, 0);
    auto *file = new QHBoxLayout;
    file->addWidget(soundFile_);
    file->addWidget(soundFileButton_);
    grid->addLayout(file, 5, 1);
    grid->setRowStretch(6, 1);

    // clicked comes from the user and not from setChecked, so loading the form does not run these
    // slots.
    connect(notices_, &QCheckBox::clicked, this, &TimerPage::followNoticeBox);
    connect(sound_, &QCheckBox::clicked, this, &TimerPage::followSoundBox);
    // Picking a beep plays one.
    connect(beepKind_, qOverload<int>(&QComboBox::activated), this, [] { QApplication::beep(); });
    connect(soundFileButton_, &QToolButton::clicked, this, &TimerPage::chooseSoundFile);
}

void TimerPage::showForm(const ws::OptionsForm &form)
{
    pollPeriod_->setText(form.periodText);
    configPeriod_->setText(form.configText);
    noticePeriod_->setText(form.errmesText);
    notices_->setChecked(form.noticesOn);
    sound_->setChecked(form.soundOn);
    (form.soundFromFile ? soundFromFile_ : beep_)->setChecked(true);
    // Loading plays no beep: the handler is tied to activated, which is emitted for a user's
    // choice and not for setCurrentIndex.
    beepKind_->setCurrentIndex(form.beepKind);
    soundFile_->setPath(form.soundFile);
    // Needed because the setChecked calls above trigger no slot; it brings the enabled states in
    // line with the loaded ticks.
    followNoticeBox();
}

void TimerPage::readForm(ws::OptionsForm &form) const
{
    form.periodText = pollPeriod_->text();
    form.configText = configPeriod_->text();
    form.errmesText = noticePeriod_->text();
    form.noticesOn = notices_->isChecked();
    form.soundOn = sound_->isChecked();
    form.soundFromFile = soundFromFile_->isChecked();
    form.beepKind = beepKind_->currentIndex();
    form.soundFile = soundFile_->path();
}

// The order matters: the first call sets whether sound_ is enabled, and the second reads that.
// With notices on and sound off, all seven controls are enabled and then five are disabled again,
// leaving the period and the sound box usable.
void TimerPage::followNoticeBox()
{
    enableNoticeControls(notices_->isChecked());
    followSoundBox();
}

void TimerPage::followSoundBox()
{
    enableSoundControls(sound_->isChecked() && sound_->isEnabled());
}

void TimerPage::enableNoticeControls(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{noticePeriod_, sound_, beep_, soundFromFile_, soundFileButton_,
                                                       soundFile_, beepKind_})
        w->setEnabled(on);
}

void TimerPage::enableSoundControls(bool on)
{
    const bool enabled = on && notices_->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{beep_, soundFromFile_, soundFileButton_, soundFile_, beepKind_})
        w->setEnabled(enabled);
}

void TimerPage::chooseSoundFile()
{
    const QString path =
        chooseFile_(QStringLiteral("Выбор звукового файла"), QString(), QStringLiteral("Звук Wav (*.wav)"));
    // An empty path means nothing was chosen, so the earlier file stays.
    if (!path.isEmpty())
        soundFile_->setPath(path);
}
