/*
 * Keeps the valve table as a text grid and mirrors it into the table widget. Refills, commands and
 * row changes first alter the text grid through the ws functions, then copy all of it to the
 * widget, so the widget is never read back. Both sides share the selected row, counted from 1
 * because row 0 of the text grid holds the headings. Database errors are logged and the table is
 * still shown as the text grid then stands.
 */
#include "workstation/app/views/valvetab.h"

#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/valvecontrollers.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

using namespace ws;

namespace {

constexpr int kValveTab = 3;

// Column 0 shows the row pointer (image 43) where the cell holds ">".
class MarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the mark column itself, on a button-coloured ground, and leaves the other columns to
    // the base class. The cell's text is only a flag here and is not drawn.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != RvlTabCol::Mark) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->fillRect(option.rect, option.palette.button());
        if (index.data().toString() != QLatin1String(">"))
            return;
        const QPoint at = option.rect.topLeft() + QPoint(1, 2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setBrush(Qt::black);
        p->drawPolygon(QPolygon({at + QPoint(1, 2), at + QPoint(8, 7), at + QPoint(1, 12)}));
        p->restore();
    }
};

} // namespace

ValveTab::ValveTab(WorkstationState &state, ViewsSeam &views, QTabWidget *pages, QTableWidget *grid, QToolBar *toolBar)
    : QObject(grid), state_(state), views_(views), pages_(pages), grid_(grid), tab_(RvlTabCol::Count, 2)
{
    for (int c = 0; c < RvlTabCol::Count; ++c)
        tab_.setCell(Cell{0, c}, rvlTabHeading(c));
    grid_->setColumnCount(RvlTabCol::Count);
    grid_->horizontalHeader()->setDefaultSectionSize(100);
    grid_->setColumnWidth(0, 11);
    grid_->setColumnHidden(RvlTabCol::Pending, true);
    grid_->setColumnHidden(RvlTabCol::Slot, true);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setItemDelegate(new MarkDelegate(grid_));
    // The widget has no heading row, so its row 0 is row 1 of the text grid. When no cell is
    // current Qt reports -1, which becomes 0 and is refused by selectValveRow.
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { selectValveRow(row + 1); });
    const std::tuple<const char *, const char *, int> buttons[] = {
        {"ToolButton35", "Открыть задвижку РВ-Л", RvlCommand::Open},
        {"ToolButton36", "Закрыть задвижку РВ-Л", RvlCommand::Close},
        {"ToolButton37", "Остановить задвижку РВ-Л", RvlCommand::Stop},
        {"ToolButton38", "Включить автоматический режим РВ-Л", RvlCommand::Automatic}};
    for (const auto &[name, hint, command] : buttons) {
        // The button shows the first word of its hint, such as "Открыть"; the whole hint stays as
        // the tooltip, which SendRvlCommand reads.
        QAction *a = toolBar->addAction(QString::fromUtf8(hint).section(QLatin1Char(' '), 0, 0));
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromUtf8(hint));
        // A plain copy, since a structured binding cannot be captured by a lambda before C++20.
        const int c = command;
        connect(a, &QAction::triggered, this, [this, a, c] { SendRvlCommand(a, c); });
    }
    show();
}

void ValveTab::show()
{
    // Changing the rows moves the current cell; that is no selection by the operator.
    const QSignalBlocker block(grid_);
    grid_->setRowCount(tab_.rowCount() - 1);
    QStringList headings;
    for (int c = 0; c < RvlTabCol::Count; ++c)
        headings << tab_.cell(Cell{0, c});
    grid_->setHorizontalHeaderLabels(headings);
    for (int r = 1; r < tab_.rowCount(); ++r) {
        for (int c = 0; c < RvlTabCol::Count; ++c) {
            // Items are created only for cells that have none and reused at later refills; setItem
            // hands their ownership to the widget.
            QTableWidgetItem *item = grid_->item(r - 1, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r - 1, c, item);
            }
            item->setText(tab_.cell(Cell{r, c}));
        }
    }
    grid_->viewport()->update();
}

void ValveTab::FillRvlTable()
{
    try {
        // The ws:: prefix is needed: the bare name would find this method instead. The false
        // argument keeps QSqlDatabase::database from opening a closed connection. If the call
        // throws, the tab keeps its present visibility.
        const bool shown = ws::FillRvlTable(EditorSql(QSqlDatabase::database(state_.connectionName, false)), tab_);
        pages_->setTabVisible(kValveTab, shown);
    } catch (const EditorDbError &e) {
        qWarning("valve tab: %s", qPrintable(e.text));
    }
    views_.RestoreTabCaptions();
    // A refill may leave fewer rows: with row 5 selected and 4 rows left, heading included, the
    // selection moves to row 3.
    selected_ = std::min(selected_, tab_.rowCount() - 1);
    show();
}

void ValveTab::SendRvlCommand(QObject *sender, int command)
{
    // A null sender, or one that is no action, passes an empty hint.
    const auto *action = qobject_cast<QAction *>(sender);
    try {
        ws::SendRvlCommand(EditorSql(QSqlDatabase::database(state_.connectionName, false)), tab_, selected_, command,
                           action ? action->toolTip() : QString());
    } catch (const EditorDbError &e) {
        qWarning("valve command: %s", qPrintable(e.text));
    }
    show();
}

void ValveTab::ClearRvlCommands(int meterNumber)
{
    try {
        ws::ClearRvlCommands(EditorSql(QSqlDatabase::database(state_.connectionName, false)), tab_, selected_,
                             meterNumber);
    } catch (const EditorDbError &e) {
        qWarning("valve commands: %s", qPrintable(e.text));
    }
    show();
}

// Takes a text grid row, so 1 is the first valve; the heading row and rows past the end leave the
// selection alone. The closing show() blocks the widget's signals and so cannot call back into
// here.
void ValveTab::selectValveRow(int row)
{
    if (row < 1 || row >= tab_.rowCount())
        return;
    selected_ = row;
    selectRvlRow(tab_, row);
    show();
}
