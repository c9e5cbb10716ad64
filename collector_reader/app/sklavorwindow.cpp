/*
 * Runs the main window of the collector archive reader, keeping the widgets on the window's thread
 * and the exchange with the collector on one worker thread. Actions hand session calls to runJob,
 * and the session reports back through the signals of view_, which update the grid, log, gauge and
 * boxes. jobs_ counts the jobs queued or running and, together with states_, decides which
 * controls are enabled. start comes after construction: it asks the exchange program to pause,
 * waits, shows the window and begins the session. Closing stops the run, waits for the jobs to
 * end, closes the port and asks for polling to resume.
 */
#include "collector_reader/app/sklavorwindow.h"

#include "collector_reader/app/netaddresswindow.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/widgets/logmemoview.h"
#include "platform/widgets/percentgauge.h"
#include "protocol/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace collector {

namespace {

const char Caption[] = "Чтение архива с УС";
constexpr int PauseBeforePortsMs = 500;
// The longest time sendPause may hold up the window's thread.
constexpr int PauseSendTimeoutMs = 3000;
// The height left above the tool bar when collapsed. resizeEvent compares with the same value, so
// a collapse is not remembered as the expanded size.
constexpr int CollapsedGridHeight = 46;
// A width of 0 hides the column, so the last two carry data the user does not see. An entry left
// out would be 0 by the language's rules and hide its column as well.
const int ColumnWidths[MeterColumnCount] = {12, 21, 117, 87, 140, 309, 0, 0};

// The table's small images: an unmarked and a marked box, the mark column's header,
// a read archive and a failed one.
QIcon markIcon(bool marked)
{
    // A QPixmap belongs to the GUI thread, so cells get their icons there, in setCell, and not on
    // the worker.
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::darkGray);
    g.setBrush(Qt::white);
    g.drawRect(1, 1, 11, 11);
    if (marked) {
        g.setPen(QPen(Qt::darkGreen, 2));
        g.drawLine(3, 7, 6, 10);
        g.drawLine(6, 10, 11, 3);
    }
    return QIcon(p);
}

QIcon resultIcon(bool read)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(read ? QColor(0, 140, 0) : QColor(200, 0, 0));
    g.drawEllipse(1, 1, 12, 12);
    g.setPen(QPen(Qt::white, 2));
    if (read) {
        g.drawLine(4, 7, 6, 10);
        g.drawLine(6, 10, 10, 4);
    } else {
        g.drawLine(4, 4, 10, 10);
        g.drawLine(10, 4, 4, 10);
    }
    return QIcon(p);
}

} // namespace

SklavorWindow::SklavorWindow(const QString &programFolder, QWidget *parent)
    : QWidget(parent), programFolder_(programFolder), view_(new WindowView(this)),
      worker_(new QThread(this)), workerContext_(new QObject)
{
    setObjectName(QStringLiteral("TForm1"));
    // Dumps go where the workstation reads collector archives: Arhiv/Sklavor/ of the
    // installation, found from the program's own folder, never from the current one.
    workFolder_ = QDir::cleanPath(programFolder_ + QStringLiteral("/../Arhiv/Sklavor"));
    // mkpath also succeeds when the folder exists already. A failure does not stop the program:
    // the session is told of it, and the user is warned at the end of the constructor.
    workFolderUsable_ = QDir().mkpath(workFolder_);

    IniFile ini(programFolder_ + QStringLiteral("/sklavor.INI"));
    // The session is made before buildWindow, since the handlers of the port and speed boxes call
    // it.
    session_ = std::make_unique<CollectorSession>(*view_, progress_, ComPortMap(ini), workFolder_, workFolderUsable_);
    // An object with a parent cannot be moved to another thread, so this one has none and the
    // destructor deletes it. Calls queued to it run on the worker.
    workerContext_->moveToThread(worker_);
    worker_->start();

    buildWindow();
    // These connections need the widgets buildWindow has just made. view_ and the window live on
    // one thread, so a signal emitted on the worker is queued and its slot runs here, where
    // widgets may be touched.
    connect(view_, &WindowView::logged, this, &SklavorWindow::appendLog);
    connect(view_, &WindowView::tableWasChanged, this, &SklavorWindow::refreshGrid);
    connect(view_, &WindowView::cellWasChanged, this, &SklavorWindow::setCell);
    connect(view_, &WindowView::gaugeShown, gauge_, &QWidget::setVisible);
    // A negative maximum is raised to 0, so the range never runs backwards.
    connect(view_, &WindowView::gaugeMoved, this, [this](int position, int maximum) {
        gauge_->setRange(0, std::max(maximum, 0));
        gauge_->setValue(position);
    });
    // The session holds the progress while its jobs run on the worker, so the listener goes
    // through view_ and leaves gauge_ alone.
    progress_.setListener([view = view_](int position, int maximum) { view->moveGauge(position, maximum); });
    connect(view_, &WindowView::captionChanged, this, &QWidget::setWindowTitle);
    connect(view_, &WindowView::freeLabelChanged, freeLabel_, &QLabel::setText);
    connect(view_, &WindowView::portsChanged, this, [this](const QStringList &ports, int selected) {
        // Clearing and refilling the box changes its index on the way, first to -1 and then to 0.
        // Without the block each step would reach the session as a port chosen by the user.
        const QSignalBlocker block(portBox_);
        portBox_->clear();
        portBox_->addItems(ports);
        portBox_->setCurrentIndex(selected);
    });
    connect(view_, &WindowView::speedIndexChanged, this, [this](int index) {
        // The change came from the session, so it must not go back there as a choice of the user.
        const QSignalBlocker block(speedBox_);
        speedBox_->setCurrentIndex(index);
    });
    connect(view_, &WindowView::actionsChanged, this, &SklavorWindow::onActions);
    connect(view_, &WindowView::runFinished, this, &SklavorWindow::onRunFinished);

    // The start: an empty table, 9600, and the exchange program asked to pause.
    session_->ResetMeterGrid();
    refreshGrid();
    speedBox_->setCurrentIndex(0);
    expandedHeight_ = height() - toolBar_->height();
    if (!workFolderUsable_) {
        prompter().message(QString::fromUtf8(Caption),
                           QStringLiteral("Не удалось создать папку архивов ") + workFolder_,
                           Prompter::Critical);
    }
}

SklavorWindow::~SklavorWindow()
{
    // A close has awaited the run; a window going without one stops it here. Its
    // questions are abandoned, so the worker never waits for this thread.
    if (!closed_) {
        // The stop comes first so that the run ends early, and abandoning the questions frees a
        // worker waiting for an answer that this thread can no longer give.
        session_->stopForClose();
        view_->abandonQuestions();
    }
    // quit takes effect once the running job returns to the worker's event loop, and wait blocks
    // until then. The members the job uses still exist, as they are destroyed after this body.
    worker_->quit();
    worker_->wait();
    // Deleted after the thread has ended, so nothing can be running in it. Jobs still queued to it
    // are dropped.
    delete workerContext_;
}

// The exchange program's window is addressed by its class and caption. The outcome is not looked
// at, so the start and the close go on with or without an answer. The pause sent by start is
// matched by the resume in finishClose.
void SklavorWindow::sendPause(int lParam)
{
    winmsg::sendMessage(QString::fromUtf8(protocol::MainWindowClass),
                        QString::fromUtf8(protocol::ExchangeWindowCaption), protocol::WM_EXCHANGE_PAUSE, 0,
                        lParam, nullptr, PauseSendTimeoutMs);
}

void SklavorWindow::start()
{
    // The request goes out before the waiting job is queued, so the whole wait falls after it.
    sendPause(protocol::PausePolling);
    // The exchange program gets its time to let the ports go; the window shows after it.
    runJob([] { currentClock().sleepMs(PauseBeforePortsMs); },
           [this] {
               // This callback runs on the window's thread, where widgets must be shown; the
               // session's start goes back to the worker as a second job.
               show();
               runJob([this] { session_->startUp(); });
           });
}

QAction *SklavorWindow::makeAction(const char *name, const QString &caption,
                                   void (SklavorWindow::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    // The tool bar shows icons alone, so the tip is where the user reads what a button does.
    action->setToolTip(caption);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void SklavorWindow::buildWindow()
{
    setWindowTitle(QString::fromUtf8(Caption));
    resize(944, 244);

    grid_ = new QTableWidget(2, MeterColumnCount, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setMinimumWidth(200);
    for (int c = 0; c < MeterColumnCount; ++c) {
        if (ColumnWidths[c] == 0)
            grid_->setColumnHidden(c, true);
        else
            grid_->setColumnWidth(c, ColumnWidths[c]);
    }
    grid_->horizontalHeader()->setMinimumSectionSize(10);
    // A right press opens the popup menu and must not toggle a mark, so the left button is asked
    // for. Table row 0 is the header, hence grid row 0 is passed as 1.
    connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int column) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            gridPressed(Cell{row + 1, column});
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionPressed, this,
            [this](int column) { gridPressed(Cell{0, column}); });

    memo_ = new LogMemoView(this);
    memo_->setObjectName(QStringLiteral("Memo1"));

    auto *splitter = new QSplitter(this);
    splitter->addWidget(grid_);
    splitter->addWidget(memo_);
    // The two parts add up to the window's width of 944.
    splitter->setSizes({809, 135});

    actions_.connect = makeAction("Connect", QStringLiteral("Установить связь"), &SklavorWindow::connectCollector);
    actions_.read = makeAction("Read", QStringLiteral("Читать архив"), &SklavorWindow::readArchives);
    actions_.stop = makeAction("Stop", QStringLiteral("Завершить чтение"), &SklavorWindow::stopReading);
    actions_.select = makeAction("Select", QStringLiteral("Выделить все"), &SklavorWindow::toggleAllMarks);
    actions_.erase = makeAction("Erase", QStringLiteral("Удалить архив"), &SklavorWindow::eraseArchives);
    actions_.netAddresses = makeAction("AdresNet", QStringLiteral("NetAdr"), &SklavorWindow::editNetAddresses);
    actions_.netAddresses->setToolTip(QStringLiteral("Управление сетевыми адресами"));
    actions_.clear = makeAction("ToolButton9", QStringLiteral("Очистить УС"), &SklavorWindow::clearCollector);
    QStyle *st = style();
    actions_.connect->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    actions_.read->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    actions_.stop->setIcon(st->standardIcon(QStyle::SP_BrowserStop));
    actions_.select->setIcon(markIcon(true));
    actions_.erase->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
    actions_.clear->setIcon(st->standardIcon(QStyle::SP_DialogResetButton));
    actions_.netAddresses->setIcon(st->standardIcon(QStyle::SP_ComputerIcon));

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->addAction(actions_.connect);
    toolBar_->addSeparator();
    toolBar_->addAction(actions_.read);
    toolBar_->addAction(actions_.stop);
    toolBar_->addSeparator();
    toolBar_->addAction(actions_.select);
    toolBar_->addAction(actions_.erase);
    toolBar_->addAction(actions_.clear);
    toolBar_->addAction(actions_.netAddresses);

    auto *panel = new QWidget(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 0, 6, 0);
    portBox_ = new QComboBox(panel);
    portBox_->setObjectName(QStringLiteral("ComboBox1"));
    speedBox_ = new QComboBox(panel);
    speedBox_->setObjectName(QStringLiteral("ComboBox2"));
    speedBox_->addItems(speedBoxItems());
    freeLabel_ = new QLabel(QStringLiteral("Свободно"), panel);
    freeLabel_->setObjectName(QStringLiteral("Label3"));
    QFont bold = freeLabel_->font();
    bold.setBold(true);
    freeLabel_->setFont(bold);
    gauge_ = new PercentGauge(panel);
    gauge_->setObjectName(QStringLiteral("CGauge1"));
    gauge_->setVisible(false);
    row->addWidget(new QLabel(QStringLiteral("Порт"), panel));
    row->addWidget(portBox_);
    row->addWidget(new QLabel(QStringLiteral("Скорость"), panel));
    row->addWidget(speedBox_);
    row->addWidget(freeLabel_);
    row->addWidget(gauge_, 1);
    row->addStretch();
    portBox_->setMinimumWidth(90);
    speedBox_->setMinimumWidth(90);
    // Connected after the speed box got its items, so the index that filling it sets is not
    // reported to the session.
    connect(portBox_, &QComboBox::currentIndexChanged, this, [this](int i) { session_->selectPort(i); });
    connect(speedBox_, &QComboBox::currentIndexChanged, this, [this](int i) { session_->setSpeedIndex(i); });

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(toolBar_);
    bottom->addWidget(panel, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    actions_.collapse = popup_->addAction(QStringLiteral("Свернуть"), this, &SklavorWindow::collapseToToolBar);
    actions_.collapse->setObjectName(QStringLiteral("N1"));
    actions_.expand = popup_->addAction(QStringLiteral("Развернуть"), this, &SklavorWindow::expandGrid);
    actions_.expand->setObjectName(QStringLiteral("N2"));
    // The same action as on the tool bar, so applyActions enables or disables it in both places.
    popup_->addAction(actions_.stop);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in the viewport's coordinates, not the grid's; mapping it from the grid
    // would shift the menu by the header's height.
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });

    // With no screen the window stays where it is. On a free area of 1920 by 1040 the centres are
    // (959, 519) and (471, 121), so the window goes to (488, 398).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// --- the worker ----------------------------------------------------------------------

void SklavorWindow::runJob(std::function<void()> job, std::function<void()> then)
{
    // Counted when queued, not when started, so the controls are disabled before another click can
    // queue a second job. The count is raised and lowered on the window's thread and needs no
    // lock.
    ++jobs_;
    applyActions();
    // The jobs go through the event loop of a single thread, so they run one at a time in the
    // order queued.
    QMetaObject::invokeMethod(workerContext_, [this, job = std::move(job), then = std::move(then)] {
        job();
        // The completion is queued back to the window's thread, so "then" may use widgets and open
        // dialogs.
        QMetaObject::invokeMethod(this, [this, then] {
            --jobs_;
            applyActions();
            // "then" may queue another job, as start does. The closing test comes after it, so the
            // close waits for that job too.
            if (then)
                then();
            if (closing_ && jobs_ == 0) {
                // The close waited for this run.
                finishClose();
                // This enters closeEvent again, now with closed_ set, and the event is accepted
                // without a second question.
                close();
            }
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

// Called with no job left, as the worker would otherwise still be using the port. The port closes
// before polling resumes, so the exchange program does not find it taken. closed_ then lets
// closeEvent accept and the destructor skip its stop.
void SklavorWindow::finishClose()
{
    session_->closePort();
    sendPause(protocol::ResumePolling);
    closing_ = false;
    closed_ = true;
}

void SklavorWindow::onActions(bool read, bool stop, bool erase, bool select, bool netAddress)
{
    // The session's wishes are stored, not applied directly, because applyActions has to combine
    // them with the job count each time either changes.
    states_ = ActionStates{read, stop, erase, select, netAddress};
    applyActions();
}

// The table of enabled actions; while an operation runs, nothing else may start a
// second exchange on the same line, and the line it uses keeps its port and speed.
void SklavorWindow::applyActions()
{
    // Stop has to work during a run, so it follows states_ and not idle. Connecting and clearing
    // have no state from the session and depend on idle alone.
    const bool idle = jobs_ == 0;
    portBox_->setEnabled(idle);
    speedBox_->setEnabled(idle);
    actions_.read->setEnabled(states_.read);
    actions_.stop->setEnabled(states_.stop);
    actions_.erase->setEnabled(states_.erase);
    actions_.select->setEnabled(states_.select);
    actions_.netAddresses->setEnabled(states_.netAddress && idle);
    actions_.connect->setEnabled(idle);
    actions_.clear->setEnabled(idle);
}

// --- table and log -------------------------------------------------------------------

void SklavorWindow::setCell(Cell at, const QString &text)
{
    const int row = at.row, column = at.column;
    // Row 0 is the header, which refreshGrid draws itself. A queued change may also name a row
    // that the grid has lost since, and it is ignored.
    if (row < 1 || row > grid_->rowCount() || column < 0 || column >= MeterColumnCount)
        return;
    QTableWidgetItem *item = grid_->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid_->setItem(row - 1, column, item);
    }
    if (column == ColMark) {
        // The mark is shown as a picture, and its text is kept as item data, so no letter appears
        // beside the box.
        item->setIcon(markIcon(text == QLatin1String(MarkText)));
        item->setData(Qt::UserRole, text);
        return;
    }
    item->setText(text);
    if (column == ColState) {
        // The first letter picks the icon: an empty text or one beginning with "Ч" has none, "А"
        // gets the green tick, and anything else the red cross.
        if (text.isEmpty() || text.startsWith(QStringLiteral("Ч")))
            item->setIcon(QIcon());
        else
            item->setIcon(resultIcon(text.startsWith(QStringLiteral("А"))));
    }
}

void SklavorWindow::refreshGrid()
{
    // One copy serves the whole redraw. Entry 0 holds the headers and must exist; with 5 entries
    // the grid gets 4 rows, and entry 1 goes to grid row 0.
    const QVector<CollectorMeterTable::Row> rows = session_->table().rows();
    grid_->setRowCount(rows.size() - 1);
    for (int c = 0; c < MeterColumnCount; ++c) {
        auto *header = new QTableWidgetItem(rows[0][c]);
        if (c == ColMark)
            header->setIcon(markIcon(true));
        grid_->setHorizontalHeaderItem(c, header);
    }
    for (int r = 1; r < rows.size(); ++r) {
        for (int c = 0; c < MeterColumnCount; ++c)
            setCell(Cell{r, c}, rows[r][c]);
    }
    grid_->setRowHidden(0, session_->table().firstRowHidden());
}

// The log: past the limit the top lines go, and the view stays at the end.
void SklavorWindow::appendLog(const QString &line)
{
    memo_->appendLine(line);
    // Lines go from the top until the text fits the limit. The last line stays even if it alone is
    // too long, which also ends the loop.
    while (memo_->document()->characterCount() > LogLimit && memo_->lineCount() > 1)
        memo_->dropFirstLine();
    memo_->ensureCursorVisible();
    // Making the cursor visible can scroll sideways after a long line, so the view is put back to
    // the left edge.
    memo_->horizontalScrollBar()->setValue(0);
}

void SklavorWindow::gridPressed(Cell at)
{
    const int row = at.row, column = at.column;
    if (column != ColMark)
        return;
    if (row == 0) {
        toggleAllMarks();
        return;
    }
    // The session's table holds the mark; the cell is redrawn from it, so grid and table cannot
    // differ.
    session_->table().toggleMark(row);
    setCell(Cell{row, ColMark}, session_->table().cell(Cell{row, ColMark}));
    grid_->selectRow(row - 1);
}

// --- actions -------------------------------------------------------------------------

void SklavorWindow::connectCollector()
{
    runJob([this] { session_->connectCollector(); });
}

void SklavorWindow::readArchives()
{
    runJob([this] { session_->readMarkedArchives(); });
}

// Works directly on the window's thread. As a job the stop would wait behind the very read it has
// to end.
void SklavorWindow::stopReading()
{
    if (prompter().message(QString::fromUtf8(Caption), QStringLiteral("Завершить процесс чтения архива ?"),
                           Prompter::Question, Prompter::YesNo)
        != Prompter::Yes)
        return;
    session_->stopRunning();
    // The buttons change at once, without waiting for the session to report, so Stop cannot be
    // pressed twice for one read.
    states_.read = states_.erase = true;
    states_.stop = false;
    applyActions();
}

void SklavorWindow::toggleAllMarks()
{
    session_->table().toggleAllMarks();
    // The whole grid is drawn again, as marks may have changed in many rows at once.
    refreshGrid();
    if (grid_->rowCount() > 0)
        grid_->selectRow(grid_->rowCount() - 1);
}

void SklavorWindow::eraseArchives()
{
    runJob([this] { session_->eraseMarkedArchives(); });
}

void SklavorWindow::clearCollector()
{
    runJob([this] { session_->clearCollector(); });
}

void SklavorWindow::editNetAddresses()
{
    // The addresses are read on the worker first, because the dialog fills its grid from the
    // session as it is built. runJob has lowered jobs_ before the dialog opens, so the finished
    // read does not count as a run while it is shown.
    runJob([this] { session_->ReadEepromTable(); },
           [this] {
               NetAddressWindow window(*this);
               window.exec();
           });
}

void SklavorWindow::onRunFinished(int kind, int meterNumber)
{
    // Posted, not sent, so the window does not wait for the workstation to handle the news.
    winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                        QString::fromUtf8(protocol::WorkstationCaption), protocol::WM_ARCHIVE_FILE, kind,
                        meterNumber);
}

void SklavorWindow::collapseToToolBar()
{
    // With a tool bar 30 high the window becomes 76 high. That leaves exactly the collapsed
    // height, which resizeEvent does not store, so expandGrid can still restore the earlier size.
    resize(width(), toolBar_->height() + CollapsedGridHeight);
    // Keep the row being read in view.
    const int row = session_->table().nextMarkedRow(0);
    // Rows of the table count from 1, so 0 or less is taken as no marked row, and the grid row is
    // one lower.
    if (busy() && row > 0)
        grid_->scrollToItem(grid_->item(row - 1, ColNumber));
}

void SklavorWindow::expandGrid()
{
    resize(width(), toolBar_->height() + expandedHeight_);
}

void SklavorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Heights above the collapsed one are remembered. With a tool bar of 30, a window of 244
    // stores 214, and expandGrid later gives 214 + 30 = 244 again.
    if (height() - toolBar_->height() > CollapsedGridHeight)
        expandedHeight_ = height() - toolBar_->height();
}

void SklavorWindow::closeEvent(QCloseEvent *event)
{
    // After finishClose the event is accepted. While a close still waits for a run, further
    // attempts are refused without asking the question again.
    if (closed_ || closing_) {
        event->setAccepted(closed_);
        return;
    }
    if (prompter().message(QString::fromUtf8(Caption), QStringLiteral("Завершить работу программы ?"),
                           Prompter::Question, Prompter::YesNo)
        != Prompter::Yes) {
        event->ignore();
        return;
    }
    // A run still going is stopped as Stop does; the window goes once it has ended,
    // before the port closes.
    closing_ = true;
    // Called directly for the same reason as in stopReading: a queued call would come after the
    // run.
    session_->stopForClose();
    // The window stays until the last job's completion in runJob finishes the close and calls
    // close() again.
    if (jobs_ > 0) {
        event->ignore();
        return;
    }
    // Nothing is running, so the port can be closed and polling resumed at once.
    finishClose();
    event->accept();
}

} // namespace collector
