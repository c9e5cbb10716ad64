/*
 * Shows the report grid's events as a table with one row per grid row, hiding the rows left out
 * instead of removing them, so a row number means the same in the grid, the table and the chart.
 * FillEventTable takes the cells and the begin and end rows from the source, refills the model,
 * sizes the columns and passes the group ticks to the chart. The model holds only text and asks
 * the window for row colours, so a new highlight needs a repaint but no new data.
 */
#include "workstation/app/reports/eventtablewindow.h"

#include "workstation/app/reports/chartswindow.h"
#include "workstation/reports/eventtable.h"

#include <QAbstractTableModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 9;
constexpr int kRowHeight = 20;
constexpr int kColumnWidth = 100;

// Cells are painted in their row's colour, the current row too (the grid marks the
// picked event by colour, not by selection).
class PlainCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills in the state, so the flags can be cleared only after it has run. Row 0,
    // the headings, keeps its selected look.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() > 0)
            option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
};

} // namespace

// The table's cells: columns 0..7 from the report grid, column 8 the note; row 0 the
// headings. Backgrounds come from the window.
class EventTableModel : public QAbstractTableModel {
public:
    explicit EventTableModel(EventTableWindow *form) : QAbstractTableModel(form), form_(form) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return cell(Cell{index.row(), index.column()});
        if (role == Qt::BackgroundRole && index.row() > 0)
            return form_->rowBackground(index.row());
        // Fixed to black because the backgrounds are chosen without regard to the palette, whose
        // text colour may be light.
        if (role == Qt::ForegroundRole && index.row() > 0)
            return QColor(Qt::black);
        return {};
    }
    QString cell(Cell at) const
    {
        // Positions outside the table give an empty text, and value() does the same for a row with
        // too few cells.
        if (at.row < 0 || at.row >= int(rows_.size()) || at.column < 0 || at.column >= kColumns)
            return QString();
        return rows_[size_t(at.row)].value(at.column);
    }
    void setRows(std::vector<QStringList> rows)
    {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    void repaint()
    {
        // Only the background role is announced, since the texts have not changed. An empty table
        // has no corner cells to name and is skipped.
        if (!rows_.empty())
            Q_EMIT dataChanged(index(0, 0), index(int(rows_.size()) - 1, kColumns - 1), {Qt::BackgroundRole});
    }

private:
    EventTableWindow *form_;
    std::vector<QStringList> rows_;
};

EventTableWindow::EventTableWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Таблица"));
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    model_ = new EventTableModel(this);
    grid_->setModel(model_);
    grid_->setItemDelegate(new PlainCellDelegate(grid_));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // The notes take what the other columns leave of the width.
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Without this the style's own minimum could make the rows higher than kRowHeight.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The default sans font stands in for "MS Sans Serif", 12 pixels high.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    grid_->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    resize(900, 300);
}

// Does nothing without a source, leaving the earlier content in place. The model is filled before
// rows are hidden, and the columns are measured last because fitColumns needs both the texts and
// shown_.
void EventTableWindow::FillEventTable(bool showAll)
{
    if (!source_)
        return;
    const reports::GridCells &grid = source_->reportGrid();
    beginRow_ = source_->beginRow();
    endRow_ = source_->endRow();
    const reports::EventTableContent content =
        reports::FillEventTableContent(grid, showAll, beginRow_, endRow_);

    std::vector<QStringList> rows(size_t(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList &cells = rows[size_t(r)];
        for (int c = 0; c < 8; ++c)
            cells << grid.cell(Cell{r, c});
        // The ninth cell of the row; a row without a note gets an empty one, so every row has
        // kColumns cells.
        cells << content.notes.value(r);
    }
    if (!rows.empty()) {
        const QStringList headings{QStringLiteral("Возникновение"), QStringLiteral("Код события"),
                                   QStringLiteral("Наименование"), QStringLiteral("Тип"), QStringLiteral("Объект"),
                                   QStringLiteral("Примечание")};
        // Column 3 takes headings[0] and column 8 headings[5], over whatever the grid had there;
        // columns 0 to 2 keep the grid's own headings. The list must hold kColumns - 3 texts.
        for (int c = 3; c < kColumns; ++c)
            rows[0][c] = headings[c - 3];
    }
    // The mask and highlight are set before the model is reset, as the view may ask for row
    // colours from then on.
    shown_ = content.shown;
    highlightedRow_ = -1;
    model_->setRows(std::move(rows));
    // Hidden but still filled, so that table columns keep the grid's numbers.
    grid_->setColumnHidden(2, true);
    for (int r = 0; r < int(shown_.size()); ++r)
        grid_->setRowHidden(r, !shown_[size_t(r)]);
    fitColumns();

    if (chart_) {
        QListWidget *groups = chart_->groupList();
        // Stops at the shorter of the list and the group arrays. The chart's showTickedGroups
        // reads these ticks and enabled flags to decide which bands are visible.
        for (int i = 0; i < groups->count() && i < reports::kEventGroupItems; ++i) {
            QListWidgetItem *item = groups->item(i);
            item->setCheckState(content.groupTicked[size_t(i)] ? Qt::Checked : Qt::Unchecked);
            const Qt::ItemFlags flags = item->flags();
            item->setFlags(content.groupEnabled[size_t(i)] ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled);
        }
    }
}

// Each column as wide as its widest shown text, the headings' row included; the notes
// column last, stretched to the grid's edge.
void EventTableWindow::fitColumns()
{
    const QFontMetrics metrics(grid_->font());
    // Qt's item delegate insets text by the focus margin plus one on each side; two more pixels
    // are added on top. A focus margin of 2 gives 2 * 3 + 2 = 8.
    const int margins = 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1) + 2;
    for (int c = 0; c < kColumns - 1; ++c) {
        if (grid_->isColumnHidden(c))
            continue;
        int widest = 0;
        for (int r = 0; r < model_->rowCount(); ++r)
            if (r == 0 || rowShown(r))
                widest = std::max(widest, metrics.horizontalAdvance(model_->cell(Cell{r, c})));
        grid_->setColumnWidth(c, widest + margins);
    }
}

// False for any row outside the mask, and so for all rows before the first filling.
bool EventTableWindow::rowShown(int row) const
{
    return row >= 0 && row < int(shown_.size()) && shown_[size_t(row)];
}

// -1 stands for no highlight. All rows are repainted, so the row highlighted before loses its
// colour too.
void EventTableWindow::setHighlightedRow(int row)
{
    highlightedRow_ = row;
    model_->repaint();
}

// Makes the row current and scrolls to it. This alone gives it no colour, because the delegate
// suppresses the selection look; pickEventPoint therefore calls setHighlightedRow as well.
void EventTableWindow::setCurrentRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row, 0);
    grid_->setCurrentIndex(index);
    grid_->scrollTo(index);
}

int EventTableWindow::currentRow() const
{
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

// Called by the model for rows below the headings. Hidden, highlighted and inside the begin to end
// rows, both included, are passed as separate facts; EventCellBackground settles which one wins.
QColor EventTableWindow::rowBackground(int row) const
{
    return reports::EventCellBackground(!rowShown(row), row == highlightedRow_, row >= beginRow_ && row <= endRow_);
}
