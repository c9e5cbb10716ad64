// The city map: loading, zoom, painting and the map's views and actions. The mouse
// handling is citymap_mouse.cpp.
#include "workstation/app/views/citymap.h"
#include "platform/clock.h"

#include "platform/prompter.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/app/views/mappaintbox.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"
#include "workstation/views/mapcommand.h"
#include "workstation/views/mappainter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Serves both as the title of messages at program start and as the first line of messages that go
// on to name the file.
const QString kMapError = QStringLiteral("Ошибка загрузки карты");

// The selected-object picture: a pin, 27 × 36 pixels.
QPixmap selectedObjectPicture()
{
    QPixmap pin(27, 36);
    pin.fill(Qt::transparent);
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    // The tip is at the middle of the bottom edge. The head is drawn after the triangle and covers
    // its upper side, so the two read as one shape.
    const QPoint tip[] = {{13, 35}, {4, 16}, {22, 16}};
    p.drawPolygon(tip, 3);
    p.drawEllipse(QRect(3, 1, 20, 20));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(9, 7, 8, 8));
    return pin;
}

} // namespace

// The base class is initialised first, so window.form is read before the last initialiser moves
// the structure into w_.
CityMap::CityMap(ws::WorkstationState &state, ws::ViewsSeam &views, Window window)
    : QObject(window.form), state_(state), list_(views), w_(std::move(window))
{
    scrollBox_ = new QScrollArea(w_.pageMap);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    // The paint box keeps the size of the map and the scroll bars follow it. With resizing on, the
    // scroll area would stretch the box to the viewport.
    scrollBox_->setWidgetResizable(false);
    scrollBox_->setBackgroundRole(QPalette::Window);
    paintBox_ = new MapPaintBox;
    paintBox_->setObjectName(QStringLiteral("PaintBox1"));
    // Empty and hidden until afterLoad() shows it with a map in it.
    paintBox_->resize(0, 0);
    paintBox_->hide();
    scrollBox_->setWidget(paintBox_);
    // A layout constructed with a widget installs itself there, so the lines below can rely on the
    // page having one.
    if (!w_.pageMap->layout())
        new QVBoxLayout(w_.pageMap);
    w_.pageMap->layout()->setContentsMargins(0, 0, 0, 0);
    w_.pageMap->layout()->addWidget(scrollBox_);

    selectedPin_ = new QLabel(scrollBox_->viewport());
    selectedPin_->setObjectName(QStringLiteral("Image2"));
    selectedPin_->setPixmap(selectedObjectPicture());
    selectedPin_->resize(27, 36);
    selectedPin_->setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, the label would report mouse moves only while a button is held.
    selectedPin_->setMouseTracking(true);
    selectedPin_->hide();
    selectedPin_->installEventFilter(this);
    hoverMarker_ = new QLabel(scrollBox_->viewport());
    hoverMarker_->setObjectName(QStringLiteral("Image3"));
    hoverMarker_->resize(14, 14);
    hoverMarker_->setAttribute(Qt::WA_TranslucentBackground);
    hoverMarker_->setCursor(Qt::PointingHandCursor);
    hoverMarker_->hide();
    hoverMarker_->installEventFilter(this);

    // The set of actions is copied. Single actions may be null, so each use in this file tests the
    // pointer first.
    if (w_.actions)
        actions_ = *w_.actions;
    mapMenu_ = new QMenu(w_.form);
    mapMenu_->setObjectName(QStringLiteral("PopupMenu2"));
    for (QAction *a : {actions_.moveObject, actions_.addObject})
        if (a)
            mapMenu_->addAction(a);

    paintBox_->onPaint = [this](QPainter &p) { paint(p); };
    paintBox_->onMouseMove = [this](const QPoint &at) { mouseMoveOnMap(at); };
    // The box passes the keyboard modifiers too; dragging does not use them.
    paintBox_->onMouseDown = [this](const QPoint &at, Qt::KeyboardModifiers) { startDrag(at); };
    paintBox_->onMouseUp = [this](const QPoint &at) { endDrag(at); };
    paintBox_->onClick = [this] { clickOnMap(); };
    paintBox_->onDoubleClick = [this] { doubleClickOnMap(); };
    paintBox_->onContextPopup = [this](const QPoint &at) { openMenuOnMap(at); };

    // Links an action to its handler and passes over actions the window does not have. It uses
    // triggered(), so setChecked() calls elsewhere in this class do not run the handlers.
    const auto connectAction = [this](QAction *a, void (CityMap::*handler)()) {
        if (a)
            connect(a, &QAction::triggered, this, handler);
    };
    connectAction(actions_.openMap, &CityMap::OpenMapExecute);
    connectAction(actions_.zoomIn, &CityMap::ZoominExecute);
    connectAction(actions_.zoomOut, &CityMap::ZoomoutExecute);
    connectAction(actions_.showOnMap, &CityMap::ShowExecute);
    connectAction(actions_.fullWidth, &CityMap::SizeFullExecute);
    connectAction(actions_.moveObject, &CityMap::MoveExecute);
    if (actions_.moveObject)
        actions_.moveObject->setEnabled(false);   // until an object editor is there

    // Held in a replaceable function, so the file can be chosen without the dialog.
    // OpenMapExecute() treats an unset function like a cancelled choice.
    chooseMapFile = [this] {
        return filedialogs::openFileName(w_.form, QStringLiteral("Загрузить карту"), state_.programDir,
                                         QStringLiteral("Карта (*.dvp);;Карта (*.dir)"));
    };
    scrollBox_->installEventFilter(this);
    // A filter on the application sees the events of all its objects, not just those of the map,
    // so eventFilter() has to sort out what concerns it.
    qApp->installEventFilter(this);
    // The pictures lie over the scroll box, not on the map: they move when it scrolls.
    for (QScrollBar *bar : {scrollBox_->horizontalScrollBar(), scrollBox_->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &CityMap::followObjects);
}

CityMap::~CityMap()
{
    // Taken off before the members are destroyed, so that no application event reaches a
    // half-destroyed map.
    qApp->removeEventFilter(this);
}

// ---- loading ----

void CityMap::LoadMap(const QString &mapCommand)
{
    // The command holds a map path and may also ask for the exchange to be started; the second
    // part is acted on only after the map has loaded.
    const views::MapCommand command = views::parseMapCommand(mapCommand);
    const QString path = ws::resolveModulePath(state_.programDir, command.path);
    QFile probe(path);
    // The empty path is tested first, so no open is tried without a name. In that case there is no
    // system error text, and the general one is shown.
    if (path.isEmpty() || !probe.open(QIODevice::ReadOnly)) {
        prompter().message(kMapError, path.isEmpty() ? kMapError : probe.errorString(), Prompter::Critical);
        return;
    }
    probe.close();
    // Done before loading because afterLoad() triggers the monitoring action.
    enableMapActions(true);
    bool loaded = false;
    if (path.endsWith(QLatin1String(".dvp")))
        loaded = loadVector(path, true);
    else if (path.endsWith(QLatin1String(".dir")))
        loaded = loadRaster(path, true);
    else
        prompter().message(kMapError, kMapError + QStringLiteral("\n") + QDir::toNativeSeparators(path),
                           Prompter::Critical);
    if (!loaded)
        return;
    afterLoad();
    // setChecked() does not emit triggered(), so restoring the saved state does not run
    // ShowExecute().
    if (QAction *show = actions_.showOnMap)
        show->setChecked(state_.settings.buttons.Show);
    if (command.startExchange() && w_.startExchange)
        w_.startExchange();
}

// Reads the index first and replaces the current map only when that succeeded, so a bad file
// leaves the old map as it was. With atStart the message gets a title and the critical icon.
bool CityMap::loadVector(const QString &path, bool atStart)
{
    auto file = std::make_unique<QFile>(path);
    views::VectorMapIndexResult index;
    if (file->open(QIODevice::ReadOnly))
        index = views::readVectorMapIndex(*file);
    // One test for two failures: a file that did not open and a file whose index is wrong. Inside,
    // isOpen() decides which text is shown.
    if (!index.ok) {
        prompter().message(atStart ? kMapError : QString(),
                           file->isOpen() ? kMapError + QStringLiteral("\n") + QDir::toNativeSeparators(path)
                                          : file->errorString(),
                           atStart ? Prompter::Critical : Prompter::NoIcon);
        return false;
    }
    map_.release();
    map_.index = index.index;
    // The map takes over the open file, because the drawing is read from it later; it must not be
    // closed here.
    map_.vectorFile = std::move(file);
    // Only the first index.steps entries of the index's list are in use: with 3 steps, three zoom
    // values are taken.
    map_.ZoomValues.assign(index.index.zoomValues.begin(), index.index.zoomValues.begin() + index.index.steps);
    const ws::MapSection &m = state_.settings.map;
    // Asked for only after the zoom values are in, since the number of steps limits the choice.
    // The saved scale is handed over with FlagMap, which also decides below whether the saved
    // scroll positions are used.
    map_.ZoomIndex = views::startZoomIndex(map_.stepCount(), m.FlagMap, m.Scale);
    map_.MapKind = views::VectorMap;
    // The box must have its new size before the scroll positions are set, because the ranges of
    // the scroll bars come from it.
    fitPaintBox();
    setScrollPositions(m.FlagMap ? m.HorzPos : 0, m.FlagMap ? m.VertPos : 0);
    return true;
}

bool CityMap::loadRaster(const QString &path, bool atStart)
{
    QFile file(path);
    views::RasterMapList list;
    if (file.open(QIODevice::ReadOnly))
        list = views::parseRasterMapList(file.readAll());
    const QString where = kMapError + QStringLiteral("\n") + QDir::toNativeSeparators(path);
    if (!list.ok) {
        prompter().message(atStart ? kMapError : QString(), file.isOpen() ? where : file.errorString(),
                           atStart ? Prompter::Critical : Prompter::NoIcon);
        return false;
    }
    // A scratch state used to work out the first step while the old map is still whole; its fields
    // are copied over after the release.
    views::MapState next;
    next.MapPath = QFileInfo(path).absolutePath() + QLatin1Char('/');
    next.rasterNames = list.names;
    next.ZoomValues = list.zoomValues;
    const ws::MapSection &m = state_.settings.map;
    const int step = views::startZoomIndex(next.stepCount(), m.FlagMap, m.Scale);
    map_.release();
    map_.MapPath = next.MapPath;
    map_.rasterNames = next.rasterNames;
    map_.ZoomValues = next.ZoomValues;
    map_.MapKind = views::RasterMap;
    QString error;
    // By now the old map has been released, so a missing picture leaves no map at all, while a
    // list that cannot be parsed leaves the old one in place.
    if (!loadRasterStep(step, error)) {
        map_.release();
        prompter().message(atStart ? kMapError : QString(), error, atStart ? Prompter::Critical : Prompter::NoIcon);
        return false;
    }
    map_.ZoomIndex = step;
    fitPaintBox();
    setScrollPositions(m.FlagMap ? m.HorzPos : 0, m.FlagMap ? m.VertPos : 0);
    return true;
}

// Loads the picture of one zoom step into the map. The step must be a valid index into
// rasterNames, which setZoomStep() checks for later changes. On failure the previous bitmap is
// kept and the text is left to the caller to show.
bool CityMap::loadRasterStep(int step, QString &error)
{
    // Names in the list may use backslashes: "plan\a.bmp" becomes "plan/a.bmp" after MapPath. The
    // name is copied first, since replace() changes the string it is called on.
    const QString file = map_.MapPath + QString(map_.rasterNames[step]).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        error = probe.errorString() + QStringLiteral("\n") + QDir::toNativeSeparators(file);
        return false;
    }
    QImage bitmap;
    // Reads from the file opened above and finds the format from the content. Opening and decoding
    // are separate steps so that a missing file and an unreadable picture get different messages.
    if (!bitmap.load(&probe, nullptr)) {
        error = kMapError + QStringLiteral("\n") + QDir::toNativeSeparators(file);
        return false;
    }
    map_.bitmap = bitmap;
    return true;
}

void CityMap::afterLoad()
{
    paintBox_->show();
    paintBox_->update();
    QAction *goMntr = actions_.monitoring;
    // trigger() toggles the action, so it is called only when monitoring is off; otherwise loading
    // a map would stop it.
    if (goMntr && !goMntr->isChecked())
        goMntr->trigger();
    for (QAction *a : {actions_.zoomIn, actions_.zoomOut, actions_.fullWidth, actions_.showOnMap})
        if (a)
            a->setEnabled(true);
}

void CityMap::enableMapActions(bool on)
{
    for (QAction *a : {actions_.monitoring, actions_.switchedOff})
        if (a)
            a->setEnabled(on);
}

// Call this after each change of the zoom step or the map: it fits the box to the new range and
// moves the pin and the hover marker, whose places depend on the scale.
void CityMap::fitPaintBox()
{
    paintBox_->resize(map_.rangeX(), map_.rangeY());
    followObjects();
}

// Sets the scroll bars and remembers the wish if they could not follow. A bar whose range is still
// 0 to 0 turns 300 into 0, so the values differ and the positions stay pending.
void CityMap::setScrollPositions(int h, int v)
{
    pendingH_ = h;
    pendingV_ = v;
    positionsPending_ = true;
    scrollBox_->horizontalScrollBar()->setValue(h);
    scrollBox_->verticalScrollBar()->setValue(v);
    // A scroll box not shown yet has no ranges: the positions wait for its first layout.
    if (scrollBox_->horizontalScrollBar()->value() == h && scrollBox_->verticalScrollBar()->value() == v)
        positionsPending_ = false;
}

void CityMap::OpenMapExecute()
{
    if (map_.MapKind != views::NoMap) {
        QString question = QStringLiteral("Карта уже открыта. Загрузить новую ?");
        if (map_.MapKind >= views::VectorMapAfterSwitch) {
            // The kinds from VectorMapAfterSwitch on lie two above the ordinary ones. Subtracting
            // 2 brings the ordinary kind back, so the question about the new database is asked
            // once, whatever the answer.
            map_.MapKind -= 2;
            question = QStringLiteral("Открыта новая база данных. Перезагрузить карту ?");
        }
        if (prompter().message(ws::kApplicationTitle, question, Prompter::Question, Prompter::YesNo) != Prompter::Yes)
            return;
    }
    QAction *goMntr = actions_.monitoring;
    // Monitoring is switched off while the map is exchanged; afterLoad() switches it on again once
    // a new map is there.
    if (goMntr && goMntr->isChecked()) {
        paintBox_->hide();
        pumpPendingEvents();   // the change drawn before the pause; no user input
        goMntr->trigger();
    }
    map_.release();
    const QString chosen = chooseMapFile ? chooseMapFile() : QString();
    bool loaded = false;
    if (!chosen.isEmpty()) {
        enableMapActions(true);
        if (chosen.endsWith(QLatin1String(".dvp")))
            loaded = loadVector(chosen, false);
        else if (chosen.endsWith(QLatin1String(".dir")))
            loaded = loadRaster(chosen, false);
        else
            prompter().message(QString(), kMapError + QStringLiteral("\n") + QDir::toNativeSeparators(chosen));
    }
    // Three cases meet here: no file chosen, an ending that is not known, and a load that failed.
    if (!loaded) {
        // Cancelled, or nothing could be loaded: no map is drawn or zoomed any more.
        clearMapView();
        return;
    }
    afterLoad();
    // Remembered only after a successful load, so a failed choice does not replace the path in the
    // settings.
    state_.settings.names.Map = chosen;
}

void CityMap::clearMapView()
{
    map_.release();
    paintBox_->update();
    paintBox_->hide();
    selectedPin_->hide();
    hoverMarker_->hide();
    // -1 stands for no record; followObjects() then leaves the pin and the marker alone.
    pinRecord_ = markerRecord_ = -1;
    for (QAction *a : {actions_.zoomIn, actions_.zoomOut, actions_.fullWidth, actions_.showOnMap})
        if (a)
            a->setEnabled(false);
    enableMapActions(false);
}

// ---- zoom ----

void CityMap::ZoominExecute()
{
    // Zooming in lowers the index and 0 is the last step inwards. When it is reached the map
    // stays, but the selected object is still centred below.
    if (map_.loaded() && map_.ZoomIndex > 0)
        zoomTo(map_.ZoomIndex - 1);
    if (QAction *show = actions_.showOnMap; show && show->isChecked()) {
        // A request for one centring, set before the list is asked to show the current object;
        // placeSelectedObject() carries it out and clears it.
        CentreOnSelection = true;
        list_.ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
    }
}

void CityMap::ZoomoutExecute()
{
    // The upper end of the same range: with 4 steps the index stops at 3.
    if (map_.loaded() && map_.ZoomIndex < map_.stepCount() - 1)
        zoomTo(map_.ZoomIndex + 1);
    if (QAction *show = actions_.showOnMap; show && show->isChecked()) {
        CentreOnSelection = true;
        list_.ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
    }
}

void CityMap::zoomTo(int step)
{
    // The old ranges have to be taken before the step changes, because keptCentre() compares them
    // with the new ones to keep the same place in the middle.
    const int rx = map_.rangeX();
    const int ry = map_.rangeY();
    if (!setZoomStep(step))
        return;
    // Resized before the positions are set, so that the scroll bars already have the ranges of the
    // new step.
    fitPaintBox();
    paintBox_->update();
    const QPoint keep = keptCentre(scrollBox_, rx, ry, QSize(map_.rangeX(), map_.rangeY()));
    setScrollPositions(keep.x(), keep.y());
}

bool CityMap::setZoomStep(int step)
{
    if (!map_.loaded() || step < 0 || step >= map_.stepCount())
        return false;
    // Raster maps have a picture for each step, which must load before the index changes; vector
    // maps need no file change here.
    if (map_.MapKind == views::RasterMap) {
        QString error;
        if (!loadRasterStep(step, error)) {
            // The old step stays, so markers and picked points keep their scale.
            prompter().message(QString(), error);
            return false;
        }
    }
    map_.ZoomIndex = step;
    return true;
}

// ---- painting ----

void CityMap::repaintMap()
{
    paintBox_->update();
}

void CityMap::DrawMapObjects()
{
    followObjects();   // an object may have been moved
    paintBox_->update();
}

void CityMap::paint(QPainter &painter)
{
    // While the table view is on, nothing is drawn, not even the grey background.
    if (QAction *table = actions_.tableView; table && table->isChecked())
        return;
    if (map_.MapKind == views::VectorMap) {
        painter.fillRect(paintBox_->rect(), Qt::white);
        // A fault met while drawing is turned into a text and shown after the paint has ended.
        reportMapFault(views::takeFaultMessage(map_, views::paintVectorStep(map_, painter)));
    } else if (map_.MapKind == views::RasterMap && !map_.bitmap.isNull()) {
        painter.drawImage(0, 0, map_.bitmap);
    } else {
        // Reached without a map, and also for a raster map whose bitmap is empty.
        painter.fillRect(paintBox_->rect(), QColor(0xC0, 0xC0, 0xC0));
    }
    if (QAction *show = actions_.showOnMap; show && show->isChecked() && state_.meters.validIndex(pinRecord_))
        selectedPin_->show();
    // During a drag only the map itself is drawn and the objects are left out until it ends.
    if (MapDragging)
        return;
    const views::MapRegisters &r = map_.registers;
    painter.setPen(QPen(r.penColour, 1, r.penDotted ? Qt::DotLine : Qt::SolidLine));
    // The list of hits is handed over only while the hover marker is visible; otherwise a null
    // pointer tells the drawing that no hits are wanted.
    views::drawMapObjects(painter, state_.meters.shown, listedRecords(), markerStyles(), map_.q(),
                          hoverMarker_->isVisible() ? &hits_ : nullptr);
}

void CityMap::reportMapFault(const QString &message)
{
    // Never from inside a paint: the box would paint the map again under it.
    if (!message.isEmpty())
        QTimer::singleShot(0, this, [message] { prompter().message(QString(), message); });
}

std::array<views::MarkerStyle, 5> CityMap::markerStyles() const
{
    std::array<views::MarkerStyle, 5> styles;
    const ws::MapSection &m = state_.settings.map;
    // One style for each of the five entries in the settings: the colour as it is, and the size
    // reduced to yes or no, any value other than 0 meaning yes.
    for (size_t n = 0; n < styles.size(); ++n)
        styles[n] = {m.SchColor[n], m.SchSize[n] != 0};
    return styles;
}

std::vector<int> CityMap::listedRecords() const
{
    std::vector<int> records = w_.listedRecords ? w_.listedRecords() : std::vector<int>();
    // Records that are no valid index are dropped and the order of the rest is kept: with 3
    // meters, {0, 7, 2} becomes {0, 2}. The drawing can then index the meters without a check.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [this](int r) { return !state_.meters.validIndex(r); }),
                  records.end());
    return records;
}

// ---- views and actions ----

void CityMap::showMapView()
{
    for (QAction *a : {actions_.heatSystems, actions_.zoomIn, actions_.zoomOut, actions_.fullWidth, actions_.showOnMap})
        if (a)
            a->setEnabled(true);
    QAction *sizeFull = actions_.fullWidth;
    // Width 0 gives the map the whole window; otherwise the list gets its saved width back.
    if (w_.setListPanelWidth)
        w_.setListPanelWidth(sizeFull && sizeFull->isChecked() ? 0 : state_.settings.splitters.WdthP1);
}

void CityMap::ShowExecute()
{
    // The action has toggled itself already.
    QAction *show = actions_.showOnMap;
    if (!show || !show->isChecked()) {
        selectedPin_->hide();
        return;
    }
    DrawMapObjects();
    CentreOnSelection = true;
    list_.ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
}

void CityMap::SizeFullExecute()
{
    QAction *sizeFull = actions_.fullWidth;
    if (!sizeFull)
        return;
    // Reached from the action (already toggled) or from a double click (not toggled).
    const bool fromAction = sender() == sizeFull;
    // Gives the state before the request. From the action, a button that is now checked was not
    // full before; from a double click, an unchecked button means the same. Both then go to full
    // width.
    const bool wasFull = fromAction ? !sizeFull->isChecked() : sizeFull->isChecked();
    if (wasFull) {
        // Changing the check this way does not emit triggered(), so the method does not call
        // itself.
        sizeFull->setChecked(false);
        if (w_.setListPanelWidth)
            w_.setListPanelWidth(state_.settings.splitters.WdthP1);
    } else {
        sizeFull->setChecked(true);
        // The first zoom step, centred as a zoom in keeps it.
        if (map_.loaded() && map_.ZoomIndex != 0)
            zoomTo(0);
        if (w_.setListPanelWidth)
            w_.setListPanelWidth(0);
    }
    CentreOnSelection = true;
    list_.ShowCurrentObject(1, state_.settings.table.SlctRow, 0);
}

void CityMap::MoveExecute()
{
    if (!rdctDb_)
        return;
    // The mouse position in map pixels times q() gives map coordinates, which do not depend on the
    // zoom step. Stored before the editor opens, since the mouse moves on after that.
    MapPickX = map_.q() * MapMouseX;
    MapPickY = map_.q() * MapMouseY;
    // True only while the editor call runs, so the editor can tell a move from an ordinary
    // opening.
    MovingObject = true;
    rdctDb_();
    MovingObject = false;
}

void CityMap::setObjectEditor(std::function<void()> rdctDb)
{
    rdctDb_ = std::move(rdctDb);
    // An empty function is allowed and switches the move action off again.
    if (actions_.moveObject)
        actions_.moveObject->setEnabled(bool(rdctDb_));
}

void CityMap::placeSelectedObject(int record)
{
    // With no valid selection the pin is hidden and forgotten, so that followObjects() and paint()
    // do not bring it back.
    if (!state_.meters.validIndex(record)) {
        pinRecord_ = -1;
        selectedPin_->hide();
        return;
    }
    QAction *show = actions_.showOnMap;
    // Leaves before CentreOnSelection is touched, so the request for centring stays open until the
    // pin can be shown.
    if (!show || !show->isChecked() || !map_.loaded())
        return;
    pinRecord_ = record;
    if (CentreOnSelection) {
        CentreOnSelection = false;
        const QPoint at = views::markerPixel(state_.meters.shown[size_t(record)], map_.q());
        const QSize view = scrollBox_->viewport()->size();
        // Puts the object in the middle of the view: a marker at x = 900 in a view 600 wide gives
        // a scroll position of 900 - 300 = 600.
        setScrollPositions(at.x() - view.width() / 2, at.y() - view.height() / 2);
    }
    // Called directly because the scroll bars report only changes: if the position stayed the
    // same, the pin would not have moved to the new record.
    followObjects();
    selectedPin_->show();
    selectedPin_->raise();
}

// Turns the place on the map into a place in the visible part: x = 900 scrolled by 600 gives 300.
// It does not check the record, so callers have to.
QPoint CityMap::onViewport(int record) const
{
    return views::markerPixel(state_.meters.shown[size_t(record)], map_.q())
           - QPoint(scrollBox_->horizontalScrollBar()->value(), scrollBox_->verticalScrollBar()->value());
}

void CityMap::followObjects()
{
    if (!map_.loaded())
        return;
    if (state_.meters.validIndex(pinRecord_)) {
        const QPoint at = onViewport(pinRecord_);
        // Half of the width of 27 centres the pin on the object. Its top lies 8 pixels below the
        // point, just clear of the 14-pixel hover marker around it.
        selectedPin_->move(at.x() - selectedPin_->width() / 2, at.y() + 8);
    }
    if (state_.meters.validIndex(markerRecord_)) {
        const QPoint at = onViewport(markerRecord_);
        hoverMarker_->move(at.x() - 7, at.y() - 7);
    }
}

// ---- close ----

void CityMap::storeSettings(ws::WorkstationSettings &s) const
{
    s.map.mapLoadedAtClose = map_.MapKind > 0;
    s.map.Scale = map_.ZoomIndex;
    // Positions the scroll bars have not taken yet are saved as wished; reading the bars would
    // store the values they were cut to, and the saved view would be lost.
    s.map.HorzPos = positionsPending_ ? pendingH_ : scrollBox_->horizontalScrollBar()->value();
    s.map.VertPos = positionsPending_ ? pendingV_ : scrollBox_->verticalScrollBar()->value();
}

// Gives up only the map data. Unlike clearMapView(), it leaves the widgets and the actions as they
// are.
void CityMap::releaseMap()
{
    map_.release();
}
