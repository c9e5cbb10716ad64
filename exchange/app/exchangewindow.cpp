/*
 * Builds the exchange window and keeps its controls in step with an engine that moves to another
 * thread in start(). Operator input goes out through toEngine(), which runs the work in place
 * before the start and posts it to the line thread afterwards. Reports come back by the
 * connections made in connectEngine(): some copy engine state on the emitting thread and queue the
 * display, log lines and progress text gather in feed_, and the rest are plain signals that Qt
 * queues across threads. Closing passes through closeForGood() to finishLineThread(), which ends
 * the engine on the line thread and hands it back to the application's thread.
 */
#include "exchange/app/exchangewindow.h"

#include "exchange/app/aboutbox.h"
#include "exchange/app/icons.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/widgets/logmemoview.h"
#include "protocol/messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace exchange {

namespace {

// The log and the status text are shown at most this often: more is more than anyone reads.
constexpr int FeedIntervalMs = 250;

} // namespace

// The engine starts out on the constructing thread, so it can be called directly until start()
// moves it. The builders have to run before connectEngine(), which connects engine signals
// straight to statusPanel1_, archiveMeterEdit_ and periodEdit_; these are null until built.
ExchangeWindow::ExchangeWindow(const EngineConfig &config, bool hidesToTray, QWidget *parent)
    : QMainWindow(parent), engine_(config), hidesToTray_(hidesToTray)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QString::fromUtf8(protocol::ExchangeWindowCaption));
    setWindowIcon(trayIcon(TrayRunning));
    resize(760, 520);
    buildActions();
    buildWidgets();
    buildStatusBar();
    connectEngine();
}

// The endpoint is closed first because its handler posts work to lineThread_. After closeForGood()
// the ending steps have already been given to the thread, so closing_ keeps them from being given
// twice and what remains is the wait.
ExchangeWindow::~ExchangeWindow()
{
    if (endpoint_)
        endpoint_->close();
    if (started_ && !closing_) {
        // Never closed for good (a test's window): the engine still ends on its thread.
        closing_ = true;
        finishLineThread();
    }
    // The ending steps use engine_ and plugIns_, so the members must not be destroyed before those
    // steps have run.
    lineThread_.wait();
}

// After the start the work runs later and on another thread, so callers capture values such as an
// index or a text by copy; a reference to a local would dangle, and a widget must not be touched
// from inside the work.
void ExchangeWindow::toEngine(std::function<void()> work)
{
    if (started_)
        lineThread_.post(std::move(work));
    else
        work();
}

void ExchangeWindow::onLineThread(const std::function<void(ExchangeEngine &)> &look)
{
    // The engine still lives on the calling thread, and its reports have been delivered directly,
    // so there is nothing to wait for or flush.
    if (!started_) {
        look(engine_);
        return;
    }
    if (closing_) {
        lineThread_.wait(); // the engine has come back to this thread
        look(engine_);
        return;
    }
    // The reference captures hold because call() returns only after the lambda has run.
    lineThread_.call([&] { look(engine_); });
    // What the engine reported until now has been queued to this thread or waits in the
    // feed: shown now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The feed keeps lines and text back until its interval is up, so delivering the queued calls
    // is not enough to bring the log and the progress text up to date.
    if (feed_)
        feed_->deliverNow();
}

// The run number is taken at the click and travels with the queued call, because the engine's
// current run may be a different one by the time the call is reached. Once started, the cancel is
// called directly from the window's thread; queued, it would wait behind the very work it is to
// stop.
void ExchangeWindow::startOrStop()
{
    // While work runs this is "Стоп!": the work ends at its next exchange, and the
    // Start action that follows finds the run over.
    const quint64 run = started_ ? engine_.cancelRunningWork() : engine_.runNumber();
    toEngine([this, run] { engine_.startByOperator(run); });
}

void ExchangeWindow::finishLineThread()
{
    // Running work ends at its next exchange; the plug-ins and the engine's connection
    // end where they were made.
    engine_.cancelForClose();
    // The order matters: the engine shuts down while its plug-ins still exist, the plug-ins go
    // while the engine and its database connection still exist, and the connection is closed last
    // on the thread that used it.
    lineThread_.finish([this] {
        engine_.shutdown();
        plugIns_.reset();
        engine_.closeDatabase();
        // Qt lets an object be moved only from the thread it lives on, so the engine has to be
        // handed back here, by the line thread itself. Its destructor then runs on the
        // application's thread together with the window's.
        engine_.moveToThread(QCoreApplication::instance()->thread());
        // Queued to the application object, so the main event loop is ended from its own thread
        // and after the steps above.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

void ExchangeWindow::buildActions()
{
    startAction_ = new QAction(QStringLiteral("Старт!"), this);
    startAction_->setObjectName(QStringLiteral("Start"));
    settingsAction_ = new QAction(QStringLiteral("Настройки"), this);
    settingsAction_->setObjectName(QStringLiteral("Options"));
    settingsAction_->setCheckable(true);
    settingsAction_->setChecked(true);
    exitAction_ = new QAction(QStringLiteral("Выход"), this);
    exitAction_->setObjectName(QStringLiteral("Exit"));
    aboutAction_ = new QAction(QStringLiteral("О программе"), this);
    aboutAction_->setObjectName(QStringLiteral("Help"));
    connect(startAction_, &QAction::triggered, this, &ExchangeWindow::startOrStop);
    connect(settingsAction_, &QAction::triggered, this, &ExchangeWindow::showOrHideSettings);
    connect(exitAction_, &QAction::triggered, this, &ExchangeWindow::askAndExit);
    connect(aboutAction_, &QAction::triggered, this, &ExchangeWindow::showAbout);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(settingsAction_);
    file->addSeparator();
    file->addAction(exitAction_);
    // A second action beside startAction_, with the same slot. showRunning() and
    // showControlStates() update both, and a change to one has to be made to the other.
    startMenuItem_ = menuBar()->addAction(QStringLiteral("Старт!"));
    startMenuItem_->setObjectName(QStringLiteral("N1"));
    connect(startMenuItem_, &QAction::triggered, this, &ExchangeWindow::startOrStop);
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Помощь"));
    QAction *about = helpMenu->addAction(QStringLiteral("О программе..."));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about, &QAction::triggered, this, &ExchangeWindow::showAbout);

    QToolBar *bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->addAction(exitAction_);
    bar->addAction(settingsAction_);
    bar->addAction(startAction_);
    modeBox_ = new QComboBox;
    modeBox_->setObjectName(QStringLiteral("ComboBox3"));
    modeBox_->addItems({QStringLiteral("Обмен"), QStringLiteral("Архив")});
    // activated is emitted for the user's choice and not for setCurrentIndex(), so a mode the
    // engine reports through showMode() is not sent back to it.
    connect(modeBox_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { toEngine([this, index] { engine_.setMode(index); }); });
    bar->addWidget(modeBox_);
    auto *archiveMeterLabel = new QLabel(QStringLiteral(" Счетчик № "));
    archiveMeterLabel->setObjectName(QStringLiteral("Label5"));
    archiveMeterLabelItem_ = bar->addWidget(archiveMeterLabel);
    archiveMeterEdit_ = new QLineEdit;
    archiveMeterEdit_->setObjectName(QStringLiteral("Edit14"));
    archiveMeterEdit_->setMaximumWidth(90);
    // textEdited, unlike textChanged, stays silent on setText(). The engine's own text can
    // therefore be shown in this field without returning as operator input; the period and answer
    // fields rely on the same.
    connect(archiveMeterEdit_, &QLineEdit::textEdited, this,
            [this](const QString &text) { toEngine([this, text] { engine_.setArchiveMeterText(text); }); });
    archiveMeterEditItem_ = bar->addWidget(archiveMeterEdit_);
    bar->addAction(aboutAction_);
}

void ExchangeWindow::buildWidgets()
{
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    // The position in treeItems_ equals the node's index in the engine's tree list, and it is
    // worked out here because the item belongs to this thread. An item that is not in the list
    // gives -1.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int index = treeItems_.indexOf(item);
        toEngine([this, index] { engine_.selectArchiveMeter(index); });
    });

    settingsPanel_ = new QWidget;
    settingsPanel_->setObjectName(QStringLiteral("Panel2"));
    auto *grid = new QVBoxLayout(settingsPanel_);
    // Digits, backspace, '%', the apostrophe and '.' may be typed; the rest is swallowed.
    const auto *keys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9%'.]*")), this);
    // The edit is handed back through a reference to the member pointer, so periodEdit_ and
    // answerCyclesEdit_ are set by these calls and can be connected only after them.
    auto row = [&](const QString &label, QLineEdit *&edit, const QString &name, const QString &unit) {
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(label));
        edit = new QLineEdit;
        edit->setObjectName(name);
        // This filters characters, not numbers: an empty text or "1.5%" passes and reaches the
        // engine as typed.
        edit->setValidator(keys);
        edit->setMaximumWidth(70);
        line->addWidget(edit);
        line->addWidget(new QLabel(unit));
        line->addStretch();
        grid->addLayout(line);
    };
    row(QStringLiteral("Период опроса"), periodEdit_, QStringLiteral("Edit1"), QStringLiteral("сек."));
    row(QStringLiteral("Время ответа"), answerCyclesEdit_, QStringLiteral("Edit2"), QStringLiteral("цкл."));
    debugBox_ = new QCheckBox(QStringLiteral("Режим отладки"));
    debugBox_->setObjectName(QStringLiteral("chkbDebug"));
    // Clicks step through unchecked, partially checked and checked, which gives the engine three
    // debug levels, passed as the Qt::CheckState values 0, 1 and 2.
    debugBox_->setTristate(true);
    grid->addWidget(debugBox_);
    grid->addStretch();
    connect(periodEdit_, &QLineEdit::textEdited, this,
            [this](const QString &text) { toEngine([this, text] { engine_.applyPeriodText(text); }); });
    connect(answerCyclesEdit_, &QLineEdit::textEdited, this,
            [this](const QString &text) { toEngine([this, text] { engine_.applyAnswerCyclesText(text); }); });
    connect(debugBox_, &QCheckBox::stateChanged, this,
            [this](int state) { toEngine([this, state] { engine_.setDebugLevel(Qt::CheckState(state)); }); });

    treeAndSettings_ = new QSplitter(Qt::Vertical);
    treeAndSettings_->setObjectName(QStringLiteral("Splitter2"));
    treeAndSettings_->addWidget(tree_);
    treeAndSettings_->addWidget(settingsPanel_);
    // With the panel open, a drag records its new height for the next unfolding. With the panel
    // folded, a drag of the handle is undone by giving the tree the whole height again, so the
    // panel cannot appear while its action is unchecked.
    connect(treeAndSettings_, &QSplitter::splitterMoved, this, [this] {
        if (settingsAction_->isChecked())
            settingsPanelHeight_ = settingsPanel_->height();
        else
            treeAndSettings_->setSizes({treeAndSettings_->height(), 0});
    });

    logView_ = new LogMemoView;
    logView_->setObjectName(QStringLiteral("Memo1"));
    auto *pages = new QTabWidget;
    pages->addTab(logView_, QStringLiteral("Обмен"));

    auto *main = new QSplitter(Qt::Horizontal);
    main->addWidget(treeAndSettings_);
    main->addWidget(pages);
    // Extra width goes to the log pages when the window grows.
    main->setStretchFactor(1, 1);
    setCentralWidget(main);
}

void ExchangeWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusIcon_ = new QLabel;
    statusIcon_->setFixedWidth(22);
    statusPanel1_ = new QLabel;
    statusPanel1_->setObjectName(QStringLiteral("StatusText1"));
    statusPanel1_->setMinimumWidth(250);
    statusPanel2_ = new QLabel;
    statusPanel2_->setObjectName(QStringLiteral("StatusText2"));
    statusPanel2_->setMinimumWidth(50);
    statusBar()->addWidget(statusIcon_);
    statusBar()->addWidget(statusPanel1_);
    statusBar()->addWidget(statusPanel2_, 1);
    statusIcon_->setPixmap(statusImage(false));
}

void ExchangeWindow::buildTray()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *showWindow = trayMenu_->addAction(QStringLiteral("Параметры обмена"));
    QAction *about = trayMenu_->addAction(QStringLiteral("О программе..."));
    connect(showWindow, &QAction::triggered, this, &ExchangeWindow::showAndRaise);
    connect(about, &QAction::triggered, this, &ExchangeWindow::showAbout);
    // The menu exists either way, but without an icon tray_ stays null, which showTrayState() and
    // closeForGood() check for.
    if (!hidesToTray_ || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(trayIcon(TrayStopped), this);
    tray_->setToolTip(trayTip(TrayStopped));
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            showAndRaise();
    });
    tray_->show();
}

void ExchangeWindow::connectEngine()
{
    // The state a report shows is copied where the engine runs and shown here.
    auto show = [this](std::function<void()> showIt) {
        // With AutoConnection the call runs at once while the engine shares this thread and is
        // queued after the move. Whatever showIt needs must be captured by value, since the engine
        // may have changed by the time it runs.
        QMetaObject::invokeMethod(this, std::move(showIt), Qt::AutoConnection);
    };
    feed_ = std::make_unique<WindowFeed>(this, FeedIntervalMs, [this](const WindowFeed::Batch &batch) {
        showFed(batch);
    });
    // Told where the engine runs, gathered there, shown here in batches.
    connect(&engine_, &ExchangeEngine::logLineAdded, this, [this](const QString &line) { feed_->appendLine(line); },
            Qt::DirectConnection);
    // Dropped lines go through the same direct path as added ones, so the feed hears of both in
    // the order in which the engine reports them.
    connect(&engine_, &ExchangeEngine::logFirstLineDropped, this, [this] { feed_->dropFirstLine(); },
            Qt::DirectConnection);
    // The direct connection lets the tree be read on the engine's own thread. The capture holds a
    // copy, so the engine may rebuild its tree before the window has drawn this one.
    connect(&engine_, &ExchangeEngine::treeRebuilt, this, [this, show] {
        show([this, tree = engine_.objectCache().tree()] { rebuildTree(tree); });
    }, Qt::DirectConnection);
    // One image number is copied instead of the whole tree. The index is checked here against the
    // engine's tree and again in updateTreeNode() against the window's items.
    connect(&engine_, &ExchangeEngine::treeNodeChanged, this, [this, show](int index) {
        const QVector<TreeNode> &tree = engine_.objectCache().tree();
        if (index >= 0 && index < tree.size())
            show([this, index, image = tree.at(index).image] { updateTreeNode(index, image); });
    }, Qt::DirectConnection);
    // Both flags are read together on the emitting thread and stored together here, so the
    // controls work from a matching pair and never read the engine while it runs.
    auto showStates = [this, show] {
        show([this, start = engine_.startEnabled(), settings = engine_.settingsEnabled()] {
            startEnabled_ = start;
            settingsEnabled_ = settings;
            showControlStates();
        });
    };
    // The flags are sent before the running state, so showRunning(), which ends in
    // showControlStates(), already finds the new ones stored.
    connect(&engine_, &ExchangeEngine::runningChanged, this, [this, show, showStates](bool running) {
        showStates();
        show([this, running] { showRunning(running); });
    }, Qt::DirectConnection);
    // With no connection type given, Qt decides at each emit: a direct call before the engine
    // moves, a queued one afterwards. That is why these may end in widget slots.
    connect(&engine_, &ExchangeEngine::trayStateChanged, this, &ExchangeWindow::showTrayState);
    connect(&engine_, &ExchangeEngine::modeChanged, this, &ExchangeWindow::showMode);
    connect(&engine_, &ExchangeEngine::messageTextChanged, statusPanel1_, &QLabel::setText);
    // The worker's progress: its text told on the worker, shown here.
    engine_.flags().Progress.setTextListener([this](const QString &t) { feed_->setText(t); });
    connect(&engine_, &ExchangeEngine::startEnabledChanged, this, showStates, Qt::DirectConnection);
    connect(&engine_, &ExchangeEngine::archiveMeterTextChanged, archiveMeterEdit_, &QLineEdit::setText);
    connect(&engine_, &ExchangeEngine::periodTextChanged, periodEdit_, &QLineEdit::setText);
    connect(&engine_, &ExchangeEngine::showWindowRequested, this, &ExchangeWindow::showAndRaise);
    // Queued even when both sides share a thread, so closeForGood() starts from the event loop and
    // not inside the code that emitted the request.
    connect(&engine_, &ExchangeEngine::closeRequested, this, &ExchangeWindow::closeForGood,
            Qt::QueuedConnection);
}

void ExchangeWindow::start(std::function<void(ExchangeEngine &)> afterStart)
{
    if (started_)
        return;
    endpoint_ = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                   QString::fromUtf8(protocol::ExchangeWindowCaption));
    // A message's stop of running work (a stop, a pause of polling, the close) acts at
    // once; the rest runs on the line thread when the running work has returned. No
    // sender uses the result: it is 0 at once, as the handlers' own result is.
    endpoint_->setHandler([this](const winmsg::Message &m) {
        lineThread_.post(engine_.takeMessage(m));
        return qint64(0);
    });
    // The result is kept for later: a failure is logged by the posted work below, once the engine
    // has started.
    const bool listening = endpoint_->open();
    buildTray();
    // Gives the first unfolding a usable height even if the panel has not been measured or dragged
    // yet.
    settingsPanelHeight_ = settingsPanel_->sizeHint().height();
    // Set before the move, so that from here on toEngine() posts instead of calling an engine that
    // is leaving this thread.
    started_ = true;
    engine_.moveToThread(lineThread_.thread());
    lineThread_.start();
    lineThread_.post([this, listening, afterStart = std::move(afterStart)] {
        // The plug-ins are made before engine_.start(), so the engine has them from its first
        // step, and on the thread where finishLineThread() releases them.
        if (makePlugIns_)
            plugIns_ = makePlugIns_(engine_);
        engine_.start();
        if (afterStart)
            afterStart(engine_);
        if (!listening)
            engine_.logLine(QStringLiteral("Окно программы обмена не зарегистрировано: сообщения не принимаются"));
        // Period and cycles are read on the line thread and carried over as copies; the edits are
        // filled on the window's thread.
        QMetaObject::invokeMethod(this, [this, period = engine_.periodText(), cycles = engine_.settings().AnswerCycles] {
            periodEdit_->setText(period);
            answerCyclesEdit_->setText(QString::number(cycles));
        }, Qt::QueuedConnection);
    });
}

// Turns the flat list into two levels. Nodes with levels 0, 1, 1, 0 give two top items, the first
// with two children, and treeItems_ keeps all four in list order, so index 3 is the second top
// item. A node of another level that comes before the first level 0 becomes a top item itself.
void ExchangeWindow::rebuildTree(const QVector<TreeNode> &tree)
{
    tree_->clear();
    // clear() has deleted the items, so the old pointers must go with them.
    treeItems_.clear();
    QTreeWidgetItem *meter = nullptr;
    for (const TreeNode &node : tree) {
        QTreeWidgetItem *item = node.level == 0 || !meter ? new QTreeWidgetItem(tree_)
                                                          : new QTreeWidgetItem(meter);
        if (node.level == 0)
            meter = item;
        item->setText(0, node.text);
        item->setIcon(0, treeIcon(node.image));
        treeItems_.append(item);
    }
}

void ExchangeWindow::updateTreeNode(int index, int image)
{
    if (index >= 0 && index < treeItems_.size())
        treeItems_[index]->setIcon(0, treeIcon(image));
}

void ExchangeWindow::showFed(const WindowFeed::Batch &batch)
{
    // The memo ends as the engine's: its lines and the new ones, less the oldest
    // dropped meanwhile; lines that came and went within the batch are never drawn.
    const int shown = logView_->lineCount();
    const int dropped = batch.firstLinesDropped;
    // The engine dropped at least as many lines as are on screen, so the excess comes off the new
    // ones. With 3 lines shown, 5 dropped and 6 new, the memo is emptied and mid(2) adds the last
    // 4. When the counts are equal, mid(0) adds them all.
    if (dropped >= shown) {
        logView_->clearLines();
        logView_->appendLines(batch.lines.mid(dropped - shown));
    } else {
        // Fewer dropped than shown: with 10 lines shown, 2 dropped and 3 new, 8 old lines stay and
        // the memo ends with 11.
        logView_->dropFirstLines(dropped);
        logView_->appendLines(batch.lines);
    }
    // The flag decides, not the text, so a change to an empty text still clears the panel.
    if (batch.textChanged)
        statusPanel2_->setText(batch.text);
}

void ExchangeWindow::showRunning(bool running)
{
    statusIcon_->setPixmap(statusImage(running));
    const QString text = running ? QStringLiteral("Стоп!") : QStringLiteral("Старт!");
    startAction_->setText(text);
    startAction_->setToolTip(text);
    startMenuItem_->setText(text);
    showControlStates();
}

// Works from the last reported flags. If start is enabled and the settings are not, the Start
// controls stay usable while the panel and the mode box are grey.
void ExchangeWindow::showControlStates()
{
    startAction_->setEnabled(startEnabled_);
    startMenuItem_->setEnabled(startEnabled_);
    settingsPanel_->setEnabled(settingsEnabled_);
    // The mode may change only while nothing holds the link.
    modeBox_->setEnabled(settingsEnabled_ && startEnabled_);
}

void ExchangeWindow::showTrayState(int state)
{
    if (!tray_)
        return;
    tray_->setIcon(trayIcon(state));
    tray_->setToolTip(trayTip(state).left(127));
}

void ExchangeWindow::showMode(int index)
{
    modeBox_->setCurrentIndex(index);
    const bool archive = index == ModeArchive;
    // A widget in a toolbar is shown or hidden through the action that addWidget() returned, not
    // through the widget itself.
    archiveMeterEditItem_->setVisible(archive);
    archiveMeterLabelItem_->setVisible(archive);
}

void ExchangeWindow::showOrHideSettings()
{
    // The action toggled its own check mark before this runs.
    if (settingsAction_->isChecked()) {
        // With a splitter height of 500 and a remembered panel height of 120, the tree gets 380
        // and the panel 120.
        treeAndSettings_->setSizes({treeAndSettings_->height() - settingsPanelHeight_, settingsPanelHeight_});
    } else {
        // A panel that already has no height must not overwrite the remembered one, or the next
        // unfolding would open it at zero.
        settingsPanelHeight_ = settingsPanel_->height() > 0 ? settingsPanel_->height() : settingsPanelHeight_;
        treeAndSettings_->setSizes({treeAndSettings_->height(), 0});
    }
}

void ExchangeWindow::showAbout()
{
    // Shown without a nested event loop: a read running under it goes on meanwhile.
    auto *box = new AboutBox(this);
    // No pointer to the box is kept, so it has to delete itself; otherwise each one opened would
    // stay a child of the window until the window ends.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ExchangeWindow::showAndRaise()
{
    showNormal();
    raise();
    activateWindow();
}

void ExchangeWindow::hideToTray()
{
    if (hidesToTray_)
        hide();
}

// Yes cancels the running work and closes, No hides the window, and Cancel or another answer
// changes nothing.
void ExchangeWindow::askAndExit()
{
    const Prompter::Answer a = prompter().message(
        QStringLiteral("Программа обмена"),
        QStringLiteral("Завершить работу программы с прекращением обмена?"), Prompter::Question,
        Prompter::YesNoCancel);
    if (a == Prompter::Yes) {
        // Running work ends at its next exchange; the window closes after it.
        if (started_)
            engine_.cancelForClose();
        // The request takes a round trip: the line thread emits it after the cancelled work has
        // returned, and the queued connection brings it back to closeForGood() on the window's
        // thread.
        toEngine([this] { Q_EMIT engine_.closeRequested(); });
    } else if (a == Prompter::No) {
        hideToTray();
    }
}

void ExchangeWindow::closeForGood()
{
    // A close can be requested more than once, and the line thread must be given its ending steps
    // a single time.
    if (closing_)
        return;
    // Has to be set before close(), because closeEvent() refuses the event while it is false.
    closing_ = true;
    if (endpoint_)
        endpoint_->close();
    if (tray_)
        tray_->hide();
    close();
    if (started_) {
        // The program ends once the engine has: a question its shutdown asks is still
        // answered here.
        finishLineThread();
    } else {
        // The engine never left this thread, so it is shut down directly and the program can quit
        // at once.
        engine_.shutdown();
        qApp->quit();
    }
}

void ExchangeWindow::closeEvent(QCloseEvent *event)
{
    if (closing_) {
        event->accept();
        return;
    }
    // The event is refused even where the window cannot hide; it then simply stays on screen.
    event->ignore();
    hideToTray();
}

void ExchangeWindow::changeEvent(QEvent *event)
{
    // The base class handles the change first, and the hide is queued so that it runs after the
    // minimize has been dealt with rather than in the middle of it.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && hidesToTray_)
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

} // namespace exchange
