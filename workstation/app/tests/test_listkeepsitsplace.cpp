// The object list keeps the dispatcher's place: groups shown, two of three open, a
// meter of the second open group selected. A view switch, "Сохранить данные" and
// "Восстановить данные" leave the same object selected and the same groups open; a
// deletion keeps the groups open and selects the object that takes the deleted one's
// row, or the one above it, never a group row: "Дистанционное управление" always has an
// object to start with.
#include "editorinstallation.h"
#include "operatormouse.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/scopedenv.h"

#include <QTemporaryDir>
#include <QToolButton>

namespace {

struct ListKeepsItsPlaceTest : ObjectEditorWindowTest {
    // The backup copy goes to the user's cache: a folder of this test's own.
    QTemporaryDir cache;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path().toLocal8Bit()};

    void SetUp() override
    {
        ObjectEditorWindowTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            // Лесная 1 (two heat systems, group Восток) comes from the fixture.
            for (const auto &[group, street, number] : {std::tuple{"Восток", "Березовая", 666},
                                                        std::tuple{"Запад", "Березовая", 777},
                                                        std::tuple{"Запад", "Цветочная", 778},
                                                        std::tuple{"Север", "Садовая", 888}}) {
                exec(db, "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\","
                         " \"Группа\", \"ТСистема\", \"ComPort\", \"TcpPort\") VALUES (?, '5', 1, ?, '0', ?, 1, 0, -25)",
                     {QString::fromUtf8(street), number, QString::fromUtf8(group)});
                exec(db, "INSERT INTO \"Сост_сч\" (\"код_сч\") SELECT max(\"Код_сч\") FROM \"Список_счетчиков\"");
                exec(db, "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT max(\"Код_сч\"), 1"
                         " FROM \"Список_счетчиков\"");
            }
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nTSist=0\r\nGrpShow=1\r\n[Table]\r\nView=1\r\n");
    }

    static int rowWhere(const ws::ObjectList &list, const std::function<bool(int)> &match)
    {
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (match(r))
                return r;
        return -1;
    }
    static QStringList openGroups(const ws::ObjectList &list)
    {
        QStringList open;
        for (int r = 1; r < list.grid.rowCount(); ++r)
            if (list.isGroupRow(r) && list.IsGroupOpen(r))
                open << list.grid.cell(Cell{r, 2});
        return open;
    }
    // The meter number and heat system of the selected row's object ("" for a group row).
    static QString selected(MainWindow &w)
    {
        const int index = w.mainViews().objectList().recordIndexOfRow(w.state().settings.table.SlctRow);
        if (index < 0)
            return QString();
        const ws::MeterState &m = w.state().meters.shown[size_t(index)];
        return QString::number(m.Number) + QLatin1Char('/') + m.Nk;
    }
    // A click on the list's cell of `row` as the dispatcher makes it.
    static void clickRow(MainWindow &w, int row, int column, int x = -1)
    {
        auto *grid = w.findChild<QTableView *>("StringGrid1");
        const QModelIndex cell = grid->model()->index(row - 1, column);
        grid->scrollTo(cell);
        const QRect r = grid->visualRect(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, x < 0 ? r.center() : QPoint(r.left() + x, r.center().y()));
    }
    void settle(MainWindow &w)
    {
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RefilterRequest && !w.state().RebuildListRequest; }, 20000));
        QTest::qWait(50);   // the refresh asked for at once
    }
};

} // namespace

TEST_F(ListKeepsItsPlaceTest, ViewsSavesDeletionsAndRestoresKeepTheSelectedObjectAndOpenGroups)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    startWithAPass(w);
    showForTheMouse(w, QSize(1024, 768));
    const ws::ObjectList &list = w.mainViews().objectList();
    for (const char *group : {"Восток", "Запад"}) {
        const int row = rowWhere(list, [&](int r) { return list.isGroupRow(r) && list.grid.cell(Cell{r, 2}) == group; });
        ASSERT_GT(row, 0) << group;
        clickRow(w, row, 2, 4);   // the group's sign at the cell's left
    }
    ASSERT_EQ(openGroups(list), (QStringList{"Восток", "Запад"}));
    const int meterRow = rowWhere(list, [&](int r) { return list.grid.cell(Cell{r, 6}) == "778"; });
    ASSERT_GT(meterRow, 0);
    clickRow(w, meterRow, 3);
    ASSERT_EQ(selected(w), "778/0");

    const auto expectPlace = [&](const char *after, const QString &object) {
        SCOPED_TRACE(after);
        settle(w);
        EXPECT_EQ(openGroups(list), (QStringList{"Восток", "Запад"}));
        EXPECT_EQ(selected(w), object);
        // The console's module cannot be started here: what matters is that an object is.
        prompts.asked.clear();
        w.state().settings.names.Pdu = QStringLiteral("no-such-console");
        w.commands().remoteConsole->trigger();
        EXPECT_FALSE(prompts.askedTexts().contains(QStringLiteral("Объект не выбран."))) << prompts.askedTexts().join('|').toStdString();
    };
    // The views by the tool bar and by the menu, whose closing gives the list its focus back.
    const struct {
        const char *button, *item, *view;
    } views[] = {{"ToolButton2", "ShmShow", "Карта, Схема"}, {"ToolButton1", "MapShow", "Таблица, Карта"},
                 {"ToolButton3", "TblShow", "Схема, Таблица"}};
    for (const auto &v : views) {
        QTest::mouseClick(w.findChild<QToolButton *>(v.button), Qt::LeftButton);
        clickMenuItem(w, "Вид", v.item);
        expectPlace(v.view, "778/0");
    }

    prompts.answers = {Prompter::Yes};
    clickMenuItem(w, "Файл", "SaveDATA");
    expectPlace("Сохранить данные", "778/0");

    // Березовая 666 deleted: Лесная 1 below it in the group takes its row and is selected.
    clickRow(w, rowWhere(list, [&](int r) { return list.grid.cell(Cell{r, 6}) == "666"; }), 3);
    prompts.answers = {Prompter::Yes};
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonDelTs"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return rowWhere(list, [&](int r) { return list.grid.cell(Cell{r, 6}) == "666"; }) < 0; },
                          20000));
    expectPlace("удаление", "12345678/0");

    clickRow(w, rowWhere(list, [&](int r) { return list.grid.cell(Cell{r, 6}) == "778"; }), 3);
    prompts.answers = {Prompter::Yes};
    clickMenuItem(w, "Файл", "LoadDATA");
    expectPlace("Восстановить данные", "778/0");

    // The last object of its group deleted: a group row takes its row, the object above it is selected.
    prompts.answers = {Prompter::Yes};
    QTest::mouseClick(namedControl<QToolButton>(w, "ToolButtonDelTs"), Qt::LeftButton);
    expectPlace("удаление последнего в группе", "777/0");
}
