// The main window's monitoring and exchange-program link: the core's monitoring,
// exchange control and archive side take the places of the start-up's default seams;
// the object list and the parameter table are the views'.
#include "workstation/app/archives/archiveswindowside.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/monitoring.h"

void TForm1::setUpMonitoring()
{
    link_ = new LinkAndMonitoring(*this, *state_, *alarmLists_);
    auto views = std::make_unique<MainViews>(*this, *state_, *alarmLists_);
    mainViews_ = views.get();
    views_ = std::move(views);
    auto monitoring = std::make_unique<ws::Monitoring>(*state_, *link_, *views_, link_->refreshNotices());
    mainViews_->setMonitoring(monitoring.get());
    auto exchange = std::make_unique<ws::ExchangeControl>(*state_, *link_, *monitoring, *views_);
    archives_ = std::make_unique<ArchivesWindowSide>(*this, *link_, *exchange, *monitoring);
    link_->attach(*monitoring, *exchange, *views_, *archives_);
    monitoring_ = std::move(monitoring);
    exchange_ = std::move(exchange);
}
