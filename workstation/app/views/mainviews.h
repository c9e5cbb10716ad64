#pragma once
// MainViews: the main window's object list and what follows its selection (the
// parameter table, the scheme page), and the switching between the table, map and
// scheme views, as the core sees them through ViewsSeam. The list's rules live in
// ws::ObjectList; this class puts its texts on the window's grid and turns the
// operator's clicks into its calls:
// - object list (mainviews_list.cpp): the grid over the list's text grid, the six
//   filter lists over its captions, the object menu, the list switches (switched-off
//   meters, heat systems, groups), the refreshes, and the selected object shown in
//   the status bar, the parameter table (ParameterTableView) and the scheme page
//   (SchemePageView);
// - views and layout (mainviews.cpp): the view actions, the splitter, the window size.
// The map view is the city map's (citymap.h); the two meet in WorkstationViews.
// The widgets keep their object names (tests and settings look them up); the code
// reaches them through the members below.
#include "workstation/app/mainactions.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/core/seams/views.h"
#include "workstation/views/objectlist.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>

class AlarmLists;
class GridColumnFit;
class ObjectListGrid;
class ObjectListModel;
class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QWidget;
class ParameterTableView;
class SchemePageView;
class MainWindow;

namespace ws {
class ParameterTable;
struct WorkstationState;
class MonitoringSeam;
}

// The list side of the views: the map's part of the seam (LoadMap, mapKind, the map's
// drawing and release, the valve list) belongs to the city map beside it, so here it
// stands for none.
class MainViews : public QObject, public ws::NoViews, private ws::ObjectListHost {
    Q_OBJECT
public:
    // The main window's widgets the views fill and follow.
    struct Widgets {
        QGroupBox *listFrame = nullptr;            // GroupBox2, captioned with the list's filter
        ObjectListGrid *list = nullptr;            // StringGrid1
        QSplitter *listSplitter = nullptr;         // Splitter1: the list beside the map or schemes
        QStackedWidget *viewPages = nullptr;       // PageControl2: the map page, the scheme page
        QWidget *schemePage = nullptr;             // PageShm
        QTabWidget *tabs = nullptr;                // PageControl1 under the list
        QGroupBox *parameterFrame = nullptr;       // GroupBox1, captioned with the parameter kind
        QTableWidget *parameters = nullptr;        // StringGrid2
        QTableWidget *errors = nullptr;            // StringGrid3
    };
    // Which menu last opened over an object: the add command takes the map's point
    // only when it came from the map's menu.
    enum class MenuSource { None, ObjectList, Map };

    MainViews(MainWindow &window, const Widgets &widgets, ws::WorkstationState &state, AlarmLists &alarmLists);
    ~MainViews() override;

    // Monitoring is made after the views; its refresh is what "refresh at once" asks for.
    void setMonitoring(ws::MonitoringSeam *monitoring) { monitoring_ = monitoring; }
    ws::ObjectList &objectList() { return *list_; }
    ws::ParameterTable &parameterTable();
    ParameterTableView &parameterView() { return *parameterView_; }
    SchemePageView &schemePage() { return *schemePage_; }
    ws::SchemeCatalogue &schemeCatalogue() { return *catalogue_; }

    // ---- ViewsSeam ----
    void BuildObjectList(int row, bool showAll) override;
    void FillFilterCombos(bool keepSelection) override;
    void rememberListPlace() override { keptPlace_ = list_->currentPlace(); }
    void restoreListPlaceAtNextRefill() override { list_->restorePlaceAtNextRefill(keptPlace_); }
    void RestoreTabCaptions() override;
    void showTableView() override;
    void showMapView() override;
    void showSchemesView() override;
    // The list beside the map or the schemes `wanted` wide (0: closed, "Во весь экран"),
    // as far as the window leaves it beside the page's least width; the width it gets
    // is the one kept.
    void placeListBesidePage(int wanted);
    void RefreshObjectListTexts() override;
    void RefreshObjectListValues() override;
    void RefreshGroupsAndErrors() override;
    void UpdateSchemeCaptions() override;
    void ShowCurrentObject(int mode, int row, int kind) override;
    QString objectListCell(Cell at) const override;
    void storeSettings(ws::WorkstationSettings &s) const override;
    void SetFlowColumnCaptions() override;
    void SetIntegratorColumnCaptions() override;

    // ---- object list (mainviews_list.cpp) ----
    // A cell of the list became current: its object is shown in the parameter table
    // and, in the scheme view, on the scheme page.
    void makeCellCurrent(Cell at);
    // A mouse press on a cell (row 0 is the caption row; x from the cell's left edge):
    // opens or closes a group, selects a row, or orders the list by a column.
    void pressListCell(Cell at, Qt::MouseButton button, int x);
    // The right click: a caption shows its column's filter list, a row the object menu.
    void openListMenu(Cell at, const QPoint &globalPos);
    // The object menu (over the list or the map) is about to show: its items as the
    // current object and the menu's place ask.
    void prepareObjectMenu();
    // The map's menu is about to show: its add-object item with it.
    void prepareMapMenu();
    // The operator chose in a filter list: the list is rebuilt with the new filter.
    void applyFilterChoice(int box);
    void selectRecord(int recordIndex) { list_->SelectObjectByNumber(recordIndex); }
    // After a database switch: the caption row and one empty row, selected, until the
    // list is rebuilt on the new records.
    void showEmptyObjectList();
    QComboBox *filterCombo(int box) const { return filterCombos_[size_t(box)]; }
    QMenu *objectMenu() const { return objectMenu_; }
    void setMenuOpenedFromMap() { menuFromMap_ = true; }
    MenuSource lastMenuSource() const { return menuSource_; }

Q_SIGNALS:
    // ShowCurrentObject showed the row of this state record (-1: a group row or the
    // empty list's row, no object); the map puts its picture there.
    void selectionShown(int record);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list's columns outside the table view, without and with the heat-system columns.
    static constexpr int kNarrowColumns = 8;
    static constexpr int kNarrowColumnsWithSystems = 12;

    // ObjectListHost
    void selectCell(Cell at) override;
    // The grid's current cell set without its signals (the list has its own selection).
    void setCurrentCellQuietly(Cell at);
    void keepCurrentCell();
    void objectListEmptied() override;

    enum class View { None, Table, Map, Scheme };
    void refreshSoon();
    void setStatus(int panel, const QString &text);
    void showPage(int page);
    void leaveTableView();
    void followSplitter();
    void windowResized();
    // The least width of the page beside the list: a scheme drawing's, or the
    // schemes' of the selected meter side by side.
    int leastPageWidth() const;

    void setUpObjectList();
    void buildObjectMenu();
    void syncListSwitches();
    void setListColumnCount(int count);
    void applyColumnWidths(int first, int last);
    void listChanged();
    void fitIdentityColumns();
    void fitValueColumns();
    void hideFilterCombos();
    void placeFilterCombos();
    void rememberSelectedRecord();
    void applyShowSwitchedOff();
    void applyShowHeatSystems();
    void applyShowGroups();
    void setUnitCaptions(int firstColumn, const QStringList &captions);

    void setUpParameterView();
    void showDetails();

    MainWindow &window_;
    Widgets w_;
    MainActions actions_;   // the main window's commands
    ws::WorkstationState &state_;
    AlarmLists &alarmLists_;
    ws::MonitoringSeam *monitoring_ = nullptr;
    std::unique_ptr<ws::ObjectList> list_;
    ws::ObjectList::Place keptPlace_;   // rememberListPlace
    std::unique_ptr<ws::SchemeCatalogue> catalogue_;
    ParameterTableView *parameterView_ = nullptr;
    SchemePageView *schemePage_ = nullptr;
    View view_ = View::None;
    QString lastShownGroup_;
    // The table view switches the heat-system rows on when they were off; leaving it
    // switches them off again.
    bool tableViewForcedSystems_ = false;
    bool menuFromMap_ = false;
    MenuSource menuSource_ = MenuSource::None;

    // Object list.
    ObjectListModel *model_ = nullptr;
    GridColumnFit *listFit_ = nullptr;
    std::array<QComboBox *, ws::kFilterBoxes> filterCombos_{};
    QMenu *objectMenu_ = nullptr;
    QAction *objectMenuAdd_ = nullptr;   // the menu's own add item
};
