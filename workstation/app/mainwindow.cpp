#include "workstation/app/mainwindow.h"

#include "platform/prompter.h"
#include "workstation/app/aboutbox.h"
#include "workstation/app/actionmirror.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/pagecontrol.h"
#include "workstation/app/views/databaseswitching.h"
#include "workstation/app/views/regionalinfodialog.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/databackup.h"
#include "workstation/core/modemsetup.h"
#include "workstation/core/gridcaptions.h"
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
constexpr int kStateColumn = 12;   // "Состояние" of the object list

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
      views_(std::make_unique<ws::ViewsSeam>()),
      archives_(std::make_unique<ws::ArchivesSeam>()),
      monitoring_(std::make_unique<ws::MonitoringSeam>()),
      exchange_(std::make_unique<ws::ExchangeSeam>()),
      options_(std::make_unique<ws::OptionsSeam>()),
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
    endpoint_ = std::make_unique<winmsg::Endpoint>(QStringLiteral("TForm1"), ws::kMainCaption);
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
        setGeometry(f.Left, f.Top, f.Width, f.Height);
        show();
    }
}

qint64 MainWindow::onWindowMessage(const winmsg::Message &m)
{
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

// ---- frame ----

QAction *MainWindow::addAction(const QString &name, const QString &caption, bool checkable)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    actions_.insert(name, a);
    return a;
}

void MainWindow::buildActions()
{
    connect(addAction(QStringLiteral("Exit"), QStringLiteral("Выход")), &QAction::triggered, this,
            &MainWindow::ExitExecute);
    connect(addAction(QStringLiteral("About"), QStringLiteral("О программе...")), &QAction::triggered, this,
            &MainWindow::AboutExecute);

    auto *views = new QActionGroup(this);
    views->setExclusive(true);
    for (const auto &[name, caption] : {std::pair{"TblShow", "Таблица"}, std::pair{"MapShow", "Карта"},
                                        std::pair{"ShmShow", "Схема"}})
        views->addAction(addAction(QString::fromUtf8(name), QString::fromUtf8(caption), true));
    connect(action("TblShow"), &QAction::triggered, this, [this] { views_->showTableView(); });
    connect(action("MapShow"), &QAction::triggered, this, [this] { views_->showMapView(); });
    connect(action("ShmShow"), &QAction::triggered, this, [this] { views_->showSchemesView(); });

    addAction(QStringLiteral("Detals"), QStringLiteral("Таблица параметров"), true);
    addAction(QStringLiteral("TSist"), QStringLiteral("Тепловые системы объекта"), true);
    addAction(QStringLiteral("OTKL"), QStringLiteral("Отключенные теплосчетчики"), true);
    addAction(QStringLiteral("SizeFull"), QStringLiteral("Во весь экран"), true);
    addAction(QStringLiteral("Show"), QStringLiteral("Показать на карте"), true);
    addAction(QStringLiteral("GrpShow"), QStringLiteral("Группы"), true);
    connect(action("Detals"), &QAction::toggled, this, [this](bool on) {
        pageControl1_->setVisible(on);
        applyToggleHints();
    });
    connect(action("TSist"), &QAction::toggled, this, [this] { applyToggleHints(); });
    connect(action("OTKL"), &QAction::toggled, this, [this] { applyToggleHints(); });

    // The map's commands; the map enables them once it has a map.
    addAction(QStringLiteral("OpenMap"), QStringLiteral("Загрузить карту..."));
    addAction(QStringLiteral("Zoomin"), QStringLiteral("Увеличить масштаб"))->setEnabled(false);
    addAction(QStringLiteral("Zoomout"), QStringLiteral("Уменьшить масштаб"))->setEnabled(false);
    addAction(QStringLiteral("Move"), QStringLiteral("Переместить текущий объект"))->setEnabled(false);
    addAction(QStringLiteral("RdctDB"), QStringLiteral("Редактор объектов"));
    // The object actions; AddTs's button stays hidden, AddTelAll, OpenDB and ViewDB
    // are in the action list only.
    const std::pair<const char *, const char *> objectActions[] = {
        {"AddSch", "Добавить объект"},
        {"AddTs", "Добавить тепловую систему"},
        {"DelTs", "Удалить объект"},
        {"OffOnSch", "Отключить/включить текущий"},
        {"OffOnAll", "Отключить/включить все"},
        {"AddTelAll", "Изменить № телефона"},
        {"InfoVIS", "Информация для ВИС МВИТУ"},
        {"OpenDB", "Загрузить базу данных..."},
        {"ViewDB", "Открыть текущую базу данных"},
    };
    for (const auto &[name, caption] : objectActions)
        addAction(QString::fromLatin1(name), QString::fromUtf8(caption));
    addAction(QStringLiteral("OffSch"), QStringLiteral("Отключен"), true);
    action("InfoVIS")->setToolTip(QStringLiteral("Информация для ВИС МВИТУ"));
    action("OpenDB")->setToolTip(QStringLiteral("Загрузить базу данных"));
    action("ViewDB")->setToolTip(QStringLiteral("Открыть текущую базу данных"));

    QAction *goMntr = addAction(QStringLiteral("GoMntr"), QStringLiteral("Включить"), true);
    goMntr->setToolTip(QStringLiteral("Включить мониторинг"));
    goMntr->setEnabled(false);   // enabled by the map loader

    // Commands whose subsystems connect and enable them once they have started.
    const std::pair<const char *, const char *> later[] = {
        {"Options", "Настройки"},           {"OpenArh", "Загрузить архив..."},
        {"SaveDATA", "Сохранить данные"},   {"LoadDATA", "Восстановить данные"},
        {"ViewMon", "Мгновенные значения..."}, {"ViewErr", "Срабатывание сигнализации..."},
        {"Obmen", "Программа обмена"},      {"Opros", "Быстрый мониторинг"},
        {"FindSch", "Широковещательный запрос"}, {"ZoriDU", "Дистанционное управление"},
        {"Sklavor", "Чтение архива с УС"},  {"Modem", "Настройка модема..."},
        {"Help", "Справка"},                {"Arhiv", "Текущего счетчика"},
        {"ArhivAll", "Всех счетчиков"},    {"ArhDatMy", "Обработка архива"},
        {"MakeDVZ", "Объединить файлы..."}, {"RecoverArh", "Восстановить архив..."},
        {"PocketDVZ", "Пакетная обработка..."}, {"Sklavor2", "Чтение архива с УС2"},
    };
    for (const auto &[name, caption] : later)
        addAction(QString::fromUtf8(name), QString::fromUtf8(caption))->setEnabled(false);
    connect(action("OpenArh"), &QAction::triggered, this, [this] { archives_->openArchiveDump(); });
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("N_File"));
    file->addAction(action("OpenArh"));
    file->addAction(action("OpenMap"));
    file->addAction(action("MakeDVZ"));
    file->addAction(action("RecoverArh"));
    file->addAction(action("PocketDVZ"));
    file->addAction(action("ViewMon"));
    file->addSeparator();
    file->addAction(action("SaveDATA"));
    file->addAction(action("LoadDATA"));
    file->addSeparator();
    file->addAction(action("Exit"));

    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    for (const char *name : {"TblShow", "MapShow", "ShmShow"})
        view->addAction(action(QString::fromLatin1(name)));
    view->addSeparator();
    view->addAction(action("Zoomin"));
    view->addAction(action("Zoomout"));
    view->addSeparator();
    // Menu items that mirror a check mark keep their own names.
    const std::pair<const char *, const char *> mirrored[] = {
        {"Detals", "N19"}, {"TSist", nullptr}, {"OTKL", "N28"}, {"GrpShow", "N7"}, {"SizeFull", nullptr},
        {"Show", nullptr}};
    for (const auto &[name, item] : mirrored) {
        QAction *a = action(QString::fromLatin1(name));
        if (!item) {
            view->addAction(a);
            continue;
        }
        QAction *menuItem = view->addAction(a->text());
        menuItem->setObjectName(QString::fromLatin1(item));
        mirrorAction(menuItem, a);
    }

    QMenu *monitoring = menuBar()->addMenu(QStringLiteral("Мониторинг"));
    QAction *onOff = monitoring->addAction(QStringLiteral("Включить/Отключить"));
    onOff->setObjectName(QStringLiteral("N_GoMntr"));
    onOff->setShortcut(Qt::Key_F5);
    onOff->setEnabled(false);
    connect(action("GoMntr"), &QAction::enabledChanged, onOff, &QAction::setEnabled);
    connect(onOff, &QAction::triggered, action("GoMntr"), &QAction::trigger);
    monitoring->addAction(action("Opros"));
    monitoring->addSeparator();
    QAction *n34 = monitoring->addAction(QStringLiteral("Включить контроль параметров текущего счетчика"));
    n34->setObjectName(QStringLiteral("N34"));
    n34->setEnabled(false);
    QAction *n35 = monitoring->addAction(QStringLiteral("Включить контроль параметров всех счетчиков"));
    n35->setObjectName(QStringLiteral("N35"));
    n35->setEnabled(false);
    monitoring->addAction(action("ViewErr"));
    monitoring->addSeparator();
    monitoring->addAction(action("Obmen"));
    monitoring->addAction(action("FindSch"));
    monitoring->addAction(action("ZoriDU"));
    monitoring->addAction(action("Modem"));
    monitoring->addSeparator();
    monitoring->addAction(action("Options"));

    QMenu *tasks = menuBar()->addMenu(QStringLiteral("Задачи"));
    tasks->setObjectName(QStringLiteral("N_Tasks"));
    tasks->addAction(action("RdctDB"));
    tasks->addSeparator();
    tasks->addAction(action("AddSch"));
    tasks->addAction(action("DelTs"));
    tasks->addAction(action("OffOnSch"));
    tasks->addAction(action("OffOnAll"));
    tasks->addSeparator();
    QAction *n70 = tasks->addAction(action("InfoVIS")->text());
    n70->setObjectName(QStringLiteral("N70"));
    mirrorAction(n70, action("InfoVIS"));

    QMenu *archive = menuBar()->addMenu(QStringLiteral("Архив"));
    archive->addAction(action("ArhDatMy"));
    archive->addSeparator();
    archive->addAction(action("Arhiv"));
    archive->addAction(action("ArhivAll"));
    archive->addAction(action("Sklavor"));
    archive->addAction(action("Sklavor2"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addAction(action("Help"));
    help->addAction(action("About"));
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
    button("ToolButton1", action("TblShow"));
    button("ToolButton2", action("MapShow"));
    button("ToolButton3", action("ShmShow"));
    bar->addSeparator();
    toolButton12_ = button("ToolButton12", action("TSist"));
    toolButton18_ = button("ToolButton18", action("Detals"));
    toolButton21_ = button("ToolButton21", action("OTKL"));
    bar->addSeparator();
    button("ToolButton9", action("RdctDB"));
    button("ToolButtonAddSch", action("AddSch"));
    button("ToolButtonDelTs", action("DelTs"));
    button("btnInfoVIS", action("InfoVIS"));
    // AddTs's button exists but is never placed on the bar.
    auto *addTs = new QToolButton(bar);
    addTs->setObjectName(QStringLiteral("ToolButtonAddTs"));
    addTs->setDefaultAction(action("AddTs"));
    addTs->hide();
    bar->addSeparator();
    toolButton14_ = button("ToolButton14", action("GoMntr"));
    toolButton14_->setToolTip(QStringLiteral("Мониторинг отключен"));
}

// The tool bar's buttons show short captions so that every one of them fits a
// 1024-pixel-wide window; the menus and the tool tips keep the actions' full texts.
void MainWindow::setShortToolBarCaptions()
{
    const std::pair<const char *, const char *> captions[] = {
        {"TSist", "Системы"},     {"Detals", "Параметры"}, {"OTKL", "Отключенные"},
        {"RdctDB", "Редактор"},   {"AddSch", "Добавить"},  {"DelTs", "Удалить"},
        {"InfoVIS", "ВИС МВИТУ"},
    };
    for (const auto &[name, caption] : captions)
        action(QString::fromLatin1(name))->setIconText(QString::fromUtf8(caption));
}

void MainWindow::buildClientArea()
{
    splitter2_ = new QSplitter(Qt::Vertical, this);
    splitter2_->setObjectName(QStringLiteral("Splitter2"));
    splitter1_ = new QSplitter(Qt::Horizontal, splitter2_);
    splitter1_->setObjectName(QStringLiteral("Splitter1"));

    panel1_ = new QWidget(splitter1_);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    objectListFrame_ = new QGroupBox(QStringLiteral("Список объектов"), panel1_);
    objectListFrame_->setObjectName(QStringLiteral("GroupBox2"));
    objectList_ = new ObjectListGrid(objectListFrame_);
    // An operator's resize of the state column is kept as its width, so a later
    // re-layout of the columns (settings, view switches) does not undo it.
    connect(objectList_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == kStateColumn && width > 0)
            state_->settings.splitters.objectList[kStateColumn].keptWidth = width;
    });
    (new QVBoxLayout(objectListFrame_))->addWidget(objectList_);
    (new QVBoxLayout(panel1_))->addWidget(objectListFrame_);

    viewPages_ = new QStackedWidget(splitter1_);
    viewPages_->setObjectName(QStringLiteral("PageControl2"));
    pageMap_ = new QWidget(viewPages_);
    pageMap_->setObjectName(QStringLiteral("PageMap"));   // the city map fills it
    pageShm_ = new QWidget(viewPages_);
    pageShm_->setObjectName(QStringLiteral("PageShm"));   // the views' scheme page fills it
    viewPages_->addWidget(pageMap_);
    viewPages_->addWidget(pageShm_);

    pageControl1_ = new PageControl(splitter2_);
    pageControl1_->setObjectName(QStringLiteral("PageControl1"));
    // The list above takes what the window gains or loses; the tabs below keep the
    // height the settings give them.
    splitter2_->setStretchFactor(0, 1);
    splitter2_->setStretchFactor(1, 0);
    parameters_ = makeGrid(QStringLiteral("StringGrid2"), pageControl1_);
    signalling_ = makeGrid(QStringLiteral("StringGrid4"), pageControl1_);
    errors_ = makeGrid(QStringLiteral("StringGrid3"), pageControl1_);
    valves_ = makeGrid(QStringLiteral("StringGrid5"), pageControl1_);
    const ws::GlobalTables &t = state_->tables;
    int k = 1;
    for (QTableWidget *grid : {parameters_, signalling_, errors_, valves_}) {
        auto *sheet = new QWidget(pageControl1_);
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
            toolBar3_ = new QToolBar(box);
            toolBar3_->setObjectName(QStringLiteral("ToolBar3"));
            toolBar3_->setOrientation(Qt::Vertical);
            row->addWidget(toolBar3_);
            grid->setParent(box);
            row->addWidget(grid);
            content = box;
        }
        // The grids fill their pages: every pixel of the tab area goes to rows.
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(content);
        pageControl1_->addTab(sheet, t.PageCaptions[k - 1]);
        ++k;
    }
    setCentralWidget(splitter2_);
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
}

void MainWindow::applyToggleHints()
{
    const bool otkl = action("OTKL")->isChecked();
    toolButton21_->setToolTip(otkl ? QStringLiteral("Скрыть отключенные теплосчетчики")
                                   : QStringLiteral("Отобразить отключенные теплосчетчики"));
    const bool detals = action("Detals")->isChecked();
    toolButton18_->setToolTip(detals ? QStringLiteral("Скрыть таблицу параметров")
                                     : QStringLiteral("Отобразить таблицу параметров"));
    const bool tsist = action("TSist")->isChecked();
    toolButton12_->setToolTip(tsist ? QStringLiteral("Скрыть тепловые системы объекта")
                                    : QStringLiteral("Отобразить тепловые системы объекта"));
}

void MainWindow::applyObjectListColumns()
{
    if (!objectList_->model() || objectList_->model()->columnCount() < ws::kObjectListColumns)
        return;
    const auto &columns = state_->settings.splitters.objectList;
    const bool heatSystems = action("TSist")->isChecked();
    for (int n = 1; n < ws::kObjectListColumns; ++n)
        applyColumn(objectList_, n, columns[n], n < 8 || heatSystems);
}

// ---- start-up ----

void MainWindow::applySettings(const ws::WorkstationState &state)
{
    const ws::WorkstationSettings &s = state.settings;
    action("OTKL")->setChecked(s.buttons.OTKL);
    action("Detals")->setChecked(s.buttons.Detals);
    pageControl1_->setVisible(s.buttons.Detals);
    action("TSist")->setChecked(s.buttons.TSist);
    action("SizeFull")->setChecked(s.buttons.SizeFull);
    action("Show")->setChecked(s.buttons.Show);
    applyToggleHints();
    // Panel1Wdth is applied first and then overridden by the "Во весь экран" rule.
    splitter1_->setSizes({s.buttons.SizeFull ? 0 : s.splitters.WdthP1, 1000});
    splitter2_->setSizes({1000, s.splitters.Grpbox1Hgth});
    // The chosen first view is checked here so that the close writes it back even
    // while no view is built to show it.
    const char *views[] = {"MapShow", "TblShow", "ShmShow"};
    if (s.table.View >= 0 && s.table.View <= 2)
        action(QString::fromLatin1(views[s.table.View]))->setChecked(true);
    if (!s.form.InitMax)
        setGeometry(s.form.Left, s.form.Top, s.form.Width, s.form.Height);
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
    action("GrpShow")->setChecked(state_->settings.buttons.GrpShow);
    pageControl1_->setTabVisible(2, false);   // "Ошибки"
    pageControl1_->setTabVisible(3, false);   // "РВ-Л"
}

void MainWindow::createProgressGauge()
{
    progressGauge_ = new QProgressBar(statusBar());
    progressGauge_->setObjectName(QStringLiteral("ProgressGauge"));
    progressGauge_->hide();
    statusBar()->addPermanentWidget(progressGauge_);
}

// ---- close ----

void MainWindow::ExitExecute()
{
    close();
}

void MainWindow::AboutExecute()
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
        ws::ShutdownSequence shutdown(*state_, *this, *views_, *monitoring_);
        if (!shutdown.closeQuery()) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
        shutdown.close();
        if (endpoint_)
            endpoint_->close();
    }
    event->accept();
}

void MainWindow::storeWindowSettings(ws::WorkstationState &state)
{
    ws::WorkstationSettings &s = state.settings;
    const int listColumns = objectList_->model() ? objectList_->model()->columnCount() : 0;
    for (int n = 1; n < ws::kObjectListColumns && n < listColumns; ++n)
        s.splitters.objectList[n].currentWidth = objectList_->isColumnHidden(n) ? -1 : objectList_->columnWidth(n);
    for (int n = 1; n < ws::kParameterColumns && n < parameters_->columnCount(); ++n)
        s.splitters.parameterTable[n].currentWidth = parameters_->isColumnHidden(n) ? -1 : parameters_->columnWidth(n);
    s.splitters.Panel1Wdth = panel1_->width();
    if (pageControl1_->isVisible())
        s.splitters.Grpbox1Hgth = pageControl1_->height();

    s.buttons.GrpShow = action("GrpShow")->isChecked();
    s.buttons.OTKL = action("OTKL")->isChecked();
    s.buttons.Detals = action("Detals")->isChecked();
    s.buttons.TSist = action("TSist")->isChecked();
    s.buttons.SizeFull = action("SizeFull")->isChecked();
    s.buttons.Show = action("Show")->isChecked();
    s.table.View = action("TblShow")->isChecked() ? 1 : action("ShmShow")->isChecked() ? 2 : 0;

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
