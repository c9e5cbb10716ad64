/*
 * Processes a folder of archive dumps as one batch, printing them or turning them into text. The
 * controls write the folders into the workstation settings and the period into batch_, and
 * startCheck enables the start button once the chosen operation has what it needs. startOrClose
 * then runs a ws::BatchWalk to its end inside the button's click, with the walk's callbacks
 * feeding the status line and the log. Monitoring paused for a run stays paused until leave, which
 * resumes it and closes the dialog.
 */
#include "workstation/app/archives/batchdialog.h"

#include "platform/replacingfile.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/app/archives/folderdialog.h"
#include "workstation/app/reports/perioddialogwindows.h"

#include "platform/codepage.h"
#include "platform/prompter.h"

#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caption doubles as the button's state: startOrClose starts a run only while the button shows
// this text, and with any other it closes the dialog.
const QString kStart = QStringLiteral("Старт");
const QString kDone = QStringLiteral("Готово");
const QString kDateFormat = QStringLiteral("dd.MM.yy");

template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

BatchDialog::BatchDialog(ws::WorkstationState &state, ws::MonitoringSeam &monitoring, QWidget *parent, const QDate &today)
    : QDialog(parent), ws_(state), monitoring_(monitoring)
{
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("Пакетная обработка"));
    chooseFolder = [this](const QString &prompt, const QString &folder, bool canCreate) {
        return FolderDialog::choose(this, prompt, folder, canCreate);
    };
    chooseSaveFile = [this] {
        QFileDialog dialog(this);
        filedialogs::prepare(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilter(QStringLiteral("Текстовые файлы (*.txt)"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    buildControls();
    // Between dumps the dialog stays live and "Отмена" can be pressed: user input too,
    // but the run's own controls are disabled meanwhile, so nothing starts it again.
    batch_.progress.setBreather([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    calendar_ = new CalendarDialog(this);
    const auto period = ws::DefaultBatchPeriod(today, ws_.settings.print.Day);
    batch_.from = period.first;
    batch_.to = period.second;
    fromEdit_->setText(batch_.from.toString(kDateFormat));
    toEdit_->setText(batch_.to.toString(kDateFormat));
    sourceLabel_->setText(ws_.settings.names.Src);
    targetLabel_->setText(ws_.settings.names.Dst);
    // Comes last because it reads the box, the labels and the edits filled above to choose the
    // visible group and the state of the start button.
    operationChanged();
}

void BatchDialog::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *run = new QGroupBox(QStringLiteral("Выполнить"), this);
    auto *runRow = new QHBoxLayout(run);
    runRow->addWidget(new QLabel(QStringLiteral("Операция:"), run));
    operationBox_ = named(new QComboBox(run), "ComboBox1");
    operationBox_->addItems({QStringLiteral("Печать"), QStringLiteral("Преобразование в TXT")});
    runRow->addWidget(operationBox_);
    layout->addWidget(run);

    // Builds one folder row. The member pointer tells which setting the row reads and writes, and
    // the label is handed back through the reference. The click handler outlives this call and so
    // captures by value.
    auto folderGroup = [this, layout](const QString &title, QLabel *&label, const char *labelName,
                                      const QString &prompt, QString ws::NamesSection::*field, bool canCreate) {
        auto *group = new QGroupBox(title, this);
        auto *row = new QHBoxLayout(group);
        label = named(new QLabel(group), labelName);
        auto *choose = new QPushButton(QStringLiteral("Выбрать..."), group);
        row->addWidget(label, 1);
        row->addWidget(choose);
        QLabel *shown = label;
        connect(choose, &QPushButton::clicked, this, [=] {
            const QString chosen = chooseFolder(prompt, ws_.settings.names.*field, canCreate);
            if (chosen.isEmpty())
                return;
            ws_.settings.names.*field = chosen;
            shown->setText(chosen);
            startCheck();
        });
        layout->addWidget(group);
        return group;
    };
    QGroupBox *source = folderGroup(QStringLiteral("Источник"), sourceLabel_, "Label1",
                                    QStringLiteral("Выберите пакетную папку:"), &ws::NamesSection::Src, false);
    subfolders_ = named(new QCheckBox(QStringLiteral("Включить все вложенные папки"), source), "CheckBox1");
    source->layout()->addWidget(subfolders_);
    targetGroup_ = folderGroup(QStringLiteral("Назначение"), targetLabel_, "Label2",
                               QStringLiteral("Выберите целевую папку:"), &ws::NamesSection::Dst, true);

    periodGroup_ = new QGroupBox(QStringLiteral("Отчетный период"), this);
    auto *periodRow = new QHBoxLayout(periodGroup_);
    fromEdit_ = named(new QLineEdit(periodGroup_), "Edit1");
    toEdit_ = named(new QLineEdit(periodGroup_), "Edit2");
    for (QLineEdit *e : {fromEdit_, toEdit_}) {
        e->setReadOnly(true);
        periodRow->addWidget(new QLabel(e == fromEdit_ ? QStringLiteral("с ") : QStringLiteral("по"), periodGroup_));
        periodRow->addWidget(e);
        auto *calendar = new QToolButton(periodGroup_);
        calendar->setObjectName(e == fromEdit_ ? QStringLiteral("SpeedButton1") : QStringLiteral("SpeedButton2"));
        calendar->setText(QStringLiteral("..."));
        connect(calendar, &QToolButton::clicked, this, [this, e] { pickDate(e == fromEdit_); });
        periodRow->addWidget(calendar);
    }
    layout->addWidget(periodGroup_);

    statusLabel_ = named(new QLabel(this), "Label3");
    layout->addWidget(statusLabel_);
    auto *buttons = new QHBoxLayout;
    startButton_ = named(new QPushButton(kStart, this), "Button1");
    cancelButton_ = named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
    detailsButton_ = named(new QPushButton(QStringLiteral("Подробно >>"), this), "Button5");
    startButton_->setEnabled(false);
    buttons->addWidget(detailsButton_);
    buttons->addStretch();
    buttons->addWidget(startButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    log_ = named(new QTextEdit(this), "RichEdit1");
    log_->setReadOnly(true);
    log_->setLineWrapMode(QTextEdit::NoWrap);
    log_->hide();
    log_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *saveAs = new QAction(QStringLiteral("Сохранить как..."), log_);
    saveAs->setObjectName(QStringLiteral("SaveAs"));
    connect(saveAs, &QAction::triggered, this, &BatchDialog::saveLogAs);
    log_->addAction(saveAs);
    layout->addWidget(log_);

    // Connected only after the box and the groups exist: filling the box moves its index from -1
    // to 0, and operationChanged would then use groups not yet made.
    connect(operationBox_, &QComboBox::currentIndexChanged, this, [this] { operationChanged(); });
    connect(startButton_, &QPushButton::clicked, this, &BatchDialog::startOrClose);
    connect(cancelButton_, &QPushButton::clicked, this, &BatchDialog::cancelRun);
    connect(detailsButton_, &QPushButton::clicked, this, &BatchDialog::toggleDetails);
}

// The same dialog can be shown again, so each showing starts with an empty log. colouredUpTo_ goes
// back to 0 with it, being a position in that text. The chosen folders and period are kept.
void BatchDialog::showEvent(QShowEvent *event)
{
    statusLabel_->clear();
    startButton_->setText(kStart);
    log_->clear();
    colouredUpTo_ = 0;
    QDialog::showEvent(event);
}

// Printing needs a source and both dates, conversion a source and a target. The texts on screen
// are tested, so any change of them in code has to be followed by this check.
void BatchDialog::startCheck()
{
    const bool print = operationBox_->currentIndex() == 0;
    const bool ready = !sourceLabel_->text().isEmpty()
        && (print ? !fromEdit_->text().isEmpty() && !toEdit_->text().isEmpty() : !targetLabel_->text().isEmpty());
    startButton_->setEnabled(ready);
}

void BatchDialog::operationChanged()
{
    const bool print = operationBox_->currentIndex() == 0;
    targetGroup_->setVisible(!print);
    periodGroup_->setVisible(print);
    startCheck();
}

void BatchDialog::pickDate(bool first)
{
    QLineEdit *edit = first ? fromEdit_ : toEdit_;
    QLineEdit *other = first ? toEdit_ : fromEdit_;
    // The two-digit year is read in the 1900s: 05.03.24 gives 1924, and the added 100 years make
    // it 2024. Empty text gives an invalid date, which stays invalid through addYears and leads to
    // the month before today.
    QDate initial = QDate::fromString(edit->text(), kDateFormat).addYears(100);
    if (!initial.isValid())
        initial = ws::MonthEdgeDate(first, QDate::currentDate().addMonths(-1));
    calendar_->move(edit->mapToGlobal(QPoint(-28, 0)).x(),
                    periodGroup_->mapToGlobal(QPoint(0, periodGroup_->height())).y());
    calendar_->setDate(initial);
    if (calendar_->exec() != QDialog::Accepted)
        return;
    const QDate chosen = calendar_->date();
    edit->setText(chosen.toString(kDateFormat));
    (first ? batch_.from : batch_.to) = chosen;
    // Only an empty other end is filled, with the opposite edge for the same chosen date; one
    // already set is left alone, whatever the order of the two dates.
    if (other->text().isEmpty()) {
        const QDate edge = ws::MonthEdgeDate(!first, chosen);
        other->setText(edge.toString(kDateFormat));
        (first ? batch_.to : batch_.from) = edge;
    }
    // Taken from the start even when the end was picked, as the end may have filled the start just
    // above.
    ws_.settings.print.Day = batch_.from.day();
    startCheck();
}

// The log's lines into the chosen text file, in the code page of the system's texts.
bool BatchDialog::saveLogAs()
{
    const QString path = chooseSaveFile();
    if (path.isEmpty())
        return false;
    QString reason;
    // The editor separates lines with a bare line feed and adds none at the end. Two lines a and b
    // are written as a CR LF b CR LF.
    if (platform::writeFileReplacing(
            path, codepage::toCp1251(log_->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"))
                                     + QStringLiteral("\r\n")),
            &reason))
        return true;
    prompter().message(windowTitle(), platform::fileWriteFailedText(path, reason), Prompter::Critical);
    return false;
}

void BatchDialog::toggleDetails()
{
    const bool open = log_->isHidden();
    detailsButton_->setText(open ? QStringLiteral("Подробно <<") : QStringLiteral("Подробно >>"));
    log_->setVisible(open);
    // The same 400 pixels are added and taken away, so a dialog 300 high goes to 700 and back.
    resize(width(), height() + (open ? 400 : -400));
}

void BatchDialog::appendLog(const QString &line)
{
    log_->append(line);
    colourNewLog();
}

// The first "Ok" of the new text green, else its first "Error" red.
void BatchDialog::colourNewLog()
{
    QTextDocument *doc = log_->document();
    const QString text = doc->toPlainText();
    // Positions in the plain text serve as cursor positions too. With abc coloured up to 3 and the
    // line a.dat Ok appended, the new part starts at its line break, Ok is found at 7 in it, and
    // the cursor marks 10 to 12. The minimum keeps the start inside a text that has become
    // shorter.
    const int from = std::min(colouredUpTo_, int(text.size()));
    const QString added = text.mid(from);
    int at = added.indexOf(QLatin1String("Ok"));
    QColor colour = Qt::darkGreen;
    int length = 2;
    if (at < 0) {
        at = added.indexOf(QLatin1String("Error"));
        colour = Qt::red;
        length = 5;
    }
    if (at >= 0) {
        QTextCursor cursor(doc);
        cursor.setPosition(from + at);
        cursor.setPosition(from + at + length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(colour);
        cursor.mergeCharFormat(format);
    }
    log_->moveCursor(QTextCursor::End);
    // The next line takes the caret's format, which after a line's closing " Ok" is the
    // word's colour: only the word is to be coloured.
    log_->setCurrentCharFormat(QTextCharFormat());
    colouredUpTo_ = int(doc->toPlainText().size());
}

// The search covers nested children, so widgets inside the groups are switched too. Cancel stays
// enabled because its click has to get through during a run.
void BatchDialog::setControlsEnabled(bool on)
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w != cancelButton_ && w != log_ && w != detailsButton_)
            w->setEnabled(on);
}

void BatchDialog::startOrClose()
{
    if (startButton_->text() != kStart) {
        leave();
        return;
    }
    // batch_ outlasts a run, so the previous run's counts and cancel are cleared first.
    monitoringPaused_ = false;
    batch_.filesProcessed = 0;
    batch_.errors = 0;
    batch_.progress.resetCancel();
    setControlsEnabled(false);
    log_->clear();
    colouredUpTo_ = 0;
    appendLog(ws::BatchStartLine(QDateTime::currentDateTime()));
    // Only monitoring that was really running is paused and marked, so leave does not start timers
    // that were already still.
    if (monitoring_.isRunning()) {
        monitoring_.PauseMonitoring();
        monitoringPaused_ = true;
    }
    // Works on a copy, so the public steps keep whatever callbacks they were given. It is declared
    // before the walk and therefore outlives it.
    ws::BatchSteps run = steps;
    run.current = [this](const QString &path) { statusLabel_->setText(path); };
    run.log = [this](const QString &line) { appendLog(line); };
    ws::BatchWalk walk(batch_, run, subfolders_->isChecked());
    // The copy is needed because replace edits in place: D:\Arhiv\2024 becomes D:/Arhiv/2024 for
    // the walk, while the setting keeps its backslashes.
    const QString source = QString(ws_.settings.names.Src).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (operationBox_->currentIndex() == 1)
        walk.ConvertDumpFolder(source, QString(ws_.settings.names.Dst).replace(QLatin1Char('\\'), QLatin1Char('/')));
    else
        walk.PrintDumpFolder(source, QDir(ws_.programDir).filePath(QStringLiteral("Temp")));
    statusLabel_->setText(ws::BatchSummaryText(batch_));
    appendLog(ws::BatchSummaryLine(batch_));
    // A run cancelled midway also ends here, after leave has already hidden the dialog; showEvent
    // puts the start caption back for the next showing.
    startButton_->setText(kDone);
    setControlsEnabled(true);
}

// Also serves an idle dialog: the cancel it sets is cleared by resetCancel at the next start.
// During a run it is called from inside the breather, so the walk is still on the stack when the
// dialog closes.
void BatchDialog::cancelRun()
{
    batch_.progress.cancel();
    startButton_->setText(kStart);
    leave();
}

void BatchDialog::leave()
{
    startButton_->setText(kStart);
    if (monitoringPaused_)
        monitoring_.resumeTimers();
    // Cleared so that a second call does not resume the timers again.
    monitoringPaused_ = false;
    reject();
}
