/*
 * Presents a grid that belongs to someone else to Qt's table view. The model keeps no texts of its
 * own: data() reads the cell through the reference each time the view asks. Check boxes, the lock
 * mark and the grey rows follow from the grid id, the cell's place and the flag text in column 0
 * of the header grid. The model is not told when the grid changes, so refresh() must be called
 * afterwards.
 */
#include "workstation/app/reports/reportgridmodel.h"

#include "workstation/reports/reportgrid.h"
#include "workstation/reports/reportworkspace.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace {

// The locked-row mark of fixed header rows.
const QPixmap &lockedMark()
{
    // Built on the first call and then kept, because a QPixmap needs the GUI application to exist
    // first.
    static const QPixmap mark = [] {
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.setBrush(QColor(0xA0, 0xA0, 0xA0));
        painter.drawRect(1, 5, 9, 6);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half circle.
        painter.drawArc(3, 1, 5, 8, 0, 180 * 16);
        return p;
    }();
    return mark;
}

bool generatedRow(const QString &flag)
{
    return flag == QLatin1String("2") || flag == QLatin1String("3") || flag == QLatin1String("4");
}

} // namespace

// The grid is held by reference and must outlive the model.
ReportGridModel::ReportGridModel(const reports::ReportGrid &grid, reports::GridId id, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid), id_(id)
{
}

// Folded data rows of the report grid are not offered to the view at all: a year of
// hourly rows stays cheap to fold and unfold.
int ReportGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The first data row stands for the whole fold: if it is hidden, only the rows above it are
    // counted. The row count is tested first, so a grid without data rows is not asked about one.
    if (id_ == reports::GridId::Report && grid_.rowCount() > reports::kFirstDataRow && grid_.isRowHidden(reports::kFirstDataRow))
        return reports::kFirstDataRow;
    return grid_.rowCount();
}

int ReportGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : grid_.columnCount();
}

bool ReportGridModel::isFlagCell(Cell at) const
{
    if (id_ == reports::GridId::Report)
        return at.row == 2 && at.column < 24;
    return at.column == 0 && at.row >= 1;
}

QVariant ReportGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int c = index.column(), r = index.row();
    const QString text = grid_.cell(Cell{r, c});
    const bool flag = isFlagCell(Cell{r, c});
    const QString rowFlag = id_ == reports::GridId::Header ? grid_.cell(Cell{r, 0}) : QString();
    switch (role) {
    case Qt::DisplayRole:
        return flag ? QVariant() : QVariant(text);
    case Qt::CheckStateRole:
        // An invalid value means no check box; DecorationRole draws the lock there instead.
        if (!flag || (id_ == reports::GridId::Header && text == QLatin1String("2")))
            return {};
        // In the header grid "4" is ticked like "1", while "3" is greyed yet unticked.
        return text == QLatin1String("1") || (id_ == reports::GridId::Header && text == QLatin1String("4")) ? Qt::Checked
                                                                                                   : Qt::Unchecked;
    case Qt::DecorationRole:
        if (flag && id_ == reports::GridId::Header && text == QLatin1String("2"))
            return lockedMark();
        return {};
    case Qt::BackgroundRole:
        if (id_ == reports::GridId::Header && r >= 1 && c >= 1 && generatedRow(rowFlag))
            return QBrush(QColor(0xDF, 0xDF, 0xDF));
        if (flag || (id_ == reports::GridId::Report && r == 1))
            return QBrush(Qt::white);
        return {};
    case Qt::ForegroundRole:
        if (id_ == reports::GridId::Header && r >= 1 && c >= 1 && generatedRow(rowFlag))
            return QBrush(Qt::gray);
        return {};
    default:
        return {};
    }
}

// A full reset, since folding changes the row count; views lose their selection and current cell
// with it.
void ReportGridModel::refresh()
{
    beginResetModel();
    endResetModel();
}
