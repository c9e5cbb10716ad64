// The parameter table of the current object (StringGrid2 on the first tab), its
// parameter-kind list, its menu, and ShowCurrentObject which makes a list row current.
#include "workstation/app/gridcolumnfit.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>

namespace {

// Keeps the parameter grid in step with parameters_, a text model that is changed first and then
// copied cell by cell by writeParameterTable. ShowCurrentObject does the main work: it moves the
// marker in the object list, gathers the meter records of the chosen object and hands them to
// parameters_.showBlocks. The kind list and the details action lead back to it for the selected
// row, clicks and menu checks alter the model directly, and the unit items flip a setting and ask
// for a refresh. setUpParameterTable has to run before the rest, as it creates the column fitter
// and menu items they use.
const QString kControlHeading = QStringLiteral("Организован контроль тепловых систем:   ");
constexpr int kKindListWidth = 24;
constexpr int kKindListWideWidth = 100;
constexpr int kKindListHeight = 18;
constexpr int kKindListRightMargin = 8;
constexpr int kRowHeight = 20;
// The column whose click switches a parameter's alarm check.
constexpr int kCheckColumn = 8;
// Columns of the object list that ShowCurrentObject reads.
constexpr int kGroupColumn = 2;
constexpr int kStreetColumn = 3;
constexpr int kHouseColumn = 4;
constexpr int kNumberColumn = 6;
constexpr int kSystemNumberColumn = 9;
// The status bar's panels.
constexpr int kObjectPanel = 1;
constexpr int kSystemsPanel = 0;

// A missing item counts as empty text, so blank cells get no item, while an existing item is
// blanked and kept. Unchanged text is not set again, which spares the grid needless change signals
// and repaints.
void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// pressParameterCell with the pressed button: the grid's own handling runs first.
class MouseDownFilter : public QObject {
public:
    // The grid is the QObject parent and deletes the filter with itself; views is only borrowed
    // and must outlive the grid's mouse events.
    MouseDownFilter(QTableWidget *grid, MainViews *views) : QObject(grid), grid_(grid), views_(views) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = mouse->position().toPoint();
            // The filter sits on the viewport, so the event position is already in the coordinates
            // columnAt and rowAt expect. Both give -1 where there is no column or row. The second
            // press of a double click arrives as a different event type and does not come here.
            views_->pressParameterCell(grid_->columnAt(at.x()), grid_->rowAt(at.y()), mouse->button());
        }
        // False lets the press travel on, so selection and focus in the grid still work.
        return false;
    }

private:
    QTableWidget *grid_;
    MainViews *views_;
};

// The parameter-kind list: 24 pixels at rest, wide enough to read while dropped down.
class KindList : public QComboBox {
public:
    KindList(QWidget *parent, std::function<void(bool wide)> place) : QComboBox(parent), place_(std::move(place)) {}

    void showPopup() override
    {
        // The box is widened before the base class opens the list, because the popup takes its
        // place and width from the box's geometry at that moment.
        place_(true);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        place_(false);
    }

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QComboBox::focusOutEvent(event);
        // Focus can leave the box while its list is open; shrinking then would pull the box away
        // from under the popup. In that case hidePopup does the narrowing later.
        if (!view()->isVisible())
            place_(false);
    }

private:
    std::function<void(bool wide)> place_;
};

} // namespace

// The order matters at the end: clearParameterTable goes through writeParameterTable, which calls
// parameterFit_, so the fitter must exist by then.
void MainViews::setUpParameterTable()
{
    QTableWidget *grid = w_.parameters;
    if (w_.parameterFrame)
        w_.parameterFrame->setTitle(QStringLiteral("(Все)"));
    kindList_ = new KindList(w_.parameterFrame ? static_cast<QWidget *>(w_.parameterFrame) : grid,
                             [this](bool wide) { placeKindList(wide); });
    kindList_->setObjectName(QStringLiteral("ComboBox2"));
    kindList_->addItems({QStringLiteral("Все"), QStringLiteral("t"), QStringLiteral("P"), QStringLiteral("G"),
                         QStringLiteral("W"), QStringLiteral("Q"), QStringLiteral("M")});
    // activated reports choices made by the user, including the same entry chosen again, and stays
    // silent when code sets the index.
    connect(kindList_, &QComboBox::activated, this, [this](int index) { showParameterKind(index); });
    placeKindList();

    grid->viewport()->installEventFilter(new MouseDownFilter(grid, this));
    // Rows 20 pixels high, or as high as the font where that is larger.
    const int rowHeight = std::max(kRowHeight, QFontMetrics(grid->font()).height());
    QHeaderView *rows = grid->verticalHeader();
    // A style's own minimum section size may be larger than the wanted height, so the minimum is
    // set along with the default.
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    parameterFit_ = new GridColumnFit(grid);
    buildParameterMenu();
    connect(actions_.details, &QAction::triggered, this, [this] { showDetails(); });
    clearParameterTable();
}

// The units of the flow and integrator columns, and the alarm checks switched on.
void MainViews::buildParameterMenu()
{
    QTableWidget *grid = w_.parameters;
    parameterMenu_ = new QMenu(grid);
    parameterMenu_->setObjectName(QStringLiteral("PopupMenu3"));
    // The two unit items start without text; updateUnitItems fills it in below and again before
    // each popup.
    flowUnitsItem_ = parameterMenu_->addAction(QString());
    flowUnitsItem_->setObjectName(QStringLiteral("VidRashod"));
    integratorUnitsItem_ = parameterMenu_->addAction(QString());
    integratorUnitsItem_->setObjectName(QStringLiteral("VidIntegr"));
    connect(flowUnitsItem_, &QAction::triggered, this, [this] { toggleFlowUnits(); });
    connect(integratorUnitsItem_, &QAction::triggered, this, [this] { toggleIntegratorUnits(); });
    parameterMenu_->addSeparator();
    for (QAction *checks : {actions_.checksOfCurrent, actions_.checksOfAll}) {
        if (!checks)
            continue;
        checks->setEnabled(true);
        parameterMenu_->addAction(checks);
        // Copied into the lambda, so each action keeps its own scope: true for checksOfAll, false
        // for checksOfCurrent.
        const bool allMeters = checks == actions_.checksOfAll;
        connect(checks, &QAction::triggered, this, [this, allMeters] { setParameterChecks(allMeters); });
    }
    updateUnitItems();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        // The settings may have changed since the menu was last open, so the captions are worked
        // out anew.
        updateUnitItems();
        parameterMenu_->popup(grid->viewport()->mapToGlobal(at));
    });
}

// Both widths share one right edge. With tabs 800 wide the box lies at 800 - 24 - 8 = 768 at rest
// and at 800 - 100 - 8 = 692 when wide, ending at 792 either way. Tabs only 60 wide cap the wide
// box at 60 and the left edge stops at 0.
void MainViews::placeKindList(bool wide)
{
    if (!kindList_ || !w_.tabs)
        return;
    const int tabsWidth = w_.tabs->width();
    const int width = wide ? std::min(kKindListWideWidth, tabsWidth) : kKindListWidth;
    kindList_->setGeometry(std::max(tabsWidth - width - kKindListRightMargin, 0), 0, width, kKindListHeight);
    kindList_->raise();
}

// Grid rows and model rows share their numbers because the caption row 0 is hidden, not removed.
// That is why pressParameterCell can pass a grid row straight to the model. Columns stop at the
// smaller of the model's and the grid's count.
void MainViews::writeParameterTable()
{
    QTableWidget *grid = w_.parameters;
    const ws::TextGrid &g = parameters_.grid;
    if (grid->rowCount() != g.rowCount())
        grid->setRowCount(g.rowCount());
    grid->setRowHidden(0, true);   // the captions are the grid's header
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < ws::kParameterTableColumns && c < grid->columnCount(); ++c)
            setCell(grid, r, c, g.cell(r, c));
    parameterFit_->fit();
}

void MainViews::clearParameterTable()
{
    parameters_.ClearParameterTable();
    writeParameterTable();
}

// kind goes on to showBlocks and decides whether the systems panel is written; mode matters only
// as 4 together with kind 1, which lists the system types there. Row 0 and rows past the end show
// nothing.
void MainViews::ShowCurrentObject(int mode, int row, int kind)
{
    ws::TableSection &table = state_.settings.table;
    ws::TextGrid &g = list_->grid;
    if (row > 0 && row != table.SlctRow) {
        // SlctRow is the only note of where the marker stands, so the old cell is blanked before
        // SlctRow takes the new row.
        g.setCell(table.SlctRow, 0, QString());
        g.setCell(row, 0, QStringLiteral(">"));
        table.SlctRow = row;
        w_.list->viewport()->update();
    }
    if (row == 0 || row >= g.rowCount())
        return;
    if (list_->GrpShow && g.cell(row, kGroupColumn) != lastShownGroup_) {
        // Stored before the refresh, so a nested call for the same group would not start another
        // one.
        lastShownGroup_ = g.cell(row, kGroupColumn);
        RefreshGroupsAndErrors();
    }
    const int first = list_->recordIndexOfRow(row);
    // A negative index means the row has no meter record. In the group view its group text goes to
    // the status bar and the parameter table is emptied; in the other views the table stays as it
    // was.
    if (first < 0) {
        if (list_->GrpShow) {
            setStatus(kObjectPanel, g.cell(table.SlctRow, kGroupColumn));
            setStatus(kSystemsPanel, QString());
            clearParameterTable();
            parameters_.zeroKey();
        }
        return;
    }
    const QString street = g.cell(row, kStreetColumn), house = g.cell(row, kHouseColumn),
                  number = g.cell(row, kNumberColumn), nk = g.cell(row, kSystemNumberColumn);
    if (street.isEmpty() && house.isEmpty()) {
        setStatus(kObjectPanel, QStringLiteral("   "));
        setStatus(kSystemsPanel, QString());
        return;
    }
    setStatus(kObjectPanel, street + QStringLiteral("   ") + house);
    const bool listSystems = mode == 4 && kind == 1;
    QString controlled = listSystems ? kControlHeading : QString();

    // The selected heat system and those that follow it of the same object (and, in the
    // heat-system view, of the same heat-system number).
    const std::vector<ws::MeterState> &records = state_.meters.shown;
    std::vector<int> blocks;
    // The scan ends at the first record that differs, so records of one object must lie next to
    // each other. If first is 5, records 5 to 7 match and 8 has another house, blocks becomes 5,
    // 6, 7; with TSist on and Nk 1, 1, 2 in those three it becomes 5, 6. Record first is taken
    // without comparison.
    for (int i = first; i < int(records.size()); ++i) {
        const ws::MeterState &r = records[size_t(i)];
        if (i != first && (r.Street != street || r.House != house || QString::number(r.Number) != number
                           || (list_->TSist && r.Nk != nk)))
            break;
        blocks.push_back(i);
        if (listSystems)
            controlled += r.SystemTypeName + QStringLiteral("   ");
    }
    // Other kinds leave the panel alone. With kind 1 and a mode other than 4 the text is empty,
    // which clears it.
    if (kind == 1)
        setStatus(kSystemsPanel, controlled);
    // These three values must be set before showBlocks builds the rows. A missing list, or one
    // without a selection (index -1), counts as entry 0.
    parameters_.kind = kindList_ ? std::max(kindList_->currentIndex(), 0) : 0;
    parameters_.massFlow = state_.settings.obmen.F_rashod;
    parameters_.massIntegrators = state_.settings.obmen.F_integr;
    parameters_.showBlocks(records, blocks, kind);
    writeParameterTable();
}

void MainViews::showDetails()
{
    ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
}

// index serves the frame title only, for example 3 gives "(G)"; ShowCurrentObject reads the kind
// from the list itself, whose current index has changed by the time activated is emitted.
void MainViews::showParameterKind(int index)
{
    if (w_.parameterFrame)
        w_.parameterFrame->setTitle(QStringLiteral("(") + kindList_->itemText(index) + QLatin1Char(')'));
    placeKindList();
    ShowCurrentObject(1, state_.settings.table.SlctRow, 2);
}

void MainViews::pressParameterCell(int column, int row, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || column != kCheckColumn)
        return;
    // The grid is rewritten only when the model reports a change.
    if (parameters_.toggleCheck(row, state_.meters))
        writeParameterTable();
}

void MainViews::setParameterChecks(bool allMeters)
{
    parameters_.enableChecks(state_.meters, allMeters);
    writeParameterTable();
}

// Each caption names the units a click would switch to, not those in use: with F_rashod set the
// table shows mass flow, so the item offers volume flow.
void MainViews::updateUnitItems()
{
    const ws::ObmenSection &o = state_.settings.obmen;
    flowUnitsItem_->setText(o.F_rashod ? QStringLiteral("Объемный расход (G м3/ч)")
                                       : QStringLiteral("Массовый расход (G т/ч)"));
    integratorUnitsItem_->setText(o.F_integr ? QStringLiteral("Интегратор объема (V м3)")
                                             : QStringLiteral("Интегратор массы (M т)"));
}

// Only the setting changes here; parameters_ keeps its old copy of the flag until
// ShowCurrentObject runs again.
void MainViews::toggleFlowUnits()
{
    state_.settings.obmen.F_rashod = !state_.settings.obmen.F_rashod;
    SetFlowColumnCaptions();
    refreshSoon();
}

// Works like toggleFlowUnits but on its own flag, so flow and integrator units can be mixed.
void MainViews::toggleIntegratorUnits()
{
    state_.settings.obmen.F_integr = !state_.settings.obmen.F_integr;
    SetIntegratorColumnCaptions();
    refreshSoon();
}
