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

ExchangeWindow::ExchangeWindow(const EngineConfig &config, QWidget *parent)
    : QMainWindow(parent), engine_(config)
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

ExchangeWindow::~ExchangeWindow()
{
    if (endpoint_)
        endpoint_->close();
}

void ExchangeWindow::buildActions()
{
    start_ = new QAction(QStringLiteral("Старт!"), this);
    start_->setObjectName(QStringLiteral("Start"));
    options_ = new QAction(QStringLiteral("Настройки"), this);
    options_->setObjectName(QStringLiteral("Options"));
    options_->setCheckable(true);
    options_->setChecked(true);
    exit_ = new QAction(QStringLiteral("Выход"), this);
    exit_->setObjectName(QStringLiteral("Exit"));
    help_ = new QAction(QStringLiteral("О программе"), this);
    help_->setObjectName(QStringLiteral("Help"));
    connect(start_, &QAction::triggered, &engine_, &ExchangeEngine::startByOperator);
    connect(options_, &QAction::triggered, this, &ExchangeWindow::OptionsExecute);
    connect(exit_, &QAction::triggered, this, &ExchangeWindow::ExitExecute);
    connect(help_, &QAction::triggered, this, &ExchangeWindow::HelpExecute);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(options_);
    file->addSeparator();
    file->addAction(exit_);
    n1_ = menuBar()->addAction(QStringLiteral("Старт!"));
    n1_->setObjectName(QStringLiteral("N1"));
    connect(n1_, &QAction::triggered, &engine_, &ExchangeEngine::startByOperator);
    QMenu *helpMenu = menuBar()->addMenu(QStringLiteral("&Помощь"));
    QAction *about = helpMenu->addAction(QStringLiteral("О программе..."));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about, &QAction::triggered, this, &ExchangeWindow::HelpExecute);

    QToolBar *bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->addAction(exit_);
    bar->addAction(options_);
    bar->addAction(start_);
    comboBox3_ = new QComboBox;
    comboBox3_->setObjectName(QStringLiteral("ComboBox3"));
    comboBox3_->addItems({QStringLiteral("Обмен"), QStringLiteral("Архив")});
    connect(comboBox3_, qOverload<int>(&QComboBox::activated), &engine_,
            &ExchangeEngine::ComboBox3Change);
    bar->addWidget(comboBox3_);
    auto *label5 = new QLabel(QStringLiteral(" Счетчик № "));
    label5->setObjectName(QStringLiteral("Label5"));
    label5Action_ = bar->addWidget(label5);
    edit14_ = new QLineEdit;
    edit14_->setObjectName(QStringLiteral("Edit14"));
    edit14_->setMaximumWidth(90);
    connect(edit14_, &QLineEdit::textEdited, &engine_, &ExchangeEngine::setArchiveMeterText);
    edit14Action_ = bar->addWidget(edit14_);
    bar->addAction(help_);
}

void ExchangeWindow::buildWidgets()
{
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        engine_.selectArchiveMeter(treeItems_.indexOf(item));
    });

    panel2_ = new QWidget;
    panel2_->setObjectName(QStringLiteral("Panel2"));
    auto *grid = new QVBoxLayout(panel2_);
    // Digits, backspace, '%', the apostrophe and '.' may be typed; the rest is swallowed.
    const auto *keys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9%'.]*")), this);
    auto row = [&](const QString &label, QLineEdit *&edit, const QString &name, const QString &unit) {
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(label));
        edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setValidator(keys);
        edit->setMaximumWidth(70);
        line->addWidget(edit);
        line->addWidget(new QLabel(unit));
        line->addStretch();
        grid->addLayout(line);
    };
    row(QStringLiteral("Период опроса"), edit1_, QStringLiteral("Edit1"), QStringLiteral("сек."));
    row(QStringLiteral("Время ответа"), edit2_, QStringLiteral("Edit2"), QStringLiteral("цкл."));
    chkbDebug_ = new QCheckBox(QStringLiteral("Режим отладки"));
    chkbDebug_->setObjectName(QStringLiteral("chkbDebug"));
    chkbDebug_->setTristate(true);
    grid->addWidget(chkbDebug_);
    grid->addStretch();
    connect(edit1_, &QLineEdit::textEdited, &engine_, &ExchangeEngine::Edit1Change);
    connect(edit2_, &QLineEdit::textEdited, &engine_, &ExchangeEngine::Edit2Change);
    connect(chkbDebug_, &QCheckBox::stateChanged, this,
            [this](int state) { engine_.setDebugLevel(Qt::CheckState(state)); });

    splitter2_ = new QSplitter(Qt::Vertical);
    splitter2_->setObjectName(QStringLiteral("Splitter2"));
    splitter2_->addWidget(tree_);
    splitter2_->addWidget(panel2_);
    connect(splitter2_, &QSplitter::splitterMoved, this, [this] {
        if (options_->isChecked())
            panel2Height_ = panel2_->height();
        else
            splitter2_->setSizes({splitter2_->height(), 0});
    });

    memo1_ = new LogMemoView;
    memo1_->setObjectName(QStringLiteral("Memo1"));
    auto *pages = new QTabWidget;
    pages->addTab(memo1_, QStringLiteral("Обмен"));

    auto *main = new QSplitter(Qt::Horizontal);
    main->addWidget(splitter2_);
    main->addWidget(pages);
    main->setStretchFactor(1, 1);
    setCentralWidget(main);
}

void ExchangeWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusIcon_ = new QLabel;
    statusIcon_->setFixedWidth(22);
    statusPanel1_ = new QLabel;
    statusPanel1_->setMinimumWidth(250);
    statusPanel2_ = new QLabel;
    statusPanel2_->setMinimumWidth(50);
    statusBar()->addWidget(statusIcon_);
    statusBar()->addWidget(statusPanel1_);
    statusBar()->addWidget(statusPanel2_, 1);
    statusIcon_->setPixmap(statusImage(false));
}

void ExchangeWindow::buildTray()
{
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *n7 = popupMenu1_->addAction(QStringLiteral("Параметры обмена"));
    QAction *n9 = popupMenu1_->addAction(QStringLiteral("О программе..."));
    connect(n7, &QAction::triggered, this, &ExchangeWindow::N7Click);
    connect(n9, &QAction::triggered, this, &ExchangeWindow::HelpExecute);
    hidesToTray_ = QSystemTrayIcon::isSystemTrayAvailable();
    if (!hidesToTray_)
        return;
    tray_ = new QSystemTrayIcon(trayIcon(TrayStopped), this);
    tray_->setToolTip(trayTip(TrayStopped));
    tray_->setContextMenu(popupMenu1_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            showAndRaise();
    });
    tray_->show();
}

void ExchangeWindow::connectEngine()
{
    connect(&engine_, &ExchangeEngine::logLineAdded, this, &ExchangeWindow::appendLog);
    connect(&engine_, &ExchangeEngine::logFirstLineDropped, this, &ExchangeWindow::dropFirstLogLine);
    connect(&engine_, &ExchangeEngine::treeRebuilt, this, &ExchangeWindow::rebuildTree);
    connect(&engine_, &ExchangeEngine::treeNodeChanged, this, &ExchangeWindow::updateTreeNode);
    connect(&engine_, &ExchangeEngine::runningChanged, this, &ExchangeWindow::showRunning);
    connect(&engine_, &ExchangeEngine::trayStateChanged, this, &ExchangeWindow::showTrayState);
    connect(&engine_, &ExchangeEngine::modeChanged, this, &ExchangeWindow::showMode);
    connect(&engine_, &ExchangeEngine::statusTextChanged, this, [this](int panel, const QString &t) {
        (panel == 1 ? statusPanel1_ : statusPanel2_)->setText(t);
    });
    connect(&engine_, &ExchangeEngine::startEnabledChanged, this, &ExchangeWindow::showControlStates);
    connect(&engine_, &ExchangeEngine::archiveMeterTextChanged, edit14_, &QLineEdit::setText);
    connect(&engine_, &ExchangeEngine::periodTextChanged, edit1_, &QLineEdit::setText);
    connect(&engine_, &ExchangeEngine::showWindowRequested, this, &ExchangeWindow::showAndRaise);
    connect(&engine_, &ExchangeEngine::closeRequested, this, &ExchangeWindow::closeForGood,
            Qt::QueuedConnection);
}

void ExchangeWindow::start()
{
    endpoint_ = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                   QString::fromUtf8(protocol::ExchangeWindowCaption));
    endpoint_->setHandler([this](const winmsg::Message &m) { return engine_.handleMessage(m); });
    const bool listening = endpoint_->open();
    buildTray();
    engine_.start();
    if (!listening)
        engine_.logLine(QStringLiteral("Окно программы обмена не зарегистрировано: сообщения не принимаются"));
    panel2Height_ = panel2_->sizeHint().height();
    edit1_->setText(engine_.periodText());
    edit2_->setText(QString::number(engine_.settings().AnswerCycles));
}

void ExchangeWindow::rebuildTree()
{
    tree_->clear();
    treeItems_.clear();
    QTreeWidgetItem *meter = nullptr;
    for (const TreeNode &node : engine_.objectCache().tree()) {
        QTreeWidgetItem *item = node.level == 0 || !meter ? new QTreeWidgetItem(tree_)
                                                          : new QTreeWidgetItem(meter);
        if (node.level == 0)
            meter = item;
        item->setText(0, node.text);
        item->setIcon(0, treeIcon(node.image));
        treeItems_.append(item);
    }
}

void ExchangeWindow::updateTreeNode(int index)
{
    if (index >= 0 && index < treeItems_.size())
        treeItems_[index]->setIcon(0, treeIcon(engine_.objectCache().tree().at(index).image));
}

void ExchangeWindow::appendLog(const QString &line)
{
    memo1_->appendLine(line);
}

void ExchangeWindow::dropFirstLogLine()
{
    memo1_->dropFirstLine();
}

void ExchangeWindow::showRunning(bool running)
{
    statusIcon_->setPixmap(statusImage(running));
    const QString text = running ? QStringLiteral("Стоп!") : QStringLiteral("Старт!");
    start_->setText(text);
    start_->setToolTip(text);
    n1_->setText(text);
    showControlStates();
}

void ExchangeWindow::showControlStates()
{
    start_->setEnabled(engine_.startEnabled());
    n1_->setEnabled(engine_.startEnabled());
    panel2_->setEnabled(engine_.settingsEnabled());
    // The mode may change only while nothing holds the link.
    comboBox3_->setEnabled(engine_.settingsEnabled() && engine_.startEnabled());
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
    comboBox3_->setCurrentIndex(index);
    const bool archive = index == ModeArchive;
    edit14Action_->setVisible(archive);
    label5Action_->setVisible(archive);
}

void ExchangeWindow::OptionsExecute()
{
    // The action toggled its own check mark before this runs.
    if (options_->isChecked()) {
        splitter2_->setSizes({splitter2_->height() - panel2Height_, panel2Height_});
    } else {
        panel2Height_ = panel2_->height() > 0 ? panel2_->height() : panel2Height_;
        splitter2_->setSizes({splitter2_->height(), 0});
    }
}

void ExchangeWindow::HelpExecute()
{
    // Shown without a nested event loop: a read running under it goes on meanwhile.
    auto *box = new AboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ExchangeWindow::N7Click()
{
    showAndRaise();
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

void ExchangeWindow::ExitExecute()
{
    const Prompter::Answer a = prompter().message(
        QStringLiteral("Программа обмена"),
        QStringLiteral("Завершить работу программы с прекращением обмена?"), Prompter::Question,
        Prompter::YesNoCancel);
    if (a == Prompter::Yes && engine_.linkInUse())
        engine_.requestQuit(); // the work stops first; the window closes after it
    else if (a == Prompter::Yes)
        closeForGood();
    else if (a == Prompter::No)
        hideToTray();
}

void ExchangeWindow::closeForGood()
{
    if (closing_)
        return;
    closing_ = true;
    engine_.shutdown();
    if (endpoint_)
        endpoint_->close();
    if (tray_)
        tray_->hide();
    close();
    qApp->quit();
}

void ExchangeWindow::closeEvent(QCloseEvent *event)
{
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    hideToTray();
}

void ExchangeWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && hidesToTray_)
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

} // namespace exchange
