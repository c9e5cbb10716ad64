// The views' frame: the view actions (table, map, schemes), the splitter beside the
// list and the window's resize.
#include "workstation/app/views/mainviews.h"

#include "workstation/app/alarmlists.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/app/views/parametertableview.h"
#include "workstation/app/views/schemepageview.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace {

// The pages beside the list.
constexpr int kNoPage = -1;   // the table view: the list takes the whole width
constexpr int kMapPage = 0;
constexpr int kSchemePage = 1;

} // namespace

MainViews::MainViews(MainWindow &window, const Widgets &widgets, ws::WorkstationState &state,
                     AlarmLists &alarmLists)
    : QObject(&window), window_(window), w_(widgets), state_(state), alarmLists_(alarmLists),
      list_(std::make_unique<ws::ObjectList>(state.meters.shown, state.settings.table)),
      catalogue_(std::make_unique<ws::SchemeCatalogue>(state.connectionName, state.meters))
{
    list_->setHost(this);
    actions_ = window.commands();
    setUpObjectList();
    setUpParameterView();
    schemePage_ = new SchemePageView(w_.schemePage, state, this);
    if (w_.listSplitter)
        connect(w_.listSplitter, &QSplitter::splitterMoved, this, [this] { followSplitter(); });
    window.installEventFilter(this);
}

MainViews::~MainViews() = default;

void MainViews::refreshSoon()
{
    if (monitoring_)
        monitoring_->refreshSoon();
}

void MainViews::setStatus(int panel, const QString &text)
{
    window_.setStatusText(panel, text);
}

bool MainViews::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_ && event->type() == QEvent::Resize)
        windowResized();
    return QObject::eventFilter(watched, event);
}

// ---- views ----

void MainViews::showPage(int page)
{
    if (!w_.viewPages)
        return;
    w_.viewPages->setVisible(page >= 0);
    if (page >= 0 && page < w_.viewPages->count())
        w_.viewPages->setCurrentIndex(page);
    // A hidden page asks for no width: the scheme page's drawings would otherwise hold
    // the map view as wide as they are.
    for (int i = 0; i < w_.viewPages->count(); ++i) {
        QWidget *p = w_.viewPages->widget(i);
        p->setSizePolicy(i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
}

int MainViews::leastPageWidth() const
{
    const int drawing = SchemePageView::leastDrawingSize().width();
    return view_ == View::Scheme ? std::max(drawing, schemePage_->neededWidth()) : drawing;
}

void MainViews::placeListBesidePage(int wanted)
{
    QSplitter *splitter = w_.listSplitter;
    if (!splitter || splitter->count() < 2)
        return;
    const int room = splitter->width() - splitter->handleWidth();
    int width = wanted;
    // Before the window is shown there is nothing to measure: the width stands until
    // the first resize places the list again.
    if (wanted > 0 && room > 0 && splitter->isVisible()) {
        const int listLeast = splitter->widget(0)->minimumSizeHint().width();
        width = std::clamp(wanted, listLeast, std::max(listLeast, room - leastPageWidth()));
        state_.settings.splitters.WdthP1 = width;
    }
    splitter->setSizes({width, std::max(room - width, 1)});
}

void MainViews::showTableView()
{
    if (!actions_.heatSystems->isChecked()) {
        tableViewForcedSystems_ = true;
        actions_.heatSystems->setChecked(true);
        applyShowHeatSystems();
    } else {
        tableViewForcedSystems_ = false;
    }
    for (QAction *a : {actions_.heatSystems, actions_.zoomIn, actions_.zoomOut, actions_.fullWidth, actions_.showOnMap})
        if (a)
            a->setEnabled(false);
    setListColumnCount(ws::kObjectListColumns);
    if (view_ != View::Table) {
        view_ = View::Table;
        actions_.tableView->setChecked(true);
    }
    showPage(kNoPage);
    RefreshObjectListValues();
    refreshSoon();
}

// Leaving the table view for the map or scheme view: the heat-system rows as they
// were before, and the list's narrow column set.
void MainViews::leaveTableView()
{
    actions_.heatSystems->setEnabled(true);
    for (QAction *a : {actions_.zoomIn, actions_.zoomOut, actions_.showOnMap})
        if (a)
            a->setEnabled(false);
    if (tableViewForcedSystems_) {
        tableViewForcedSystems_ = false;
        actions_.heatSystems->setChecked(false);
        applyShowHeatSystems();
    } else {
        setListColumnCount(actions_.heatSystems->isChecked() ? kNarrowColumnsWithSystems : kNarrowColumns);
    }
}

void MainViews::showMapView()
{
    leaveTableView();
    for (QAction *a : {actions_.zoomIn, actions_.zoomOut, actions_.showOnMap, actions_.fullWidth})
        if (a)
            a->setEnabled(true);
    if (view_ != View::Map) {
        view_ = View::Map;
        actions_.mapView->setChecked(true);
        showPage(kMapPage);
    }
    list_->mapView = true;
    refreshSoon();
}

void MainViews::showSchemesView()
{
    leaveTableView();
    actions_.heatSystems->setEnabled(false);
    actions_.fullWidth->setEnabled(true);
    list_->mapView = false;
    if (view_ != View::Scheme) {
        view_ = View::Scheme;
        actions_.schemeView->setChecked(true);
        showPage(kSchemePage);
        schemePage_->fitToPage();
    }
    placeListBesidePage(actions_.fullWidth->isChecked() ? 0 : state_.settings.splitters.WdthP1);
    refreshSoon();
}

// The operator moved the splitter: its place is kept as the list's width, and the lists
// over the captions follow; in the full-width view the list stays closed.
void MainViews::followSplitter()
{
    QSplitter *splitter = w_.listSplitter;
    if (!splitter || splitter->sizes().isEmpty())
        return;
    if (actions_.fullWidth->isChecked()) {
        splitter->setSizes({0, splitter->width()});
    } else {
        state_.settings.splitters.WdthP1 = splitter->sizes().constFirst();
        placeFilterCombos();
        parameterView_->placeKindList();
    }
    if (view_ == View::Scheme)
        schemePage_->fitToPage();
}

void MainViews::windowResized()
{
    // In the table view the list has the whole width by itself (the page beside it is
    // hidden); the scheme page fits its panels.
    if (state_.AlarmWindowShown)
        if (AlarmNoticeWindow *notice = alarmLists_.noticeWindow(); notice && notice->isVisible())
            notice->raise();   // it stays above the resized window
    if (view_ == View::Scheme)
        schemePage_->fitToPage();
    // A narrower window narrows the list first, so the page beside keeps its room.
    if ((view_ == View::Map || view_ == View::Scheme) && !actions_.fullWidth->isChecked())
        placeListBesidePage(state_.settings.splitters.WdthP1);
}

void MainViews::RestoreTabCaptions()
{
    if (!w_.tabs)
        return;
    for (int i = 0; i < w_.tabs->count() && i < int(state_.tables.PageCaptions.size()); ++i)
        w_.tabs->setTabText(i, state_.tables.PageCaptions[size_t(i)]);
}

void MainViews::UpdateSchemeCaptions()
{
    schemePage_->showSelectedRow(*list_);
    // Another meter's drawings may need more room: the list gives it, and keeps that width.
    if (view_ == View::Scheme && !actions_.fullWidth->isChecked())
        placeListBesidePage(state_.settings.splitters.WdthP1);
}

void MainViews::storeSettings(ws::WorkstationSettings &s) const
{
    for (int box = 0; box < ws::kFilterBoxes; ++box)
        s.comboBox.ItemInd[size_t(box)] = list_->filters[size_t(box)].index;
}
