// The object list, the parameter table and the scheme page in the offscreen main
// window over a real installation: a dozen heat systems with the edge cases, a real
// monitoring pass and refresh, then the list's cells for three orderings, the
// selection across the list's switches, the errors tab, a check switched off in the
// parameter table and kept in the mask file, and the scheme page's captions.
#include "operatormouse.h"
#include "installation.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/windowscolour.h"
#include "workstation/app/alarmlists.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/app/views/parametertableview.h"
#include "workstation/app/views/schemepageview.h"
#include "workstation/app/views/schemepanel.h"
#include "workstation/views/objectlist.h"

#include <QAction>
#include <QComboBox>
#include <QDataStream>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

struct HeatSystemRow {
    const char *street, *house;
    int type, number;
    const char *nk, *group, *subscriber;
    bool off, silent;
    // Сост_сч values that differ from the calm ones.
    std::vector<std::pair<const char *, QVariant>> state;
};

// In the object-list order already (street, house, type, key): record i is key i + 1.
const std::vector<HeatSystemRow> &heatSystems()
{
    static const std::vector<HeatSystemRow> rows = {
        {"Лесная", "1", 1, 111, "0", "Восток", "7", false, false, {}},
        {"Лесная", "1", 1, 111, "1", "Восток", "7", false, false, {{"t1", 95.0}}},                      // t1 high
        {"Лесная", "2", 1, 222, "0", "Запад", "5", false, false, {{"сбои_обмена", 1 << 25}}},           // contract t1
        {"Лесная", "2", 1, 333, "0", "Восток", "", false, false, {}},                                    // splits 222
        {"Лесная", "2", 1, 222, "1", "Запад", "5", false, false, {{"G1", 0.5}, {"ErrorIB", 2 << 12}}}, // summer 2
        {"Садовая", "11", 1, 11111111, "0", "Запад", "1", true, false, {}},                              // switched off
        {"Садовая", "12", 2, 444, "0", "", "", false, true, {}},                                         // silent
        {"Садовая", "13", 2, 555, "0", "Север", "2", false, false, {{"P1", 9.0}}},                       // P1 high
        {"Садовая", "14", 1, 666, "0", "Север", "3", false, false, {{"P2", 9.0}, {"t2", QStringLiteral("nan")}}},
        {"Садовая", "14", 1, 666, "1", "Север", "3", false, false, {{"P2", 9.0}}},
        {"Цветочная", "1", 3, 777, "0", "Юг", "4", false, false, {}},
        {"Цветочная", "2", 1, 888, "0", "Юг", "", false, false, {}},
    };
    return rows;
}

struct ObjectListWindowTest : InstallationTest {
    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery q(db);
            q.exec("SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"КодСхемы\" = 'М[2зв]'");
            ASSERT_TRUE(q.next());
            const int scheme = q.value(0).toInt();
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'ЦО'), (2, 'ГВС')"));
            for (const HeatSystemRow &h : heatSystems()) {
                QSqlQuery o(db);
                o.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"Группа\","
                          " \"Абонент\", \"отключен\", \"ТСистема\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
                for (const QVariant &v : {QVariant(QString::fromUtf8(h.street)), QVariant(QString::fromUtf8(h.house)),
                                          QVariant(h.type), QVariant(h.number), QVariant(QString::fromUtf8(h.nk)),
                                          QVariant(QString::fromUtf8(h.group)), QVariant(QString::fromUtf8(h.subscriber)),
                                          QVariant(h.off), QVariant(QString::fromUtf8(h.nk) == "1" ? 2 : 1)})
                    o.addBindValue(v);
                ASSERT_TRUE(o.exec());
                const int key = o.lastInsertId().toInt();
                QSqlQuery s(db);
                s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"W\", \"Wmin\", \"Wmax\", \"G1\", \"G1min\","
                          " \"G1max\", \"G2\", \"G2min\", \"G2max\", \"Gm1\", \"Gm2\", \"t1\", \"t1min\", \"t1max\", \"t2\","
                          " \"t2min\", \"t2max\", \"P1\", \"P1min\", \"P1max\", \"P2\", \"P2min\", \"P2max\")"
                          " VALUES (?, ?, 1, 0, 10, 10, 1, 20, 10, 1, 20, 9.8, 9.8, 70, 40, 90, 50, 40, 90, 5, 2, 8, 4, 2, 8)");
                s.addBindValue(key);
                s.addBindValue(h.silent);
                ASSERT_TRUE(s.exec());
                for (const auto &[field, value] : h.state) {
                    QSqlQuery u(db);
                    u.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"%1\" = ? WHERE \"код_сч\" = ?").arg(QString::fromUtf8(field)));
                    u.addBindValue(value);
                    u.addBindValue(key);
                    ASSERT_TRUE(u.exec());
                }
                QSqlQuery c(db);
                c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, ?)");
                c.addBindValue(key);
                c.addBindValue(scheme);
                ASSERT_TRUE(c.exec());
            }
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=0\r\n[Table]\r\nSlctCol=6\r\n");
    }

    // Starts the window and waits for a monitoring pass and the refresh after it.
    void startWithAPass(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        // The installation's map has switched monitoring on.
        ASSERT_TRUE(w.commands().monitoring->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone; }, 20000));
        // The first refresh after a taken-over pass rebuilds the list and clears the request.
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest; }, 20000));
    }
    static MainViews &views(MainWindow &w) { return w.mainViews(); }

    // Column 1 of rows 1.. ("[group|mark]" for group rows).
    static QStringList rows(MainWindow &w)
    {
        const ws::ObjectList &list = views(w).objectList();
        QStringList out;
        for (int r = 1; r < list.grid.rowCount(); ++r) {
            const QString index = list.grid.cell(Cell{r, 1});
            out << (index.isEmpty() ? "[" + list.grid.cell(Cell{r, 2}) + "|" + list.grid.cell(Cell{r, 3}) + "]" : index);
        }
        return out;
    }
    static int rowOf(MainWindow &w, int record)
    {
        return int(rows(w).indexOf(QString::number(record))) + 1;
    }
    static int selectedRecord(MainWindow &w)
    {
        return views(w).objectList().recordIndexOfRow(w.state().settings.table.SlctRow);
    }
};

} // namespace

TEST_F(ObjectListWindowTest, OrderingsGroupsAndMarkedValuesAfterAPass)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    MainViews &v = views(w);
    const ws::ObjectList &list = v.objectList();

    // By meter number (table view: one row per heat system).
    EXPECT_EQ(rows(w), (QStringList{"0", "1", "2", "4", "3", "6", "7", "8", "9", "10", "11", "5"}));
    const std::tuple<int, int, const char *> cells[] = {
        {1, 12, "Норма"},   {1, 19, "н70,00"},   {2, 12, "ОШИБКА"},   {2, 19, "О95,00"},  {3, 12, "Договор"},
        {3, 19, "д70,00"},  {4, 12, "Норма"},    {4, 14, "н0,50000"}, {4, 15, "н10,00000"}, {6, 12, "Нет связи"},
        {6, 19, ""},        {7, 24, "О9,00"},    {8, 20, "ОNAN"},     {8, 25, "О9,00"},   {12, 12, "Отключен"},
        {12, 14, ""},       {1, 18, "н20,00"},   {1, 23, "н1,00"},    {1, 16, ""},        {1, 21, ""},
    };
    for (const auto &[row, column, text] : cells)
        EXPECT_EQ(v.objectListCell(Cell{row, column}), QString::fromUtf8(text)) << row << "," << column;
    EXPECT_EQ(list.grid.cell(Cell{0, 6}), "№ Счетчика");

    // By subscriber: the empty ones first.
    v.pressListCell(Cell{0, 5}, Qt::LeftButton, 100);
    EXPECT_EQ(rows(w), (QStringList{"3", "6", "11", "5", "7", "8", "9", "10", "2", "4", "0", "1"}));

    // Groups: closed group rows with their marks; the record without a group after them.
    w.commands().groups->trigger();
    EXPECT_EQ(rows(w), (QStringList{"[Восток|Error]", "[Запад|Dogvr]", "[Север|Error]", "[Юг|]", "6"}));
    EXPECT_EQ(w.state().settings.table.SlctCol, 2);
    w.close();
}

TEST_F(ObjectListWindowTest, TheSelectedRecordStaysSelected)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    MainViews &v = views(w);
    ws::ObjectList &list = v.objectList();

    v.makeCellCurrent(Cell{rowOf(w, 7), 3});
    ASSERT_EQ(selectedRecord(w), 7);
    auto *panel1 = w.findChild<QLabel *>("StatusPanel1");
    EXPECT_EQ(panel1->text(), "Садовая   13");

    // Caption clicks re-order and keep it.
    v.pressListCell(Cell{0, 5}, Qt::LeftButton, 100);
    EXPECT_EQ(selectedRecord(w), 7);
    v.pressListCell(Cell{0, 4}, Qt::LeftButton, 100);   // "Дом" orders nothing
    EXPECT_EQ(w.state().settings.table.SlctCol, 5);
    v.pressListCell(Cell{0, 6}, Qt::LeftButton, 100);
    EXPECT_EQ(selectedRecord(w), 7);
    // Switched-off meters hidden and shown again.
    w.commands().switchedOff->trigger();
    EXPECT_FALSE(rows(w).contains("5"));
    EXPECT_EQ(selectedRecord(w), 7);
    w.commands().switchedOff->trigger();
    EXPECT_EQ(selectedRecord(w), 7);
    // A filter that keeps the record.
    QComboBox *streets = v.filterCombo(ws::StreetBox);
    streets->setCurrentIndex(streets->findText("Садовая"));
    v.applyFilterChoice(ws::StreetBox);
    EXPECT_EQ(rows(w), (QStringList{"6", "7", "8", "9", "5"}));
    EXPECT_EQ(selectedRecord(w), 7);
    // Street and number: the caption names both, street first.
    QComboBox *numbers = v.filterCombo(ws::NumberBox);
    numbers->setCurrentIndex(numbers->findText("11111111"));
    v.applyFilterChoice(ws::NumberBox);
    EXPECT_EQ(w.findChild<QGroupBox *>("GroupBox2")->title(), "Список объектов (Садовая,11111111)");
    EXPECT_EQ(rows(w), (QStringList{"5"}));
    numbers->setCurrentIndex(0);
    v.applyFilterChoice(ws::NumberBox);
    streets->setCurrentIndex(0);
    v.applyFilterChoice(ws::StreetBox);
    v.makeCellCurrent(Cell{rowOf(w, 7), 3});
    // The scheme view: the heat-system rows switched off and on.
    w.commands().schemeView->trigger();
    EXPECT_EQ(list.grid.columnCount(), 12);
    w.commands().heatSystems->setEnabled(true);
    w.commands().heatSystems->trigger();
    EXPECT_EQ(list.grid.columnCount(), 8);
    EXPECT_EQ(selectedRecord(w), 7);
    w.commands().heatSystems->trigger();
    EXPECT_EQ(selectedRecord(w), 7);
    // Groups on: the record hides in its closed group and a group row is selected.
    w.commands().groups->trigger();
    EXPECT_EQ(list.grid.cell(Cell{w.state().settings.table.SlctRow, 1}), "");
    w.close();
}

TEST_F(ObjectListWindowTest, ErrorsTabFollowsTheGroups)
{
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=1\r\n[Table]\r\nSlctCol=2\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    MainViews &v = views(w);
    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    auto *tabs = w.findChild<QTabWidget *>("PageControl1");
    const auto listed = [errors] {
        QStringList out;
        for (int r = 1; r < errors->rowCount(); ++r)
            out << (errors->item(r, 1) ? errors->item(r, 1)->text() : QString());
        return out;
    };
    v.RefreshGroupsAndErrors();
    // Every group: both heat systems of meter 666 have their own row.
    EXPECT_EQ(listed(), (QStringList{"1", "2", "7", "8", "9", "6"}));
    EXPECT_TRUE(tabs->isTabVisible(AlarmLists::kErrorsTab));

    // The current group only, following the selection.
    w.alarmLists().setCurrentGroupOnly(true);
    v.objectList().ToggleGroup(3);   // Север
    v.BuildObjectList(1, false);
    v.makeCellCurrent(Cell{4, 3});   // Север's first member
    EXPECT_EQ(listed(), (QStringList{"7", "8", "9"}));
    v.makeCellCurrent(Cell{2, 3});   // Запад's group row
    EXPECT_EQ(listed(), (QStringList{"2"}));
    w.close();
}

TEST_F(ObjectListWindowTest, ParameterTableCheckSwitchReachesTheMaskFile)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    MainViews &v = views(w);
    auto *grid2 = w.findChild<QTableWidget *>("StringGrid2");
    // Meter 111 in the meter view shows both heat systems; in the table view just one.
    v.makeCellCurrent(Cell{1, 4});
    EXPECT_EQ(w.findChild<QLabel *>("StatusPanel0")->text(), "Организован контроль тепловых систем:   ЦО   ");
    auto *kinds = namedControl<QComboBox>(w, "ComboBox2");
    ASSERT_EQ(kinds->width(), 24);
    kinds->showPopup();   // dropped down it is wide enough to read
    EXPECT_EQ(kinds->width(), std::min(100, w.findChild<QTabWidget *>("PageControl1")->width()));
    kinds->hidePopup();
    EXPECT_EQ(kinds->width(), 24);
    kinds->setCurrentIndex(1);   // "t"
    v.parameterView().showKind(1);
    EXPECT_EQ(w.findChild<QGroupBox *>("GroupBox1")->title(), "(t)");
    const ws::TextGrid &table = v.parameterTable().grid;
    ASSERT_EQ(table.cell(Cell{5, 0}), "     t2   (°C)");
    EXPECT_EQ(grid2->item(5, 0)->text(), "     t2   (°C)");
    v.parameterView().pressCell(Cell{5, 8}, Qt::LeftButton);
    EXPECT_EQ(grid2->item(5, 8)->text(), "не контролируется");
    // Rows 20 pixels high (the font's height where that is more); every text and
    // caption whole in its column.
    const int rowHeight = std::max(20, grid2->fontMetrics().height());
    for (int r = 1; r < grid2->rowCount(); ++r)
        EXPECT_EQ(grid2->rowHeight(r), rowHeight) << r;
    for (int c = 0; c < grid2->columnCount(); ++c) {
        if (grid2->isColumnHidden(c))
            continue;
        const QString caption = grid2->horizontalHeaderItem(c)->text();
        EXPECT_GE(grid2->columnWidth(c), grid2->horizontalHeader()->fontMetrics().horizontalAdvance(caption)) << c;
        for (int r = 1; r < grid2->rowCount(); ++r) {
            if (const QTableWidgetItem *item = grid2->item(r, c)) {
                EXPECT_GT(grid2->columnWidth(c), grid2->fontMetrics().horizontalAdvance(item->text()) + 6)
                    << item->text().toStdString();
            }
        }
    }
    w.close();

    QFile cfg(inst.cfgPath());
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    QDataStream in(&cfg);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0, mask = 0, key = 0;
    in >> count >> mask >> key;
    EXPECT_EQ(count, 12);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(mask, 1 | 1 << 25);
}

TEST_F(ObjectListWindowTest, SchemePageCaptionsAndLayouts)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    MainViews &v = views(w);
    w.commands().schemeView->trigger();
    const auto caption = [&w](int box) { return w.findChild<QGroupBox *>(QStringLiteral("GroupBox%1").arg(box))->title(); };
    // Meter 666, a two-system Dravel (heat systems 0 and 1).
    v.makeCellCurrent(Cell{rowOf(w, 8), 3});
    EXPECT_EQ(caption(3), "Тепловая система №1: ЦО");
    EXPECT_EQ(caption(4), "Тепловая система №2: ГВС");
    EXPECT_EQ(caption(5), "Тепловая система №3: НЕТ");
    EXPECT_EQ(caption(6), "Тепловая система №4: НЕТ");
    EXPECT_EQ(w.findChild<QLabel *>("Panel4")->text(), "Схема включения счетчика № 666 (Дравел)");
    EXPECT_EQ(w.findChild<QLabel *>("Label4")->text(), "Схема: М[2зв]");
    EXPECT_EQ(w.findChild<QLabel *>("Label3")->text(), "Формула: Q=M1*(h1-h2)");
    EXPECT_EQ(w.state().ArchiveMeterNumber, "666");
    // A KM-5 next: panels 2 to 4 are cleared.
    v.makeCellCurrent(Cell{rowOf(w, 7), 3});
    EXPECT_EQ(caption(4), "Тепловая система №2: НЕТ");
    EXPECT_EQ(v.schemePage().record(1), -1);
    EXPECT_EQ(w.findChild<QLabel *>("Label8")->text(), "");

    // The menu and the double clicks switch between one and four panels.
    auto *box4 = w.findChild<QGroupBox *>("GroupBox4");
    auto *panel3 = w.findChild<QWidget *>("Panel3");
    v.schemePage().togglePanel(0);
    EXPECT_FALSE(panel3->isVisibleTo(panel3->parentWidget()));
    EXPECT_FALSE(box4->isVisibleTo(box4->parentWidget()));
    v.schemePage().togglePanel(0);
    EXPECT_TRUE(panel3->isVisibleTo(panel3->parentWidget()));
    w.findChild<QAction *>("TS4th")->trigger();
    EXPECT_FALSE(w.findChild<QWidget *>("Panel2")->isVisibleTo(panel3->parentWidget()));
    EXPECT_TRUE(w.findChild<QAction *>("TS4th")->isChecked());
    w.findChild<QAction *>("AllTS")->trigger();
    EXPECT_TRUE(box4->isVisibleTo(box4->parentWidget()));

    // A group row: nothing selected.
    w.commands().groups->trigger();
    v.makeCellCurrent(Cell{1, 3});
    EXPECT_EQ(caption(3), "Тепловая система №1: объект не выбран");
    EXPECT_EQ(caption(6), "Тепловая система №4: объект не выбран");
    w.close();
}

TEST(SchemePanelPainting, EveryValueBoxIsFilledWithItsStateColourAtItsPlace)
{
    ws::MeterState r;
    r.Number = 12345;
    r.SchemeCode = "М[3зв]";
    r.FlowCount = 2, r.TempCount = 3, r.PressCount = 2;
    r.FlowSource = {0x123, 0x456, 0};
    r.TempSource = {0x0F012345, 0x123, 0x456, 0};
    r.PressSource = {0x0F012345, 0x456, 0};
    for (size_t k = 0; k < 4; ++k) {
        r.G[k] = 10, r.Gmin[k] = 1, r.Gmax[k] = 20;
        r.t[k] = 50, r.tmin[k] = 0, r.tmax[k] = 100;
        r.P[k] = 5, r.Pmin[k] = 0, r.Pmax[k] = 10;
    }
    r.t[1] = 120;                  // out of limits
    r.ExchangeFlags = 1 << 15;     // P2 contract
    const std::array<int, 5> colours{0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
    const std::vector<ws::SchemeShape> shapes = ws::heatSchemeShapes(r, 650, 400, true, colours);
    QImage image(650, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        SchemePanel::drawShapes(painter, shapes);
    }
    int boxes = 0;
    QSet<int> seen;
    for (const ws::SchemeShape &s : shapes) {
        if (s.kind != ws::SchemeShape::ValueBox)
            continue;
        ++boxes;
        seen.insert(s.brush);
        // Inside the frame, left of the text.
        EXPECT_EQ(image.pixelColor(s.left + 1, s.bottom - 2), wincolour::toQColor(s.brush)) << s.text.toStdString();
        EXPECT_EQ(image.pixelColor(s.left, s.top), QColor(Qt::black)) << s.text.toStdString();
    }
    EXPECT_GE(boxes, 7);   // G1, G2, t1-t3, P1, P2
    EXPECT_EQ(seen, (QSet<int>{0x00FF00, 0x0000FF, 0x00FFFF}));
}

TEST_F(ObjectListWindowTest, MenuItemsAndToolButtonsSwitchTheListOnceWithTheMouse)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    showForTheMouse(w);
    const auto checked = [&w](const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name))->isChecked(); };
    const auto objectRows = [&w] {
        QStringList out = rows(w);
        out.sort();
        return out;
    };
    const QStringList all = {"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"};
    ASSERT_EQ(objectRows(), all);

    // "Группы" on and off from the menu: group rows, then the objects again, each
    // click one run of the switch.
    QSignalSpy groups(w.commands().groups, &QAction::triggered);
    clickMenuItem(w, "Вид", "N7");
    EXPECT_EQ(groups.count(), 1);
    EXPECT_EQ(rows(w), (QStringList{"[Восток|Error]", "[Запад|Dogvr]", "[Север|Error]", "[Юг|]", "6"}));
    EXPECT_TRUE(checked("GrpShow"));
    EXPECT_TRUE(checked("N7"));
    clickMenuItem(w, "Вид", "N7");
    EXPECT_EQ(groups.count(), 2);
    EXPECT_EQ(objectRows(), all);
    for (int r = 1; r <= 12; ++r)
        EXPECT_NE(views(w).objectListCell(Cell{r, 3}), "Error") << r;
    EXPECT_FALSE(checked("GrpShow"));
    EXPECT_FALSE(checked("N7"));

    // Switched-off meters: hidden from the menu, shown again from the tool button.
    QSignalSpy switchedOff(w.commands().switchedOff, &QAction::triggered);
    clickMenuItem(w, "Вид", "N28");
    EXPECT_EQ(switchedOff.count(), 1);
    EXPECT_FALSE(rows(w).contains("5"));
    EXPECT_EQ(rows(w).size(), 11);
    EXPECT_FALSE(checked("OTKL"));
    EXPECT_FALSE(checked("N28"));
    clickToolButton(w, "ToolButton21");
    EXPECT_EQ(switchedOff.count(), 2);
    EXPECT_EQ(objectRows(), all);
    EXPECT_TRUE(checked("OTKL"));
    EXPECT_TRUE(checked("N28"));

    // The map view from its tool button, then one row per meter from the heat-system
    // button and one per heat system again.
    clickToolButton(w, "ToolButton2");
    EXPECT_TRUE(checked("MapShow"));
    EXPECT_FALSE(checked("TblShow"));
    ASSERT_TRUE(checked("TSist"));
    EXPECT_EQ(views(w).objectList().grid.columnCount(), 12);
    QSignalSpy heatSystems(w.commands().heatSystems, &QAction::triggered);
    clickToolButton(w, "ToolButton12");
    EXPECT_EQ(heatSystems.count(), 1);
    EXPECT_FALSE(checked("TSist"));
    EXPECT_EQ(views(w).objectList().grid.columnCount(), 8);
    EXPECT_EQ(rows(w).size(), 9);   // 111, 222 and 666 show once each
    clickToolButton(w, "ToolButton12");
    EXPECT_TRUE(checked("TSist"));
    EXPECT_EQ(objectRows(), all);

    // The parameter table hidden from the menu and shown from its button.
    auto *pages = w.findChild<QTabWidget *>("PageControl1");
    clickMenuItem(w, "Вид", "N19");
    EXPECT_FALSE(checked("Detals"));
    EXPECT_FALSE(checked("N19"));
    EXPECT_TRUE(pages->isHidden());
    clickToolButton(w, "ToolButton18");
    EXPECT_TRUE(checked("Detals"));
    EXPECT_TRUE(checked("N19"));
    EXPECT_FALSE(pages->isHidden());
    w.close();
}

TEST_F(ObjectListWindowTest, ErrorsColumnsKeepTheOperatorsWidthAndGrowForWiderValues)
{
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=1\r\n[Table]\r\nSlctCol=2\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    showForTheMouse(w);
    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    auto *list = w.findChild<QTableView *>("StringGrid1");
    auto *tabs = w.findChild<QTabWidget *>("PageControl1");
    ASSERT_TRUE(pumpUntil([&] { return tabs->isTabVisible(AlarmLists::kErrorsTab); }, 20000));
    tabs->setCurrentIndex(AlarmLists::kErrorsTab);
    const auto awaitPasses = [&w](int passes) {
        for (int k = 0; k < passes; ++k) {
            w.state().MonitorPassDone = false;
            if (!pumpUntil([&w] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000))
                return false;
        }
        return true;
    };

    // The operator drags the right edge of "Состояние" to 300 pixels.
    constexpr int kState = 12;
    QHeaderView *header = errors->horizontalHeader();
    ASSERT_FALSE(errors->isColumnHidden(kState));
    const QPoint edge(header->sectionViewportPosition(kState) + header->sectionSize(kState) - 1, header->height() / 2);
    const QPoint target = edge + QPoint(300 - header->sectionSize(kState), 0);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), target);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, target);
    ASSERT_EQ(errors->columnWidth(kState), 300);
    ASSERT_TRUE(awaitPasses(3));
    EXPECT_EQ(errors->columnWidth(kState), 300);

    // P1 of Садовая 13 (key 8) grows from "9,00" to "12345,00": its columns widen.
    constexpr int kP1 = 24;
    const auto errorsCell = [errors](const QString &text) {
        for (int r = 1; r < errors->rowCount(); ++r)
            if (errors->item(r, kP1) && errors->item(r, kP1)->text() == text)
                return true;
        return false;
    };
    ASSERT_TRUE(errorsCell(QStringLiteral("О9,00")));
    const int narrow = errors->columnWidth(kP1);
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "poke").ok);
    {
        QSqlQuery q(QSqlDatabase::database("poke", false));
        ASSERT_TRUE(q.exec("UPDATE \"Сост_сч\" SET \"P1\" = 12345 WHERE \"код_сч\" = 8"));
    }
    dispatcherdb::close("poke");
    const QString wide = QStringLiteral("О12345,00");
    ASSERT_TRUE(pumpUntil([&] { return errorsCell(wide); }, 20000));
    ASSERT_TRUE(awaitPasses(1));
    const int needed = errors->fontMetrics().horizontalAdvance(wide);
    EXPECT_GT(errors->columnWidth(kP1), narrow);
    EXPECT_GT(errors->columnWidth(kP1), needed);
    EXPECT_EQ(errors->columnWidth(kState), 300);
    // The object list, its groups off, shows the same value whole.
    w.commands().groups->trigger();
    ASSERT_TRUE(awaitPasses(1));
    ASSERT_EQ(views(w).objectListCell(Cell{rowOf(w, 7), kP1}), wide);
    EXPECT_GT(list->columnWidth(kP1), list->fontMetrics().horizontalAdvance(wide));
    w.close();
}

namespace {

// Clicks the tab `index` of the page control below the list where it is drawn.
void clickTab(MainWindow &w, int index)
{
    auto *tabs = w.findChild<QTabWidget *>("PageControl1");
    ASSERT_TRUE(pumpUntil([&] { return tabs->isTabVisible(index); }, 20000)) << index;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    ASSERT_EQ(tabs->currentIndex(), index);
}

// The grid row the operator sees first under the captions, and the row a click on it
// makes current.
std::pair<int, int> firstShownRow(QTableWidget *grid)
{
    const int shown = grid->rowAt(2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->columnViewportPosition(3) + 4, 4));
    return {shown, grid->currentRow()};
}

} // namespace

TEST_F(ObjectListWindowTest, TheErrorsAndSignallingListsStartWithTheirFirstRowUnderTheCaptions)
{
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=1\r\n[Table]\r\nSlctCol=2\r\n");
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "heads").ok);
    {
        QSqlQuery q(QSqlDatabase::database("heads", false));
        // A watched impulse-input head reporting 0: a signalling row.
        ASSERT_TRUE(q.exec("INSERT INTO \"Список_ИБ\" (\"Код\", \"Номер_головы\", \"Улица\", \"Дом\", \"Number\", "
                           "\"Комментарий\", \"Состояние0\", \"Контроль\", \"Значение\", \"Индекс\") VALUES "
                           "(1, 17, 'Мира', '10', 89, 'Дверь', 'открыта', 1, 0, 2)"));
    }
    dispatcherdb::close("heads");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    showForTheMouse(w);

    // Row 1 under the captions, with the texts of some of its columns: in the errors list
    // the first heat system in error, record 1 (Лесная 1, t1 95 above 90); in the
    // signalling list the head.
    const struct {
        int tab;
        const char *grid;
        std::vector<std::pair<int, const char *>> cells;
    } lists[] = {
        {AlarmLists::kErrorsTab, "StringGrid3", {{1, "1"}, {3, "Лесная"}, {19, "О95,00"}}},
        {AlarmLists::kSignallingTab, "StringGrid4", {{0, "Мира"}, {5, "открыта"}}},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.grid);
        auto *grid = w.findChild<QTableWidget *>(list.grid);
        clickTab(w, list.tab);
        EXPECT_EQ(firstShownRow(grid), std::make_pair(1, 1));
        for (const auto &[column, text] : list.cells) {
            ASSERT_NE(grid->item(1, column), nullptr) << column;
            EXPECT_EQ(grid->item(1, column)->text(), QString::fromUtf8(text)) << column;
        }
    }
    w.close();
}

TEST_F(ObjectListWindowTest, ALongSubscriberNumberWidensItsColumnOnlyToItsLimit)
{
    inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=1\r\n[Table]\r\nSlctCol=2\r\n");
    const QString subscriber(130, QChar(u'7'));
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "subscriber").ok);
    {
        QSqlQuery q(QSqlDatabase::database("subscriber", false));
        q.prepare("UPDATE \"Список_счетчиков\" SET \"Абонент\" = ? WHERE \"Код_сч\" = 2");   // record 1, in error
        q.addBindValue(subscriber);
        ASSERT_TRUE(q.exec());
    }
    dispatcherdb::close("subscriber");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    showForTheMouse(w);
    // A first start has no saved widths: "№ абонента", "№ Счетчика" and "Тип счетчика"
    // (starting at 65 each) grow to show their captions and texts, at most to 130, so
    // the long number is cut at 130 and pushes nothing off the screen.
    constexpr int kSubscriber = 5;
    const auto expectFitted = [](QTableView *grid, int column) {
        EXPECT_LE(grid->columnWidth(column), 130) << column;
        const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GT(grid->columnWidth(column), grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption)) << column;
    };
    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    clickTab(w, AlarmLists::kErrorsTab);
    ASSERT_TRUE(pumpUntil([&] { return errors->item(1, kSubscriber) && errors->item(1, kSubscriber)->text() == subscriber; }));
    EXPECT_EQ(errors->columnWidth(kSubscriber), 130);
    for (int k = 1; k < 3; ++k)
        expectFitted(errors, kSubscriber + k);
    // The values are still fitted: t1 shows whole.
    EXPECT_GT(errors->columnWidth(19), errors->fontMetrics().horizontalAdvance("О95,00"));

    // The list, its groups off from the menu, shows the number in its kept width too.
    auto *list = w.findChild<QTableView *>("StringGrid1");
    clickMenuItem(w, "Вид", "N7");
    ASSERT_TRUE(pumpUntil([&] { return views(w).objectListCell(Cell{rowOf(w, 1), kSubscriber}) == subscriber; }));
    w.state().MonitorPassDone = false;
    ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    EXPECT_EQ(list->columnWidth(kSubscriber), 130);
    for (int k = 1; k < 3; ++k)
        expectFitted(list, kSubscriber + k);
    w.close();
}
