#include "workstation/app/mainwindow.h"

#include "platform/prompter.h"
#include "platform/widgets/blockedcloserelay.h"
#include "platform/widgets/screenplacement.h"
#include "protocol/messages.h"
#include "workstation/app/aboutbox.h"
#include "workstation/app/actionmirror.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/pagecontrol.h"
#include "workstation/app/views/databaseswitching.h"
#include "workstation/app/views/regionalinfodialog.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/databackup.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/objectlistcolumns.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/options.h"
#include "workstation/core/seams/views.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QTableWidget *makeGrid(const QString &name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

void setHeaders(QTableWidget *grid, const QStringList &captions, int rows)
{
    grid->setColumnCount(int(captions.size()));
    grid->setHorizontalHeaderLabels(captions);
    grid->setRowCount(rows);
}

// A column as the settings keep it: its kept width when shown, hidden otherwise.
void applyColumn(QTableView *grid, int column, const ws::ColumnLayout &layout, bool allowed)
{
    const bool shown = allowed && layout.visible && layout.keptWidth >= 0;
    grid->setColumnHidden(column, !shown);
    if (shown)
        grid->setColumnWidth(column, layout.keptWidth);
}

} // namespace

MainWindow::MainWindow(const QString &programDir, const QString &settingsPath, bool interactive)
    : state_(std::make_unique<ws::WorkstationState>(programDir, settingsPath)),
      // Until the subsystems are set up below, each seam stands for none.
      views_(std::make_unique<ws::NoViews>()),
      archives_(std::make_unique<ws::NoArchives>()),
      monitoring_(std::make_unique<ws::NoMonitoring>()),
      exchange_(std::make_unique<ws::NoExchangeProgram>()),
      options_(std::make_unique<ws::NoSettingsDialog>()),
      interactive_(interactive)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ws::kMainCaption);
    buildActions();
    setShortToolBarCaptions();
    buildMenus();
    buildToolBar();
    buildClientArea();
    buildStatusBar();
    setUpTools();
    setUpMonitoring();
    blockedClose_ = std::make_unique<BlockedCloseRelay>(this);
}

// Qt deletes child windows and helpers in QWidget's destructor, after the members
// below are gone; but the notice window, the alarm lists, the link and the windows it
// opens refer to the state and the seams. So the window takes itself apart here, in
// an order where nothing reaches what is already freed: no more messages, the
// activity stops (its hosts still exist), the child windows and helpers go, and the
// state goes last, with the members.
MainWindow::~MainWindow()
{
    endpoint_.reset();
    blockedClose_.reset();
    databaseSwitching_.reset();
    infoVis_.reset();
    objectEditing_.reset();
    exchange_.reset();
    monitoring_.reset();
    dataBackup_.reset();
    optionsRunner_.reset();
    modemSetup_.reset();
    deleteChildWindows();
    delete link_;
    link_ = nullptr;
    delete alarmLists_;
    alarmLists_ = nullptr;
}

void MainWindow::deleteChildWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            windows << child;
    for (const QPointer<QWidget> &window : windows)
        delete window.data();   // one window's end may have taken another with it
}

ws::StartupResult MainWindow::start()
{
    // The window can be found by the other programs from the moment it exists.
    // A child as well, so that what listens on the window can find its endpoint.
    endpoint_ = std::make_unique<winmsg::Endpoint>(QStringLiteral("TForm1"), ws::kMainCaption, this);
    endpoint_->setHandler([this](const winmsg::Message &m) { return onWindowMessage(m); });
    endpoint_->open();

    starting_ = true;
    const ws::StartupResult result = ws::StartupSequence(*state_, *this, *views_, *exchange_).run();
    starting_ = false;
    if (result.outcome != ws::StartupOutcome::Running) {
        endpoint_->close();
        return result;
    }
    archives_->createStartupWindows();
    if (link_)
        link_->started();
    return result;
}

void MainWindow::showAsSaved()
{
    const ws::FormSection &f = state_->settings.form;
    if (f.InitMax) {
        showMaximized();
    } else {
        placement::restoreGeometry(*this, QRect(f.Left, f.Top, f.Width, f.Height));
        show();
    }
}

qint64 MainWindow::onWindowMessage(const winmsg::Message &m)
{
    // While the close's questions wait, the archive reading goes on (it opens no box
    // meanwhile); the other messages wait for the answer.
    if (closeQuestionOpen_ && m.msg != protocol::WM_ARCHIVE_READ) {
        if (m.msg != winmsg::WM_CLOSE)   // a close is being asked already
            heldMessages_ << m;
        return 0;
    }
    if (m.msg == winmsg::WM_CLOSE) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return 0;
    }
    Q_EMIT windowMessage(m);
    return 0;
}

void MainWindow::setStatusText(int panel, const QString &text)
{
    if (panel < 0 || panel >= statusPanels_.size())
        return;
    statusPanels_[panel]->setText(text);
    Q_EMIT statusTextSet(panel, text);
}

QString MainWindow::statusText(int panel) const
{
    return panel >= 0 && panel < statusPanels_.size() ? statusPanels_[panel]->text() : QString();
}

// ---- frame ----

QAction *MainWindow::makeAction(QAction *&slot, const char *name, const char *caption, bool checkable)
{
    slot = new QAction(QString::fromUtf8(caption), this);
    slot->setObjectName(QString::fromLatin1(name));
    slot->setCheckable(checkable);
    return slot;
}

void MainWindow::buildActions()
{
    MainActions &a = actions_;
    connect(makeAction(a.exit, "Exit", "Выход"), &QAction::triggered, this, &QWidget::close);
    connect(makeAction(a.about, "About", "О программе..."), &QAction::triggered, this, &MainWindow::showAbout);

    auto *views = new QActionGroup(this);
    views->setExclusive(true);
    views->addAction(makeAction(a.tableView, "TblShow", "Таблица", true));
    views->addAction(makeAction(a.mapView, "MapShow", "Карта", true));
    views->addAction(makeAction(a.schemeView, "ShmShow", "Схема", true));
    connect(a.tableView, &QAction::triggered, this, [this] { views_->showTableView(); });
    connect(a.mapView, &QAction::triggered, this, [this] { views_->showMapView(); });
    connect(a.schemeView, &QAction::triggered, this, [this] { views_->showSchemesView(); });

    makeAction(a.details, "Detals", "Таблица параметров", true);
    makeAction(a.heatSystems, "TSist", "Тепловые системы объекта", true);
    makeAction(a.switchedOff, "OTKL", "Отключенные теплосчетчики", true);
    makeAction(a.fullWidth, "SizeFull", "Во весь экран", true);
    makeAction(a.showOnMap, "Show", "Показать на карте", true);
    makeAction(a.groups, "GrpShow", "Группы", true);
    connect(a.details, &QAction::toggled, this, [this](bool on) {
        tabs_->setVisible(on);
        applyToggleHints();
    });
    connect(a.heatSystems, &QAction::toggled, this, [this] { applyToggleHints(); });
    connect(a.switchedOff, &QAction::toggled, this, [this] { applyToggleHints(); });

    // The map's commands; the map enables them once it has a map.
    makeAction(a.openMap, "OpenMap", "Загрузить карту...");
    makeAction(a.zoomIn, "Zoomin", "Увеличить масштаб")->setEnabled(false);
    makeAction(a.zoomOut, "Zoomout", "Уменьшить масштаб")->setEnabled(false);
    makeAction(a.moveObject, "Move", "Переместить текущий объект")->setEnabled(false);
    makeAction(a.objectEditor, "RdctDB", "Редактор объектов");
    // The object actions; AddTs's button stays hidden, AddTelAll, OpenDB and ViewDB
    // are in the action list only.
    makeAction(a.addObject, "AddSch", "Добавить объект");
    makeAction(a.addHeatSystem, "AddTs", "Добавить тепловую систему");
    makeAction(a.deleteObject, "DelTs", "Удалить объект");
    makeAction(a.switchCurrentOffOn, "OffOnSch", "Отключить/включить текущий");
    makeAction(a.switchAllOffOn, "OffOnAll", "Отключить/включить все");
    makeAction(a.telephoneForAll, "AddTelAll", "Изменить № телефона");
    makeAction(a.regionalInfo, "InfoVIS", "Информация для ВИС МВИТУ");
    makeAction(a.openDatabase, "OpenDB", "Загрузить базу данных...");
    makeAction(a.viewDatabase, "ViewDB", "Открыть текущую базу данных");
    makeAction(a.switchOffObject, "OffSch", "Отключен", true);
    a.regionalInfo->setToolTip(QStringLiteral("Информация для ВИС МВИТУ"));
    a.openDatabase->setToolTip(QStringLiteral("Загрузить базу данных"));
    a.viewDatabase->setToolTip(QStringLiteral("Открыть текущую базу данных"));

    makeAction(a.monitoring, "GoMntr", "Включить", true);
    a.monitoring->setToolTip(QStringLiteral("Включить мониторинг"));
    // The button always shows a picture (a pass running or not), never the caption,
    // so the tool bar keeps its place when monitoring is switched.
    a.monitoring->setIcon(monitoringIcon(false));
    a.monitoring->setEnabled(false);   // enabled by the map loader

    // Commands whose subsystems connect and enable them once they have started.
    const std::tuple<QAction **, const char *, const char *> later[] = {
        {&a.settings, "Options", "Настройки"},
        {&a.openArchive, "OpenArh", "Загрузить архив..."},
        {&a.saveData, "SaveDATA", "Сохранить данные"},
        {&a.restoreData, "LoadDATA", "Восстановить данные"},
        {&a.instantValues, "ViewMon", "Мгновенные значения..."},
        {&a.alarms, "ViewErr", "Срабатывание сигнализации..."},
        {&a.exchangeProgram, "Obmen", "Программа обмена"},
        {&a.quickPolling, "Opros", "Быстрый мониторинг"},
        {&a.meterSearch, "FindSch", "Широковещательный запрос"},
        {&a.remoteConsole, "ZoriDU", "Дистанционное управление"},
        {&a.collectorReader, "Sklavor", "Чтение архива с УС"},
        {&a.modemSetup, "Modem", "Настройка модема..."},
        {&a.help, "Help", "Справка"},
        {&a.archiveCurrent, "Arhiv", "Текущего счетчика"},
        {&a.archiveAll, "ArhivAll", "Всех счетчиков"},
        {&a.archiveProcessing, "ArhDatMy", "Обработка архива"},
        {&a.mergeDumps, "MakeDVZ", "Объединить файлы..."},
        {&a.recoverArchive, "RecoverArh", "Восстановить архив..."},
        {&a.batchProcessing, "PocketDVZ", "Пакетная обработка..."},
        {&a.collectorMedium, "Sklavor2", "Чтение архива с УС2"},
    };
    for (const auto &[slot, name, caption] : later)
        makeAction(*slot, name, caption)->setEnabled(false);
    connect(a.openArchive, &QAction::triggered, this, [this] { archives_->openArchiveDump(); });
}

void MainWindow::buildMenus()
{
    const MainActions &a = actions_;
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("N_File"));
    file->addAction(a.openArchive);
    file->addAction(a.openMap);
    file->addAction(a.mergeDumps);
    file->addAction(a.recoverArchive);
    file->addAction(a.batchProcessing);
    file->addAction(a.instantValues);
    file->addSeparator();
    file->addAction(a.saveData);
    file->addAction(a.restoreData);
    file->addSeparator();
    file->addAction(a.exit);

    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    for (QAction *viewAction : {a.tableView, a.mapView, a.schemeView})
        view->addAction(viewAction);
    view->addSeparator();
    view->addAction(a.zoomIn);
    view->addAction(a.zoomOut);
    view->addSeparator();
    // Menu items that mirror a check mark keep their own names.
    const std::pair<QAction *, const char *> mirrored[] = {
        {a.details, "N19"}, {a.heatSystems, nullptr}, {a.switchedOff, "N28"}, {a.groups, "N7"},
        {a.fullWidth, nullptr}, {a.showOnMap, nullptr}};
    for (const auto &[shown, item] : mirrored) {
        if (!item) {
            view->addAction(shown);
            continue;
        }
        QAction *menuItem = view->addAction(shown->text());
        menuItem->setObjectName(QString::fromLatin1(item));
        mirrorAction(menuItem, shown);
    }

    QMenu *monitoring = menuBar()->addMenu(QStringLiteral("Мониторинг"));
    QAction *onOff = monitoring->addAction(QStringLiteral("Включить/Отключить"));
    onOff->setObjectName(QStringLiteral("N_GoMntr"));
    onOff->setShortcut(Qt::Key_F5);
    onOff->setEnabled(false);
    actions_.monitoringMenuItem = onOff;
    connect(a.monitoring, &QAction::enabledChanged, onOff, &QAction::setEnabled);
    connect(onOff, &QAction::triggered, a.monitoring, &QAction::trigger);
    monitoring->addAction(a.quickPolling);
    monitoring->addSeparator();
    actions_.checksOfCurrent = monitoring->addAction(QStringLiteral("Включить контроль параметров текущего счетчика"));
    a.checksOfCurrent->setObjectName(QStringLiteral("N34"));
    a.checksOfCurrent->setEnabled(false);
    actions_.checksOfAll = monitoring->addAction(QStringLiteral("Включить контроль параметров всех счетчиков"));
    a.checksOfAll->setObjectName(QStringLiteral("N35"));
    a.checksOfAll->setEnabled(false);
    monitoring->addAction(a.alarms);
    monitoring->addSeparator();
    monitoring->addAction(a.exchangeProgram);
    monitoring->addAction(a.meterSearch);
    monitoring->addAction(a.remoteConsole);
    monitoring->addAction(a.modemSetup);
    monitoring->addSeparator();
    monitoring->addAction(a.settings);

    QMenu *tasks = menuBar()->addMenu(QStringLiteral("Задачи"));
    tasks->setObjectName(QStringLiteral("N_Tasks"));
    tasks->addAction(a.objectEditor);
    tasks->addSeparator();
    tasks->addAction(a.addObject);
    tasks->addAction(a.deleteObject);
    tasks->addAction(a.switchCurrentOffOn);
    tasks->addAction(a.switchAllOffOn);
    tasks->addSeparator();
    QAction *regionalInfoItem = tasks->addAction(a.regionalInfo->text());
    regionalInfoItem->setObjectName(QStringLiteral("N70"));
    mirrorAction(regionalInfoItem, a.regionalInfo);

    QMenu *archive = menuBar()->addMenu(QStringLiteral("Архив"));
    archive->addAction(a.archiveProcessing);
    archive->addSeparator();
    archive->addAction(a.archiveCurrent);
    archive->addAction(a.archiveAll);
    archive->addAction(a.collectorReader);
    archive->addAction(a.collectorMedium);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addAction(a.help);
    help->addAction(a.about);
}

QIcon MainWindow::monitoringIcon(bool passRunning)
{
    return QApplication::style()->standardIcon(passRunning ? QStyle::SP_BrowserReload : QStyle::SP_ComputerIcon);
}

void MainWindow::showMonitoringOn(bool on)
{
    monitoringOn_ = on;
    showWhetherValuesAreFresh();
}

// One line over the list says why its values stand still, the nearest cause first.
void MainWindow::showWhetherValuesAreFresh()
{
    QString why;
    if (!monitoringOn_)
        why = QStringLiteral("Мониторинг отключен: значения не обновляются");
    else if (state_->ExchangeGone)
        why = QStringLiteral("Программа обмена не работает: значения не обновляются");
    else if (state_->ExchangePollingOff)
        why = QStringLiteral("Опрос приборов в программе обмена отключен: значения не обновляются");
    else
        why = ws::ExchangeControl::notWrittenText(*state_);
    monitoringOff_->setText(why);
    monitoringOff_->setVisible(!why.isEmpty());
}

void MainWindow::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    const auto button = [&](const char *name, QAction *a) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(a);
        bar->addWidget(b);
        return b;
    };
    button("ToolButton1", actions_.tableView);
    button("ToolButton2", actions_.mapView);
    button("ToolButton3", actions_.schemeView);
    bar->addSeparator();
    heatSystemsButton_ = button("ToolButton12", actions_.heatSystems);
    detailsButton_ = button("ToolButton18", actions_.details);
    switchedOffButton_ = button("ToolButton21", actions_.switchedOff);
    bar->addSeparator();
    button("ToolButton9", actions_.objectEditor);
    button("ToolButtonAddSch", actions_.addObject);
    button("ToolButtonDelTs", actions_.deleteObject);
    button("btnInfoVIS", actions_.regionalInfo);
    // AddTs's button exists but is never placed on the bar.
    auto *addTs = new QToolButton(bar);
    addTs->setObjectName(QStringLiteral("ToolButtonAddTs"));
    addTs->setDefaultAction(actions_.addHeatSystem);
    addTs->hide();
    bar->addSeparator();
    monitoringButton_ = button("ToolButton14", actions_.monitoring);
    monitoringButton_->setToolTip(QStringLiteral("Мониторинг отключен"));
}

// The tool bar's buttons show short captions so that every one of them fits a
// 1024-pixel-wide window; the menus and the tool tips keep the actions' full texts.
void MainWindow::setShortToolBarCaptions()
{
    const MainActions &a = actions_;
    const std::pair<QAction *, const char *> captions[] = {
        {a.heatSystems, "Системы"},   {a.details, "Параметры"},   {a.switchedOff, "Отключенные"},
        {a.objectEditor, "Редактор"}, {a.addObject, "Добавить"},  {a.deleteObject, "Удалить"},
        {a.regionalInfo, "ВИС МВИТУ"},
    };
    for (const auto &[shortened, caption] : captions)
        shortened->setIconText(QString::fromUtf8(caption));
}

void MainWindow::buildClientArea()
{
    tabsSplitter_ = new QSplitter(Qt::Vertical, this);
    tabsSplitter_->setObjectName(QStringLiteral("Splitter2"));
    listSplitter_ = new QSplitter(Qt::Horizontal, tabsSplitter_);
    listSplitter_->setObjectName(QStringLiteral("Splitter1"));

    listPanel_ = new QWidget(listSplitter_);
    listPanel_->setObjectName(QStringLiteral("Panel1"));
    objectListFrame_ = new QGroupBox(QStringLiteral("Список объектов"), listPanel_);
    objectListFrame_->setObjectName(QStringLiteral("GroupBox2"));
    objectList_ = new ObjectListGrid(objectListFrame_);
    // An operator's resize of the state column is kept as its width, so a later
    // re-layout of the columns (settings, view switches) does not undo it.
    connect(objectList_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == ws::objectcolumn::State && width > 0)
            state_->settings.splitters.objectList[ws::objectcolumn::State].keptWidth = width;
    });
    // Said over the list, where the values are, while they are not being refreshed.
    monitoringOff_ = new QLabel(QStringLiteral("Мониторинг отключен: значения не обновляются"), objectListFrame_);
    monitoringOff_->setObjectName(QStringLiteral("MonitoringOffLine"));
    // A long line wraps rather than widen the list (and the window with it).
    monitoringOff_->setWordWrap(true);
    monitoringOff_->setStyleSheet(QStringLiteral("QLabel { background: #FFF2A8; color: #7A1F00; padding: 3px; }"));
    auto *listLayout = new QVBoxLayout(objectListFrame_);
    listLayout->addWidget(monitoringOff_);
    listLayout->addWidget(objectList_);
    (new QVBoxLayout(listPanel_))->addWidget(objectListFrame_);

    viewPages_ = new QStackedWidget(listSplitter_);
    viewPages_->setObjectName(QStringLiteral("PageControl2"));
    mapPage_ = new QWidget(viewPages_);
    mapPage_->setObjectName(QStringLiteral("PageMap"));   // the city map fills it
    schemePage_ = new QWidget(viewPages_);
    schemePage_->setObjectName(QStringLiteral("PageShm"));   // the views' scheme page fills it
    viewPages_->addWidget(mapPage_);
    viewPages_->addWidget(schemePage_);

    tabs_ = new PageControl(tabsSplitter_);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    // The list above takes what the window gains or loses; the tabs below keep the
    // height the settings give them.
    tabsSplitter_->setStretchFactor(0, 1);
    tabsSplitter_->setStretchFactor(1, 0);
    parameters_ = makeGrid(QStringLiteral("StringGrid2"), tabs_);
    signalling_ = makeGrid(QStringLiteral("StringGrid4"), tabs_);
    errors_ = makeGrid(QStringLiteral("StringGrid3"), tabs_);
    valves_ = makeGrid(QStringLiteral("StringGrid5"), tabs_);
    const ws::GlobalTables &t = state_->tables;
    int k = 1;
    for (QTableWidget *grid : {parameters_, signalling_, errors_, valves_}) {
        auto *sheet = new QWidget(tabs_);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(k));
        QWidget *content = grid;
        if (grid == parameters_) {
            // The parameter table sits in a group box whose caption names the kind shown.
            parameterFrame_ = new QGroupBox(sheet);
            parameterFrame_->setObjectName(QStringLiteral("GroupBox1"));
            grid->setParent(parameterFrame_);
            auto *frameLayout = new QVBoxLayout(parameterFrame_);
            frameLayout->setContentsMargins(2, 2, 2, 2);
            frameLayout->addWidget(grid);
            content = parameterFrame_;
        } else if (grid == valves_) {
            // The valve commands' tool bar on the left of the valve grid.
            auto *box = new QWidget(sheet);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            valveToolBar_ = new QToolBar(box);
            valveToolBar_->setObjectName(QStringLiteral("ToolBar3"));
            valveToolBar_->setOrientation(Qt::Vertical);
            row->addWidget(valveToolBar_);
            grid->setParent(box);
            row->addWidget(grid);
            content = box;
        }
        // The grids fill their pages: every pixel of the tab area goes to rows.
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(content);
        tabs_->addTab(sheet, t.PageCaptions[k - 1]);
        ++k;
    }
    setCentralWidget(tabsSplitter_);
}

void MainWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        statusPanels_ << panel;
    }
    // Its own place: the link panel's texts follow every pass and would hide it.
    logState_ = new QLabel(statusBar());
    logState_->setObjectName(QStringLiteral("InstantValuesLogState"));
    logState_->hide();
    statusBar()->addPermanentWidget(logState_);
}

void MainWindow::showInstantValuesLogProblem(const QString &text)
{
    logState_->setText(text);
    logState_->setToolTip(text);
    logState_->setVisible(!text.isEmpty());
}

void MainWindow::applyToggleHints()
{
    const bool otkl = actions_.switchedOff->isChecked();
    switchedOffButton_->setToolTip(otkl ? QStringLiteral("Скрыть отключенные теплосчетчики")
                                   : QStringLiteral("Отобразить отключенные теплосчетчики"));
    const bool detals = actions_.details->isChecked();
    detailsButton_->setToolTip(detals ? QStringLiteral("Скрыть таблицу параметров")
                                     : QStringLiteral("Отобразить таблицу параметров"));
    const bool tsist = actions_.heatSystems->isChecked();
    heatSystemsButton_->setToolTip(tsist ? QStringLiteral("Скрыть тепловые системы объекта")
                                    : QStringLiteral("Отобразить тепловые системы объекта"));
}

void MainWindow::applyObjectListColumns()
{
    if (!objectList_->model() || objectList_->model()->columnCount() < ws::kObjectListColumns)
        return;
    const auto &columns = state_->settings.splitters.objectList;
    const bool heatSystems = actions_.heatSystems->isChecked();
    for (int n = 1; n < ws::kObjectListColumns; ++n)
        applyColumn(objectList_, n, columns[n], n < 8 || heatSystems);
}

// ---- start-up ----

void MainWindow::applySettings(const ws::WorkstationState &state)
{
    const ws::WorkstationSettings &s = state.settings;
    actions_.switchedOff->setChecked(s.buttons.OTKL);
    actions_.details->setChecked(s.buttons.Detals);
    tabs_->setVisible(s.buttons.Detals);
    actions_.heatSystems->setChecked(s.buttons.TSist);
    actions_.fullWidth->setChecked(s.buttons.SizeFull);
    actions_.showOnMap->setChecked(s.buttons.Show);
    applyToggleHints();
    // Panel1Wdth is applied first and then overridden by the "Во весь экран" rule.
    listSplitter_->setSizes({s.buttons.SizeFull ? 0 : s.splitters.WdthP1, 1000});
    tabsSplitter_->setSizes({1000, s.splitters.Grpbox1Hgth});
    // The chosen first view is checked here so that the close writes it back even
    // while no view is built to show it.
    QAction *const views[] = {actions_.mapView, actions_.tableView, actions_.schemeView};
    if (s.table.View >= 0 && s.table.View <= 2)
        views[s.table.View]->setChecked(true);
    if (!s.form.InitMax)
        placement::restoreGeometry(*this, QRect(s.form.Left, s.form.Top, s.form.Width, s.form.Height));
}

bool MainWindow::promptPassword(const std::function<bool(const QString &)> &check)
{
    if (!interactive_) {
        QString typed;
        return prompter().inputQuery(ws::kMainCaption, QStringLiteral("Пароль"), typed, true) && check(typed);
    }
    AboutBox box(this, true, check);
    box.exec();
    state_->ProgramVersionText = AboutBox::programVersionText();
    return box.passwordAccepted();
}

void MainWindow::buildAboutBoxUnseen()
{
    AboutBox box(this, false);
    state_->ProgramVersionText = AboutBox::programVersionText();
}

void MainWindow::bringToFront()
{
    raise();
    activateWindow();
}

bool MainWindow::runModuleSettings()
{
    if (closedWhileStarting_)
        return false;
    return options_->runSettingsDialog() && !closedWhileStarting_;
}

bool MainWindow::closeRequested() const
{
    return closedWhileStarting_;
}

// A close request (the window closed, or WM_CLOSE) while the start-up waits in one
// of its dialogs: the dialogs give up as if cancelled and the start-up ends there.
// Nothing is stored: the start-up has not given the window anything to keep yet.
void MainWindow::closeWhileStarting()
{
    closedWhileStarting_ = true;
    QList<QPointer<QDialog>> waiting;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (dialog && dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            waiting << dialog;
    }
    for (const QPointer<QDialog> &dialog : waiting)
        if (dialog)
            dialog->reject();
}

void MainWindow::setUpGrids()
{
    const ws::WorkstationSettings &s = state_->settings;
    // The object list's captions and rows are the views' (row 0 of its grid).
    views_->SetFlowColumnCaptions();
    views_->SetIntegratorColumnCaptions();
    applyObjectListColumns();
    setHeaders(errors_, ws::objectListHeaders(s.obmen.F_rashod, s.obmen.F_integr), 2);
    for (int c = 0; c < errors_->columnCount(); ++c) {
        errors_->setColumnHidden(c, c >= 12 || objectList_->isColumnHidden(c));
        if (c < 12)
            errors_->setColumnWidth(c, objectList_->columnWidth(c));
    }
    setHeaders(parameters_, ws::parameterTableHeaders(), 2);
    for (int n = 1; n < ws::kParameterColumns; ++n)
        applyColumn(parameters_, n, s.splitters.parameterTable[n], true);
    setHeaders(signalling_, ws::signallingListHeaders(), 2);
    signalling_->setColumnHidden(6, true);
    signalling_->setColumnHidden(7, true);
    // Row 0 of these grids stands for the caption row, which the grid's header shows:
    // the data start in the first visible row.
    for (QTableWidget *grid : {errors_, signalling_})
        grid->setRowHidden(0, true);
    setHeaders(valves_, ws::valveListHeaders(), 2);
    valves_->setColumnHidden(8, true);
    valves_->setColumnHidden(9, true);
}

void MainWindow::applyGroupViewAndTabs()
{
    actions_.groups->setChecked(state_->settings.buttons.GrpShow);
    tabs_->setTabVisible(2, false);   // "Ошибки"
    tabs_->setTabVisible(3, false);   // "РВ-Л"
}

void MainWindow::createProgressGauge()
{
    progressGauge_ = new QProgressBar(statusBar());
    progressGauge_->setObjectName(QStringLiteral("ProgressGauge"));
    progressGauge_->hide();
    statusBar()->addPermanentWidget(progressGauge_);
}

// ---- close ----

void MainWindow::showAbout()
{
    AboutBox box(this, false);
    box.exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (starting_) {
        closeWhileStarting();
        event->accept();
        return;
    }
    if (!closeConfirmed_) {
        if (closeQuestionOpen_ || !askToClose()) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
        if (objectEditing_)
            objectEditing_->programClosing = true;
        ws::ShutdownSequence(*state_, *this, *views_, *monitoring_).close();
        if (endpoint_)
            endpoint_->close();
    }
    event->accept();
}

bool MainWindow::askToClose()
{
    closeQuestionOpen_ = true;
    if (archives_)
        archives_->quitQuestionAsked();
    const bool confirmed = objectEditorLetsClose()
                           && ws::ShutdownSequence(*state_, *this, *views_, *monitoring_).closeQuery();
    closeQuestionOpen_ = false;
    if (archives_)
        archives_->quitQuestionAnswered(confirmed);
    // Declined: what came meanwhile is taken in the order it came.
    const QList<winmsg::Message> held = std::exchange(heldMessages_, {});
    if (!confirmed)
        for (const winmsg::Message &m : held)
            onWindowMessage(m);
    return confirmed;
}

bool MainWindow::objectEditorLetsClose()
{
    ObjectEditorWindow *editor = objectEditing_ ? objectEditing_->editor() : nullptr;
    if (!editor)
        return true;
    // An editor not shown yet cannot be asked: the close comes again once its
    // session has ended.
    if (!editor->isVisible()) {
        objectEditing_->afterSession = [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); };
        return false;
    }
    // The editor's answer (saved, dropped, unchanged) ends its dialog; the quit
    // question follows at once, so a single answer to each is enough, also for a
    // desktop logout that needs the answer now.
    return editor->closeForQuit();
}

void MainWindow::releaseWindowResources()
{
    // The gauge, the grids and the windows the start-up made are this window's
    // children and go with it; no buffer is kept apart from them.
}

void MainWindow::storeWindowSettings(ws::WorkstationState &state)
{
    ws::WorkstationSettings &s = state.settings;
    const int listColumns = objectList_->model() ? objectList_->model()->columnCount() : 0;
    for (int n = 1; n < ws::kObjectListColumns && n < listColumns; ++n)
        s.splitters.objectList[n].currentWidth = objectList_->isColumnHidden(n) ? -1 : objectList_->columnWidth(n);
    for (int n = 1; n < ws::kParameterColumns && n < parameters_->columnCount(); ++n)
        s.splitters.parameterTable[n].currentWidth = parameters_->isColumnHidden(n) ? -1 : parameters_->columnWidth(n);
    s.splitters.Panel1Wdth = listPanel_->width();
    if (tabs_->isVisible())
        s.splitters.Grpbox1Hgth = tabs_->height();

    s.buttons.GrpShow = actions_.groups->isChecked();
    s.buttons.OTKL = actions_.switchedOff->isChecked();
    s.buttons.Detals = actions_.details->isChecked();
    s.buttons.TSist = actions_.heatSystems->isChecked();
    s.buttons.SizeFull = actions_.fullWidth->isChecked();
    s.buttons.Show = actions_.showOnMap->isChecked();
    s.table.View = actions_.tableView->isChecked() ? 1 : actions_.schemeView->isChecked() ? 2 : 0;

    if (isMinimized()) {
        s.form.stateAtClose = ws::WindowShowState::Minimized;
    } else if (isMaximized()) {
        s.form.stateAtClose = ws::WindowShowState::Maximized;
    } else {
        s.form.stateAtClose = ws::WindowShowState::Normal;
        const QRect g = geometry();
        s.form.Left = g.left();
        s.form.Top = g.top();
        s.form.Width = g.width();
        s.form.Height = g.height();
    }
}
