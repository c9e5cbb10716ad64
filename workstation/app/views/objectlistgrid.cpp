/*
 * Shows a ws::ObjectList as a Qt table: the model reads the list's text grid, the delegate and
 * header paint its cells, and mouse events become signals carrying text-grid cells. View row r is
 * text-grid row r + 1, so code crossing between the two must shift by one. Both painters ask the
 * grid's paint decision what to draw and use Qt's own painting while none is set. Header presses
 * leave through the grid's signals, so the owner connects to one object. The model caches its row
 * and column counts, so rebuilt() or refreshed() must follow a change to the list.
 */
#include "workstation/app/views/objectlistgrid.h"

#include "platform/windowscolour.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/objectlistpaint.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kRowHeight = 20;

// Carries out a paint decision in a cell rectangle.
void paintCell(QPainter *p, QRect rect, const ws::CellPaint &d)
{
    // The widened rectangle also moves what is placed from its top: with top 40, extendUp gives 39
    // and the text starts at 41 instead of 42.
    if (d.extendUp)
        rect.adjust(0, -1, 0, 0);
    if (d.extendDown)
        rect.adjust(0, 0, 0, 1);
    p->save();
    p->fillRect(rect, wincolour::toQColor(d.background));
    if (d.icon >= 0)
        p->drawPixmap(rect.left() + d.iconDx, rect.top() + 2, ObjectListGrid::listIcon(d.icon));
    p->setPen(wincolour::toQColor(d.textColour));
    // Cuts long text at the cell's edge; the restore below lifts the clip again, because the view
    // paints its other cells with the same painter.
    p->setClipRect(rect);
    p->drawText(rect.adjusted(d.textDx, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, d.text);
    p->restore();
}

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(ObjectListGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ws::CellPaint d = grid_->paintDecision() ? grid_->paintDecision()(Cell{index.row() + 1, index.column()})
                                                       : ws::CellPaint{};
        // Cells without a custom look keep Qt's painting, minus the focus state, so no focus frame
        // appears on the current cell.
        if (!d.custom) {
            QStyleOptionViewItem plain = option;
            plain.state &= ~QStyle::State_HasFocus;
            QStyledItemDelegate::paint(painter, plain, index);
            return;
        }
        paintCell(painter, option.rect, d);
    }

private:
    ObjectListGrid *grid_;
};

} // namespace

// ---- model ----

ObjectListModel::ObjectListModel(const ws::ObjectList &list, QObject *parent) : QAbstractTableModel(parent), list_(list)
{
    // The caption row is not counted: 5 text rows give 4 view rows, and an empty grid gives 0
    // instead of -1.
    rows_ = std::max(list_.grid.rowCount() - 1, 0);
    columns_ = list_.grid.columnCount();
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : rows_;
}

int ObjectListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant ObjectListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return list_.grid.cell(Cell{index.row() + 1, index.column()});
}

QVariant ObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return list_.grid.cell(Cell{0, section});
}

void ObjectListModel::rebuilt()
{
    // The counts may change only between begin and end, so the view never sees new sizes with old
    // indexes.
    beginResetModel();
    rows_ = std::max(list_.grid.rowCount() - 1, 0);
    columns_ = list_.grid.columnCount();
    endResetModel();
}

void ObjectListModel::refreshed()
{
    // dataChanged cannot announce added or removed rows, so a changed shape takes the full reset.
    if (rows_ != std::max(list_.grid.rowCount() - 1, 0) || columns_ != list_.grid.columnCount()) {
        rebuilt();
        return;
    }
    // With no rows or columns the corner indexes would be invalid, so nothing is sent.
    if (rows_ > 0 && columns_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, std::max(columns_ - 1, 0));
}

// ---- grid ----

ObjectListGrid::ObjectListGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setHorizontalHeader(new ObjectListHeader(this));
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setItemDelegate(new CellDelegate(this));
    setWordWrap(false);
}

QPixmap ObjectListGrid::listIcon(int index)
{
    // Our own drawings of the four image-list entries the list uses.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case ws::ListIcon::OrderingMark:
        p.setBrush(QColor(0, 0, 160));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(13, 5), QPoint(8, 11)}));
        break;
    case ws::ListIcon::RowPointer:
        p.setBrush(Qt::black);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(4, 3), QPoint(4, 13), QPoint(10, 8)}));
        break;
    case ws::ListIcon::ClosedGroup:
    case ws::ListIcon::OpenGroup:
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 11, 11);
        p.setPen(Qt::black);
        p.drawLine(5, 8, 11, 8);
        // Both group icons share the box and horizontal stroke; the vertical one turns the closed
        // group's minus into a plus.
        if (index == ws::ListIcon::ClosedGroup)
            p.drawLine(8, 5, 8, 11);
        break;
    default:
        break;
    }
    return pixmap;
}

int ObjectListGrid::gridRowAt(const QPoint &viewportPos) const
{
    const int row = rowAt(viewportPos.y());
    // Below the last row the result stays -1; adding one would give 0, the caption row.
    return row < 0 ? -1 : row + 1;
}

void ObjectListGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const int row = gridRowAt(at);
    const int column = columnAt(at.x());
    // Presses on empty space are sent too, with -1 as row or column, so receivers must check the
    // cell.
    Q_EMIT cellPressed(Cell{row, column}, event->button(), at.x() + viewport()->x());
}

void ObjectListGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at = viewport()->mapFromGlobal(event->globalPos());
    Q_EMIT contextPopup(Cell{gridRowAt(at), columnAt(at.x())}, event->globalPos());
}

// ---- header ----

ObjectListHeader::ObjectListHeader(ObjectListGrid *grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumSectionSize(0);
}

void ObjectListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!grid_->paintDecision()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The decision's custom flag is not consulted here, unlike in the delegate.
    const ws::CellPaint d = grid_->paintDecision()(Cell{0, logicalIndex});
    paintCell(painter, rect, d);
    painter->save();
    // Qt's section frame is not drawn on this path, so the right and bottom dividers are added by
    // hand.
    painter->setPen(QColor(160, 160, 160));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

void ObjectListHeader::mousePressEvent(QMouseEvent *event)
{
    QHeaderView::mousePressEvent(event);
    // A press on a section's edge resizes the column and is no click on the caption.
    const int x = event->position().toPoint().x();
    const int column = logicalIndexAt(x);
    // QHeaderView shows the split cursor over a draggable edge, so its shape tells a resize from a
    // click.
    if (column < 0 || cursor().shape() == Qt::SplitHCursor)
        return;
    // Adding the grid viewport's offset gives x the same origin as presses in the body.
    Q_EMIT grid_->cellPressed(Cell{0, column}, event->button(), x + grid_->viewport()->x());
}

void ObjectListHeader::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT grid_->contextPopup(Cell{0, logicalIndexAt(event->pos().x())}, event->globalPos());
}
