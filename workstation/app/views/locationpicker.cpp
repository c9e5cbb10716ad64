/*
 * Shows the main map on a scrollable canvas in a modal dialog and turns a click into map
 * coordinates. The canvas hands its paint and mouse events to the dialog through callbacks; each
 * mouse move stores the pointer in the shared CityMap, and a click multiplies that stored point by
 * the zoom divisor q. Zoom and map state belong to CityMap, so a zoom step taken here also holds
 * for the main map, which is refitted on closing. setEditorRow has to come before the dialog is
 * shown, since the first scroll position and the marker use the row's cells.
 */
#include "workstation/app/views/locationpicker.h"

#include "platform/cell.h"
#include "platform/prompter.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mappaintbox.h"
#include "workstation/views/mappainter.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnX = 9;
constexpr int kColumnY = 10;

// Leaves 0 in value and returns false when the grid, the item or a whole number is missing;
// surrounding blanks are allowed.
bool integerCell(const QTableWidget *grid, Cell at, int &value)
{
    const QTableWidgetItem *item = grid ? grid->item(at.row, at.column) : nullptr;
    bool ok = false;
    value = item ? item->text().trimmed().toInt(&ok) : 0;
    return ok;
}

} // namespace

LocationPicker::LocationPicker(CityMap &map, QWidget *parent) : QDialog(parent), map_(map)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Укажите расположение счетчика"));
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    const auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    connect(button("ToolButton3", QStringLiteral("Отмена"), QStringLiteral("Отмена")), &QToolButton::clicked, this,
            &QDialog::reject);
    connect(button("ToolButton1", QStringLiteral("Увеличить масштаб"), QStringLiteral("Увеличить масштаб карты")),
            &QToolButton::clicked, this, &LocationPicker::ZoominExecute);
    connect(button("ToolButton2", QStringLiteral("Уменьшить масштаб"), QStringLiteral("Уменьшить масштаб карты")),
            &QToolButton::clicked, this, &LocationPicker::ZoomoutExecute);
    layout->addWidget(bar);

    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    paintBox_ = new MapPaintBox;
    paintBox_->setObjectName(QStringLiteral("PaintBox1"));
    paintBox_->resize(map_.mapState().rangeX(), map_.mapState().rangeY());
    // The scroll area takes ownership of the canvas and, not being widget-resizable, leaves it at
    // the size set above, so canvas pixels keep matching the map's range.
    scrollBox_->setWidget(paintBox_);
    layout->addWidget(scrollBox_);
    paintBox_->onPaint = [this](QPainter &p) { paint(p); };
    paintBox_->onMouseMove = [this](const QPoint &at) { mouseMoveOnMap(at); };
    paintBox_->onMouseDown = [this](const QPoint &at, Qt::KeyboardModifiers m) { startDrag(at, m); };
    paintBox_->onMouseUp = [this](const QPoint &at) { endDrag(at); };
    paintBox_->onClick = [this] { clickOnMap(); };
}

void LocationPicker::setEditorRow(QTableWidget *grid, int row)
{
    grid_ = grid;
    EditorRow = row;
    // Both cells must hold whole numbers; with just one of them readable there is no position,
    // hence no marker and no initial scrolling.
    HasPosition = integerCell(grid, Cell{row, kColumnX}, PositionX) && integerCell(grid, Cell{row, kColumnY}, PositionY);
}

void LocationPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!HasPosition)
        return;
    // After the layout has given the scroll box its size.
    QTimer::singleShot(0, this, [this] {
        // Puts the position in the middle of the viewport: X 6000 at q 4 is pixel 1500, and with a
        // viewport 1000 wide the bar goes to 1000. The scroll bar clamps values beyond its ends,
        // so points near the map's edge need no check.
        const int q = map_.mapState().q();
        scrollBox_->horizontalScrollBar()->setValue(PositionX / q - scrollBox_->viewport()->width() / 2);
        scrollBox_->verticalScrollBar()->setValue(PositionY / q - scrollBox_->viewport()->height() / 2);
    });
}

void LocationPicker::paint(QPainter &painter)
{
    views::MapState &state = map_.mapState();
    if (state.MapKind == views::VectorMap) {
        paintBox_->setCursor(Qt::WaitCursor);
        painter.fillRect(paintBox_->rect(), Qt::white);
        const QString fault = views::takeFaultMessage(state, views::paintVectorStep(state, painter));
        // The message waits for the event loop, because a box opened here would run a nested loop
        // while the painter is still active on the canvas.
        if (!fault.isEmpty())
            QTimer::singleShot(0, this, [fault] { prompter().message(QString(), fault); });
    } else if (state.MapKind == views::RasterMap) {
        painter.drawImage(0, 0, state.bitmap);
    }
    // The present position on either kind of map, so that the operator sees it.
    if (HasPosition)
        DrawPositionMarker(painter, PositionX, PositionY);
    paintBox_->setCursor(Qt::CrossCursor);
}

void LocationPicker::DrawPositionMarker(QPainter &painter, int x, int y) const
{
    const int q = map_.mapState().q();
    // Map units to canvas pixels, the reverse of clickOnMap. Integer division drops the remainder:
    // at q 4 both 600 and 603 land on pixel 150.
    const QPoint at(x / q, y / q);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, 7, 7);
    painter.setBrush(QColor(0x80, 0x80, 0x80));
    painter.drawEllipse(at, 5, 5);
}

void LocationPicker::clickOnMap()
{
    // A click that belongs to a Ctrl drag moves the map and must not pick a point.
    if (Dragging)
        return;
    const int q = map_.mapState().q();
    // The point comes from the last mouse move, not from the click itself: pointer 150 at q 4
    // gives 600.
    map_.MapPickX = q * map_.MapMouseX;
    map_.MapPickY = q * map_.MapMouseY;
    if (grid_ && EditorRow >= 0) {
        // The table takes ownership of the new item and deletes the one it replaces.
        grid_->setItem(EditorRow, kColumnX, new QTableWidgetItem(QString::number(map_.MapPickX)));
        grid_->setItem(EditorRow, kColumnY, new QTableWidgetItem(QString::number(map_.MapPickY)));
    }
    // Without a grid or row the dialog still accepts, and the caller finds the point in MapPickX
    // and MapPickY.
    accept();
}

void LocationPicker::mouseMoveOnMap(const QPoint &at)
{
    map_.MapMouseX = at.x();
    map_.MapMouseY = at.y();
    if (!Dragging)
        return;
    QScrollBar *h = scrollBox_->horizontalScrollBar();
    QScrollBar *v = scrollBox_->verticalScrollBar();
    // The coordinates are the canvas's own: grabbed at 200 and now at 180, the bar advances by 20,
    // which brings canvas pixel 200 back under the pointer. That is why DragStartX stays unchanged
    // during the drag.
    h->setValue(h->value() + DragStartX - at.x());
    v->setValue(v->value() + DragStartY - at.y());
}

void LocationPicker::startDrag(const QPoint &at, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return;
    DragStartX = at.x();
    DragStartY = at.y();
    Dragging = true;
    paintBox_->setCursor(Qt::ClosedHandCursor);
}

void LocationPicker::endDrag(const QPoint &at)
{
    if (!Dragging)
        return;
    QScrollBar *h = scrollBox_->horizontalScrollBar();
    QScrollBar *v = scrollBox_->verticalScrollBar();
    // Applies the movement since the last mouse move before the drag ends.
    h->setValue(h->value() + DragStartX - at.x());
    v->setValue(v->value() + DragStartY - at.y());
    Dragging = false;
    paintBox_->setCursor(Qt::CrossCursor);
}

void LocationPicker::ZoominExecute()
{
    // A lower zoom index is a larger scale, so zooming in counts down.
    zoomTo(map_.mapState().ZoomIndex - 1);
}

void LocationPicker::ZoomoutExecute()
{
    zoomTo(map_.mapState().ZoomIndex + 1);
}

void LocationPicker::zoomTo(int step)
{
    views::MapState &state = map_.mapState();
    // The old range has to be read before setZoomStep changes it; keptCentre needs both ranges to
    // hold the same part of the map in view. A refused step leaves canvas and scroll bars as they
    // are.
    const int rx = state.rangeX();
    const int ry = state.rangeY();
    if (!map_.setZoomStep(step))
        return;
    const QSize range(state.rangeX(), state.rangeY());
    const QPoint keep = keptCentre(scrollBox_, rx, ry, range);
    // Resizing comes before the scroll values are set, since the bars' limits follow the canvas
    // size and would otherwise clamp the new values to the old range.
    paintBox_->resize(range);
    paintBox_->update();
    scrollBox_->horizontalScrollBar()->setValue(keep.x());
    scrollBox_->verticalScrollBar()->setValue(keep.y());
}

void LocationPicker::keyPressEvent(QKeyEvent *event)
{
    if ((event->modifiers() & Qt::KeypadModifier) && event->key() == Qt::Key_Minus) {
        ZoomoutExecute();
        return;
    }
    if ((event->modifiers() & Qt::KeypadModifier) && event->key() == Qt::Key_Plus) {
        ZoominExecute();
        return;
    }
    if (event->key() == Qt::Key_Control)
        paintBox_->setCursor(Qt::ClosedHandCursor);
    QDialog::keyPressEvent(event);   // Esc closes
}

void LocationPicker::keyReleaseEvent(QKeyEvent *event)
{
    paintBox_->setCursor(Qt::CrossCursor);
    QDialog::keyReleaseEvent(event);
}

void LocationPicker::done(int result)
{
    // Every close: the main map takes the ranges of the step the picker leaves.
    map_.fitPaintBox();
    map_.repaintMap();
    QDialog::done(result);
}

bool pickMapPosition(CityMap &map, QTableWidget *grid, int row, QWidget *parent)
{
    LocationPicker picker(map, parent);
    picker.setEditorRow(grid, row);
    return picker.exec() == QDialog::Accepted;
}
