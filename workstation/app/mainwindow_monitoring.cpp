// The main window's monitoring and exchange-program link: the core's monitoring,
// exchange control and archive side take the places of the start-up's default seams,
// the object list shows the state records until the views are built.
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/objectliststandin.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/monitoring.h"

void TForm1::setUpMonitoring()
{
    link_ = new LinkAndMonitoring(*this, *state_, *alarmLists_);
    views_ = std::make_unique<ObjectListStandIn>(*state_, objectList_, *alarmLists_, action(QStringLiteral("GoMntr")),
                                                 [this] { exchange_->ObmenExecute(); });
    auto monitoring = std::make_unique<ws::Monitoring>(*state_, *link_, *views_, link_->refreshNotices());
    auto exchange = std::make_unique<ws::ExchangeControl>(*state_, *link_, *monitoring, *views_);
    archives_ = std::make_unique<ArchivesWindowSide>(*this, *link_, *exchange, *monitoring);
    link_->attach(*monitoring, *exchange, *views_, *archives_);
    monitoring_ = std::move(monitoring);
    exchange_ = std::move(exchange);
}
