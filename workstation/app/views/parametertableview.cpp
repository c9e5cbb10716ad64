#include "workstation/app/views/parametertableview.h"

#include "workstation/app/gridcolumnfit.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableWidget>

#include <functional>

namespace {

constexpr int kKindListWidth = 24;
constexpr int kKindListWideWidth = 100;
constexpr int kKindListHeight = 18;
constexpr int kKindListCaptionGap = 4;
constexpr int kRowHeight = 20;

void setCell(QTableWidget *grid, Cell at, const QString &text)
{
    QTableWidgetItem *item = grid->item(at.row, at.column);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        grid->setItem(at.row, at.column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// pressCell with the pressed button: the grid's own handling runs first.
class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QTableWidget *grid, ParameterTableView *view) : QObject(grid), grid_(grid), view_(view) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = mouse->position().toPoint();
            view_->pressCell(Cell{grid_->rowAt(at.y()), grid_->columnAt(at.x())}, mouse->button());
        }
        return false;
    }

private:
    QTableWidget *grid_;
    ParameterTableView *view_;
};

// The parameter-kind list: 24 pixels at rest, wide enough to read while dropped down.
class KindList : public QComboBox {
public:
    KindList(QWidget *parent, std::function<void(bool wide)> place) : QComboBox(parent), place_(std::move(place)) {}

    void showPopup() override
    {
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
        if (!view()->isVisible())
            place_(false);
    }

private:
    std::function<void(bool wide)> place_;
};

// Where the group box draws its caption, as its own painting lays it out.
QRect captionRect(const QGroupBox *frame)
{
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(frame->alignment());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (frame->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

} // namespace

ParameterTableView::ParameterTableView(const Widgets &widgets, ws::WorkstationState &state, QObject *parent)
    : QObject(parent), w_(widgets), state_(state)
{
    QTableWidget *grid = w_.grid;
    if (w_.frame)
        w_.frame->setTitle(QStringLiteral("(Все)"));
    kindList_ = new KindList(w_.frame ? static_cast<QWidget *>(w_.frame) : grid,
                             // The list belongs to the window's frame and outlives this view: at
                             // close the frame hides it after the view is gone.
                             [view = QPointer<ParameterTableView>(this)](bool wide) {
                                 if (view)
                                     view->placeKindList(wide);
                             });
    kindList_->setObjectName(QStringLiteral("ComboBox2"));
    kindList_->addItems({QStringLiteral("Все"), QStringLiteral("t"), QStringLiteral("P"), QStringLiteral("G"),
                         QStringLiteral("W"), QStringLiteral("Q"), QStringLiteral("M")});
    connect(kindList_, &QComboBox::activated, this, [this](int index) { showKind(index); });
    placeKindList();

    grid->viewport()->installEventFilter(new MouseDownFilter(grid, this));
    // Rows 20 pixels high, or as high as the font where that is larger.
    const int rowHeight = std::max(kRowHeight, QFontMetrics(grid->font()).height());
    QHeaderView *rows = grid->verticalHeader();
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    fit_ = new GridColumnFit(grid);
    buildMenu();
    clear();
}

// The units of the flow and integrator columns, and the alarm checks switched on.
void ParameterTableView::buildMenu()
{
    QTableWidget *grid = w_.grid;
    menu_ = new QMenu(grid);
    menu_->setObjectName(QStringLiteral("PopupMenu3"));
    flowUnitsItem_ = menu_->addAction(QString());
    flowUnitsItem_->setObjectName(QStringLiteral("VidRashod"));
    integratorUnitsItem_ = menu_->addAction(QString());
    integratorUnitsItem_->setObjectName(QStringLiteral("VidIntegr"));
    connect(flowUnitsItem_, &QAction::triggered, this, [this] { switchFlowUnits(); });
    connect(integratorUnitsItem_, &QAction::triggered, this, [this] { switchIntegratorUnits(); });
    menu_->addSeparator();
    for (QAction *checks : {w_.checksOfCurrent, w_.checksOfAll}) {
        if (!checks)
            continue;
        checks->setEnabled(true);
        menu_->addAction(checks);
        const bool allMeters = checks == w_.checksOfAll;
        connect(checks, &QAction::triggered, this, [this, allMeters] { setChecks(allMeters); });
    }
    updateUnitItems();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        updateUnitItems();
        menu_->popup(grid->viewport()->mapToGlobal(at));
    });
}

// At the caption's right end, whatever the width of the page: placed by the page's
// width the list stood wherever that width was when it was last placed (at the caption
// while the window was being built, at the far right after any later placing), so the
// caption and its list seemed one box stretched across the window.
void ParameterTableView::placeKindList(bool wide)
{
    if (!kindList_ || !w_.frame)
        return;
    const QRect caption = captionRect(w_.frame);
    const int frameWidth = w_.frame->width();
    const int width = wide ? std::min(kKindListWideWidth, frameWidth) : kKindListWidth;
    // Dropped down it keeps its left edge unless the page ends first.
    const int left = std::max(std::min(caption.right() + 1 + kKindListCaptionGap, frameWidth - width), 0);
    const int top = std::max(caption.center().y() - kKindListHeight / 2, 0);
    kindList_->setGeometry(left, top, width, kKindListHeight);
    kindList_->raise();
}

void ParameterTableView::write()
{
    QTableWidget *grid = w_.grid;
    const ws::TextGrid &g = table_.grid;
    if (grid->rowCount() != g.rowCount())
        grid->setRowCount(g.rowCount());
    grid->setRowHidden(0, true);   // the captions are the grid's header
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < ws::kParameterTableColumns && c < grid->columnCount(); ++c)
            setCell(grid, Cell{r, c}, g.cell(Cell{r, c}));
    fit_->fit();
}

void ParameterTableView::clear(bool forget)
{
    table_.ClearParameterTable();
    write();
    if (forget)
        table_.zeroKey();
}

void ParameterTableView::resetKind()
{
    const QSignalBlocker blocker(kindList_);
    kindList_->setCurrentIndex(0);
    // The caption names the kind the table shows.
    if (w_.frame)
        w_.frame->setTitle(QStringLiteral("(") + kindList_->itemText(0) + QLatin1Char(')'));
    placeKindList();
}

void ParameterTableView::showBlocks(const std::vector<ws::MeterState> &records, const std::vector<int> &blocks,
                                    int kind)
{
    table_.kind = std::max(kindList_->currentIndex(), 0);
    table_.massFlow = state_.settings.obmen.F_rashod;
    table_.massIntegrators = state_.settings.obmen.F_integr;
    table_.showBlocks(records, blocks, kind);
    write();
}

void ParameterTableView::showKind(int index)
{
    if (w_.frame)
        w_.frame->setTitle(QStringLiteral("(") + kindList_->itemText(index) + QLatin1Char(')'));
    placeKindList();
    Q_EMIT kindChosen();
}

void ParameterTableView::pressCell(Cell at, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || at.column != ws::parametercolumn::State)   // switches the alarm check
        return;
    if (table_.toggleCheck(at.row, state_.meters))
        write();
}

void ParameterTableView::setChecks(bool allMeters)
{
    table_.enableChecks(state_.meters, allMeters);
    write();
}

void ParameterTableView::updateUnitItems()
{
    const ws::ObmenSection &o = state_.settings.obmen;
    flowUnitsItem_->setText(o.F_rashod ? QStringLiteral("Объемный расход (G м3/ч)")
                                       : QStringLiteral("Массовый расход (G т/ч)"));
    integratorUnitsItem_->setText(o.F_integr ? QStringLiteral("Интегратор объема (V м3)")
                                             : QStringLiteral("Интегратор массы (M т)"));
}

void ParameterTableView::switchFlowUnits()
{
    state_.settings.obmen.F_rashod = !state_.settings.obmen.F_rashod;
    Q_EMIT flowUnitsSwitched();
}

void ParameterTableView::switchIntegratorUnits()
{
    state_.settings.obmen.F_integr = !state_.settings.obmen.F_integr;
    Q_EMIT integratorUnitsSwitched();
}
