#include "workstation/app/views/mainviews.h"

#include "workstation/app/alarmlists.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/noticewindow.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

MainViews::MainViews(MainWindow &window, ws::WorkstationState &state, AlarmLists &alarmLists)
    : QObject(&window), window_(window), state_(state), alarmLists_(alarmLists),
      list_(std::make_unique<ws::ObjectList>(state.meters.shown, state.settings.table)),
      catalogue_(std::make_unique<ws::SchemeCatalogue>(state.connectionName, state.meters))
{
    list_->setHost(this);
    splitter1_ = window.findChild<QSplitter *>(QStringLiteral("Splitter1"));
    pages_ = window.findChild<QStackedWidget *>(QStringLiteral("PageControl2"));
    pageControl1_ = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    setUpObjectList();
    setUpParameterTable();
    setUpSchemePage();
    if (splitter1_)
        connect(splitter1_, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    window.installEventFilter(this);
}

MainViews::~MainViews() = default;

QAction *MainViews::action(const char *name) const
{
    return window_.action(QString::fromLatin1(name));
}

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
        FormResize();
    return QObject::eventFilter(watched, event);
}

// ---- views ----

void MainViews::showPage(int page)
{
    if (!pages_)
        return;
    pages_->setVisible(page >= 0);
    if (page >= 0 && page < pages_->count())
        pages_->setCurrentIndex(page);
}

void MainViews::showTableView()
{
    QAction *tsist = action("TSist");
    if (!tsist->isChecked()) {
        TableViewForcedSystems = true;
        tsist->setChecked(true);
        TSistExecute();
    } else {
        TableViewForcedSystems = false;
    }
    for (const char *name : {"TSist", "Zoomin", "Zoomout", "SizeFull", "Show"})
        if (QAction *a = action(name))
            a->setEnabled(false);
    setListColumnCount(ws::kObjectListColumns);
    if (view_ != View::Table) {
        view_ = View::Table;
        action("TblShow")->setChecked(true);
    }
    // The list takes the whole width.
    showPage(-1);
    RefreshObjectListValues();
    refreshSoon();
}

// Leaving the table view for the map or scheme view: the heat-system rows as they
// were before, and the list's narrow column set.
void MainViews::leaveTableView()
{
    for (const char *name : {"TSist", "Zoomin", "Zoomout", "Show"})
        if (QAction *a = action(name))
            a->setEnabled(std::string(name) == "TSist");
    if (TableViewForcedSystems) {
        TableViewForcedSystems = false;
        action("TSist")->setChecked(false);
        TSistExecute();
    } else {
        setListColumnCount(action("TSist")->isChecked() ? 12 : 8);
    }
}

void MainViews::showMapView()
{
    leaveTableView();
    for (const char *name : {"Zoomin", "Zoomout", "Show", "SizeFull"})
        if (QAction *a = action(name))
            a->setEnabled(true);
    if (view_ != View::Map) {
        view_ = View::Map;
        action("MapShow")->setChecked(true);
        showPage(0);
    }
    list_->mapView = true;
    refreshSoon();
}

void MainViews::showSchemesView()
{
    leaveTableView();
    action("TSist")->setEnabled(false);
    if (QAction *a = action("SizeFull"))
        a->setEnabled(true);
    list_->mapView = false;
    if (splitter1_) {
        const bool full = action("SizeFull")->isChecked();
        const int width = full ? 0 : state_.settings.splitters.WdthP1;
        splitter1_->setSizes({width, std::max(splitter1_->width() - width, 1)});
    }
    if (view_ != View::Scheme) {
        view_ = View::Scheme;
        action("ShmShow")->setChecked(true);
        showPage(1);
        LayoutSchemes(255);
    }
    refreshSoon();
}

void MainViews::Splitter1Moved()
{
    if (!splitter1_ || splitter1_->sizes().isEmpty())
        return;
    if (QAction *full = action("SizeFull"); full && full->isChecked()) {
        splitter1_->setSizes({0, splitter1_->width()});
    } else {
        state_.settings.splitters.WdthP1 = splitter1_->sizes().constFirst();
        placeFilterCombos();
        placeComboBox2();
    }
    if (view_ == View::Scheme)
        LayoutSchemes(255);
}

void MainViews::FormResize()
{
    // In the table view the list has the whole width by itself (the page beside it is
    // hidden); the scheme page fits its panels.
    if (state_.AlarmWindowShown)
        if (AlarmNoticeWindow *notice = alarmLists_.noticeWindow(); notice && notice->isVisible())
            notice->raise();   // it stays above the resized window
    if (view_ == View::Scheme)
        LayoutSchemes(255);
}

void MainViews::RestoreTabCaptions()
{
    if (!pageControl1_)
        return;
    for (int i = 0; i < pageControl1_->count() && i < int(state_.tables.PageCaptions.size()); ++i)
        pageControl1_->setTabText(i, state_.tables.PageCaptions[size_t(i)]);
}

void MainViews::storeSettings(ws::WorkstationSettings &s) const
{
    for (int box = 0; box < ws::kFilterBoxes; ++box)
        s.comboBox.ItemInd[size_t(box)] = list_->filters[size_t(box)].index;
}
