/*
 * Fits the columns of a table view to their texts and captions while respecting widths the
 * operator has set. The event filter on the header tells a drag from a resize made by code, and
 * columnResized records the dragged widths. fit() measures the cells, passes the figures with any
 * recorded width to ws::fittedColumnWidth, and applies the answer by resizing or hiding the
 * column.
 */
#include "workstation/app/gridcolumnfit.h"

#include "workstation/views/columnfit.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QTableView>

GridColumnFit::GridColumnFit(QTableView *grid, int firstHiding)
    : QObject(grid), grid_(grid), firstHiding_(firstHiding)
{
    extraMargin = 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1);
    QHeaderView *header = grid_->horizontalHeader();
    // Mouse events of a header arrive at its viewport, so the filter sits there and not on the
    // header itself.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { columnResized(column, width); });
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        operatorWidths_.insert(column, grid_->columnWidth(column));
    });
}

// A resize is the operator's while a mouse button is down on the caption row. A
// release that went elsewhere (a menu took the mouse) ends it at the next plain move.
bool GridColumnFit::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        operatorResizing_ = true;
        break;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            operatorResizing_ = false;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        operatorResizing_ = false;
        break;
    default:
        break;
    }
    // False lets the header handle the event as usual; the filter just watches.
    return false;
}

void GridColumnFit::columnResized(int column, int width)
{
    // Hiding a column reports width 0, which must not be kept as the operator's choice.
    if (!fitting_ && operatorResizing_ && width > 0)
        operatorWidths_.insert(column, width);
}

void GridColumnFit::fit(int first, int last)
{
    const QAbstractItemModel *model = grid_->model();
    if (!model)
        return;
    const int columns = model->columnCount();
    // A negative last means up to the end: with 10 columns both -1 and 20 become 9.
    last = last < 0 ? columns - 1 : std::min(last, columns - 1);
    const QFontMetrics cellFont(grid_->font());
    const QHeaderView *header = grid_->horizontalHeader();
    const QFontMetrics captionFont(header->font());
    const int captionMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Keeps the resizes made below from being recorded as the operator's.
    fitting_ = true;
    for (int c = std::max(first, 0); c <= last; ++c) {
        ws::ColumnFitInput in;
        in.width = grid_->isColumnHidden(c) ? -1 : grid_->columnWidth(c);
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
            // Empty cells add no margin, so a column without texts does not ask for width here.
            if (!text.isEmpty())
                in.widestText = std::max(in.widestText, cellFont.horizontalAdvance(text) + extraMargin);
        }
        const QString caption = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!caption.isEmpty())
            in.captionWidth = captionFont.horizontalAdvance(caption)
                + (captionIndent ? captionIndent(c) + 2 : captionMargin);
        in.switchedOn = !switchedOn || switchedOn(c);
        // With firstHiding_ 3, columns from 3 on may be hidden; a negative value lets none be.
        in.mayHide = firstHiding_ >= 0 && c >= firstHiding_;
        in.operatorWidth = operatorWidths_.value(c, -1);
        int width = ws::fittedColumnWidth(in, 1);
        // A width set by the operator is exempt from the limit.
        const int limit = widthLimit && in.operatorWidth < 0 ? widthLimit(c) : 0;
        if (limit > 0 && width > limit)
            width = std::max(limit, in.width);
        if (width < 0) {
            grid_->setColumnHidden(c, true);
            continue;
        }
        // Shown before the comparison, because a hidden column reports width 0.
        grid_->setColumnHidden(c, false);
        if (grid_->columnWidth(c) != width)
            grid_->setColumnWidth(c, width);
    }
    fitting_ = false;
}
