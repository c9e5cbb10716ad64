/*
 * Lets the user pick a port and a modem type, edit the command list, keep it in files, and search
 * for or write to the modem. Slow modem work is posted to a line thread, while the widgets are
 * touched only on the window's thread. A shared ModemLineRun ties the two together: it carries the
 * stop flag, the running state and the queued signals that bring status, log and result back. One
 * run at a time is held in run_, and closing the window stops it and cuts its signals.
 */
#include "workstation/app/modemwindow.h"

#include "platform/linethread.h"
#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/workstationstate.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("Конфигурация модема (*.txt)");

// The log with "OK" in green and "ERROR" in red (the first of them in each line).
QString colouredLine(const QString &line)
{
    // Escaping comes first, so that characters such as < in a modem's answer show as text and the
    // span added below remains real markup.
    QString html = line.toHtmlEscaped();
    for (const auto &[word, colour] : {std::pair{"OK", "green"}, std::pair{"ERROR", "red"}}) {
        const int at = html.indexOf(QLatin1String(word));
        if (at >= 0) {
            html.replace(at, int(qstrlen(word)),
                         QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QLatin1String(colour), QLatin1String(word)));
            // One word at most is coloured in a line, and "OK" is tried before "ERROR".
            break;
        }
    }
    return html;
}

} // namespace

// True means the run has ended, false that the time ran out first. The predicate returns at once
// for a run that ended earlier and ignores spurious wake-ups.
bool ModemLineRun::waitForEnd(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

// The lock is released before notifying, so a woken waiter can take the mutex immediately.
void ModemLineRun::setRunning(bool running)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        running_ = running;
    }
    ended_.notify_all();
}

bool ModemLineRun::running()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

ModemWindow::ModemWindow(ws::ModemSetup &setup, LineThread &line, const QStringList &ports, const QString &programDir,
                         QWidget *parent)
    : QDialog(parent), setup_(setup), line_(line), programDir_(programDir)
{
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Настройка модема"));
    // The file commands call these function members instead of the dialogs directly, and take an
    // empty path as a cancelled choice.
    chooseOpenFile = [this](const QString &folder) {
        return filedialogs::openFileName(this, QString(), folder, kFilter);
    };
    chooseSaveFile = [this](const QString &suggested) {
        return filedialogs::saveFileName(this, QString(), suggested, kFilter);
    };

    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("ComboBox1"));
    port_->addItems(ports);
    // Filling an empty combo box selects its first entry, so the choice is cleared again. The
    // change signals are connected further down, which keeps the handlers from running during this
    // set-up.
    port_->setCurrentIndex(-1);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("ComboBox2"));
    for (const ws::ModemType &t : ws::ModemCommandSets())
        type_->addItem(t.name);
    type_->setCurrentIndex(-1);
    found_ = new QLineEdit(this);
    found_->setObjectName(QStringLiteral("Edit1"));
    found_->setReadOnly(true);
    commands_ = new QPlainTextEdit(this);
    commands_->setObjectName(QStringLiteral("RichEdit2"));
    log_ = new QTextEdit(this);
    log_->setObjectName(QStringLiteral("RichEdit1"));
    log_->setReadOnly(true);
    log_->setUndoRedoEnabled(false);   // a read-only log has nothing to undo

    // The rows must stand in the order of the Button values, because the connections below index
    // buttons_ by those names. Row 0 becomes "BitBtn1", row 3 "BitBtn4".
    const std::pair<const char *, const char *> buttons[] = {
        {"Установить связь", "Установить связь с модемом"},
        {"Открыть файл...", "Открыть файл с конфигурацией"},
        {"Сохранить файл...", "Сохранить файл с конфигурацией"},
        {"Записать", "Записать параметры в модем"},
    };
    auto *row = new QHBoxLayout;
    for (int i = 0; i < ButtonCount; ++i) {
        buttons_[i] = new QPushButton(QString::fromUtf8(buttons[i].first), this);
        buttons_[i]->setObjectName(QStringLiteral("BitBtn%1").arg(i + 1));
        buttons_[i]->setToolTip(QString::fromUtf8(buttons[i].second));
        buttons_[i]->setEnabled(false);
        row->addWidget(buttons_[i], 1);   // a quarter of the width each
    }
    connect(buttons_[Search], &QPushButton::clicked, this, &ModemWindow::searchModem);
    connect(buttons_[OpenFile], &QPushButton::clicked, this, &ModemWindow::openCommandFile);
    connect(buttons_[SaveFile], &QPushButton::clicked, this, &ModemWindow::saveCommandFile);
    connect(buttons_[Write], &QPushButton::clicked, this, &ModemWindow::writeToModem);
    connect(port_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ModemWindow::showChoiceStatus);
    connect(type_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ModemWindow::chooseModemType);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Порт:"), this), 0, 0);
    top->addWidget(port_, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Тип:"), this), 0, 2);
    top->addWidget(type_, 0, 3);
    top->addWidget(found_, 0, 4);
    auto *texts = new QHBoxLayout;
    texts->addWidget(commands_);
    texts->addWidget(log_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(texts);
    layout->addLayout(row);
    layout->addWidget(status_);
}

ModemWindow::~ModemWindow()
{
    stopLineWork();
}

// Accepting and rejecting a QDialog both end here, so the line work is stopped before the dialog
// closes whichever way the user leaves.
void ModemWindow::done(int result)
{
    stopLineWork();
    QDialog::done(result);
}

// Can be false while run_ is still set: the run clears its flag on the line thread, and its
// finished signal is delivered here a little later.
bool ModemWindow::lineWorkRunning() const
{
    return run_ && run_->running();
}

// Does nothing without a run. Otherwise it raises the stop flag, waits for a limited time, and
// then lets go of the run even if it has not ended; the posted task holds its own share of it.
void ModemWindow::stopLineWork()
{
    if (!run_)
        return;
    run_->stop = true;
    // The stop is looked at inside every wait of the run; the bound only covers a run
    // held by a question to this very thread, which then ends once it is answered.
    run_->waitForEnd(kStopWaitMs);
    disconnect(run_.get(), nullptr, this, nullptr);
    run_.reset();
}

// Starts work on the line thread and returns at once. The value that work returns decides whether
// the Write button is enabled when the run finishes.
void ModemWindow::runOnLine(std::function<bool(ws::ModemSetup &setup)> work)
{
    auto run = std::make_shared<ModemLineRun>();
    connect(run.get(), &ModemLineRun::changed, this, &ModemWindow::showSetup, Qt::QueuedConnection);
    // A signal already queued when stopLineWork disconnects can still arrive. Comparing the
    // pointers drops it, so an abandoned run cannot change the buttons.
    connect(run.get(), &ModemLineRun::finished, this, [this, r = run.get()](bool writeEnabled) {
        if (run_.get() != r)
            return;
        run_.reset();
        // setBusy(false) enables every button, Write among them, so the line that sets Write from
        // the result has to come after it.
        setBusy(false);
        buttons_[Write]->setEnabled(writeEnabled);
        Q_EMIT lineWorkFinished();
    }, Qt::QueuedConnection);
    // Marked as running before it is posted; otherwise a stop in between would see no running work
    // and return without waiting.
    run->setRunning(true);
    run_ = run;
    ws::ModemSetup *setup = &setup_;
    // The task captures the run and the setup but not the window, so it can go on after the window
    // has let go of the run. The setup itself must outlive it.
    line_.post([run, setup, work = std::move(work)] {
        setup->setStop(&run->stop);
        setup->changed = [run, setup] { Q_EMIT run->changed(setup->status, setup->log, setup->foundText); };
        const bool writeEnabled = work(*setup);
        // The callback and the stop pointer both lead into this run, so they are cleared before it
        // is reported as ended. Whoever waits in waitForEnd then finds the setup free of them.
        setup->changed = nullptr;
        setup->setStop(nullptr);
        run->setRunning(false);
        Q_EMIT run->finished(writeEnabled);
    });
}

void ModemWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    showChoiceStatus();
}

// Replaces the whole log with the lines received instead of appending, so each signal carries a
// complete picture.
void ModemWindow::showSetup(const QString &status, const QStringList &log, const QString &foundText)
{
    status_->showMessage(status);
    found_->setText(foundText);
    QStringList html;
    for (const QString &line : log)
        html << colouredLine(line);
    log_->setHtml(html.join(QStringLiteral("<br>")));
}

// A given text is only shown. An empty one works out the prompt from the choices, port first, and
// sets three buttons: with port index 0 and type index -1 it asks for the type and disables them.
// Write is left to other methods.
void ModemWindow::ShowModemStatus(const QString &text)
{
    if (!text.isEmpty()) {
        status_->showMessage(text);
        return;
    }
    const bool portChosen = port_->currentIndex() >= 0, typeChosen = type_->currentIndex() >= 0;
    status_->showMessage(!portChosen   ? QStringLiteral("Выберите COM-порт")
                         : !typeChosen ? QStringLiteral("Выберите тип модема")
                                       : QString());
    for (Button b : {Search, OpenFile, SaveFile})
        buttons_[b]->setEnabled(portChosen && typeChosen);
}

void ModemWindow::showChoiceStatus()
{
    ShowModemStatus(QString());
}

void ModemWindow::chooseModemType()
{
    ws::ModemSetup *setup = &setup_;
    // The setup's fields are cleared on the line thread, where the runs also write them, while the
    // widgets are cleared here.
    line_.post([setup] {
        setup->log.clear();
        setup->foundText.clear();
        setup->writeEnabled = false;
    });
    found_->clear();
    log_->clear();
    ShowModemStatus(QString());
    LoadCommandSet(type_->currentIndex() + 1);
}

// Types count from 1, so type 1 is entry 0 of the sets, and a cleared choice (index -1) arrives as
// 0 and leaves the editor empty. Write is disabled, since it takes a finished run to enable it
// again.
void ModemWindow::LoadCommandSet(int type)
{
    buttons_[Write]->setEnabled(false);
    commands_->clear();
    if (type >= 1 && type <= int(ws::ModemCommandSets().size()))
        commands_->setPlainText(ws::ModemCommandSets()[size_t(type - 1)].commands.join(QLatin1Char('\n')));
}

// Drops one empty line at the end: "A\nB\n" gives A and B, "A\n\n" gives A and an empty line, and
// an empty editor gives no lines.
QStringList ModemWindow::commandLines() const
{
    QStringList lines = commands_->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ModemWindow::setBusy(bool busy)
{
    for (QPushButton *b : buttons_)
        b->setEnabled(!busy);
    port_->setEnabled(!busy);
    type_->setEnabled(!busy);
}

// Type and port are read here and captured by value, because widgets may not be used from the line
// thread. writeEnabled is reset first, so a true result can only come from this search.
void ModemWindow::searchModem()
{
    setBusy(true);
    const int type = type_->currentIndex() + 1;
    const QString port = port_->currentText();
    runOnLine([type, port](ws::ModemSetup &setup) {
        setup.writeEnabled = false;
        setup.SearchModem(type, port);
        return setup.writeEnabled;
    });
}

void ModemWindow::writeToModem()
{
    setBusy(true);
    const int type = type_->currentIndex() + 1;
    const QString port = port_->currentText();
    const QStringList commands = commandLines();
    // Returns true whatever the outcome, so Write is enabled again and the commands can be sent
    // once more.
    runOnLine([type, port, commands](ws::ModemSetup &setup) {
        setup.InitModem(type, port, commands);
        return true;
    });
}

void ModemWindow::openCommandFile()
{
    QString error;
    if (!ws::ModemConfigFile::ensureFolder(programDir_, &error)) {
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
        return;
    }
    // A cancelled choice or a failed load leaves the commands in the editor as they were.
    const QString path = chooseOpenFile(ws::ModemConfigFile::folder(programDir_));
    if (path.isEmpty())
        return;
    QStringList lines;
    if (ws::ModemConfigFile::load(path, lines, &error))
        commands_->setPlainText(lines.join(QLatin1Char('\n')));
    else
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
}

void ModemWindow::saveCommandFile()
{
    QString error;
    if (!ws::ModemConfigFile::ensureFolder(programDir_, &error)) {
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
        return;
    }
    // The suggested name is built from the chosen type's text, inside the folder that was ensured
    // above. What is saved are the same lines writeToModem would send.
    const QString suggested = QDir(ws::ModemConfigFile::folder(programDir_))
                                  .filePath(ws::ModemConfigFile::defaultFileName(type_->currentText()));
    const QString path = chooseSaveFile(suggested);
    if (path.isEmpty())
        return;
    if (!ws::ModemConfigFile::save(path, commandLines(), &error))
        prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
}
