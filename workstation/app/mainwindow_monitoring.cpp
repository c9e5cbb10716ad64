// The main window's monitoring and exchange-program link: the core's monitoring,
// exchange control and archive side take the places of the start-up's default seams;
// the object list, the parameter table and the schemes are the views', the map is
// the city map's, both behind the one views seam.
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/databaseswitching.h"
#include "workstation/app/views/regionalinfodialog.h"
#include "workstation/app/views/objectactions.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/valvetab.h"
#include "workstation/app/views/workstationviews.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/monitoring.h"

#include <QMenu>
#include <QSplitter>

// Builds the views from the inside out: MainViews around the existing widgets, WorkstationViews as
// its owner, then the city map. The alarm lists are dereferenced here, so setUpTools has to have
// run before this.
void MainWindow::setUpViews()
{
    MainViews::Widgets widgets;
    widgets.listFrame = objectListFrame_;
    widgets.list = objectList_;
    widgets.listSplitter = listSplitter_;
    widgets.viewPages = viewPages_;
    widgets.schemePage = schemePage_;
    widgets.tabs = tabs_;
    widgets.parameterFrame = parameterFrame_;
    widgets.parameters = parameters_;
    widgets.errors = errors_;
    auto list = std::make_unique<MainViews>(*this, widgets, *state_, *alarmLists_);
    // The raw pointer is taken before ownership moves into WorkstationViews. It stays usable for
    // as long as that object keeps the list, so mainViews_ must not be deleted through this
    // pointer.
    mainViews_ = list.get();
    auto views = std::make_unique<WorkstationViews>();
    views->setObjectList(std::move(list));
    CityMap::Window window;
    window.form = this;
    window.pageMap = mapPage_;
    window.listPanel = listPanel_;
    // Turns the rows now in the list into record indexes for the map. Row 0 is skipped, and so is
    // a row with a negative index: rows 1 to 3 giving 4, -1 and 7 yield {4, 7}.
    window.listedRecords = [this] {
        std::vector<int> records;
        const ws::ObjectList &list = mainViews_->objectList();
        for (int row = 1; row < list.grid.rowCount(); ++row)
            if (const int record = list.recordIndexOfRow(row); record >= 0)
                records.push_back(record);
        return records;
    };
    window.selectObject = [this](int record) { mainViews_->selectRecord(record); };
    window.objectMenu = [this] { return mainViews_->objectMenu(); };
    window.popupFromMap = [this] { mainViews_->setMenuOpenedFromMap(); };
    window.actions = &actions_;
    // Looks monitoring_ up at each call instead of binding it now, because setUpMonitoring
    // replaces that object after this method returns. The exchange is reached in the same late
    // way.
    window.monitoring = [this]() -> ws::MonitoringSeam & { return *monitoring_; };
    window.startExchange = [this] { exchange_->startExchangeProgram(); };
    window.setListPanelWidth = [this](int width) { mainViews_->placeListBesidePage(width); };
    // The map is given a reference to the views object while it is still held by the local
    // pointer. Moving the unique_ptr below does not move the object, so the reference stays good.
    cityMap_ = new CityMap(*state_, *views, window);
    // The map's menu names its source before it shows, so the add item takes the map point.
    connect(cityMap_->mapMenu(), &QMenu::aboutToShow, mainViews_, &MainViews::prepareMapMenu);
    connect(mainViews_, &MainViews::selectionShown, cityMap_, &CityMap::placeSelectedObject);
    views->setMap(cityMap_);
    // The views held until now are destroyed by this assignment, so a direct reference to them
    // must not be used afterwards.
    views_ = std::move(views);
}

// The order follows the constructor arguments: the link first, then the views, monitoring,
// exchange and archives, each built on those before it.
void MainWindow::setUpMonitoring()
{
    link_ = new LinkAndMonitoring(*this, *state_, *alarmLists_);
    setUpViews();
    auto monitoring = std::make_unique<ws::Monitoring>(*state_, *link_, *views_, link_->refreshNotices());
    mainViews_->setMonitoring(monitoring.get());
    auto exchange = std::make_unique<ws::ExchangeControl>(*state_, *link_, *monitoring, *views_);
    archives_ = std::make_unique<ArchivesWindowSide>(*this, *link_, *exchange, *monitoring);
    // Closes the circle: the link had to exist before the objects that take it, so it learns of
    // them only now, once all four are there.
    link_->attach(*monitoring, *exchange, *views_, *archives_);
    // Both members must hold the new objects before setUpObjectEditing, which dereferences them
    // and passes them on.
    monitoring_ = std::move(monitoring);
    exchange_ = std::move(exchange);
    setUpObjectEditing();
}

// Needs the finished views, map, monitoring and exchange. The menu commands are connected here
// since their receivers do not exist earlier.
void MainWindow::setUpObjectEditing()
{
    ObjectEditing::Window window;
    window.form = this;
    window.map = cityMap_;
    window.setStatus = [this](int panel, const QString &text) { setStatusText(panel, text); };
    window.statusText = [this](int panel) { return statusText(panel); };
    objectEditing_ = std::make_unique<ObjectEditing>(*state_, *views_, *monitoring_, *exchange_, window);
    valveTab_ = new ValveTab(*state_, *views_, tabs_, valves_, valveToolBar_);
    // The cast is unchecked and holds only because setUpViews has put a WorkstationViews into
    // views_. Another kind of views there would make this undefined behaviour.
    static_cast<WorkstationViews &>(*views_).setObjectEditing(objectEditing_.get(), valveTab_);
    connect(actions_.objectEditor, &QAction::triggered, this, [this] { objectEditing_->RdctDBExecute(); });
    cityMap_->setObjectEditor([this] { objectEditing_->RdctDBExecute(); });

    ObjectActions::Window actions;
    actions.views = mainViews_;
    actions.map = cityMap_;
    actions.editing = objectEditing_.get();
    actions.valves = valveTab_;
    actions.heatSystemsShown = [this] { return actions_.heatSystems->isChecked(); };
    actions.switchedOffShown = [this] { return actions_.switchedOff->isChecked(); };
    objectActions_ = new ObjectActions(*state_, *monitoring_, actions, this);
    const MainActions &a = actions_;
    // Pairs each command with a member function, so a further command without arguments needs just
    // one more row. The connections end with objectActions_, their receiver.
    const std::pair<QAction *, void (ObjectActions::*)()> handlers[] = {
        {a.addObject, &ObjectActions::AddSchExecute},
        {a.addHeatSystem, &ObjectActions::AddTsExecute},
        {a.deleteObject, &ObjectActions::DelTsExecute},
        {a.switchOffObject, &ObjectActions::OffSchExecute},
        {a.switchCurrentOffOn, &ObjectActions::OffOnSchExecute},
        {a.switchAllOffOn, &ObjectActions::OffOnAllExecute},
        {a.telephoneForAll, &ObjectActions::AddTelAllExecute},
    };
    for (const auto &[command, handler] : handlers)
        connect(command, &QAction::triggered, objectActions_, handler);

    DatabaseSwitching::Window db;
    db.form = this;
    db.map = cityMap_;
    db.views = mainViews_;
    db.monitoringOn = [this] { return actions_.monitoring->isChecked(); };
    // Uses trigger() so that the action's triggered handlers run as they do on a click;
    // setChecked() would change the mark without emitting triggered.
    db.toggleMonitoring = [this] { actions_.monitoring->trigger(); };
    databaseSwitching_ = std::make_unique<DatabaseSwitching>(*state_, *exchange_, db);
    connect(actions_.openDatabase, &QAction::triggered, this, [this] { databaseSwitching_->OpenDBExecute(); });
    connect(actions_.viewDatabase, &QAction::triggered, this, [this] { databaseSwitching_->ViewDBExecute(); });

    infoVis_ = std::make_unique<InfoVisCommand>(*state_, *views_, this);
    connect(actions_.regionalInfo, &QAction::triggered, this, [this] { infoVis_->open(); });
}
