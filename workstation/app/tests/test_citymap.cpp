// The city map in the main window: raster and vector maps from the settings, the
// keypad zoom, the position kept over a restart, refused maps, and the object
// markers, hints, click cycling, context menu and dragging over real monitoring.
#include "operatormouse.h"
#include "installation.h"
#include "platform/inifile.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/windowscolour.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/locationpicker.h"
#include "workstation/app/views/mappaintbox.h"
#include "workstation/core/seams/views.h"
#include "workstation/views/mapobjects.h"
#include "workstation/views/tests/dvpfixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

namespace {

// Adds to the installation fixture the helpers that write objects into its database, press keypad
// keys and wait for monitoring. Objects are added before the main window is built, so its first
// monitoring pass already finds them.
struct CityMapTest : InstallationTest {
    // One object takes rows in three tables: the list entry with its map coordinates, a state row
    // and a counter row. The house is fixed at '1', which is why hints read "Садовая 1 № 101".
    // Coordinates are in map units, not pixels; the view divides them by q().
    void addObject(const QString &street, int number, int x, int y, const QString &group = QString())
    {
        // A connection with its own name is used, apart from the workstation's. The inner block
        // destroys the database and query handles before the connection is closed, as Qt requires
        // when a connection is removed.
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "objects").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("objects", false);
            QSqlQuery q(db);
            q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", "
                      "\"Координата X\", \"Координата Y\", \"Группа\") VALUES (?, '1', 1, ?, '0', ?, ?, ?)");
            q.addBindValue(street);
            q.addBindValue(number);
            q.addBindValue(x);
            q.addBindValue(y);
            q.addBindValue(group);
            ASSERT_TRUE(q.exec());
            QSqlQuery s(db);
            // max("Код_сч") stands for the row inserted just above, so these two statements must
            // follow that insert and precede the next object's.
            ASSERT_TRUE(s.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT max(\"Код_сч\"), 1 FROM \"Список_счетчиков\""));
            ASSERT_TRUE(s.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT max(\"Код_сч\"), 1 FROM \"Список_счетчиков\""));
        }
        dispatcherdb::close("objects");
    }

    // Sends the key straight to the window, so the result does not depend on which widget has the
    // focus. The keypad modifier is what distinguishes these keys from the plus and minus of the
    // main keyboard.
    static void keypad(QWidget &w, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier);
        QApplication::sendEvent(&w, &press);
    }

    // Waits for a monitoring pass and the refresh after it (the list rows carry records).
    static bool listed(MainWindow &w, int count)
    {
        return pumpUntil([&] {
            int rows = 0;
            // Rows count from 1, and a row counts when its column 1 holds a record number. Group
            // rows leave that cell empty. The loop looks at rows 1 to 99, so the helper suits
            // small lists.
            for (int r = 1; r < 100; ++r)
                rows += !w.views().objectListCell(Cell{r, 1}).isEmpty();
            return w.state().MonitorPassDone && rows == count;
        });
    }

    // Counts the messages that contain the text, so a test can demand exactly one, or none.
    static int messagesWith(const ScriptedPrompter &p, const QString &text)
    {
        int n = 0;
        for (const QString &t : p.askedTexts())
            n += t.contains(text);
        return n;
    }
};

} // namespace

TEST_F(CityMapTest, RasterMapFromTheSettingsSwitchesMonitoringOnAndTheKeypadZooms)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    CityMap &map = w.cityMap();
    // The kinds seen in these tests are 0 for no map, 1 for a vector drawing (.dvp) and 2 for a
    // list of bitmaps (.dir).
    EXPECT_EQ(map.mapKind(), 2);
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    EXPECT_EQ(map.mapState().ZoomIndex, 1);   // no map shown at the last close: the last step
    // Step 1 is the small bitmap and step 0 the large one, so zooming in lowers the index.
    EXPECT_EQ(map.paintBox()->size(), QSize(800, 600));
    w.commands().mapView->trigger();
    keypad(w, Qt::Key_Plus);
    EXPECT_EQ(map.mapState().ZoomIndex, 0);
    EXPECT_EQ(map.paintBox()->size(), QSize(1600, 1200));
    keypad(w, Qt::Key_Plus);   // at the first step already
    EXPECT_EQ(map.mapState().ZoomIndex, 0);
    keypad(w, Qt::Key_Minus);
    EXPECT_EQ(map.mapState().ZoomIndex, 1);
    // Not in the map view: the keys do nothing.
    w.commands().tableView->trigger();
    keypad(w, Qt::Key_Plus);
    EXPECT_EQ(map.mapState().ZoomIndex, 1);
    EXPECT_EQ(messagesWith(prompts, QStringLiteral("карт")), 0) << prompts.askedTexts().join(" | ").toStdString();
    w.close();
}

// The first window lives in its own block, so it is closed and destroyed before the second one
// reads the same settings file.
TEST_F(CityMapTest, ARestartResumesTheZoomStepAndTheScrollPositions)
{
    {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.resize(900, 700);
        w.show();
        w.commands().mapView->trigger();
        // The large bitmap gives the scroll bars enough range for the positions set below.
        w.cityMap().ZoominExecute();
        QScrollArea *box = w.cityMap().scrollBox();
        // A scroll bar cuts a value down to its maximum, so 300 can be set only after the layout
        // has given the bars their range.
        pumpUntil([&] { return box->horizontalScrollBar()->maximum() > 300; });
        box->horizontalScrollBar()->setValue(300);
        box->verticalScrollBar()->setValue(200);
        w.close();
    }
    IniFile ini(inst.iniPath());
    EXPECT_TRUE(ini.readBool("Map", "FlagMap", false));
    // "Scale" holds the index of the zoom step, here 0 after the zoom in, and -1 would mean that
    // the key is missing.
    EXPECT_EQ(ini.readInteger("Map", "Scale", -1), 0);
    EXPECT_EQ(ini.readInteger("Map", "HorzPos", -1), 300);
    EXPECT_EQ(ini.readInteger("Map", "VertPos", -1), 200);

    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    EXPECT_EQ(w.cityMap().mapState().ZoomIndex, 0);
    w.resize(900, 700);
    w.show();
    QScrollArea *box = w.cityMap().scrollBox();
    // The position comes back after the window has been laid out, hence the wait. The vertical
    // value is read once the horizontal one has arrived.
    EXPECT_TRUE(pumpUntil([&] { return box->horizontalScrollBar()->value() == 300; }, 3000));
    EXPECT_EQ(box->verticalScrollBar()->value(), 200);
    w.close();
}

TEST_F(CityMapTest, BrokenMapsAreRefusedWithOneMessageAndNothingLoaded)
{
    // The well-formed list the cases start from: a count, that many bitmap names, and a last line
    // with one zoom value per step and no line break after it.
    const QByteArray bmpList = "2\r\nKarta1.bmp\r\nKarta2.bmp\r\n16383 8191";
    DvpFile dvp;
    DvpStep step;
    DvpLayer layer;
    layer.blocks.push_back({{0x5A01, 0}, -1});
    step.layers = {layer};
    dvp.steps = {step};
    // Works on a copy of the good drawing, so each case differs from it in the one field it
    // changes.
    const auto dvpWith = [&](std::function<void(DvpFile &)> change) {
        DvpFile f = dvp;
        change(f);
        return f.build();
    };
    // The drawing cases break a field or cut bytes out; "offsets past the end" takes 8000 bytes
    // from just before the last 16, which stay in place. The list cases break the count, a bitmap
    // name or the ending. The last one keeps the good content and is refused for its extension
    // alone, so the extension is matched with regard to case.
    struct Case {
        const char *name;
        const char *file;
        QByteArray bytes;
    } cases[] = {
        {"unit 0", "Map/Bad.dvp", dvpWith([](DvpFile &f) { f.unit = 0; })},
        {"zoom value 0", "Map/Bad.dvp", dvpWith([](DvpFile &f) { f.steps[0].zoomValue = 0; })},
        {"S = 10", "Map/Bad.dvp", dvpWith([](DvpFile &f) { f.stepsField = 10; })},
        {"offsets past the end", "Map/Bad.dvp", dvp.build().left(dvp.build().size() - 16 - 8000) + dvp.build().right(16)},
        {"truncated file", "Map/Bad.dvp", dvp.build().left(60)},
        {"count line Karta.bmp", "Map/Karta/Bad.dir", "Karta.bmp\r\n"},
        {"missing step bitmap", "Map/Karta/Bad.dir", "2\r\nKarta1.bmp\r\nNone.bmp\r\n16383 8191"},
        {"line break after the values", "Map/Karta/Bad.dir", bmpList + "\r\n"},
        {"empty list", "Map/Karta/Bad.dir", ""},
        {"capital extension", "Map/Karta/Bad.DIR", bmpList},
    };
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_EQ(w.cityMap().mapKind(), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(inst.path(c.file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closed here so that the bytes are on disk before LoadMap reads them.
        f.close();
        // Cleared for each case, so the count of one below belongs to this load alone.
        prompts.asked.clear();
        // The previous map is dropped first. Kind 0 afterwards then shows that a refused file
        // leaves nothing half loaded.
        w.cityMap().releaseMap();
        // LoadMap is given the path as the settings store it: relative to the installation and
        // with backslashes.
        w.cityMap().LoadMap(QString::fromLatin1(c.file).replace('/', '\\'));
        EXPECT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(w.cityMap().mapKind(), 0);
        w.cityMap().paintBox()->grab();   // painting without a map is harmless
        w.cityMap().ZoominExecute();
        EXPECT_EQ(w.cityMap().mapKind(), 0);
        QFile::remove(inst.path(c.file));
    }
    // The good list after all: loaded.
    prompts.asked.clear();
    // After ten refusals a good list still loads in the same window, so a failed load leaves no
    // state behind that blocks the next.
    w.cityMap().LoadMap("Map\\Karta\\Karta.dir");
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(w.cityMap().mapKind(), 2);
    w.close();
}

TEST_F(CityMapTest, MarkersHintsClicksAndDraggingOverRealMonitoring)
{
    // The first two objects share one point, to make a double hit. At q 4 they are drawn at pixel
    // (250, 500), and the third at (750, 200).
    addObject(QStringLiteral("Садовая"), 101, 1000, 2000);
    addObject(QStringLiteral("Садовая"), 102, 1000, 2000);
    addObject(QStringLiteral("Лесная"), 103, 3000, 800);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(listed(w, 3));
    w.commands().mapView->trigger();
    CityMap &map = w.cityMap();
    ASSERT_EQ(map.mapState().q(), 4);   // 32767 div 8191

    // Markers: ring white, inside the state colour, at (MapX div 4, MapY div 4).
    const QImage image = map.paintBox()->grab().toImage();
    const auto &shown = w.state().meters.shown;
    for (const ws::MeterState &m : shown) {
        const QPoint at(m.MapX / 4, m.MapY / 4);
        // The centre shows the state colour. Six pixels to the right lies the white ring, while a
        // point five pixels to the right is already no hit further down: the area that reacts is
        // smaller than the marker drawn.
        EXPECT_EQ(image.pixelColor(at), wincolour::toQColor(m.StateColour)) << m.Number;
        EXPECT_EQ(image.pixelColor(at + QPoint(6, 0)), QColor(Qt::white)) << m.Number;
    }
    EXPECT_EQ(image.pixelColor(100, 100), QColor(0xE0, 0xF0, 0xE0));   // the bitmap

    // Two objects at one point: a two-block hint; clicks take the second, then the first.
    map.mouseMoveOnMap(QPoint(250, 500));
    // Both objects under the mouse go into the hit list; the clicks below step through this list,
    // and the hint has one block for each entry, separated by an empty line.
    ASSERT_EQ(map.hitList().count(), 2);
    const QStringList blocks = map.paintBox()->toolTip().split("\n\n");
    ASSERT_EQ(blocks.size(), 2);
    // The prefix "№ 10" fits both 101 and 102, so the test does not depend on which of the two
    // comes first.
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("Садовая 1 № 10"))) << blocks[0].toStdString();
    EXPECT_TRUE(blocks[1].contains(QStringLiteral("\nсостояние: "))) << blocks[1].toStdString();
    // Column 1 of the selected row holds the record's index in meters.shown. That index links the
    // list, the hit list and the object data, and the checks below use it for all three.
    const auto selectedRecord = [&] { return w.views().objectListCell(Cell{w.state().settings.table.SlctRow, 1}).toInt(); };
    map.clickOnMap();
    EXPECT_EQ(selectedRecord(), map.hitList().current());
    const int second = selectedRecord();
    map.clickOnMap();
    EXPECT_NE(selectedRecord(), second);
    // The second click has moved to the other record, which must still be one of the two at this
    // point.
    EXPECT_EQ(shown[size_t(selectedRecord())].MapX, 1000);

    // Five pixels right is outside the marker.
    map.mouseMoveOnMap(QPoint(255, 500));
    EXPECT_EQ(map.hitList().current(), -1);
    EXPECT_TRUE(map.paintBox()->toolTip().isEmpty());

    // A right click on the lone object selects it first.
    map.mouseMoveOnMap(QPoint(750, 200));
    ASSERT_EQ(map.hitList().count(), 1);
    map.openMenuOnMap(QPoint(750, 200));
    EXPECT_EQ(shown[size_t(selectedRecord())].Number, 103);
    // The menu opened above does not block the test, so it is hidden here before the mouse calls
    // that follow.
    for (QMenu *menu : w.findChildren<QMenu *>())
        menu->hide();

    // The selected-object picture stands centred on the selected object, 8 pixels below.
    QWidget *pin = namedControl<QWidget>(w, "Image2");
    ASSERT_NE(pin, nullptr);
    // trigger() toggles the command, so it is called only when the command is off.
    if (!w.commands().showOnMap->isChecked())
        w.commands().showOnMap->trigger();
    w.views().ShowCurrentObject(1, w.state().settings.table.SlctRow, 0);
    const QPoint scroll(map.scrollBox()->horizontalScrollBar()->value(), map.scrollBox()->verticalScrollBar()->value());
    EXPECT_FALSE(pin->isHidden());
    // The picture does not scroll by itself, so its position is the map point minus the scroll
    // offset. The object at (750, 200) puts its top edge at 208 and its middle at 750 on the map.
    EXPECT_EQ(pin->pos(), QPoint(750 - pin->width() / 2, 200 + 8) - scroll);
    // Over the picture, positions count on the map; the first hit alone names the hint.
    const auto overPin = [&](QPoint onMap) { return onMap - pin->pos() - scroll; };
    map.mouseMoveOnPin(overPin(QPoint(750, 203)));
    EXPECT_TRUE(pin->toolTip().startsWith(QStringLiteral("Лесная 1 № 103"))) << pin->toolTip().toStdString();
    EXPECT_EQ(map.mapMouse(), QPoint(750, 203));
    map.mouseMoveOnPin(overPin(QPoint(250, 500)));   // two objects there
    // The same point gave two hits through mouseMoveOnMap; over the picture the search stops at
    // the first, so the hint has a single block.
    EXPECT_EQ(map.hitList().count(), 1);
    EXPECT_FALSE(pin->toolTip().contains("\n\n"));
    map.mouseMoveOnPin(overPin(QPoint(600, 600)));
    EXPECT_TRUE(pin->toolTip().isEmpty());
    EXPECT_EQ(pin->cursor().shape(), Qt::CrossCursor);

    // A drag pauses monitoring and runs one pass after the release.
    map.startDrag(QPoint(400, 300));
    EXPECT_TRUE(map.dragging());
    // Reset during the drag, so that finding it true after endDrag proves a new pass and not the
    // one from the start. endDrag runs that pass before it returns.
    w.state().MonitorPassDone = false;
    map.endDrag(QPoint(380, 290));
    EXPECT_FALSE(map.dragging());
    EXPECT_TRUE(w.state().MonitorPassDone);
    w.close();
}

// The operator's right click on an object lands on the hover marker drawn under the
// mouse: the object is selected and its menu opens; beside the objects the map's own.
TEST_F(CityMapTest, ARightClickOnAnObjectOpensItsMenu)
{
    addObject(QStringLiteral("Садовая"), 101, 1000, 2000);
    addObject(QStringLiteral("Лесная"), 103, 3000, 800);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(listed(w, 2));
    showForTheMouse(w);
    clickToolButton(w, "ToolButton2");   // "Карта"
    CityMap &map = w.cityMap();
    QWidget *box = map.paintBox();
    // Looks through all menus of the window for the one on screen, so the test learns which menu
    // opened and does not assume it.
    const auto visibleMenu = [&]() -> QMenu * {
        for (QMenu *menu : w.findChildren<QMenu *>())
            if (menu->isVisible())
                return menu;
        return nullptr;
    };
    const auto selectedNumber = [&] {
        const int record = w.views().objectListCell(Cell{w.state().settings.table.SlctRow, 1}).toInt();
        return w.state().meters.shown[size_t(record)].Number;
    };
    // One right click: where it lands, which menu must open and which object is selected
    // afterwards. Two points are objects at q 4, and (600, 400) is empty map.
    struct Case {
        QPoint mapPoint;    // MapX div 4, MapY div 4
        const char *menu;   // the menu that opens
        int selected;       // the object selected by then
    };
    // The order matters. The third click hits no object and must leave the selection alone, so it
    // expects 101 from the second case.
    for (const Case &c : {Case{QPoint(750, 200), "PopupMenu1", 103}, Case{QPoint(250, 500), "PopupMenu1", 101},
                          Case{QPoint(600, 400), "PopupMenu2", 101}}) {
        SCOPED_TRACE(c.menu);
        QTest::mouseMove(box, c.mapPoint);   // the paint box counts in map pixels
        // Hovering is handled through the event loop. The click has to wait until the map has
        // taken in the position, since the hover marker is placed by it.
        ASSERT_TRUE(pumpUntil([&] { return map.mapMouse() == c.mapPoint; }, 5000));
        QWidget *viewport = map.scrollBox()->viewport();
        const QPoint onViewport = box->mapTo(viewport, c.mapPoint);
        // Asks for the topmost child at that place, as a real mouse would meet it, because QTest
        // delivers the click to whatever widget it is given, even a covered one.
        QWidget *under = viewport->childAt(onViewport);
        ASSERT_NE(under, nullptr);
        if (QString(c.menu) == "PopupMenu1") {
            EXPECT_EQ(under, namedControl<QWidget>(w, "Image3"));   // the hover marker
        }
        QTest::mouseClick(under, Qt::RightButton, {}, under->mapFrom(viewport, onViewport));
        ASSERT_TRUE(pumpUntil([&] { return visibleMenu() != nullptr; }, 5000));
        EXPECT_EQ(visibleMenu()->objectName(), c.menu);
        EXPECT_EQ(selectedNumber(), c.selected);
        QTest::keyClick(visibleMenu(), Qt::Key_Escape);
        // The next case must not find this menu still open, since visibleMenu() would return the
        // old one.
        ASSERT_TRUE(pumpUntil([&] { return visibleMenu() == nullptr; }, 5000));
    }
    w.close();
}

TEST_F(CityMapTest, AnUnknownDrawingWordIsReportedOnceAndTheMarkersAreStillDrawn)
{
    DvpFile f;
    DvpStep step;
    // Zoom value 8191 gives q 4, as with the second bitmap step, so drawing and objects are both
    // divided by 4.
    step.zoomValue = 8191;
    DvpLayer layer;
    // The order of the words is the test: a valid figure first, then a word the drawing code does
    // not know. What comes before it must still be drawn.
    std::vector<quint16> words{0x5A01, 0, 0x5A0A, 0x001F};
    dvp::add(words, dvp::figure(0x5A0D, {0, 40, 3000, 40}));
    dvp::add(words, {0x5A77, 0});
    layer.blocks.push_back({words, -1});
    step.layers = {layer};
    f.steps = {step};
    f.x1 = 4000;
    f.y1 = 4000;
    QFile file(inst.path("Map/Karta/Karta.dvp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(f.build());
    file.close();
    // The settings have to name the drawing before the window is built, because the map is loaded
    // during start().
    inst.writeIni("[Names]\r\nMap=Map\\Karta\\Karta.dvp\r\n");
    addObject(QStringLiteral("Лесная"), 103, 2000, 800);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(listed(w, 1));
    w.commands().mapView->trigger();
    CityMap &map = w.cityMap();
    ASSERT_EQ(map.mapKind(), 1);
    QImage image = map.paintBox()->grab().toImage();
    // The second grab paints the map again and meets the unknown word again, yet one message in
    // all is allowed.
    image = map.paintBox()->grab().toImage();
    pumpUntil([&] { return messagesWith(prompts, "Error graphic comand") > 0; }, 2000);
    // Gives a second message, if one were queued, the chance to arrive before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(messagesWith(prompts, "Error graphic comand"), 1);
    // The figure from (0, 40) to (3000, 40) is drawn at y 10 and runs to x 750, so this pixel lies
    // on it.
    EXPECT_EQ(image.pixelColor(100, 10), QColor(248, 0, 0));   // the line before the word
    const ws::MeterState &m = w.state().meters.shown[0];
    // The markers are drawn over the map after the unknown word: the object at (2000, 800) appears
    // at pixel (500, 200).
    EXPECT_EQ(image.pixelColor(m.MapX / 4, m.MapY / 4), wincolour::toQColor(m.StateColour));
    w.close();
}

TEST_F(CityMapTest, TheSwitchDStartsTheExchangeProgramWithTheAbsoluteDatabasePath)
{
    // The exchange program here only notes its command line.
    const QString args = inst.path("exchange-args.txt");
    QFile exchange(inst.path("Program/divivororur"));
    ASSERT_TRUE(exchange.open(QIODevice::WriteOnly));
    // The script joins its arguments with blanks and writes them without a line end, so the file
    // can be compared whole with the expected command line.
    exchange.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$*\" > '%1'\n").arg(args).toUtf8());
    exchange.close();
    // The file is created without the right to execute, and without it the workstation could not
    // start the script.
    exchange.setPermissions(exchange.permissions() | QFileDevice::ExeOwner);
    inst.writeIni("[Obmen]\r\nF_obmen=1\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    // The script runs as a process of its own, so its file may appear some time after start() has
    // returned.
    ASSERT_TRUE(pumpUntil([&] { return !inst.read(args).isEmpty(); }));
    // Equality, not containment: the database path must be the one and only argument.
    EXPECT_EQ(QString::fromUtf8(inst.read(args)), inst.dbPath());
    w.close();
}

TEST_F(CityMapTest, ThePickerWritesTheClickedPointAndEscapeWritesNothing)
{
    // Replaces the zoom values with 100 and 50, small enough to make q large: 32767 div 100 is 327
    // on the first step. The file has to be rewritten before the window loads the map.
    QFile list(inst.path("Map/Karta/Karta.dir"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("2\r\nKarta1.bmp\r\nKarta2.bmp\r\n100 50");
    list.close();
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    CityMap &map = w.cityMap();
    ASSERT_EQ(map.mapState().ZoomIndex, 1);
    // The picker writes to columns 9 and 10 of the editor row, so the grid needs eleven columns.
    QTableWidget grid(3, 11);

    {
        LocationPicker picker(map, &w);
        picker.setEditorRow(&grid, 1);
        // The cells of row 1 do not exist yet, which the picker takes as an object without a
        // position.
        EXPECT_FALSE(picker.hasPosition());
        picker.show();
        picker.ZoominExecute();
        // The picker works on the zoom state of the main map, so its zoom shows there at once; its
        // paint box is separate and follows along.
        EXPECT_EQ(map.mapState().ZoomIndex, 0);
        EXPECT_EQ(picker.paintBox()->size(), QSize(1600, 1200));
        // Ctrl + drag scrolls without picking.
        picker.startDrag(QPoint(50, 50), Qt::ControlModifier);
        // This click falls between the start and the end of the Ctrl drag and must be swallowed,
        // or it would accept the dialog at the drag's position.
        picker.clickOnMap();
        picker.endDrag(QPoint(40, 40));
        EXPECT_TRUE(picker.isVisible());
        EXPECT_EQ(grid.item(1, 9), nullptr);
        // Zoom value 100: q = 327.
        picker.mouseMoveOnMap(QPoint(10, 20));
        picker.clickOnMap();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        ASSERT_NE(grid.item(1, 9), nullptr);
        // A pick is stored in map units: 10 * 327 = 3270 and 20 * 327 = 6540. The picked point
        // also goes to MapPickX and MapPickY of the main map.
        EXPECT_EQ(grid.item(1, 9)->text(), "3270");
        EXPECT_EQ(grid.item(1, 10)->text(), "6540");
        EXPECT_EQ(map.MapPickX, 3270);
        EXPECT_EQ(map.MapPickY, 6540);
    }
    EXPECT_EQ(map.paintBox()->size(), QSize(1600, 1200));   // the main map follows the picker's step

    // Row 2 starts with a position, so hasPosition() is true for it and the Escape below has
    // something it could overwrite.
    grid.setItem(2, 9, new QTableWidgetItem("100"));
    grid.setItem(2, 10, new QTableWidgetItem("200"));
    {
        LocationPicker picker(map, &w);
        picker.setEditorRow(&grid, 2);
        EXPECT_TRUE(picker.hasPosition());
        picker.show();
        picker.ZoomoutExecute();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&picker, &esc);
        EXPECT_EQ(picker.result(), QDialog::Rejected);
        EXPECT_FALSE(picker.isVisible());
    }
    EXPECT_EQ(grid.item(2, 9)->text(), "100");
    EXPECT_EQ(grid.item(2, 10)->text(), "200");
    // Still the values of the first picker: a rejected one does not touch them.
    EXPECT_EQ(map.MapPickX, 3270);
    EXPECT_EQ(map.mapState().ZoomIndex, 1);   // the picker's zoom stays
    EXPECT_EQ(map.paintBox()->size(), QSize(800, 600));
    w.close();
}

TEST_F(CityMapTest, OpeningAMapFromTheMenu)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    CityMap &map = w.cityMap();
    ASSERT_EQ(map.mapKind(), 2);
    QString chosen;
    // The stub captures the variable by reference, so each later change of chosen sets the answer
    // for the next call.
    map.chooseMapFile = [&] { return chosen; };

    // "No" keeps the map.
    prompts.asked.clear();
    prompts.answers = {Prompter::No};
    map.OpenMapExecute();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Карта уже открыта. Загрузить новую ?"});
    EXPECT_EQ(map.mapKind(), 2);
    EXPECT_TRUE(w.commands().monitoring->isChecked());

    // A file of another extension leaves no map, as a cancel does.
    chosen = inst.path("Map/notes.txt");
    map.OpenMapExecute();
    // The old map is released before the new file is accepted. A choice that cannot be loaded
    // therefore leaves the window without a map, with zoom and monitoring disabled.
    EXPECT_EQ(map.mapKind(), 0);
    EXPECT_FALSE(w.commands().zoomIn->isEnabled());
    EXPECT_FALSE(w.commands().monitoring->isEnabled());
    map.ZoominExecute();
    map.paintBox()->grab();

    // A list chosen: loaded, monitoring on, kept as the map of the settings.
    chosen = inst.path("Map/Karta/Karta.dir");
    prompts.asked.clear();
    map.OpenMapExecute();
    EXPECT_TRUE(prompts.asked.isEmpty());   // no map was open: no question
    EXPECT_EQ(map.mapKind(), 2);
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    EXPECT_TRUE(w.commands().zoomIn->isEnabled());
    // The chosen path goes into the settings as it was given, absolute here, unlike the relative
    // one in the other tests.
    EXPECT_EQ(w.state().settings.names.Map, chosen);

    // Cancelled after "Yes": no map.
    chosen.clear();
    prompts.answers = {Prompter::Yes};
    map.OpenMapExecute();
    // "Yes" has already given up the old map by the time the choice is cancelled, so there is
    // nothing to go back to.
    EXPECT_EQ(map.mapKind(), 0);
    w.close();
}

TEST_F(CityMapTest, TheMarkerAndThePinFollowZoomAndScrollAndAGroupRowShowsNoPin)
{
    // Садовая at map pixel (200, 200) on the second step (q 4), (400, 400) on the first (q 2).
    addObject(QStringLiteral("Садовая"), 101, 800, 800, QStringLiteral("Север"));
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ASSERT_TRUE(listed(w, 1));
    showForTheMouse(w, QSize(1000, 800));
    clickMenuItem(w, "Вид", "MapShow");
    CityMap &map = w.cityMap();
    // q is 32767 div 8191 = 4 on this step and 32767 div 16383 = 2 on the larger one, so the
    // object at 800 moves from pixel 200 to 400 when zoomed in.
    ASSERT_EQ(map.mapState().q(), 4);
    QScrollArea *box = map.scrollBox();
    QWidget *marker = namedControl<QWidget>(w, "Image3");
    QWidget *pin = namedControl<QWidget>(w, "Image2");
    ASSERT_TRUE(marker && pin);
    const auto scroll = [box] { return QPoint(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value()); };
    // The hover marker is centred on the object, the pin stands centred 8 pixels below it.
    const auto markerAt = [&](QPoint onMap) { return onMap - scroll() - QPoint(7, 7); };
    const auto pinAt = [&](QPoint onMap) { return onMap - scroll() + QPoint(-pin->width() / 2, 8); };

    // "Показать на карте" from the menu: the pin at the selected object.
    if (w.commands().showOnMap->isChecked())
        clickMenuItem(w, "Вид", "Show");
    clickMenuItem(w, "Вид", "Show");
    ASSERT_TRUE(w.commands().showOnMap->isChecked());
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->pos(), pinAt(QPoint(200, 200)));

    // The operator points at Садовая and clicks it: the hover marker on it.
    const QPoint object(200, 200);
    // The object must lie in the visible part of the map, or the mouse events below would aim at a
    // covered point.
    ASSERT_TRUE(box->viewport()->rect().contains(object - scroll()));
    QTest::mouseMove(map.paintBox(), object);
    ASSERT_TRUE(pumpUntil([&] { return marker->isVisible(); }, 5000));
    QTest::mouseClick(map.paintBox(), Qt::LeftButton, {}, object);
    EXPECT_EQ(marker->pos(), markerAt(QPoint(200, 200)));

    // Zoomed in with the keypad: both stand at the object's new pixel.
    QTest::keyClick(&w, Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(map.mapState().q(), 2);
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->pos(), markerAt(QPoint(400, 400)));
    EXPECT_EQ(pin->pos(), pinAt(QPoint(400, 400)));

    // Scrolled a page right and a page down with the scroll bars: both move with the map.
    for (QScrollBar *bar : {box->horizontalScrollBar(), box->verticalScrollBar()}) {
        const int before = bar->value();
        // Without room left to scroll, the page click could not move the bar and the check after
        // it would say nothing about the pin and marker.
        ASSERT_LT(before, bar->maximum());
        // A point 20 pixels before the end of the bar lies beyond the slider, where a click
        // scrolls by a page.
        const QPoint nearEnd = bar->orientation() == Qt::Horizontal ? QPoint(bar->width() - 20, bar->height() / 2)
                                                                    : QPoint(bar->width() / 2, bar->height() - 20);
        QTest::mouseClick(bar, Qt::LeftButton, {}, nearEnd);
        ASSERT_GT(bar->value(), before);
        EXPECT_EQ(marker->pos(), markerAt(QPoint(400, 400)));
        EXPECT_EQ(pin->pos(), pinAt(QPoint(400, 400)));
    }

    // Zoomed out again with the keypad.
    QTest::keyClick(&w, Qt::Key_Minus, Qt::KeypadModifier);
    ASSERT_EQ(map.mapState().q(), 4);
    EXPECT_EQ(marker->pos(), markerAt(QPoint(200, 200)));
    EXPECT_EQ(pin->pos(), pinAt(QPoint(200, 200)));

    // A group row selected in the list, then "Показать на карте": no pin anywhere.
    clickMenuItem(w, "Вид", "Show");
    ASSERT_FALSE(w.commands().showOnMap->isChecked());
    clickMenuItem(w, "Вид", "N7");
    auto *list = namedControl<QTableView>(w, "StringGrid1");
    // With groups shown, row 1 is the group: its name stands in column 2, and column 1 is empty
    // because no record belongs to the row.
    ASSERT_EQ(w.views().objectListCell(Cell{1, 2}), QStringLiteral("Север"));
    ASSERT_EQ(w.views().objectListCell(Cell{1, 1}), QString());
    // The table model counts rows from 0 and the list from 1, so model row 0 is the row that
    // SlctRow reports as 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 4)).center());
    ASSERT_EQ(w.state().settings.table.SlctRow, 1);
    clickMenuItem(w, "Вид", "Show");
    ASSERT_TRUE(w.commands().showOnMap->isChecked());
    // The command is on, but a group has no coordinates of its own, so the pin must not stay at
    // the object selected before.
    EXPECT_FALSE(pin->isVisible());
    map.paintBox()->grab();   // a paint shows no pin either
    EXPECT_FALSE(pin->isVisible());
    w.close();
}
