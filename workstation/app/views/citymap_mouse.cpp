// The city map's mouse and keys: hints and the hover marker, click cycling through
// objects on one spot, the context menus, dragging, and the keypad zoom keys.
#include "platform/windowscolour.h"
#include "platform/clock.h"
#include "workstation/app/views/citymap.h"

#include "workstation/app/views/mappaintbox.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Tooltip durations in milliseconds. 86400000 is 24 hours, so the hint on an object stays up as
// long as the mouse rests there; 2500 is 2.5 seconds, set over empty map.
constexpr int kHintPauseOnObject = 86400000;
constexpr int kHintPause = 2500;

} // namespace

// Goes through the object list in row order, so the order of the rows decides which of several
// overlapping objects comes first. At most kCapacity records are returned, or one with firstOnly.
// An object that the list does not show cannot be hit, and without a loaded map the result is
// empty.
std::vector<int> CityMap::recordsAt(const QPoint &at, bool firstOnly) const
{
    std::vector<int> found;
    if (!map_.loaded())
        return found;
    const int q = map_.q();
    for (int record : listedRecords()) {
        // The marker's pixel depends on the zoom value q, so the test must use the current step,
        // the same scale that `at` is measured in.
        if (!views::markerHit(views::markerPixel(state_.meters.shown[size_t(record)], q), at))
            continue;
        found.push_back(record);
        if (firstOnly || int(found.size()) == views::MapHitList::kCapacity)
            break;
    }
    return found;
}

QString CityMap::hintFor(const std::vector<int> &records) const
{
    QString hint;
    for (int record : records) {
        if (!hint.isEmpty())
            hint += QStringLiteral("\n\n");
        hint += views::mapHintBlock(state_.meters.shown[size_t(record)]);
    }
    return hint;
}

// The position is stored before the drag check, because openMenuOnMap compares against it. While
// dragging, the method only scrolls and leaves hits_ and the hints as they were.
void CityMap::mouseMoveOnMap(const QPoint &at)
{
    MapMouseX = at.x();
    MapMouseY = at.y();
    if (MapDragging) {
        paintBox_->setCursor(Qt::ClosedHandCursor);
        QScrollBar *h = scrollBox_->horizontalScrollBar();
        QScrollBar *v = scrollBox_->verticalScrollBar();
        // The paint box moves with the scrolling, so the grabbed point returns under the mouse and
        // the start point needs no update. With a start of 100 and the mouse at 90, dx is 10; a
        // bar at 200 goes to 210, and the mouse is over paint-box x 100 again.
        const int dx = MapDragStartX - at.x();
        const int dy = MapDragStartY - at.y();
        h->setValue(h->value() + dx);
        v->setValue(v->value() + dy);
        return;
    }
    const std::vector<int> found = recordsAt(at, false);
    // Must run before the early return as well: clicks, double clicks and the context menu decide
    // by hits_, and would otherwise act on the object the mouse has left.
    hits_.rebuild(found);
    if (found.empty()) {
        hoverMarker_->hide();
        paintBox_->setToolTipDuration(kHintPause);
        paintBox_->setCursor(Qt::CrossCursor);
        paintBox_->setToolTip(QString());
        return;
    }
    paintBox_->setCursor(Qt::PointingHandCursor);
    paintBox_->setToolTipDuration(kHintPauseOnObject);
    const QString hint = hintFor(found);
    DrawSelectedMarker(hits_.current());
    hoverMarker_->show();
    // The marker lies on top of the paint box at the object, so both carry the same hint,
    // whichever of them the mouse is over.
    hoverMarker_->setToolTip(hint);
    paintBox_->setToolTip(hint);
}

void CityMap::mouseMoveOnPin(const QPoint &at)
{
    // `at` is relative to the picture, and the picture's position is relative to the visible area.
    // With `at` x 3, the picture at x 50 and the bar at 200, the map x is 253.
    const QPoint onMap = at + selectedPin_->pos() + QPoint(scrollBox_->horizontalScrollBar()->value(),
                                                      scrollBox_->verticalScrollBar()->value());
    MapMouseX = onMap.x();
    MapMouseY = onMap.y();
    // Over the picture only the first object counts, so hits_ receives at most one record and the
    // hint has a single block.
    const std::vector<int> found = recordsAt(onMap, true);
    hits_.rebuild(found);
    if (found.empty()) {
        hoverMarker_->hide();
        selectedPin_->setCursor(Qt::CrossCursor);
        selectedPin_->setToolTip(QString());
        return;
    }
    selectedPin_->setCursor(Qt::PointingHandCursor);
    selectedPin_->setToolTipDuration(kHintPauseOnObject);
    selectedPin_->setToolTip(hintFor(found));
    DrawSelectedMarker(hits_.current());
    hoverMarker_->show();
}

// Paints the hover marker in the object's state colour and moves it there. A record outside the
// meter list leaves the marker unchanged. Showing the marker is left to the caller.
void CityMap::DrawSelectedMarker(int record)
{
    if (!state_.meters.validIndex(record))
        return;
    const ws::MeterState &m = state_.meters.shown[size_t(record)];
    // Set before followObjects, which places the marker by this record.
    markerRecord_ = record;
    followObjects();
    QPixmap marker(14, 14);
    marker.fill(Qt::transparent);
    QPainter p(&marker);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // The one-pixel pen adds to the rectangle, so 13 becomes 14 pixels and fills the pixmap. The
    // inner disc covers pixels 2 to 11, which leaves two pixels of rim on each side.
    p.drawEllipse(QRect(0, 0, 13, 13));
    p.setBrush(wincolour::toQColor(m.StateColour));
    p.drawEllipse(QRect(2, 2, 9, 9));
    p.end();
    hoverMarker_->setPixmap(marker);
    hoverMarker_->raise();
}

// Advances before selecting, so repeated clicks on one spot step through the objects stacked
// there. The marker is redrawn because the next object may have another colour and place.
void CityMap::clickOnMap()
{
    if (hits_.current() == -1)
        return;
    hits_.advance();
    SelectObjectByNumber(hits_.current());
    DrawSelectedMarker(hits_.current());
}

// Only a double click on empty map switches the width; over an object it does nothing here.
void CityMap::doubleClickOnMap()
{
    if (hits_.current() == -1)
        SizeFullExecute();
}

void CityMap::openMenuOnMap(const QPoint &at)
{
    // The menu acts where it was opened, also when no move reached that point first.
    if (at != mapMouse() && !MapDragging)
        mouseMoveOnMap(at);
    if (w_.popupFromMap)
        w_.popupFromMap();
    QMenu *menu = mapMenu_;
    // The object is selected before its menu is fetched, so the menu's commands find it as the
    // selected one. Without an objectMenu callback no menu opens, not even the map's.
    if (hits_.current() != -1) {
        SelectObjectByNumber(hits_.current());
        menu = w_.objectMenu ? w_.objectMenu() : nullptr;
    }
    if (menu && !menu->isEmpty())
        menu->popup(paintBox_->mapToGlobal(at));
}

void CityMap::SelectObjectByNumber(int record)
{
    if (w_.selectObject)
        w_.selectObject(record);
}

// The start point is set before MapDragging, since mouseMoveOnMap uses it as soon as the flag is
// on. The monitoring callback must be present: it is called without a test.
void CityMap::startDrag(const QPoint &at)
{
    MapDragStartX = at.x();
    MapDragStartY = at.y();
    MapDragging = true;
    paintBox_->setCursor(Qt::ClosedHandCursor);
    pumpPendingEvents();   // the change drawn before the pause; no user input
    ws::MonitoringSeam &monitoring = w_.monitoring();
    if (monitoring.isRunning()) {
        monitoring.PauseMonitoring();
        // Remembers that this drag did the pausing, so endDrag does not start monitoring that was
        // already off.
        DragPausedMonitoring = true;
    }
}

// Applies the last piece of movement since the latest mouse move, then leaves drag mode. A release
// without a started drag changes nothing.
void CityMap::endDrag(const QPoint &at)
{
    if (!MapDragging)
        return;
    QScrollBar *h = scrollBox_->horizontalScrollBar();
    QScrollBar *v = scrollBox_->verticalScrollBar();
    h->setValue(h->value() + MapDragStartX - at.x());
    v->setValue(v->value() + MapDragStartY - at.y());
    MapDragging = false;
    paintBox_->setCursor(Qt::CrossCursor);
    paintBox_->update();
    if (DragPausedMonitoring) {
        DragPausedMonitoring = false;
        w_.monitoring().resumeMonitoring(true);
    }
}

// Returning true consumes the event. The picture and the hover marker cover the map, so their
// mouse events are turned into map actions here.
bool CityMap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == selectedPin_ || watched == hoverMarker_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            if (watched == selectedPin_)
                mouseMoveOnPin(static_cast<QMouseEvent *>(event)->position().toPoint());
            return false;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                clickOnMap();
            return true;
        case QEvent::MouseButtonDblClick:
            if (watched == selectedPin_)
                doubleClickOnMap();
            return true;
        case QEvent::ContextMenu:
            // The hover marker stands over the object the mouse is on: its right click
            // is the map's, at that point.
            openMenuOnMap(static_cast<QWidget *>(watched)->pos() + static_cast<QContextMenuEvent *>(event)->pos() +
                          QPoint(scrollBox_->horizontalScrollBar()->value(), scrollBox_->verticalScrollBar()->value()));
            return true;
        default:
            return false;
        }
    }
    if (watched == scrollBox_ && positionsPending_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        // Deferred until the current event has been handled, so that the scroll box has taken its
        // new size. Several show and resize events can queue several calls, hence the second test
        // of positionsPending_.
        QTimer::singleShot(0, this, [this] {
            if (positionsPending_)
                setScrollPositions(pendingH_, pendingV_);
        });
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // FormKeyDown: the keypad's minus and plus zoom while the map view is shown.
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        QAction *mapShow = actions_.mapView;
        // The keypad modifier leaves plus and minus of the main keyboard free for typing, and the
        // window test keeps keys pressed in other windows from zooming the map.
        if (widget && widget->window() == w_.form && (key->modifiers() & Qt::KeypadModifier) && mapShow &&
            mapShow->isChecked() && (key->key() == Qt::Key_Minus || key->key() == Qt::Key_Plus)) {
            if (key->key() == Qt::Key_Minus)
                ZoomoutExecute();
            else
                ZoominExecute();
            return true;
        }
    }
    return false;
}
