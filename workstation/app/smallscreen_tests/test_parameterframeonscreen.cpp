// The parameter table's frame under the object list on a 1024 x 768 screen: its
// parameter-kind list stands at the right end of the frame's caption, 24 pixels wide,
// and stays there through what a dispatcher does around it: a meter switched off and on
// through "Задачи" and through the list's menu, a kind chosen and chosen back, a click
// elsewhere, the splitter moved and the window maximized.
#include "installation.h"
#include "operatormouse.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/views/objectlist.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {

// Runs the main window over a small database of three meters and checks that the parameter-kind
// list keeps its place beside the frame's caption. The fixture fills the database through a
// connection of its own and closes it before the window starts. The test goes through the same
// steps for a plain and a maximized window, taking the list's geometry at the start as the measure
// for later steps. After each switching of a meter it waits for the list to be rebuilt and the
// database work to finish, since a rebuild could still move the controls.
struct ParameterFrameOnScreen : InstallationTest {
    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            // The inner block ends the life of the database handle and its queries before the
            // connection is closed below; Qt connections should not be closed for good while such
            // objects still refer to them.
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление')"));
            // Houses 1 to 3 get the numbers 1001 to 1003, so house 2 is meter 1002, the one
            // switched off and on below. All start with "отключен" at 0.
            for (int house = 1; house <= 3; ++house) {
                QSqlQuery o(db);
                o.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ТСистема\","
                          " \"отключен\") VALUES ('Садовая', ?, 1, ?, '0', 1, 0)");
                o.addBindValue(QString::number(house));
                o.addBindValue(1000 + house);
                ASSERT_TRUE(o.exec());
                // The new meter's key ties its state row and its index row to it, so it has to be
                // read before the next inserts.
                const QVariant key = o.lastInsertId();
                QSqlQuery s(db);
                s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"t1\", \"t2\") VALUES (?, 0, 88, 55)");
                s.addBindValue(key);
                ASSERT_TRUE(s.exec());
                QSqlQuery c(db);
                c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)");
                c.addBindValue(key);
                ASSERT_TRUE(c.exec());
            }
        }
        dispatcherdb::close("fill");
    }

    static QString switchedOff(int number)
    {
        // Reads the stored value, not what the window shows. The rows are joined, so comparing
        // with a single "1" or "0" also fails if the number is missing or found twice.
        return queryRows(QStringLiteral("SELECT \"отключен\" FROM \"Список_счетчиков\" WHERE \"Number\" = %1").arg(number))
            .join(',');
    }
};

// The caption's place as the style lays a group box out.
QRect captionOf(const QGroupBox *frame)
{
    // The group box's own option setup is protected in Qt, so the option is filled by hand. The
    // rectangle returned is in the frame's coordinates.
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.lineWidth = 1;
    option.textAlignment = Qt::Alignment(frame->alignment());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

} // namespace

TEST_F(ParameterFrameOnScreen, TheKindListStaysBesideTheCaptionThroughSwitchingAMeterOffAndOn)
{
    struct Case {
        const char *name;
        QByteArray form;
    };
    const Case cases[] = {
        {"1024 x 768 beside the table", "InitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"},
        {"maximized beside the schemes", "InitMax=1\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The view follows the window's form: 2 when maximized, 1 otherwise. The file has to be
        // written before the window is built from it.
        inst.writeIni("[Form]\r\n" + c.form + "[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Table]\r\nView="
                      + (c.form.startsWith("InitMax=1") ? "2" : "1") + "\r\nSlctCol=3\r\n[Splitters]\r\nWdthP1=423\r\n");
        MainWindow w(inst.dir(), inst.iniPath(), false);
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.showAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The first monitoring pass and any pending rebuild must be over, or the rows could change
        // under the clicks that follow.
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
        if (c.form.startsWith("InitMax=1"))
            ASSERT_TRUE(w.isMaximized());
        else
            ASSERT_EQ(w.size(), QSize(1024, 768));
        auto *frame = w.findChild<QGroupBox *>("GroupBox1");
        auto *kinds = w.findChild<QComboBox *>("ComboBox2");
        auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
        ASSERT_TRUE(frame && kinds && list);
        const auto row = [&](int house) {
            // The model has no caption row, so its rows lie one below the grid's: house 2 is model
            // row 1 but grid row 2, which is why the selected row and the cell read below use 2.
            return list->visualRect(list->model()->index(house - 1, 3)).center();   // the grid's row 0: captions
        };
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(2));
        ASSERT_TRUE(pumpUntil([&] { return w.state().settings.table.SlctRow == 2; }, 5000));
        ASSERT_EQ(w.mainViews().objectList().grid.cell(Cell{2, 6}), "1002");

        // Where it stands: just right of the caption, as high as it, 24 pixels wide.
        const auto besideTheCaption = [&](const std::string &when) {
            // Pending layout work is carried out first, so that the geometry read next is the
            // settled one.
            QCoreApplication::processEvents();
            const QRect caption = captionOf(frame);
            const QRect at = kinds->geometry();
            EXPECT_TRUE(kinds->isVisible()) << when;
            EXPECT_EQ(at.width(), 24) << when;
            EXPECT_GT(at.left(), caption.right()) << when;
            EXPECT_LE(at.left(), caption.right() + 12) << when;
            // The point takes the list's own left edge, so this tests height alone: the caption's
            // middle must fall between the list's top and bottom.
            EXPECT_TRUE(at.contains(QPoint(at.left(), caption.center().y()))) << when;
            EXPECT_TRUE(frame->rect().contains(at)) << when;
            return at;
        };
        // Later steps are compared with this rectangle exactly, which holds only while the caption
        // reads "(Все)", as its width sets where the list stands.
        const QRect start = besideTheCaption("at start");
        EXPECT_EQ(frame->title(), "(Все)");

        clickMenuItem(w, QStringLiteral("Задачи"), "OffOnSch");
        EXPECT_EQ(switchedOff(1002), "1");
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest && w.state().DbPostDone; }, 20000));
        EXPECT_EQ(besideTheCaption("switched off from the menu bar"), start);
        EXPECT_EQ(frame->title(), "(Все)");

        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row(2));
        QMenu *menu = w.mainViews().objectMenu();
        ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w.commands().switchCurrentOffOn).center());
        // The meter is on again, which also leaves the database as the second case needs it: both
        // cases share the one filled in the setup.
        EXPECT_EQ(switchedOff(1002), "0");
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest && w.state().DbPostDone; }, 20000));
        EXPECT_EQ(besideTheCaption("switched on from the list's menu"), start);

        // "t" chosen in the dropped-down list, then "Все" again; a click on the list after.
        const auto choose = [&](int index) {
            QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->rect().center());
            QAbstractItemView *items = kinds->view();
            ASSERT_TRUE(pumpUntil([&] { return items->isVisible(); }, 5000));
            // The list widens while it is open; the check of 24 pixels after each choice shows
            // that it shrinks back.
            EXPECT_GE(kinds->width(), 60);   // wide enough to read while dropped down
            QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(items->model()->index(index, 0)).center());
            ASSERT_TRUE(pumpUntil([&] { return !items->isVisible(); }, 5000));
        };
        choose(1);
        EXPECT_EQ(frame->title(), "(t)");
        // The place is not compared with the start here: "(t)" is a shorter caption, so the list
        // may stand further left.
        besideTheCaption("t chosen");
        choose(0);
        EXPECT_EQ(frame->title(), "(Все)");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(3));
        EXPECT_EQ(besideTheCaption("chosen back, then a click on the list"), start);

        // The splitter at the list's edge dragged 40 pixels to the left.
        auto *splitter = w.findChild<QSplitter *>("Splitter1");
        QSplitterHandle *handle = splitter->handle(1);
        // The handle moves while it is dragged, so the path is measured from a fixed point in the
        // window's coordinates: 20 pixels left, then 40.
        const QPoint from = handle->mapTo(&w, handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(&w, from - QPoint(20, 0));
        QTest::mouseMove(&w, from - QPoint(40, 0));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, from - QPoint(40, 0));
        // A widget's geometry is relative to its parent, so the list's place can stay equal even
        // when the splitter moves or resizes what lies around it.
        EXPECT_EQ(besideTheCaption("the splitter moved"), start);
        w.close();
    }
}
