// The object actions in the offscreen main window over a real installation with the
// monitoring running: a Dravel meter 12345678 at Лесная 1 with heat systems 0 and 2
// and two valve controllers (one controlled), and a four-system meter 4444 at
// Полевая 4.
#include "installation.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/mappaintbox.h"
#include "workstation/app/views/objectactions.h"
#include "workstation/app/views/objectediting.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/app/views/valvetab.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "editorclicks.h"

namespace {

// Some SQL texts and expected prompts below spell this number out, so a change here must be made
// there too.
constexpr int kNumber = 12345678;

// Fills a database before any window exists, then gives the tests their tools: `start` brings the
// window up to its first finished pass, `select` makes a heat system current, and the query
// helpers read the tables back to see what a command wrote. A test that goes on after a write
// calls `awaitPass` first, or waits for the list itself, so that the next selection works on a
// refreshed list.
struct ObjectActionsWindowTest : InstallationTest {
    // Database keys of the rows made in SetUp: heat systems 0 and 2 of the Лесная meter, and
    // systems 0 to 3 of the Полевая meter in that order, so `fourKeys[2]` is its system 2.
    int key0 = 0, key2 = 0;
    QList<int> fourKeys;

    // Binds the values to the question marks in order. A failed assertion leaves this helper and
    // marks the test as failed, but the caller carries on.
    static void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << q.lastError().text().toStdString();
    }

    // One heat system takes a row in each of three tables, tied together by the key of the first.
    // The tests count on this: adding a system raises each table by one, and deleting four systems
    // removes twelve rows. The key is returned for later comparison.
    static int addRow(QSqlDatabase db, const char *street, const char *house, int number, int nk)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ТСистема\","
                  " \"Telephon\", \"отключен\", \"ComPort\", \"Protocol\") VALUES (?, ?, 1, ?, ?, 1, '555', 0, 1, 0)");
        for (const QVariant &v : {QVariant(QString::fromUtf8(street)), QVariant(QString::fromUtf8(house)),
                                  QVariant(number), QVariant(QString::number(nk))})
            q.addBindValue(v);
        // Not fatal, because GoogleTest allows the fatal assertions just in functions that return
        // void.
        EXPECT_TRUE(q.exec());
        const int key = q.lastInsertId().toInt();
        exec(db, "INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 1)", {key});
        exec(db, "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)", {key});
        return key;
    }

    // The order of the inserts fixes the keys, and with them the order in which `offStates` lists
    // the rows: Лесная 0 and 2 first, then Полевая 0 to 3. The data goes in through a connection
    // of its own, which is closed before a test opens the window on the same database.
    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            // The inner block ends the life of this handle before the connection is closed; Qt
            // expects no handle to be left when a connection is removed.
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            exec(db, "INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО'), (2, 'ГВС')");
            key0 = addRow(db, "Лесная", "1", kNumber, 0);
            key2 = addRow(db, "Лесная", "1", kNumber, 2);
            for (int nk = 0; nk < 4; ++nk)
                fourKeys << addRow(db, "Полевая", "4", 4444, nk);
            // The first controller belongs to the Лесная meter and the second to the Полевая one,
            // both with Cmd 1. `commands` therefore starts as "1,1", and its first digit speaks
            // for Лесная.
            exec(db, "INSERT INTO \"Список_РВЛ\" (\"Код\", \"Number\", \"Индекс\", \"Cmd\", \"Adr\", \"Proc\")"
                     " VALUES (1, ?, 1, 1, 6699, 40), (2, 4444, 1, 1, 8192, 10)", {kNumber});
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=1\r\n");
    }

    void start(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(w.commands().monitoring->isChecked());
        // Both conditions are needed: a pass may be done while the list still waits to be rebuilt,
        // and `rowOf` would then search old rows.
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    }

    // The list row of heat system `nk` of the meter at `street` (-1: not listed).
    static int rowOf(MainWindow &w, const QString &street, int nk = 0)
    {
        // Row 0 is the header. Rows with an empty column 1 are group rows and are passed over. The
        // street is compared in column 3 and the heat system, as text, in column 9, because two
        // rows of one meter differ just in the latter.
        const ws::ObjectList &list = w.mainViews().objectList();
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (!list.grid.cell(Cell{r, 1}).isEmpty() && list.grid.cell(Cell{r, 3}) == street
                && list.grid.cell(Cell{r, 9}) == QString::number(nk))
                return r;
        return -1;
    }

    static void select(MainWindow &w, const QString &street, int nk = 0)
    {
        const int row = rowOf(w, street, nk);
        // Stops before the selection when the row is not listed (-1). The earlier selection then
        // stays, and the failure names the street and system that were looked for.
        ASSERT_GT(row, 0) << street.toStdString() << " " << nk;
        w.mainViews().makeCellCurrent(Cell{row, 3});
    }

    // Each result row becomes one string with its columns joined by "|", for example "0|1|1".
    static QStringList rows(const QString &sql) { return queryRows(sql); }
    int count(const char *table) { return rows(QStringLiteral("SELECT * FROM \"%1\"").arg(QString::fromUtf8(table))).size(); }
    // Gives "key|flag" for each heat system in key order, with flag 1 for switched off. Entries 0
    // and 1 are the Лесная systems.
    QStringList offStates() { return rows("SELECT \"Код_сч\", \"отключен\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\""); }
    QString commands() { return rows("SELECT \"Cmd\" FROM \"Список_РВЛ\" ORDER BY \"Код\"").join(','); }

    // A fresh pass has run and the list was refreshed after it.
    static void awaitPass(MainWindow &w)
    {
        // Cleared first, since the flag is still set from the pass before and the wait would
        // otherwise end at once with an old list.
        w.state().MonitorPassDone = false;
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    }
};

QAction *menuAction(QMenu *menu, const QString &name)
{
    // Looks at the menu's own items and not into submenus. A missing name gives null, which the
    // callers check with an assertion before they use the action.
    for (QAction *a : menu->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TEST_F(ObjectActionsWindowTest, ActionsSitInTheirMenusAndBars)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    QMenu *tasks = w.menuBar()->findChild<QMenu *>("N_Tasks");
    ASSERT_TRUE(tasks);
    QStringList taskItems;
    // Separators are left out, so the comparison below fixes the texts and their order but not the
    // grouping.
    for (QAction *a : tasks->actions())
        if (!a->isSeparator())
            taskItems << a->text();
    EXPECT_EQ(taskItems, QStringList({"Редактор объектов", "Добавить объект", "Удалить объект",
                                      "Отключить/включить текущий", "Отключить/включить все",
                                      "Информация для ВИС МВИТУ"}));
    QMenu *popup = w.mainViews().objectMenu();
    for (const char *name : {"AddSch", "DelTs", "OffSch", "OffOnSch", "OffOnAll", "N71"})
        EXPECT_TRUE(menuAction(popup, QString::fromLatin1(name))) << name;
    EXPECT_TRUE(menuAction(w.cityMap().mapMenu(), "AddSch"));
    auto *bar = w.findChild<QToolBar *>("ToolBar1");
    QStringList onBar;
    // `widgetForAction` gives null for an action without a widget on the bar, so the list holds
    // what the bar really lays out.
    for (QAction *a : bar->actions())
        if (QWidget *b = bar->widgetForAction(a))
            onBar << b->objectName();
    for (const char *name : {"ToolButtonAddSch", "ToolButtonDelTs", "btnInfoVIS"})
        EXPECT_TRUE(onBar.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(onBar.contains("ToolButtonAddTs"));
    // The button exists as a child of the bar but is hidden and has no place among the bar's
    // actions; the two checks cover both sides of this.
    EXPECT_TRUE(namedControl<QToolButton>(*bar, "ToolButtonAddTs")->isHidden());
    for (const char *name : {"AddTelAll", "OpenDB", "ViewDB"})
        EXPECT_TRUE(namedControl<QAction>(w, QString::fromLatin1(name))) << name;

    // OffSch shows in the heat-system view only, checked by the row's state.
    w.mainViews().prepareObjectMenu();
    EXPECT_TRUE(w.commands().switchOffObject->isVisible());
    // Takes pictures when the variable is set; an ordinary run skips the block. The value is a
    // path prefix: "out/a" gives out/a-tasks.png, out/a-popup.png and out/a-window.png.
    const QString shot = qEnvironmentVariable("VELTRANO_ACTIONS_SCREENSHOT");
    if (!shot.isEmpty()) {
        w.resize(1000, 600);
        w.show();
        tasks->popup(w.mapToGlobal(QPoint(100, 30)));
        popup->popup(w.mapToGlobal(QPoint(400, 30)));
        // Lets the window and both popups receive their show and paint events before they are
        // grabbed.
        QCoreApplication::processEvents();
        tasks->grab().save(shot + "-tasks.png");
        popup->grab().save(shot + "-popup.png");
        w.grab().save(shot + "-window.png");
        tasks->hide();
        popup->hide();
    }
}

TEST_F(ObjectActionsWindowTest, AddObjectFromTheMapMenuAtZoomFour)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    ws::WorkstationState &s = w.state();
    // A fixed list, so that the link box can be expected to stand at COM1 whatever ports the
    // machine has.
    s.ComPortList = {"Без обмена", "ETHERNET", "COM1"};
    w.resize(1400, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButton2"), Qt::LeftButton);   // the map view
    ASSERT_TRUE(w.commands().mapView->isChecked());
    CityMap &city = w.cityMap();
    auto &map = city.mapState();
    // The map point is compared to the exact number below, so zoom and scroll position are pinned
    // here. The old zoom is kept to be put back; the index must be set along with the list, since
    // 0 is the one valid position in a list of one.
    const auto zoomValues = map.ZoomValues;
    const int zoomIndex = map.ZoomIndex;
    map.ZoomValues = {4};
    map.ZoomIndex = 0;
    city.scrollBox()->horizontalScrollBar()->setValue(0);
    city.scrollBox()->verticalScrollBar()->setValue(0);
    const int listed = count("Список_счетчиков");
    // The list's menu opened last: the source is the list until the map's menu opens.
    w.mainViews().prepareObjectMenu();
    ASSERT_EQ(w.mainViews().lastMenuSource(), MainViews::MenuSource::ObjectList);

    // The checks of the editor live in a callback, and if that were not called they would all be
    // passed over in silence. `ran` makes such a case fail.
    bool ran = false;
    // Called in place of the editor's own run, with the window already filled in. What the
    // callback types and clicks is what the operator would do, and control returns to the command
    // when it ends.
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        // The point has been taken by now, so the map gets its real zoom back before the window is
        // shown and saving redraws anything.
        map.ZoomValues = zoomValues;
        map.ZoomIndex = zoomIndex;
        e.show();
        QTableWidget *heat = e.heatGrid();
        // A header row and one row for each of the four possible heat systems; row r stands for
        // system r - 1.
        ASSERT_EQ(heat->rowCount(), 5);
        for (int r = 1; r <= 4; ++r) {
            // The click at 100, 50 becomes 819100, 409550, which is 8191 for each pixel at zoom 4.
            // All four rows carry the point, though the first alone is in use.
            EXPECT_EQ(heat->item(r, ws::HeatCol::X)->text(), "819100");
            EXPECT_EQ(heat->item(r, ws::HeatCol::Y)->text(), "409550");
            EXPECT_EQ(heat->item(r, ws::HeatCol::InUse)->text(), r == 1 ? "1" : "0");
        }
        EXPECT_EQ(e.linkBox()->currentText(), "COM1");
        EXPECT_EQ(e.deviceTypeBox()->currentIndex(), 0);
        EXPECT_EQ(e.ipAddressEdit()->text(), "127.0.0.1");
        EXPECT_EQ(e.tcpPortEdit()->text(), "2001");
        EXPECT_TRUE(e.streetEdit()->text().isEmpty());
        e.groupEdit()->setText("Север");
        e.streetEdit()->setText("Новая");
        e.houseEdit()->setText("9");
        e.meterNumberEdit()->setText("4242");
        clickCell(heat, 1, ws::HeatCol::Type);
        typeFirstLetterOf(e.systemTypeList(), "ЦО");
        // Queued before the click, because OK asks whether to save and takes its answer from here.
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    // A right click on an empty place of the map (the objects stand at 0, 0), then a
    // click on "Добавить объект" in the menu it opens.
    QTest::mouseClick(city.paintBox(), Qt::RightButton, {}, QPoint(100, 50));
    QMenu *mapMenu = city.mapMenu();
    // The menu opens through the event loop, so its geometry may be used once it is visible.
    ASSERT_TRUE(pumpUntil([mapMenu] { return mapMenu->isVisible(); }, 5000));
    EXPECT_EQ(w.mainViews().lastMenuSource(), MainViews::MenuSource::Map);
    QAction *addItem = menuAction(mapMenu, "AddSch");
    ASSERT_TRUE(addItem && addItem->isVisible());
    // Ties the menu item to the shared `addObject` command: the click must trigger it, and exactly
    // once, or two editors would open in turn.
    QSignalSpy addRuns(w.commands().addObject, &QAction::triggered);
    QTest::mouseClick(mapMenu, Qt::LeftButton, {}, mapMenu->actionGeometry(addItem).center());
    EXPECT_EQ(addRuns.count(), 1);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(s.DialogAccepted);
    EXPECT_FALSE(s.DbOperationPending);
    // Four rows were offered and one was in use, so one object is stored.
    EXPECT_EQ(count("Список_счетчиков"), listed + 1);
    const QStringList added = rows("SELECT o.\"Улица\", o.\"Дом\", o.\"Number\", o.\"Nk\", o.\"Координата X\","
                                   " o.\"Координата Y\", s.\"ошибки\", c.\"индекс\" FROM \"Список_счетчиков\" AS o"
                                   " JOIN \"Сост_сч\" AS s ON s.\"код_сч\" = o.\"Код_сч\""
                                   " JOIN \"Счетчики\" AS c ON c.\"код_счетчика\" = o.\"Код_сч\" WHERE o.\"Number\" = 4242");
    // Inner joins: the line appears just when all three tables have a row with the same key, so it
    // proves the companion rows as well. The street and house come from the typed text, heat
    // system 0 from grid row 1, and the coordinates from the map point.
    EXPECT_EQ(added, QStringList({"Новая|9|4242|0|819100|409550|1|1"}));
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, "Новая") > 0; }, 20000));

    // From the tool bar after the object list's menu (a right click on a row): the
    // point is 0, 0.
    auto *list = w.findChild<QTableView *>("StringGrid1");
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(list->model()->index(0, 3)).center());
    QMenu *objectMenu = w.mainViews().objectMenu();
    ASSERT_TRUE(pumpUntil([objectMenu] { return objectMenu->isVisible(); }, 5000));
    EXPECT_EQ(w.mainViews().lastMenuSource(), MainViews::MenuSource::ObjectList);
    // Hidden again so that the menu is not open during the click on the tool bar. Its having been
    // opened is what counts: it made the list the last menu source.
    objectMenu->hide();
    ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        e.show();
        // The source is now the list, so the earlier map point must not be carried over into the
        // new object.
        EXPECT_EQ(e.heatGrid()->item(1, ws::HeatCol::X)->text(), "0");
        EXPECT_EQ(e.heatGrid()->item(1, ws::HeatCol::Y)->text(), "0");
        clickCancel(e);
    };
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonAddSch"), Qt::LeftButton);
    EXPECT_TRUE(ran);
    // Cancel must turn the flag back from the true left by the first run, and the row count stays
    // where the first run put it.
    EXPECT_FALSE(s.DialogAccepted);
    EXPECT_EQ(count("Список_счетчиков"), listed + 1);
}

TEST_F(ObjectActionsWindowTest, AddHeatSystemTakesTheFreeSlotOnce)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    ws::WorkstationState &s = w.state();
    s.ComPortList = {"Без обмена", "ETHERNET", "COM1"};
    // Any row of the meter would do to name it; system 2 shows that the free slot is not simply
    // the one after the selected row.
    select(w, "Лесная", 2);
    bool ran = false;
    w.objectEditing().runEditor = [&](ObjectEditorWindow &e) {
        ran = true;
        e.show();
        QTableWidget *heat = e.heatGrid();
        // As the editor shows the meter: systems 0 and 2 stored, 1 and 3 free.
        QStringList inUse, exists;
        for (int r = 1; r <= 4; ++r) {
            inUse << heat->item(r, ws::HeatCol::InUse)->text();
            exists << heat->item(r, ws::HeatCol::Exists)->text();
        }
        EXPECT_EQ(inUse, QStringList({"1", "0", "1", "0"}));
        EXPECT_EQ(exists, QStringList({"1", "0", "1", "0"}));
        EXPECT_EQ(e.streetEdit()->text(), "Лесная");
        e.groupEdit()->setText("Восток");
        // Grid row 2 is heat system 1, the first free slot. Its type is chosen as well, and the
        // group is filled in because the test rows were stored without one.
        clickCell(heat, 2, ws::HeatCol::InUse);
        clickCell(heat, 2, ws::HeatCol::Type);
        typeFirstLetterOf(e.systemTypeList(), "ГВС");
        prompts.answers = {Prompter::Yes};
        clickOk(e);
    };
    // Counted before the command runs, so that the three tables can each be seen to grow by one.
    const int objects = count("Список_счетчиков"), states = count("Сост_сч"), channels = count("Счетчики");
    w.commands().addHeatSystem->trigger();
    ASSERT_TRUE(ran);
    // The whole list of questions is compared, so a second prompt during the save would fail here.
    EXPECT_EQ(prompts.askedTexts(), QStringList({"     База данных была изменена.\nСохранить изменения в базе данных?"}));
    EXPECT_EQ(count("Список_счетчиков"), objects + 1);
    EXPECT_EQ(count("Сост_сч"), states + 1);
    EXPECT_EQ(count("Счетчики"), channels + 1);
    // The new system 1 falls between the stored 0 and 2. All three carry their state and channel
    // rows, and the old two are still there.
    EXPECT_EQ(rows("SELECT o.\"Nk\", s.\"ошибки\", c.\"индекс\" FROM \"Список_счетчиков\" AS o"
                   " JOIN \"Сост_сч\" AS s ON s.\"код_сч\" = o.\"Код_сч\""
                   " JOIN \"Счетчики\" AS c ON c.\"код_счетчика\" = o.\"Код_сч\""
                   " WHERE o.\"Number\" = 12345678 ORDER BY o.\"Nk\""),
              QStringList({"0|1|1", "1|1|1", "2|1|1"}));
    ASSERT_TRUE(pumpUntil([&] { return !s.RebuildListRequest && rowOf(w, "Лесная", 1) > 0; }, 20000));

    // A meter with all four heat systems has no slot left.
    select(w, "Полевая", 0);
    // The save question from the first half is still recorded and would spoil the comparison of
    // the whole list below.
    prompts.asked.clear();
    ran = false;
    w.commands().addHeatSystem->trigger();
    // The refusal comes before the editor is opened, not from within it.
    EXPECT_FALSE(ran);
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Тепловая система не может быть добавлена."}));
}

TEST_F(ObjectActionsWindowTest, DeletingAFourSystemMeterAsksOnce)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    // System 1 is selected, yet the question and the deletion concern the whole meter with its
    // four systems.
    select(w, "Полевая", 1);
    // One sum over the three tables is enough: answering No must leave it as it is, and any
    // partial deletion would show in the difference.
    const int before = count("Список_счетчиков") + count("Сост_сч") + count("Счетчики");
    prompts.answers = {Prompter::No};
    // The first request goes through the tool bar button and the second through the command, and
    // both must ask the same question.
    namedControl<QToolButton>(w, "ToolButtonDelTs")->click();
    EXPECT_EQ(count("Список_счетчиков") + count("Сост_сч") + count("Счетчики"), before);
    prompts.answers = {Prompter::Yes};
    w.commands().deleteObject->trigger();
    EXPECT_EQ(prompts.askedTexts(), QStringList(2, "Удалить объект: \"Полевая 4\" (счетчик № 4444) ?"));
    // Four heat systems with a row in each of three tables: 4 * 3 = 12. The sum would be smaller
    // if one table were forgotten or just the selected system deleted.
    EXPECT_EQ(before - (count("Список_счетчиков") + count("Сост_сч") + count("Счетчики")), 12);
    EXPECT_EQ(rows("SELECT count(*) FROM \"Список_счетчиков\" WHERE \"Number\" = 4444"), QStringList({"0"}));
    // The valve controllers are not part of the deletion: both rows stay, the one of meter 4444
    // included.
    EXPECT_EQ(count("Список_РВЛ"), 2);
    EXPECT_FALSE(w.state().DbOperationPending);
    // `rowOf` gives -1 once the meter has left the list. The check after it shows that the rebuilt
    // list is not just empty.
    ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest && rowOf(w, "Полевая") < 0; }, 20000));
    EXPECT_GT(rowOf(w, "Лесная"), 0);

    // A group row or no record: nothing is asked but "Объект не выбран.".
    prompts.asked.clear();
    // An empty column 1 is what marks a group row, so blanking it in the selected row makes the
    // commands find no object there.
    w.mainViews().objectList().grid.setCell(Cell{w.state().settings.table.SlctRow, 1}, QString());
    w.commands().deleteObject->trigger();
    w.commands().switchCurrentOffOn->trigger();
    EXPECT_EQ(prompts.askedTexts(), QStringList(2, "Объект не выбран."));
}

TEST_F(ObjectActionsWindowTest, SwitchingOffKeepsOrClearsTheValveCommands)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    ws::WorkstationState &s = w.state();
    // The controlled valves are on the valve tab once a refresh ran.
    ASSERT_TRUE(pumpUntil([&] { return w.valveTab().cells().rowCount() >= 3; }, 20000));
    // The starting point for every step below: first digit Лесная, second digit Полевая.
    ASSERT_EQ(commands(), "1,1");

    // OffSch: one of the two heat systems off keeps the controllers.
    select(w, "Лесная", 0);
    w.commands().switchOffObject->trigger();
    // Entry 0 is heat system 0 of the Лесная meter, and the flag after its key is now 1.
    EXPECT_EQ(offStates()[0], QString("%1|1").arg(key0));
    EXPECT_EQ(commands(), "1,1");
    EXPECT_TRUE(s.DbPostDone);
    // Monitoring must still be switched on after the write, otherwise the next wait for a pass
    // would run out.
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    awaitPass(w);
    // The second too: the meter's controllers go out of control, the other meter's stay.
    select(w, "Лесная", 2);
    w.commands().switchOffObject->trigger();
    EXPECT_EQ(offStates()[1], QString("%1|1").arg(key2));
    // With systems 0 and 2 both off, no part of the meter is left to control, so its digit drops
    // to 0 while the digit of the other meter stays 1.
    EXPECT_EQ(commands(), "0,1");
    awaitPass(w);

    // OffOnSch on a meter whose heat system 0 is off switches all on, controllers as they are.
    select(w, "Лесная", 2);
    w.commands().switchCurrentOffOn->trigger();
    EXPECT_EQ(rows("SELECT \"отключен\" FROM \"Список_счетчиков\" WHERE \"Number\" = 12345678"), QStringList({"0", "0"}));
    // Switching the meter on does not bring its controller back under control: the 0 from the step
    // before remains.
    EXPECT_EQ(commands(), "0,1");
    awaitPass(w);
    // Again: all off, the meter's controllers cleared.
    select(w, "Полевая", 3);
    w.commands().switchCurrentOffOn->trigger();
    // DISTINCT gives a single "1" for the four rows, so none of them was left on, although just
    // system 3 was selected.
    EXPECT_EQ(rows("SELECT DISTINCT \"отключен\" FROM \"Список_счетчиков\" WHERE \"Number\" = 4444"), QStringList({"1"}));
    EXPECT_EQ(commands(), "0,0");
    // Switching one object or one meter asks nothing; a question comes with the command for all
    // objects below.
    EXPECT_TRUE(prompts.asked.isEmpty());
    awaitPass(w);

    // OffOnAll answered No changes nothing; Yes switches every row off.
    exec(QSqlDatabase::database("veltrano", false), "UPDATE \"Список_РВЛ\" SET \"Cmd\" = 1");
    // Both Cmd values were just set back to 1 directly in the database. Without that they would be
    // 0 already, and the clearing below would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return w.valveTab().cells().rowCount() >= 3; }, 20000));
    // A mixed state: the Лесная systems are on and the Полевая ones off. The question is then to
    // switch off; after everything is off, the same command asks to switch on.
    const QStringList before = offStates();
    prompts.answers = {Prompter::No};
    w.commands().switchAllOffOn->trigger();
    EXPECT_EQ(prompts.askedTexts(), QStringList({"Отключить все счетчики?"}));
    EXPECT_EQ(offStates(), before);
    EXPECT_EQ(commands(), "1,1");
    prompts.answers = {Prompter::Yes};
    w.commands().switchAllOffOn->trigger();
    // One distinct value over the whole table covers the rows that were on as well as those that
    // were off before.
    EXPECT_EQ(rows("SELECT DISTINCT \"отключен\" FROM \"Список_счетчиков\""), QStringList({"1"}));
    EXPECT_EQ(commands(), "0,0");
    // The flag marks a write over all rows and must be down again afterwards.
    EXPECT_FALSE(s.BulkUpdate);
    awaitPass(w);
    prompts.answers = {Prompter::Yes};
    w.commands().switchAllOffOn->trigger();
    EXPECT_EQ(prompts.askedTexts().last(), "Включить все счетчики?");
    EXPECT_EQ(rows("SELECT DISTINCT \"отключен\" FROM \"Список_счетчиков\""), QStringList({"0"}));
}

TEST_F(ObjectActionsWindowTest, AFailingRowLeavesEveryRowAndTheMonitoringRuns)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    ws::WorkstationState &s = w.state();
    // The trigger makes the database refuse one row, system 2 of the Полевая meter. ABORT in
    // SQLite undoes the current statement but leaves earlier ones of the same transaction, so
    // writes already made to other rows have to be rolled back. The key is put into the text
    // because a trigger cannot hold bound parameters.
    exec(QSqlDatabase::database("veltrano", false),
         QString("CREATE TRIGGER refuse BEFORE UPDATE ON \"Список_счетчиков\" WHEN old.\"Код_сч\" = %1"
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(fourKeys[2]));
    const QStringList before = offStates();
    prompts.answers = {Prompter::Yes};
    w.commands().switchAllOffOn->trigger();
    // Rows with smaller keys are not refused by the trigger, so equality here means that nothing
    // of a half-done change was kept.
    EXPECT_EQ(offStates(), before);
    // The failure path must clear both flags and leave monitoring on, just as success does; the
    // wait for a new pass then shows that monitoring truly runs and is not merely checked.
    EXPECT_FALSE(s.BulkUpdate);
    EXPECT_FALSE(s.DbOperationPending);
    EXPECT_EQ(prompts.askedTexts().size(), 2);   // the question, then the failure
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    awaitPass(w);

    // The telephone write fails the same way and writes nothing.
    const QStringList phones = rows("SELECT \"Telephon\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\"");
    // Supplies the typed number. The trigger is still in place and fires on any update of the
    // refused row, whichever column is written.
    prompts.inputs = {"8-800"};
    w.commands().telephoneForAll->trigger();
    EXPECT_EQ(rows("SELECT \"Telephon\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\""), phones);
    EXPECT_FALSE(s.BulkUpdate);
    // The last prompt is the failure message, after the input has been taken.
    EXPECT_EQ(prompts.askedTexts().last(), "Операция недоступна");
    awaitPass(w);
}

TEST_F(ObjectActionsWindowTest, TelephoneForAllObjects)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    select(w, "Лесная", 2);
    const QStringList phones = rows("SELECT \"Telephon\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\"");
    w.commands().telephoneForAll->trigger();   // no input: cancelled
    EXPECT_EQ(prompts.asked.last().caption, "Изменить № телефона");
    EXPECT_EQ(rows("SELECT \"Telephon\" FROM \"Список_счетчиков\" ORDER BY \"Код_сч\""), phones);
    // Cancelling must also leave monitoring switched on, with no rows written.
    EXPECT_TRUE(w.commands().monitoring->isChecked());
    awaitPass(w);
    prompts.inputs = {"8-800-1"};
    w.commands().telephoneForAll->trigger();
    // One distinct value for all six rows: the number goes to both meters, although a single heat
    // system is selected.
    EXPECT_EQ(rows("SELECT DISTINCT \"Telephon\" FROM \"Список_счетчиков\""), QStringList({"8-800-1"}));
    awaitPass(w);
}

} // namespace
