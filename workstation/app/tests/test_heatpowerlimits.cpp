// Heat-power limits the operator never set stay unset: moving an object on the map and
// OK in the object editor with nothing changed leave Wmin and Wmax NULL in the
// database file, and monitoring with the W check on treats them as no limit, while a
// limit that is set still raises "ОШИБКА".
#include "operatormouse.h"
#include "editorclicks.h"
#include "installation.h"
#include "modalwindow.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/citymap.h"
#include "workstation/app/views/mappaintbox.h"
#include "workstation/app/views/objecteditorwindow.h"
#include "workstation/core/seams/views.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

constexpr double kW = 0.53;

struct HeatPowerLimitsTest : InstallationTest {
    int unsetKey = 0;   // Садовая 1: W 0,53, Wmin and Wmax NULL
    int setKey = 0;     // Лесная 2: W 0,53, Wmin 0,1, Wmax 0,5

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery systems(db);
            ASSERT_TRUE(systems.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО')"));
            QSqlQuery scheme(db);
            ASSERT_TRUE(scheme.exec("SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"счет тепла\" <> 0 ORDER BY \"индекс\" LIMIT 1"));
            ASSERT_TRUE(scheme.next());
            const int heated = scheme.value(0).toInt();
            unsetKey = addObject(db, "Садовая", "1", 101, 1000, 2000, QVariant(QMetaType::fromType<double>()),
                                 QVariant(QMetaType::fromType<double>()), heated);
            setKey = addObject(db, "Лесная", "2", 102, 3000, 800, 0.1, 0.5, heated);
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }

    int addObject(QSqlDatabase &db, const char *street, const char *house, int number, int x, int y,
                  const QVariant &wmin, const QVariant &wmax, int scheme)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"Группа\","
                  " \"ComPort\", \"Protocol\", \"ТСистема\", \"Координата X\", \"Координата Y\")"
                  " VALUES (?, ?, 1, ?, '0', 'Восток', 3, 1, 1, ?, ?)");
        for (const QVariant &v : {QVariant(QString::fromUtf8(street)), QVariant(QString::fromUtf8(house)),
                                  QVariant(number), QVariant(x), QVariant(y)})
            q.addBindValue(v);
        EXPECT_TRUE(q.exec());
        const int key = q.lastInsertId().toInt();
        QSqlQuery s(db);
        s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\", \"Wmin\", \"Wmax\") VALUES (?, 0, ?, ?, ?)");
        for (const QVariant &v : {QVariant(key), QVariant(kW), wmin, wmax})
            s.addBindValue(v);
        EXPECT_TRUE(s.exec());
        QSqlQuery c(db);
        c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, ?)");
        c.addBindValue(key);
        c.addBindValue(scheme);
        EXPECT_TRUE(c.exec());
        return key;
    }

    // Every field of the three object tables, for a comparison before and after.
    static QStringList objectTables()
    {
        return queryRows("SELECT * FROM \"Список_счетчиков\" ORDER BY \"Код_сч\"")
               + queryRows("SELECT * FROM \"Сост_сч\" ORDER BY rowid") + queryRows("SELECT * FROM \"Счетчики\" ORDER BY rowid");
    }

    static QStringList limits()
    {
        return queryRows("SELECT \"код_сч\", \"Wmin\", \"Wmax\" FROM \"Сост_сч\" ORDER BY \"код_сч\"");
    }

    void start(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        ASSERT_TRUE(w.commands().monitoring->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
        w.resize(1280, 900);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // A click on the street cell of the object's row in the list.
    static void clickRowOf(MainWindow &w, const QString &street)
    {
        auto *list = w.findChild<QTableView *>("StringGrid1");
        ASSERT_TRUE(pumpUntil([&] { return rowOf(list, street) >= 0; }, 20000));
        const QModelIndex cell = list->model()->index(rowOf(list, street), 3);
        list->scrollTo(cell);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        ASSERT_EQ(w.views().objectListCell(Cell{w.state().settings.table.SlctRow, 3}), street);
    }

    static int rowOf(QTableView *list, const QString &street)
    {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 3).data().toString() == street)
                return r;
        return -1;
    }

    static void clickItem(QMenu *menu, const char *name)
    {
        ASSERT_TRUE(pumpUntil([menu] { return menu->isVisible(); }, 5000));
        QAction *item = menuItemNamed(menu, QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // OK of the editor once it is up, confirmed with "Да".
    void pressOkInTheEditor(bool *seen)
    {
        prompts.answers = {Prompter::Yes};
        whenModal<ObjectEditorWindow>(
            [this](ObjectEditorWindow *e) {
                clickOk(*e);
                if (e->isVisible()) {
                    ADD_FAILURE() << "the editor refused OK: " << prompts.askedTexts().join(" / ").toStdString();
                    e->reject();
                }
            },
            seen);
    }
};

} // namespace

TEST_F(HeatPowerLimitsTest, MovingAnObjectOnTheMapWritesOnlyItsCoordinates)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButton2"), Qt::LeftButton);   // the map view
    ASSERT_TRUE(w.commands().mapView->isChecked());
    clickRowOf(w, "Садовая");
    CityMap &map = w.cityMap();
    ASSERT_EQ(map.mapState().q(), 4);
    // The map's corner in view (the selection scrolled it to the object).
    map.scrollBox()->horizontalScrollBar()->setValue(0);
    map.scrollBox()->verticalScrollBar()->setValue(0);
    QStringList expected = objectTables();
    // The new place, in map units: 4 × the clicked pixel.
    expected[0].replace("|1000|2000|", "|400|200|");
    ASSERT_NE(expected[0], objectTables()[0]);

    // A right click on an empty place of the map, then "Переместить текущий объект".
    bool seen = false;
    pressOkInTheEditor(&seen);
    QTest::mouseClick(map.paintBox(), Qt::RightButton, {}, QPoint(100, 50));
    clickItem(map.mapMenu(), "Move");
    ASSERT_TRUE(pumpUntil([&] { return seen && !w.state().ObjectEditorOpen; }, 30000));

    EXPECT_EQ(objectTables(), expected);
    EXPECT_EQ(limits(), QStringList({QString("%1|NULL|NULL").arg(unsetKey), QString("%1|0.1|0.5").arg(setKey)}));
    w.close();
}

TEST_F(HeatPowerLimitsTest, EditorOkWithNothingChangedWritesNothingNew)
{
    // One window per object: each opens the editor on a freshly selected row.
    for (const char *street : {"Садовая", "Лесная"}) {
        MainWindow w(inst.dir(), inst.iniPath(), false);
        start(w);
        clickRowOf(w, street);
        const QStringList before = objectTables();
        bool seen = false;
        pressOkInTheEditor(&seen);
        QTest::mouseClick(namedControl<QToolButton>(w, "ToolButton9"), Qt::LeftButton);   // "Редактор объектов"
        ASSERT_TRUE(seen) << street;
        EXPECT_EQ(objectTables(), before) << street;
        EXPECT_EQ(limits(), QStringList({QString("%1|NULL|NULL").arg(unsetKey), QString("%1|0.1|0.5").arg(setKey)}));
        w.close();
    }
}

TEST_F(HeatPowerLimitsTest, MonitoringTakesAnUnsetLimitForNoLimit)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *parameters = w.findChild<QTableWidget *>("StringGrid2");
    const auto switchChecksOn = [&](const char *street, const char *item) {
        clickRowOf(w, street);
        QTest::mouseClick(parameters->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        clickItem(parameters->findChild<QMenu *>("PopupMenu3"), item);
    };
    // "Включить контроль параметров текущего счетчика" on Садовая, then on all meters.
    switchChecksOn("Садовая", "N34");
    switchChecksOn("Лесная", "N35");
    ws::WorkstationState &s = w.state();
    const auto stateOf = [&](int key) {
        const int i = s.meters.indexOfKey(key);
        return i < 0 ? QString() : s.meters.shown[size_t(i)].StateText;
    };
    // The next passes: the set limit 0,5 is exceeded, the unset one bounds nothing.
    s.MonitorPassDone = false;
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone && stateOf(setKey) == "ОШИБКА"; }, 20000));
    s.MonitorPassDone = false;
    ASSERT_TRUE(pumpUntil([&] { return s.MonitorPassDone; }, 20000));
    EXPECT_EQ(stateOf(unsetKey), "Норма");

    // The parameter table of Садовая: the W row with empty limits and "норма".
    clickRowOf(w, "Садовая");
    QStringList wRow;
    for (int r = 0; r < parameters->rowCount(); ++r) {
        if (parameters->item(r, 0) && parameters->item(r, 0)->text() == "     W  (Гкал/ч)")
            for (int c : {1, 2, 3, 8})
                wRow << (parameters->item(r, c) ? parameters->item(r, c)->text() : QString());
    }
    EXPECT_EQ(wRow, QStringList({"0,53000", "", "", "норма"}));
    w.close();
}
