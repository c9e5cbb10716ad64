// The main window's monitoring and exchange-program link: the core's monitoring,
// exchange control and archive side take the places of the start-up's default seams,
// the object list shows the state records and the city map draws them.
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/objectliststandin.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/workstationviews.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/monitoring.h"

#include <QSplitter>

void TForm1::setUpViews()
{
    auto views = std::make_unique<WorkstationViews>();
    views->setObjectList(std::make_unique<ObjectListStandIn>(*state_, objectList_, *alarmLists_));
    CityMap::Window window;
    window.form = this;
    window.pageMap = pageMap_;
    window.listPanel = panel1_;
    window.objectList = objectList_;
    window.action = [this](const QString &name) { return action(name); };
    window.monitoring = [this]() -> ws::MonitoringSeam & { return *monitoring_; };
    window.startExchange = [this] { exchange_->ObmenExecute(); };
    window.setListPanelWidth = [this](int width) {
        const QList<int> sizes = splitter1_->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        splitter1_->setSizes({width, std::max(total - width, 1)});
    };
    cityMap_ = new CityMap(*state_, *views, window);
    views->setMap(cityMap_);
    views_ = std::move(views);
}

void TForm1::setUpMonitoring()
{
    setUpViews();
    link_ = new LinkAndMonitoring(*this, *state_, *alarmLists_);
    auto monitoring = std::make_unique<ws::Monitoring>(*state_, *link_, *views_, link_->refreshNotices());
    auto exchange = std::make_unique<ws::ExchangeControl>(*state_, *link_, *monitoring, *views_);
    archives_ = std::make_unique<ArchivesWindowSide>(*this, *link_, *exchange, *monitoring);
    link_->attach(*monitoring, *exchange, *views_, *archives_);
    monitoring_ = std::move(monitoring);
    exchange_ = std::move(exchange);
}
