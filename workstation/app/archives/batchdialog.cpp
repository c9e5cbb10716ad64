#include "workstation/app/archives/batchdialog.h"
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
#include <QSaveFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setNameFilter(QStringLiteral("Текстовые файлы (*.txt)"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    buildControls();
    calendar_ = new CalendarDialog(this);
    const auto period = ws::DefaultBatchPeriod(today, ws_.settings.print.Day);
    batch_.from = period.first;
    batch_.to = period.second;
    edit1_->setText(batch_.from.toString(kDateFormat));
    edit2_->setText(batch_.to.toString(kDateFormat));
    label1_->setText(ws_.settings.names.Src);
    label2_->setText(ws_.settings.names.Dst);
    operationChanged();
}

void BatchDialog::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *run = new QGroupBox(QStringLiteral("Выполнить"), this);
    auto *runRow = new QHBoxLayout(run);
    runRow->addWidget(new QLabel(QStringLiteral("Операция:"), run));
    comboBox1_ = named(new QComboBox(run), "ComboBox1");
    comboBox1_->addItems({QStringLiteral("Печать"), QStringLiteral("Преобразование в TXT")});
    runRow->addWidget(comboBox1_);
    layout->addWidget(run);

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
    QGroupBox *source = folderGroup(QStringLiteral("Источник"), label1_, "Label1",
                                    QStringLiteral("Выберите пакетную папку:"), &ws::NamesSection::Src, false);
    subfolders_ = named(new QCheckBox(QStringLiteral("Включить все вложенные папки"), source), "CheckBox1");
    source->layout()->addWidget(subfolders_);
    target_ = folderGroup(QStringLiteral("Назначение"), label2_, "Label2", QStringLiteral("Выберите целевую папку:"),
                          &ws::NamesSection::Dst, true);

    period_ = new QGroupBox(QStringLiteral("Отчетный период"), this);
    auto *periodRow = new QHBoxLayout(period_);
    edit1_ = named(new QLineEdit(period_), "Edit1");
    edit2_ = named(new QLineEdit(period_), "Edit2");
    for (QLineEdit *e : {edit1_, edit2_}) {
        e->setReadOnly(true);
        periodRow->addWidget(new QLabel(e == edit1_ ? QStringLiteral("с ") : QStringLiteral("по"), period_));
        periodRow->addWidget(e);
        auto *calendar = new QToolButton(period_);
        calendar->setObjectName(e == edit1_ ? QStringLiteral("SpeedButton1") : QStringLiteral("SpeedButton2"));
        calendar->setText(QStringLiteral("..."));
        connect(calendar, &QToolButton::clicked, this, [this, e] { pickDate(e == edit1_); });
        periodRow->addWidget(calendar);
    }
    layout->addWidget(period_);

    label3_ = named(new QLabel(this), "Label3");
    layout->addWidget(label3_);
    auto *buttons = new QHBoxLayout;
    button1_ = named(new QPushButton(kStart, this), "Button1");
    button2_ = named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
    button5_ = named(new QPushButton(QStringLiteral("Подробно >>"), this), "Button5");
    button1_->setEnabled(false);
    buttons->addWidget(button5_);
    buttons->addStretch();
    buttons->addWidget(button1_);
    buttons->addWidget(button2_);
    layout->addLayout(buttons);
    richEdit1_ = named(new QTextEdit(this), "RichEdit1");
    richEdit1_->setReadOnly(true);
    richEdit1_->setLineWrapMode(QTextEdit::NoWrap);
    richEdit1_->hide();
    richEdit1_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *saveAs = new QAction(QStringLiteral("Сохранить как..."), richEdit1_);
    saveAs->setObjectName(QStringLiteral("SaveAs"));
    connect(saveAs, &QAction::triggered, this, &BatchDialog::SaveAsClick);
    richEdit1_->addAction(saveAs);
    layout->addWidget(richEdit1_);

    connect(comboBox1_, &QComboBox::currentIndexChanged, this, [this] { operationChanged(); });
    connect(button1_, &QPushButton::clicked, this, &BatchDialog::Button1Click);
    connect(button2_, &QPushButton::clicked, this, &BatchDialog::Button2Click);
    connect(button5_, &QPushButton::clicked, this, &BatchDialog::Button5Click);
}

void BatchDialog::showEvent(QShowEvent *event)
{
    label3_->clear();
    button1_->setText(kStart);
    richEdit1_->clear();
    LogColoured = 0;
    QDialog::showEvent(event);
}

void BatchDialog::startCheck()
{
    const bool print = comboBox1_->currentIndex() == 0;
    const bool ready = !label1_->text().isEmpty()
        && (print ? !edit1_->text().isEmpty() && !edit2_->text().isEmpty() : !label2_->text().isEmpty());
    button1_->setEnabled(ready);
}

void BatchDialog::operationChanged()
{
    const bool print = comboBox1_->currentIndex() == 0;
    target_->setVisible(!print);
    period_->setVisible(print);
    startCheck();
}

void BatchDialog::pickDate(bool first)
{
    QLineEdit *edit = first ? edit1_ : edit2_;
    QLineEdit *other = first ? edit2_ : edit1_;
    QDate initial = QDate::fromString(edit->text(), kDateFormat).addYears(100);
    if (!initial.isValid())
        initial = ws::MonthEdgeDate(first, QDate::currentDate().addMonths(-1));
    calendar_->move(edit->mapToGlobal(QPoint(-28, 0)).x(), period_->mapToGlobal(QPoint(0, period_->height())).y());
    calendar_->setDate(initial);
    if (calendar_->exec() != QDialog::Accepted)
        return;
    const QDate chosen = calendar_->date();
    edit->setText(chosen.toString(kDateFormat));
    (first ? batch_.from : batch_.to) = chosen;
    if (other->text().isEmpty()) {
        const QDate edge = ws::MonthEdgeDate(!first, chosen);
        other->setText(edge.toString(kDateFormat));
        (first ? batch_.to : batch_.from) = edge;
    }
    ws_.settings.print.Day = batch_.from.day();
    startCheck();
}

// The log's lines into the chosen text file, in the code page of the system's texts.
bool BatchDialog::SaveAsClick()
{
    const QString path = chooseSaveFile();
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(codepage::toCp1251(richEdit1_->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"))
                                      + QStringLiteral("\r\n")));
        if (file.commit())
            return true;
    }
    prompter().message(windowTitle(), QStringLiteral("Cannot create file ") + path, Prompter::Critical);
    return false;
}

void BatchDialog::Button5Click()
{
    const bool open = richEdit1_->isHidden();
    button5_->setText(open ? QStringLiteral("Подробно <<") : QStringLiteral("Подробно >>"));
    richEdit1_->setVisible(open);
    resize(width(), height() + (open ? 400 : -400));
}

void BatchDialog::appendLog(const QString &line)
{
    richEdit1_->append(line);
    colourNewLog();
}

// The first "Ok" of the new text green, else its first "Error" red.
void BatchDialog::colourNewLog()
{
    QTextDocument *doc = richEdit1_->document();
    const QString text = doc->toPlainText();
    const int from = std::min(LogColoured, int(text.size()));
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
    richEdit1_->moveCursor(QTextCursor::End);
    // The next line takes the caret's format, which after a line's closing " Ok" is the
    // word's colour: only the word is to be coloured.
    richEdit1_->setCurrentCharFormat(QTextCharFormat());
    LogColoured = int(doc->toPlainText().size());
}

void BatchDialog::setControlsEnabled(bool on)
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w != button2_ && w != richEdit1_ && w != button5_)
            w->setEnabled(on);
}

void BatchDialog::Button1Click()
{
    if (button1_->text() != kStart) {
        leave();
        return;
    }
    TimersWereOn = false;
    batch_.FilesProcessed = 0;
    batch_.BatchErrors = 0;
    batch_.BatchCancelled = false;
    setControlsEnabled(false);
    richEdit1_->clear();
    LogColoured = 0;
    appendLog(ws::BatchStartLine(QDateTime::currentDateTime()));
    if (monitoring_.isRunning()) {
        monitoring_.PauseMonitoring();
        TimersWereOn = true;
    }
    ws::BatchSteps run = steps;
    run.current = [this](const QString &path) { label3_->setText(path); };
    run.log = [this](const QString &line) { appendLog(line); };
    run.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    ws::BatchWalk walk(batch_, run, subfolders_->isChecked());
    const QString source = QString(ws_.settings.names.Src).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (comboBox1_->currentIndex() == 1)
        walk.ConvertDumpFolder(source, QString(ws_.settings.names.Dst).replace(QLatin1Char('\\'), QLatin1Char('/')));
    else
        walk.PrintDumpFolder(source, QDir(ws_.programDir).filePath(QStringLiteral("Temp")));
    label3_->setText(ws::BatchSummaryText(batch_));
    appendLog(ws::BatchSummaryLine(batch_));
    button1_->setText(kDone);
    setControlsEnabled(true);
}

void BatchDialog::Button2Click()
{
    batch_.BatchCancelled = true;
    button1_->setText(kStart);
    leave();
}

void BatchDialog::leave()
{
    button1_->setText(kStart);
    if (TimersWereOn)
        monitoring_.resumeTimers();
    TimersWereOn = false;
    reject();
}
