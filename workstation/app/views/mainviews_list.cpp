// The object list's widgets: the grid over the list's text grid, the six filter lists
// over its captions, the object menu, the list switches and the refreshes.
#include "workstation/app/actionmirror.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/gridcolumnfit.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/gridcaptions.h"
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

constexpr int kPointerColumnWidth = 12;
constexpr int kErrorsTab = 2;
constexpr int kStateColumn = 12;
constexpr int kFirstValueColumn = 13;
// A group row's name and the ordering column's caption stand right of an icon.
constexpr int kIconIndent = 20;

bool ordersTheList(int column)
{
    return column == 2 || column == 3 || column == 5 || column == 6 || column == 7 || column == 10;
}

} // namespace

void MainViews::setUpObjectList()
{
    grid_ = window_.findChild<ObjectListGrid *>(QStringLiteral("StringGrid1"));
    groupBox2_ = window_.findChild<QGroupBox *>(QStringLiteral("GroupBox2"));
    const ws::ObmenSection &o = state_.settings.obmen;
    list_->setCaptions(ws::objectListHeaders(o.F_rashod, o.F_integr));
    model_ = new ObjectListModel(*list_, this);
    grid_->setModel(model_);
    grid_->setPaintDecision([this](int row, int column) {
        ws::ListPaintContext context;
        context.tableView = view_ == View::Table;
        context.selectedRow = state_.settings.table.SlctRow;
        context.selectedColumn = list_->currentColumn;
        context.groupColours = state_.settings.table.GrpColor;
        return ws::decideObjectListCell(*list_, state_.meters.shown, row, column, context);
    });
    grid_->setColumnWidth(0, kPointerColumnWidth);
    grid_->setColumnHidden(1, true);
    listFit_ = new GridColumnFit(grid_, kFirstValueColumn);
    listFit_->switchedOn = [this](int column) {
        const auto &layout = state_.settings.splitters.objectList;
        return column >= int(layout.size()) || layout[size_t(column)].visible;
    };
    listFit_->cellIndent = [this](int row, int column) {
        return column == 2 && list_->GrpShow && list_->isGroupRow(row + 1) ? kIconIndent : 0;
    };
    listFit_->captionIndent = [this](int column) {
        return !list_->GrpShow && column == state_.settings.table.SlctCol ? kIconIndent : 0;
    };

    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    StringGrid1SelectCell(current.column(), current.row() + 1);
            });
    connect(grid_, &ObjectListGrid::cellPressed, this, &MainViews::StringGrid1MouseDown);
    connect(grid_, &ObjectListGrid::contextPopup, this, &MainViews::StringGrid1ContextPopup);

    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        auto *combo = new QComboBox(grid_);
        combo->setObjectName(QStringLiteral("ComboBox%1").arg(ws::kFilterBoxNumbers[size_t(box)]));
        combo->hide();
        combos_[size_t(box)] = combo;
        connect(combo, &QComboBox::activated, this, [this, box](int index) {
            if (index != list_->filters[size_t(box)].index)
                ComboBox1Change(box);
            else
                ComboBox1Exit();
        });
    }

    popupMenu1_ = new QMenu(grid_);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    // Opened over the list or over the map: the items as this object and place ask.
    connect(popupMenu1_, &QMenu::aboutToShow, this, &MainViews::PopupMenu1Popup);
    for (const char *name : {"Opros", "Arhiv", "ZoriDU"})
        if (QAction *a = action(name))
            popupMenu1_->addAction(a);
    popupMenu1_->addSeparator();
    // The object actions. The add item is the menu's own, since it hides while the
    // menu is opened from the map and the tool bar's button must stay.
    QAction *addSch = popupMenu1_->addAction(action("AddSch")->text());
    addSch->setObjectName(QStringLiteral("AddSch"));
    mirrorAction(addSch, action("AddSch"));
    for (const char *name : {"DelTs", "OffSch", "OffOnSch", "OffOnAll"})
        if (QAction *a = action(name))
            popupMenu1_->addAction(a);
    popupMenu1_->addSeparator();
    if (QAction *info = action("InfoVIS")) {
        QAction *n71 = popupMenu1_->addAction(info->text());
        n71->setObjectName(QStringLiteral("N71"));
        mirrorAction(n71, info);
    }

    connect(action("OTKL"), &QAction::triggered, this, [this] { OTKLExecute(); });
    connect(action("TSist"), &QAction::triggered, this, [this] { TSistExecute(); });
    connect(action("GrpShow"), &QAction::triggered, this, [this] { GrpShowExecute(); });
}

void MainViews::CutObjectList()
{
    ws::TextGrid &grid = list_->grid;
    grid.setRowCount(2);
    grid.clearRow(1, 0, grid.columnCount() - 1);
    grid.setCell(1, 0, QStringLiteral(">"));
    state_.settings.table.SlctRow = 1;
    listChanged(true);
}

void MainViews::syncListSwitches()
{
    list_->OTKL = action("OTKL")->isChecked();
    list_->TSist = action("TSist")->isChecked();
    list_->GrpShow = action("GrpShow")->isChecked();
    list_->mapView = view_ == View::Map;
}

void MainViews::listChanged(bool rowsChanged)
{
    (void)rowsChanged;
    model_->refreshed();
    listFit_->fit(2, kStateColumn);
    if (groupBox2_)
        groupBox2_->setTitle(list_->groupBoxCaption());
    grid_->horizontalHeader()->viewport()->update();
    grid_->viewport()->update();
}

void MainViews::setListColumnCount(int count)
{
    list_->setColumnCount(count);
    model_->refreshed();
    applyColumnWidths(1, count - 1);
}

// Columns as the settings keep them: their stored width when switched on, else hidden.
void MainViews::applyColumnWidths(int first, int last)
{
    const auto &layout = state_.settings.splitters.objectList;
    for (int c = std::max(first, 1); c <= last && c < model_->columnCount(); ++c) {
        const ws::ColumnLayout &l = layout[size_t(c)];
        const bool shown = c != 1 && l.visible && l.keptWidth >= 0;
        grid_->setColumnHidden(c, !shown);
        if (shown)
            grid_->setColumnWidth(c, l.keptWidth);
    }
}

QString MainViews::objectListCell(int row, int column) const
{
    return list_->grid.cell(row, column);
}

// ---- building and filtering ----

void MainViews::BuildObjectList(int row, bool showAll)
{
    syncListSwitches();
    list_->BuildObjectList(row, showAll);
    listChanged(true);
}

void MainViews::FillFilterCombos(bool keepSelection)
{
    syncListSwitches();
    const ws::FilterSources sources = ws::readFilterSources(QSqlDatabase::database(state_.connectionName, false));
    list_->FillFilterCombos(keepSelection, sources, state_.settings.comboBox.ItemInd);
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        QComboBox *combo = combos_[size_t(box)];
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(list_->filters[size_t(box)].items);
        combo->setCurrentIndex(list_->filters[size_t(box)].index);
    }
    if (comboBox2_) {
        const QSignalBlocker blocker(comboBox2_);
        comboBox2_->setCurrentIndex(0);
    }
    listChanged(true);
}

// The record of the current row is looked for again by the next build, so that a
// change of filter or view keeps the operator's object selected when it still shows.
void MainViews::rememberSelectedRecord()
{
    const int index = list_->recordIndexOfRow(state_.settings.table.SlctRow);
    if (index < 0)
        return;
    list_->ReselectIndex = index;
    list_->ReselectPending = true;
}

void MainViews::ComboBox1Change(int box)
{
    list_->filters[size_t(box)].index = std::max(combos_[size_t(box)]->currentIndex(), 0);
    hideFilterCombos();
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
    PaintBox1Paint();
    refreshSoon();
}

void MainViews::ComboBox1Exit()
{
    hideFilterCombos();
}

void MainViews::hideFilterCombos()
{
    for (QComboBox *combo : combos_)
        combo->hide();
}

// Each list lies over its column's caption: as wide as the column, ending at its right edge.
void MainViews::placeFilterCombos()
{
    const QHeaderView *header = grid_->horizontalHeader();
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        const int column = ws::kFilterColumns[size_t(box)];
        QComboBox *combo = combos_[size_t(box)];
        const int width = grid_->isColumnHidden(column) ? 0 : grid_->columnWidth(column);
        const int right = header->sectionViewportPosition(column) + width + grid_->viewport()->x();
        combo->setGeometry(right - width, grid_->frameWidth(), std::max(width, 0), header->height());
    }
}

// ---- selection ----

void MainViews::selectCell(int column, int row)
{
    model_->refreshed();
    if (row >= 1 && row < list_->grid.rowCount()) {
        const QModelIndex index = model_->index(row - 1, std::clamp(column, 0, model_->columnCount() - 1));
        const QSignalBlocker blocker(grid_->selectionModel());
        grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    StringGrid1SelectCell(column, row);
}

void MainViews::StringGrid1SelectCell(int column, int row)
{
    if (row < 1 || row >= list_->grid.rowCount())
        return;
    if (column >= 0)
        list_->currentColumn = column;
    CentreOnSelection = true;
    ShowCurrentObject(column, row, 1);
    if (view_ != View::Scheme)
        return;
    UpdateSchemeCaptions();
    bool isNumber = false;
    const int nk = list_->grid.cell(row, 9).toInt(&isNumber);
    const QAction *all = popupMenu6_ ? popupMenu6_->findChild<QAction *>(QStringLiteral("AllTS")) : nullptr;
    if (all && !all->isChecked() && isNumber)
        LayoutSchemes(nk + 1);
}

void MainViews::objectListEmptied()
{
    parameters_.zeroKey();
    ClearParameterTable();
}

// ---- mouse and menus ----

void MainViews::StringGrid1MouseDown(int column, int row, Qt::MouseButton button, int x)
{
    ws::TableSection &table = state_.settings.table;
    const int last = list_->grid.rowCount() - 1;
    if (button == Qt::RightButton) {
        if (row >= 1 && row <= last)
            selectCell(column > 0 ? column : list_->currentColumn, row);
    } else {
        hideFilterCombos();
        if (list_->GrpShow && column == 2 && row > 0 && x < 30 && list_->isGroupRow(row)) {
            list_->ToggleGroup(row);
            BuildObjectList(table.SlctRow, false);
            refreshSoon();
            PaintBox1Paint();
        } else if (column == 0 && row > 0) {
            selectCell(list_->currentColumn, row);
        } else if (row == 0 && !list_->GrpShow && ordersTheList(column)) {
            rememberSelectedRecord();
            table.SlctCol = column;
            BuildObjectList(table.SlctRow, false);
            refreshSoon();
        }
    }
    if (view_ == View::Scheme)
        refreshSoon();
}

void MainViews::StringGrid1ContextPopup(int column, int row, const QPoint &globalPos)
{
    const int current = state_.settings.table.SlctRow;
    const bool suppressed = row == 0 || list_->ObjectListEmpty || list_->recordIndexOfRow(current) < 0;
    placeFilterCombos();
    for (int box = 0; box < ws::kFilterBoxes; ++box) {
        const bool own = row == 0 && column == ws::kFilterColumns[size_t(box)]
                         && !(box == ws::GroupBox && list_->GrpShow);
        combos_[size_t(box)]->setVisible(own);
        if (own)
            combos_[size_t(box)]->raise();
    }
    PopupFromMap = false;
    if (suppressed)
        return;
    popupMenu1_->popup(globalPos);
}

void MainViews::PopupMenu1Popup()
{
    QAction *opros = action("Opros");
    QAction *offSch = action("OffSch");
    QAction *addSch = popupMenu1_->findChild<QAction *>(QStringLiteral("AddSch"));
    const int row = state_.settings.table.SlctRow;
    const int index = list_->recordIndexOfRow(row);
    if (list_->ObjectListEmpty || index < 0) {
        if (opros)
            opros->setChecked(false);
        offSch->setChecked(false);
        return;
    }
    const ws::ObmenSection &o = state_.settings.obmen;
    if (opros)
        opros->setChecked(o.F_opros && list_->grid.cell(row, 6) == QString::number(o.N_opros));
    offSch->setChecked(state_.meters.shown[size_t(index)].SwitchedOff);
    addSch->setVisible(!PopupFromMap);
    offSch->setVisible(list_->TSist);
    ContextMenuSource = 1;
}

void MainViews::PopupMenu2Popup()
{
    ContextMenuSource = 2;
    if (QAction *addSch = popupMenu1_->findChild<QAction *>(QStringLiteral("AddSch")))
        addSch->setVisible(true);
}

// ---- switches ----

void MainViews::OTKLExecute()
{
    const int index = list_->recordIndexOfRow(state_.settings.table.SlctRow);
    BuildObjectList(state_.settings.table.SlctRow, false);
    list_->SelectObjectByNumber(index);
    refreshSoon();
    PaintBox1Paint();
}

void MainViews::TSistExecute()
{
    const bool on = action("TSist")->isChecked();
    if (view_ != View::Table)
        setListColumnCount(on ? 12 : 8);
    parameters_.forceLayout();
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
}

void MainViews::GrpShowExecute()
{
    if (action("GrpShow")->isChecked()) {
        state_.settings.table.SlctCol = 2;
        list_->filters[ws::GroupBox].index = 0;
        combos_[ws::GroupBox]->setCurrentIndex(0);
    } else if (pageControl1_) {
        pageControl1_->setTabVisible(kErrorsTab, false);
    }
    RestoreTabCaptions();
    rememberSelectedRecord();
    BuildObjectList(state_.settings.table.SlctRow, false);
    refreshSoon();
    PaintBox1Paint();
}

// ---- refreshes ----

void MainViews::RefreshObjectListTexts()
{
    syncListSwitches();
    list_->RefreshObjectListTexts();
    listChanged(false);
}

void MainViews::RefreshObjectListValues()
{
    if (list_->grid.columnCount() < ws::kObjectListColumns)
        return;
    list_->RefreshObjectListValues(state_.settings.obmen.F_rashod, state_.settings.obmen.F_integr);
    model_->refreshed();
    AutoFitColumns();
    listChanged(false);
}

// The value columns: shown while they hold text, wide enough for it; their widths
// are the ones the settings keep.
void MainViews::AutoFitColumns()
{
    listFit_->fit(kFirstValueColumn);
    auto &layout = state_.settings.splitters.objectList;
    for (int c = kFirstValueColumn; c < model_->columnCount() && c < int(layout.size()); ++c)
        layout[size_t(c)].keptWidth = grid_->isColumnHidden(c) ? -1 : grid_->columnWidth(c);
}

void MainViews::RefreshGroupsAndErrors()
{
    syncListSwitches();
    const ws::GroupRefreshResult result = list_->RefreshGroupsAndErrors(alarmLists_.currentGroupOnly());
    if (!result.ran)
        return;
    alarmLists_.showErrorRows(result.errorRecords);
    RestoreTabCaptions();
    listChanged(false);
}

void MainViews::SetFlowColumnCaptions()
{
    const QStringList captions = ws::flowColumnCaptions(state_.settings.obmen.F_rashod);
    auto *errors = window_.findChild<QTableWidget *>(QStringLiteral("StringGrid3"));
    for (int k = 0; k < 3; ++k) {
        list_->setCaption(14 + k, captions[k]);
        if (errors && errors->columnCount() > 16)
            errors->setHorizontalHeaderItem(14 + k, new QTableWidgetItem(captions[k]));
    }
    listChanged(false);
}

void MainViews::SetIntegratorColumnCaptions()
{
    const QStringList captions = ws::integratorColumnCaptions(state_.settings.obmen.F_integr);
    auto *errors = window_.findChild<QTableWidget *>(QStringLiteral("StringGrid3"));
    for (int k = 0; k < 3; ++k) {
        list_->setCaption(28 + k, captions[k]);
        if (errors && errors->columnCount() > 30)
            errors->setHorizontalHeaderItem(28 + k, new QTableWidgetItem(captions[k]));
    }
    listChanged(false);
}
