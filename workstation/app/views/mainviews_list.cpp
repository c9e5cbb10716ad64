// The object list's widgets: the grid over the list's text grid, the six filter lists
// over its captions, the object menu, the list switches and the refreshes; the
// selected object in the status bar and the parameter table.
#include "workstation/app/actionmirror.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/gridcolumnfit.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/app/views/parametertableview.h"
#include "workstation/app/views/schemepageview.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/objectlistcolumns.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/objectlistpaint.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableWidget>

namespace {

// Heads the list of heat-system types that ShowCurrentObject writes to the systems panel when a
// cell of column 4 is selected.
const QString kControlHeading = QStringLiteral("Организован контроль тепловых систем:   ");
constexpr int kPointerColumnWidth = 12;
constexpr int kErrorsTab = 2;
constexpr int kUnitColumns = 3; // flow and integrator columns
// The status bar's panels.
constexpr int kSystemsPanel = 0;
constexpr int kObjectPanel = 1;
// A press this close to a group row's left edge opens or closes the group.
constexpr int kGroupIconWidth = 30;

// The columns whose caption orders the list on a left press; pressListCell stores the column in
// SlctCol and rebuilds.
bool ordersTheList(int column)
{
    return column == 2 || column == 3 || column == 5 || column == 6 || column == 7 || column == 10;
}

} // namespace

// Runs in the constructor before setUpParameterView, so parameterView_ is still null here. The
// model must be set on the grid before the selection model is connected, because setModel gives
// the grid a new selection model.
void MainViews::setUpObjectList()
{
    ObjectListGrid *grid = w_.list;
    const ws::ObmenSection &o = state_.settings.obmen;
    list_->setCaptions(ws::objectListHeaders(o.F_rashod, o.F_integr));
    model_ = new ObjectListModel(*list_, this);
    grid->setModel(model_);
    // A reset (other rows or columns) leaves the grid without a current cell, and the
    // grid's next focus (a menu or a box closing) would make its first cell current, a
    // group row as often as not: the selected row stays current instead.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { keepCurrentCell(); });
    // The context is put together afresh for each cell from the current view, row and column, so a
    // changed selection needs just a repaint.
    grid->setPaintDecision([this](Cell at) {
        ws::ListPaintContext context;
        context.tableView = view_ == View::Table;
        context.selectedRow = state_.settings.table.SlctRow;
        context.selectedColumn = list_->currentColumn;
        context.groupColours = state_.settings.table.GrpColor;
        return ws::decideObjectListCell(*list_, state_.meters.shown, at, context);
    });
    grid->setColumnWidth(ws::objectcolumn::Mark, kPointerColumnWidth);
    grid->setColumnHidden(ws::objectcolumn::RecordIndex, true);
    listFit_ = new GridColumnFit(grid, ws::objectcolumn::HeatPower);
    // Columns beyond the stored layout count as switched on.
    listFit_->switchedOn = [this](int column) {
        const auto &layout = state_.settings.splitters.objectList;
        return column >= int(layout.size()) || layout[size_t(column)].visible;
    };
    // Asks the paint decision for the caption row's text offset, so that the measured width
    // matches what is painted; 2 stands in when no decision is set.
    listFit_->captionIndent = [grid](int column) {
        return grid->paintDecision() ? grid->paintDecision()(Cell{0, column}).textDx : 2;
    };
    listFit_->widthLimit = [this](int column) {
        const auto &layout = state_.settings.splitters.objectList;
        return column < int(layout.size()) ? ws::objectColumnWidthLimit(layout[size_t(column)], column) : 0;
    };

    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The model leaves out the caption row: its row 0 is row 1 of the text grid.
                if (current.isValid())
                    makeCellCurrent(Cell{current.row() + 1, current.column()});
            });
    connect(grid, &ObjectListGrid::cellPressed, this, &MainViews::pressListCell);
    connect(grid, &ObjectListGrid::contextPopup, this, &MainViews::openListMenu);

    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        auto *combo = new QComboBox(grid);
        combo->setObjectName(QStringLiteral("ComboBox%1").arg(ws::kFilterBoxNumbers[size_t(box)]));
        combo->hide();
        filterCombos_[size_t(box)] = combo;
        // activated comes from the operator's choice and not from setCurrentIndex, so refilling
        // the lists starts no rebuild. It also comes when the same entry is chosen again, which
        // just closes the list.
        connect(combo, &QComboBox::activated, this, [this, box](int index) {
            if (index != list_->filters[size_t(box)].index)
                applyFilterChoice(box);
            else
                hideFilterCombos();
        });
    }

    buildObjectMenu();
    // triggered does not fire on setChecked, so code that checks one of these actions itself has
    // to call the matching apply method, as showTableView does for heat systems.
    connect(actions_.switchedOff, &QAction::triggered, this, [this] { applyShowSwitchedOff(); });
    connect(actions_.heatSystems, &QAction::triggered, this, [this] { applyShowHeatSystems(); });
    connect(actions_.groups, &QAction::triggered, this, [this] { applyShowGroups(); });
}

void MainViews::buildObjectMenu()
{
    objectMenu_ = new QMenu(w_.list);
    objectMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    // Opened over the list or over the map: the items as this object and place ask.
    connect(objectMenu_, &QMenu::aboutToShow, this, &MainViews::prepareObjectMenu);
    for (QAction *a : {actions_.quickPolling, actions_.archiveCurrent, actions_.remoteConsole})
        objectMenu_->addAction(a);
    objectMenu_->addSeparator();
    // The object actions. The add item is the menu's own, since it hides while the
    // menu is opened from the map and the tool bar's button must stay.
    objectMenuAdd_ = objectMenu_->addAction(actions_.addObject->text());
    objectMenuAdd_->setObjectName(QStringLiteral("AddSch"));
    mirrorAction(objectMenuAdd_, actions_.addObject);
    for (QAction *a : {actions_.deleteObject, actions_.switchOffObject, actions_.switchCurrentOffOn,
                       actions_.switchAllOffOn})
        objectMenu_->addAction(a);
    objectMenu_->addSeparator();
    if (QAction *info = actions_.regionalInfo) {
        QAction *item = objectMenu_->addAction(info->text());
        item->setObjectName(QStringLiteral("N71"));
        mirrorAction(item, info);
    }
}

void MainViews::showEmptyObjectList()
{
    ws::TextGrid &grid = list_->grid;
    grid.setRowCount(2);
    grid.clearRow(1, 0, grid.columnCount() - 1);
    grid.setCell(Cell{1, ws::objectcolumn::Mark}, QStringLiteral(">"));
    // Row and mark must agree: ShowCurrentObject takes the mark off SlctRow before it marks
    // another row.
    state_.settings.table.SlctRow = 1;
    listChanged();
}

// The checked actions are the source for the list's switches. They are copied before a build or
// refresh, so that the list never works with the switches of an earlier view.
void MainViews::syncListSwitches()
{
    list_->OTKL = actions_.switchedOff->isChecked();
    list_->TSist = actions_.heatSystems->isChecked();
    list_->GrpShow = actions_.groups->isChecked();
    list_->mapView = view_ == View::Map;
}

void MainViews::listChanged()
{
    // The model has to take over the new texts and row count first, because the column fitting
    // below works through it.
    model_->refreshed();
    fitIdentityColumns();
    if (w_.listFrame)
        w_.listFrame->setTitle(list_->groupBoxCaption());
    w_.list->horizontalHeader()->viewport()->update();
    w_.list->viewport()->update();
}

void MainViews::setListColumnCount(int count)
{
    list_->setColumnCount(count);
    // The model must know the new column count before the widths are applied, since
    // applyColumnWidths stops at the model's last column.
    model_->refreshed();
    applyColumnWidths(ws::objectcolumn::RecordIndex, count - 1);
}

// Columns as the settings keep them: their stored width when switched on, else hidden.
void MainViews::applyColumnWidths(int first, int last)
{
    const auto &layout = state_.settings.splitters.objectList;
    for (int c = std::max(first, int(ws::objectcolumn::RecordIndex)); c <= last && c < model_->columnCount(); ++c) {
        const ws::ColumnLayout &l = layout[size_t(c)];
        // A negative kept width marks a column that had no text when fitValueColumns last ran; it
        // stays hidden even though its switch is on. RecordIndex stays hidden whatever the layout
        // says.
        const bool shown = c != ws::objectcolumn::RecordIndex && l.visible && l.keptWidth >= 0;
        w_.list->setColumnHidden(c, !shown);
        if (shown)
            w_.list->setColumnWidth(c, l.keptWidth);
    }
}

QString MainViews::objectListCell(Cell at) const
{
    return list_->grid.cell(at);
}

// ---- building and filtering ----

void MainViews::BuildObjectList(int row, bool showAll)
{
    // The one way from the switches and filters to the rows. Callers that want the operator's
    // object kept call rememberSelectedRecord first, because row numbers may mean other records
    // afterwards.
    syncListSwitches();
    list_->BuildObjectList(row, showAll);
    listChanged();
}

void MainViews::FillFilterCombos(bool keepSelection)
{
    syncListSwitches();
    // The false argument fetches the connection without opening it when it is closed.
    const ws::FilterSources sources = ws::readFilterSources(QSqlDatabase::database(state_.connectionName, false));
    list_->FillFilterCombos(keepSelection, sources, state_.settings.comboBox.ItemInd);
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        QComboBox *combo = filterCombos_[size_t(box)];
        // Clearing and refilling would otherwise send index changes for states in between.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(list_->filters[size_t(box)].items);
        combo->setCurrentIndex(list_->filters[size_t(box)].index);
    }
    parameterView_->resetKind();
    listChanged();
}

// The record of the current row is looked for again by the next build, so that a
// change of filter or view keeps the operator's object selected when it still shows.
void MainViews::rememberSelectedRecord()
{
    const int index = list_->recordIndexOfRow(state_.settings.table.SlctRow);
    // A group row or an empty list has no record, and then no reselection is asked for.
    if (index < 0)
        return;
    list_->ReselectIndex = index;
    list_->ReselectPending = true;
}

void MainViews::applyFilterChoice(int box)
{
    // A combo without a current entry reports -1, which becomes 0, the first entry.
    list_->filters[size_t(box)].index = std::max(filterCombos_[size_t(box)]->currentIndex(), 0);
    hideFilterCombos();
    // Must come before the rebuild, while SlctRow still points at the operator's record.
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
    refreshSoon();
}

void MainViews::hideFilterCombos()
{
    for (QComboBox *combo : filterCombos_)
        combo->hide();
}

// Each list lies over its column's caption: as wide as the column, ending at its right edge.
void MainViews::placeFilterCombos()
{
    ObjectListGrid *grid = w_.list;
    const QHeaderView *header = grid->horizontalHeader();
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        const int column = ws::kFilterColumns[size_t(box)];
        const int width = grid->isColumnHidden(column) ? 0 : grid->columnWidth(column);
        // The header gives viewport coordinates, while the lists are children of the grid, hence
        // the added viewport offset. A column at 120, 80 wide, with an offset of 2 ends at 202, so
        // its list runs from 122 to 202. A hidden column gives width 0.
        const int right = header->sectionViewportPosition(column) + width + grid->viewport()->x();
        filterCombos_[size_t(box)]->setGeometry(right - width, grid->frameWidth(), std::max(width, 0),
                                                header->height());
    }
}

// ---- selection ----

void MainViews::selectCell(Cell at)
{
    // The list calls this after changing its rows, so the model is brought up to date before an
    // index is taken from it. The grid's signal is held back and makeCellCurrent called directly,
    // so the object is shown once, and also when the cell was current already.
    model_->refreshed();
    setCurrentCellQuietly(at);
    makeCellCurrent(at);
}

void MainViews::setCurrentCellQuietly(Cell at)
{
    // Row 0 is the caption row and has no model index; text row 1 becomes model row 0 below.
    if (at.row < 1 || at.row >= list_->grid.rowCount())
        return;
    const QModelIndex index = model_->index(at.row - 1, std::clamp(at.column, 0, model_->columnCount() - 1));
    // With the selection model silent, the view's own slots are not called either: the grid does
    // not scroll to the cell by itself.
    const QSignalBlocker blocker(w_.list->selectionModel());
    w_.list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void MainViews::keepCurrentCell()
{
    setCurrentCellQuietly(Cell{state_.settings.table.SlctRow, list_->currentColumn});
}

void MainViews::makeCellCurrent(Cell at)
{
    if (at.row < 1 || at.row >= list_->grid.rowCount())
        return;
    // A negative column leaves the current column as it was.
    if (at.column >= 0)
        list_->currentColumn = at.column;
    // Goes before the scheme page's update, because it moves SlctRow to the new row. The column
    // serves as the mode.
    ShowCurrentObject(at.column, at.row, 1);
    if (view_ != View::Scheme)
        return;
    UpdateSchemeCaptions();
    bool isNumber = false;
    // A channel cell that is not a number, such as an empty one, leaves the scheme page on its
    // present heat system.
    const int systemNumber = list_->grid.cell(Cell{at.row, ws::objectcolumn::Channel}).toInt(&isNumber);
    if (isNumber)
        schemePage_->followHeatSystem(systemNumber);
}

void MainViews::objectListEmptied()
{
    parameterView_->clear(true);
}

// Moves the row mark, tells the map, then fills the status bar and the parameter table. mode is
// the chosen column, or 1 when no cell was clicked; kind is 1 for a selection, 0 for the details
// command and 2 after another parameter kind was chosen.
void MainViews::ShowCurrentObject(int mode, int row, int kind)
{
    ws::TableSection &table = state_.settings.table;
    ws::TextGrid &g = list_->grid;
    if (row > 0 && row != table.SlctRow) {
        // The old mark is removed while SlctRow still names its row.
        g.setCell(Cell{table.SlctRow, ws::objectcolumn::Mark}, QString());
        g.setCell(Cell{row, ws::objectcolumn::Mark}, QStringLiteral(">"));
        table.SlctRow = row;
        w_.list->viewport()->update();
    }
    if (row == 0 || row >= g.rowCount())
        return;
    // Groups and errors are refreshed when the selection enters another group; moving within the
    // same group skips this.
    if (list_->GrpShow && g.cell(Cell{row, ws::objectcolumn::Group}) != lastShownGroup_) {
        lastShownGroup_ = g.cell(Cell{row, ws::objectcolumn::Group});
        RefreshGroupsAndErrors();
    }
    const int first = list_->recordIndexOfRow(row);
    // Sent before the early return, so that listeners also hear of rows without a record (-1).
    Q_EMIT selectionShown(first);
    if (first < 0) {
        // With groups shown, a row without a record puts its group name in the status bar and
        // empties the parameter table; otherwise both keep what they show.
        if (list_->GrpShow) {
            setStatus(kObjectPanel, g.cell(Cell{table.SlctRow, ws::objectcolumn::Group}));
            setStatus(kSystemsPanel, QString());
            parameterView_->clear(true);
        }
        return;
    }
    const QString street = g.cell(Cell{row, ws::objectcolumn::Street}),
                  house = g.cell(Cell{row, ws::objectcolumn::House}),
                  number = g.cell(Cell{row, ws::objectcolumn::MeterNumber}),
                  nk = g.cell(Cell{row, ws::objectcolumn::Channel});
    if (street.isEmpty() && house.isEmpty()) {
        setStatus(kObjectPanel, QStringLiteral("   "));
        setStatus(kSystemsPanel, QString());
        return;
    }
    setStatus(kObjectPanel, street + QStringLiteral("   ") + house);
    // The systems are listed just for a selection in column 4. A selection in another column
    // empties the panel, while the kinds 0 and 2 leave its text alone.
    const bool listSystems = mode == 4 && kind == 1;
    QString controlled = listSystems ? kControlHeading : QString();

    // The selected heat system and those that follow it of the same object (and, in the
    // heat-system view, of the same heat-system number).
    const std::vector<ws::MeterState> &records = state_.meters.shown;
    std::vector<int> blocks;
    // Relies on the records of one object standing next to each other and looks forward only. If
    // records 4, 5 and 6 are one object and row 5 is selected, the blocks are 5 and 6. With heat
    // systems shown and Nk 1, 1, 2, starting at 4 gives 4 and 5. The first record is taken without
    // comparing.
    for (int i = first; i < int(records.size()); ++i) {
        const ws::MeterState &r = records[size_t(i)];
        if (i != first && (r.Street != street || r.House != house || QString::number(r.Number) != number
                           || (list_->TSist && r.Nk != nk)))
            break;
        blocks.push_back(i);
        if (listSystems)
            controlled += r.SystemTypeName + QStringLiteral("   ");
    }
    if (kind == 1)
        setStatus(kSystemsPanel, controlled);
    parameterView_->showBlocks(records, blocks, kind);
}

void MainViews::showDetails()
{
    ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
}

void MainViews::setUpParameterView()
{
    ParameterTableView::Widgets widgets;
    widgets.frame = w_.parameterFrame;
    widgets.grid = w_.parameters;
    widgets.checksOfCurrent = actions_.checksOfCurrent;
    widgets.checksOfAll = actions_.checksOfAll;
    parameterView_ = new ParameterTableView(widgets, state_, this);
    // Kind 2 redraws the selected row for the new parameter kind without touching the systems
    // panel.
    connect(parameterView_, &ParameterTableView::kindChosen, this,
            [this] { ShowCurrentObject(1, state_.settings.table.SlctRow, 2); });
    // The captions change at once; the values in the new unit come with the refresh asked for
    // after them.
    connect(parameterView_, &ParameterTableView::flowUnitsSwitched, this, [this] {
        SetFlowColumnCaptions();
        refreshSoon();
    });
    connect(parameterView_, &ParameterTableView::integratorUnitsSwitched, this, [this] {
        SetIntegratorColumnCaptions();
        refreshSoon();
    });
    connect(actions_.details, &QAction::triggered, this, [this] { showDetails(); });
}

ws::ParameterTable &MainViews::parameterTable()
{
    return parameterView_->table();
}

// ---- mouse and menus ----

void MainViews::pressListCell(Cell at, Qt::MouseButton button, int x)
{
    const int row = at.row, column = at.column;
    ws::TableSection &table = state_.settings.table;
    const int last = list_->grid.rowCount() - 1;
    if (button == Qt::RightButton) {
        // The menu's commands act on SlctRow, so a right press first selects the row it hits. In
        // column 0 the current column is kept, since that column holds just the mark.
        if (row >= 1 && row <= last)
            selectCell(Cell{row, column > 0 ? column : list_->currentColumn});
    } else {
        hideFilterCombos();
        // A press at x 29 on a group row toggles it, at x 30 it does not. Presses on ordinary
        // cells match no branch here: their selection arrives through the grid's currentChanged.
        if (list_->GrpShow && column == ws::objectcolumn::Group && row > 0 && x < kGroupIconWidth
            && list_->isGroupRow(row)) {
            list_->ToggleGroup(row);
            BuildObjectList(table.SlctRow, false);
            refreshSoon();
        } else if (column == ws::objectcolumn::Mark && row > 0) {
            selectCell(Cell{row, list_->currentColumn});
        } else if (row == 0 && !list_->GrpShow && ordersTheList(column)) {
            // Ordering by caption is left out while groups are shown, because applyShowGroups has
            // set the order to the group column. The record is remembered before the rebuild moves
            // it to another row.
            rememberSelectedRecord();
            table.SlctCol = column;
            BuildObjectList(table.SlctRow, false);
            refreshSoon();
        }
    }
    if (view_ == View::Scheme)
        refreshSoon();
}

void MainViews::openListMenu(Cell at, const QPoint &globalPos)
{
    const int row = at.row, column = at.column;
    const int current = state_.settings.table.SlctRow;
    // No menu over the captions, over an empty list or while a group row is current. The filter
    // lists below are still placed, since a right click on a caption is what shows them.
    const bool suppressed = row == 0 || list_->ObjectListEmpty || list_->recordIndexOfRow(current) < 0;
    placeFilterCombos();
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        // At most the list of the clicked caption becomes visible and the others are hidden. The
        // group filter is not offered while groups are shown, as that switch sets it back to entry
        // 0.
        const bool own = row == 0 && column == ws::kFilterColumns[size_t(box)]
                         && !(box == ws::GroupBox && list_->GrpShow);
        filterCombos_[size_t(box)]->setVisible(own);
        if (own)
            filterCombos_[size_t(box)]->raise();
    }
    // Has to be cleared before popup, which emits aboutToShow and so runs prepareObjectMenu, where
    // the flag is read.
    menuFromMap_ = false;
    if (suppressed)
        return;
    objectMenu_->popup(globalPos);
}

// Sets checks and visibility just before the menu appears. setChecked does not emit triggered, so
// bringing the checks up to date runs no command.
void MainViews::prepareObjectMenu()
{
    QAction *polling = actions_.quickPolling;
    QAction *switchOff = actions_.switchOffObject;
    const int row = state_.settings.table.SlctRow;
    const int index = list_->recordIndexOfRow(row);
    if (list_->ObjectListEmpty || index < 0) {
        if (polling)
            polling->setChecked(false);
        switchOff->setChecked(false);
        return;
    }
    const ws::ObmenSection &o = state_.settings.obmen;
    // Checked when quick polling is on for this very meter: F_opros is set and N_opros, written as
    // text, equals the row's number cell.
    if (polling)
        polling->setChecked(
            o.F_opros && list_->grid.cell(Cell{row, ws::objectcolumn::MeterNumber}) == QString::number(o.N_opros));
    switchOff->setChecked(state_.meters.shown[size_t(index)].SwitchedOff);
    objectMenuAdd_->setVisible(!menuFromMap_);
    // Switching off applies to a single heat system, so the item shows while the list has
    // heat-system rows.
    switchOff->setVisible(list_->TSist);
    menuSource_ = MenuSource::ObjectList;
}

void MainViews::prepareMapMenu()
{
    menuSource_ = MenuSource::Map;
    // prepareObjectMenu may have hidden the item for an earlier opening from the map.
    objectMenuAdd_->setVisible(true);
}

// ---- switches ----

void MainViews::applyShowSwitchedOff()
{
    // The record index is taken before the rebuild, because the same row may hold another object
    // once switched-off meters appear or vanish.
    const int index = list_->recordIndexOfRow(state_.settings.table.SlctRow);
    BuildObjectList(state_.settings.table.SlctRow, false);
    list_->SelectObjectByNumber(index);
    refreshSoon();
}

void MainViews::applyShowHeatSystems()
{
    // Outside the table view the switch also decides the column count: 12 with heat systems, 8
    // without.
    if (view_ != View::Table)
        setListColumnCount(actions_.heatSystems->isChecked() ? kNarrowColumnsWithSystems : kNarrowColumns);
    parameterView_->forceLayout();
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
}

void MainViews::applyShowGroups()
{
    if (actions_.groups->isChecked()) {
        // Group rows need the list ordered by group and not filtered to one group. setCurrentIndex
        // does not emit activated, so the list is rebuilt once, at the end.
        state_.settings.table.SlctCol = ws::objectcolumn::Group;
        list_->filters[ws::GroupBox].index = 0;
        filterCombos_[ws::GroupBox]->setCurrentIndex(0);
    } else if (w_.tabs) {
        w_.tabs->setTabVisible(kErrorsTab, false);
    }
    RestoreTabCaptions();
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
    refreshSoon();
}

// ---- refreshes ----

void MainViews::RefreshObjectListTexts()
{
    syncListSwitches();
    list_->RefreshObjectListTexts();
    listChanged();
}

void MainViews::RefreshObjectListValues()
{
    // The value columns exist just in the table view's full column set; with the narrow list there
    // is nothing to fill.
    if (list_->grid.columnCount() < ws::kObjectListColumns)
        return;
    list_->RefreshObjectListValues(state_.settings.obmen.F_rashod, state_.settings.obmen.F_integr);
    model_->refreshed();
    // Fitted after the new values are in the model, as the columns show or hide by the text they
    // hold.
    fitValueColumns();
    listChanged();
}

// The identity columns keep the widths the settings file and the operator give them;
// one the file has no width for grows to show its caption and its texts whole, and
// keeps that width from then on.
void MainViews::fitIdentityColumns()
{
    auto &layout = state_.settings.splitters.objectList;
    const int last = std::min(int(ws::objectcolumn::HeatPower), model_->columnCount()) - 1;
    // Widths before fitting, indexed by column; the array ends below HeatPower, which is also
    // where last stops.
    std::array<int, ws::objectcolumn::HeatPower> before{};
    for (int c = ws::objectcolumn::Group; c <= last; ++c)
        before[size_t(c)] = w_.list->columnWidth(c);
    // Only growth is stored: a column going from 60 to 74 keeps 74 in the settings, while one that
    // did not widen leaves its stored width untouched.
    listFit_->fit(ws::objectcolumn::Group, last);
    for (int c = ws::objectcolumn::Group; c <= last; ++c)
        if (!w_.list->isColumnHidden(c) && w_.list->columnWidth(c) > before[size_t(c)])
            layout[size_t(c)].keptWidth = w_.list->columnWidth(c);
}

// The value columns: shown while they hold text, wide enough for it; their widths
// are the ones the settings keep.
void MainViews::fitValueColumns()
{
    // A hidden column is stored as -1, which applyColumnWidths reads as hidden, so the state
    // survives a change of view.
    listFit_->fit(ws::objectcolumn::HeatPower);
    auto &layout = state_.settings.splitters.objectList;
    for (int c = ws::objectcolumn::HeatPower; c < model_->columnCount() && c < int(layout.size()); ++c)
        layout[size_t(c)].keptWidth = w_.list->isColumnHidden(c) ? -1 : w_.list->columnWidth(c);
}

void MainViews::RefreshGroupsAndErrors()
{
    syncListSwitches();
    const ws::GroupRefreshResult result = list_->RefreshGroupsAndErrors(alarmLists_.currentGroupOnly());
    // When the list did not run the refresh, the error rows and captions stay as they were.
    if (!result.ran)
        return;
    alarmLists_.showErrorRows(result.errorRecords);
    RestoreTabCaptions();
    listChanged();
}

// The errors list has the object list's columns; the unit captions go to both.
void MainViews::setUnitCaptions(int firstColumn, const QStringList &captions)
{
    // All three captions must fit: with firstColumn 20 the errors table needs at least 23 columns,
    // otherwise it is left alone.
    const bool errorsHaveThem = w_.errors && w_.errors->columnCount() > firstColumn + kUnitColumns - 1;
    for (int k = 0; k < kUnitColumns; ++k) {
        list_->setCaption(firstColumn + k, captions[k]);
        if (errorsHaveThem)
            w_.errors->setHorizontalHeaderItem(firstColumn + k, new QTableWidgetItem(captions[k]));
    }
    // New captions can be wider than the old ones, so the columns are fitted and the header
    // repainted.
    listChanged();
}

void MainViews::SetFlowColumnCaptions()
{
    setUnitCaptions(ws::objectcolumn::G1, ws::flowColumnCaptions(state_.settings.obmen.F_rashod));
}

void MainViews::SetIntegratorColumnCaptions()
{
    setUnitCaptions(ws::objectcolumn::Integrator1, ws::integratorColumnCaptions(state_.settings.obmen.F_integr));
}
