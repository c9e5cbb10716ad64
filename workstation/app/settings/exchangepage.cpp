/*
 * Builds the data exchange page of the settings dialog and moves its values between the widgets
 * and the form. showForm() fills the widgets, and readForm() later collects ticks, the meter name
 * and the file mode. The folder for instant values and the two download times take another path:
 * their buttons change the model at once, and the page then shows the captions the model has
 * prepared. Handlers for the operator's actions hang on clicked, so filling the page from code
 * does not set them off.
 */
#include "workstation/app/settings/exchangepage.h"

#include "platform/prompter.h"
#include "workstation/core/settingsdialogmodel.h"
#include "workstation/core/workstationstate.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ExchangePage::ExchangePage(ws::SettingsDialogModel &model, const FolderChooser &chooseFolder, QWidget *parent)
    : SettingsPage(parent), model_(model), chooseFolder_(chooseFolder)
{
    auto *layout = new QVBoxLayout(this);
    addFastMonitoring(layout);
    addInstantValues(layout);
    addArchiveReading(layout);
    addAutomaticDownloads(layout);
    showDailyWindow_ = checkBox(11, QStringLiteral("Отображать окно ежедневной автодокачки архивов"), this);
    layout->addWidget(showDailyWindow_);
    layout->addStretch();
}

void ExchangePage::addFastMonitoring(QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    fastMonitor_ = checkBox(2, QStringLiteral("Режим быстрого мониторинга"), this);
    fastMonitorMeter_ = named(new QComboBox(this), QStringLiteral("ComboBox1"));
    fastMonitorMeter_->setEditable(true);
    // The box is editable, so a meter outside the list can be typed in; confirming it with Enter
    // inserts it in alphabetical order.
    fastMonitorMeter_->setInsertPolicy(QComboBox::InsertAlphabetically);
    connect(fastMonitor_, &QCheckBox::toggled, fastMonitorMeter_, &QWidget::setEnabled);
    row->addWidget(fastMonitor_);
    row->addWidget(fastMonitorMeter_);
    layout->addLayout(row);
}

void ExchangePage::addInstantValues(QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    // Created without a caption, because showForm() supplies the text from the form.
    saveInstantValues_ = checkBox(22, QString(), this);
    instantValuesFolder_ = speedButton(15, QStringLiteral("Выбрать папку..."), this);
    // clicked comes only from the operator, unlike toggled. Loading a ticked box therefore neither
    // runs the model's check nor brings up its message.
    connect(saveInstantValues_, &QCheckBox::clicked, this, &ExchangePage::saveInstantValuesTicked);
    connect(instantValuesFolder_, &QToolButton::clicked, this, &ExchangePage::chooseInstantValuesFolder);
    row->addWidget(saveInstantValues_);
    row->addWidget(instantValuesFolder_);
    layout->addLayout(row);
}

void ExchangePage::addArchiveReading(QBoxLayout *layout)
{
    auto *archive = new QGroupBox(QStringLiteral("Чтение архива"), this);
    auto *inside = new QVBoxLayout(archive);
    archiveHourly_ = checkBox(8, QStringLiteral("Часовой"), archive);
    archiveEvents_ = checkBox(7, QStringLiteral("Событий"), archive);
    inside->addWidget(archiveHourly_);
    inside->addWidget(archiveEvents_);
    const QStringList fileModes = {QStringLiteral("Заменять файл"), QStringLiteral("Дописывать файл")};
    archiveFileMode_ = radioGroup(QStringLiteral("RadioGroup1"), QString(), fileModes, archive, inside);
    readAfterOpen_ = checkBox(4, QStringLiteral("Запускать чтение архивов после открытия окна"), archive);
    closeAfterRead_ = checkBox(3, QStringLiteral("Закрывать окно после считывания архивов"), archive);
    mergeCollector_ = checkBox(12, QStringLiteral("Объединять архивы при копировании файлов с УС2"), archive);
    resumeAfterFault_ = checkBox(27, QStringLiteral("Возобновлять чтение архива после сбоя"), archive);
    askPeriod_ = checkBox(28, QStringLiteral("Запрашивать отчетный период считывания архива"), archive);
    for (QCheckBox *box : {readAfterOpen_, closeAfterRead_, mergeCollector_, resumeAfterFault_, askPeriod_})
        inside->addWidget(box);
    layout->addWidget(archive);
}

void ExchangePage::addAutomaticDownloads(QBoxLayout *layout)
{
    // A download box with its "..." button for the time.
    const auto timed = [&](QCheckBox *box, int buttonNumber) {
        auto *row = new QHBoxLayout;
        row->addWidget(box);
        auto *button = speedButton(buttonNumber, QStringLiteral("Настройка..."), this);
        row->addWidget(button);
        layout->addLayout(row);
        return button;
    };
    hourlyDownload_ = checkBox(5, QString(), this);
    dailyDownload_ = checkBox(6, QString(), this);
    connect(timed(hourlyDownload_, 8), &QToolButton::clicked, this, &ExchangePage::editHourlyMinute);
    connect(timed(dailyDownload_, 9), &QToolButton::clicked, this, &ExchangePage::editDailyTime);
    // At most one automatic download is on.
    connect(hourlyDownload_, &QCheckBox::clicked, this, [this](bool on) {
        // Unticking the other box from code emits toggled but not clicked, so the two handlers
        // never set each other off. Both boxes may be off together.
        if (on)
            dailyDownload_->setChecked(false);
    });
    connect(dailyDownload_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            hourlyDownload_->setChecked(false);
    });
}

void ExchangePage::showForm(const ws::OptionsForm &form)
{
    fastMonitor_->setChecked(form.fastMonitor);
    fastMonitorMeter_->addItems(form.meterChoices);
    // Set explicitly because toggled fires only on a change: a new box is unticked, so loading
    // false would emit nothing and leave the meter list enabled.
    fastMonitorMeter_->setEnabled(form.fastMonitor);
    // Must follow addItems(): filling an empty combo box makes its first item current and would
    // replace the meter's name.
    fastMonitorMeter_->setCurrentText(form.fastMonitorMeter);
    saveInstantValues_->setChecked(form.saveInstantValues);
    saveInstantValues_->setText(form.instantValuesCaption);
    saveInstantValues_->setToolTip(model_.instantValuesFolder());
    // The click handler does not run while the form is loaded, so the folder button gets its state
    // here.
    instantValuesFolder_->setEnabled(form.saveInstantValues);
    archiveHourly_->setChecked(form.archiveHourly);
    archiveEvents_->setChecked(form.archiveEvents);
    // button() returns null for an unknown id, so the form must hold one of the group's ids.
    archiveFileMode_->button(form.archiveFileMode)->setChecked(true);
    readAfterOpen_->setChecked(form.readAfterOpen);
    closeAfterRead_->setChecked(form.closeAfterRead);
    mergeCollector_->setChecked(form.mergeCollector);
    resumeAfterFault_->setChecked(form.resumeAfterFault);
    askPeriod_->setChecked(form.askPeriod);
    hourlyDownload_->setChecked(form.hourlyDownload);
    hourlyDownload_->setText(form.hourlyCaption);
    dailyDownload_->setChecked(form.dailyDownload);
    dailyDownload_->setText(form.dailyCaption);
    showDailyWindow_->setChecked(form.showDailyWindow);
}

// Captions, the folder and the download times are not collected here, since the model already
// received them when they were edited.
void ExchangePage::readForm(ws::OptionsForm &form) const
{
    form.fastMonitor = fastMonitor_->isChecked();
    form.fastMonitorMeter = fastMonitorMeter_->currentText();
    form.saveInstantValues = saveInstantValues_->isChecked();
    form.archiveHourly = archiveHourly_->isChecked();
    form.archiveEvents = archiveEvents_->isChecked();
    // checkedId() is -1 when no button is chosen; that is stored as 0, so the form never gets a
    // negative mode.
    form.archiveFileMode = archiveFileMode_->checkedId() < 0 ? 0 : archiveFileMode_->checkedId();
    form.readAfterOpen = readAfterOpen_->isChecked();
    form.closeAfterRead = closeAfterRead_->isChecked();
    form.mergeCollector = mergeCollector_->isChecked();
    form.resumeAfterFault = resumeAfterFault_->isChecked();
    form.askPeriod = askPeriod_->isChecked();
    form.hourlyDownload = hourlyDownload_->isChecked();
    form.dailyDownload = dailyDownload_->isChecked();
    form.showDailyWindow = showDailyWindow_->isChecked();
}

// The model's check runs only on ticking. An error is shown to the operator, but the tick stays as
// it was set, and caption and tooltip are refreshed in either case.
void ExchangePage::saveInstantValuesTicked(bool on)
{
    instantValuesFolder_->setEnabled(on);
    if (on) {
        const QString error = model_.instantValuesChecked();
        if (!error.isEmpty())
            prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
    }
    showInstantValuesFolder();
}

void ExchangePage::chooseInstantValuesFolder()
{
    const QString folder = chooseFolder_(model_.instantValuesFolder());
    // An empty answer means no folder was chosen, and the model keeps the one it has.
    if (folder.isEmpty())
        return;
    model_.setInstantValuesFolder(folder);
    showInstantValuesFolder();
}

// Reads the model's own form, so it must be called after the model has been changed, not before.
void ExchangePage::showInstantValuesFolder()
{
    saveInstantValues_->setText(model_.form.instantValuesCaption);
    saveInstantValues_->setToolTip(model_.instantValuesFolder());
}

// The editing is left to the model. Its caption is read back afterwards whatever the outcome, and
// the tick of the box is not touched.
void ExchangePage::editHourlyMinute()
{
    model_.editHourlyMinute();
    hourlyDownload_->setText(model_.form.hourlyCaption);
}

void ExchangePage::editDailyTime()
{
    model_.editDailyTime();
    dailyDownload_->setText(model_.form.dailyCaption);
}
