// The scheme view beside the object list in a 1024 x 768 window, the list as wide as
// the demo keeps it: every label and value box of a selected meter's heat systems lies
// inside its drawing, clear of the heat computer's and the flow meters' pictures, and
// the drawing lies on the page; a meter of one or two heat systems is seen whole without
// scrolling; the splitter at the list's edge moves both ways.
#include "installation.h"
#include "platform/messagebus.h"
#include "protocol/messages.h"
#include "platform/testing/pumpuntil.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/views/mainviews.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/app/views/schemepanel.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/objectlistvalues.h"
#include "workstation/views/schemedrawing.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

struct Meter {
    int number;
    const char *street, *house;
    int systems;
    const char *scheme;
};

// Dravels as a district has them: one, two and four heat systems; the four-system one
// on the crowded scheme (three flows, four temperatures, three pressures).
const Meter kMeters[] = {
    {11111111, "Садовая", "12", 2, "М[2з]"},
    {22222222, "Лесная", "5", 1, "М[2з]"},
    {44444444, "Мира", "21", 4, "М[3з]"},
};

struct SchemesBesideTheList : InstallationTest {
    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "fill").ok);
        {
            QSqlDatabase db = QSqlDatabase::database("fill", false);
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление'), (2, 'ГВС')"));
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"Название\", \"число расходов\","
                               " \"число температур\", \"число давлений\", \"счет тепла\", \"Формула\") VALUES"
                               " ('М[2з]', 118, 'Закрытая двухпоточная', 2, 2, 2, 1, 'Q=M1*(h1-h2)'),"
                               " ('М[3з]', 119, 'Трехпоточная', 3, 4, 3, 1, 'Q=M1*(h1-h2)+M3*(h3-hx)')"));
            for (const Meter &m : kMeters)
                for (int nk = 0; nk < m.systems; ++nk)
                    addHeatSystem(db, m, nk);
        }
        dispatcherdb::close("fill");
        inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                      "[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=0\r\n"
                      "[Table]\r\nView=2\r\nSlctCol=3\r\n[Splitters]\r\nWdthP1=423\r\n");
    }

    // One heat system with its sensors on the meter's own head and on the flow meters'.
    void addHeatSystem(QSqlDatabase &db, const Meter &m, int nk)
    {
        QSqlQuery o(db);
        o.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ТСистема\")"
                  " VALUES (?, ?, 1, ?, ?, ?)");
        o.addBindValue(QString::fromUtf8(m.street));
        o.addBindValue(QString::fromUtf8(m.house));
        o.addBindValue(m.number);
        o.addBindValue(QString::number(nk));
        o.addBindValue(nk % 2 + 1);
        ASSERT_TRUE(o.exec());
        const int key = o.lastInsertId().toInt();
        QSqlQuery s(db);
        // Supply temperature 130 above its limit 120 on the first system of 11111111.
        s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\", \"G1\", \"G1min\", \"G1max\", \"G2\", \"G2min\","
                  " \"G2max\", \"G3\", \"G3min\", \"G3max\", \"t1\", \"t1min\", \"t1max\", \"t2\", \"t2min\", \"t2max\","
                  " \"t3\", \"t3min\", \"t3max\", \"t4\", \"P1\", \"P1min\", \"P1max\", \"P2\", \"P2min\", \"P2max\","
                  " \"P3\", \"P3min\", \"P3max\")"
                  " VALUES (?, 0, 18.4, 1, 20, 18.2, 1, 20, 3.5, 1, 20, ?, 40, 120, 55.5, 30, 90, 60.25, 30, 90, 61.5,"
                  " 6.5, 1, 10, 3.9, 1, 10, 4.75, 1, 10)");
        s.addBindValue(key);
        s.addBindValue(m.number == 11111111 && nk == 0 ? 130.0 : 88.0);
        ASSERT_TRUE(s.exec());
        const int own = int(ws::OwnHeadAddress(m.number));
        QSqlQuery c(db);
        c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\", \"G1\", \"G2\", \"G3\", \"ист_t1\", \"ист_t2\","
                  " \"ист_t3\", \"ист_t4\", \"P1\", \"P2\", \"P3\")"
                  " SELECT ?, \"индекс\", 273, 546, 819, ?, 546, 819, ?, ?, 546, 819 FROM \"КодыСхем\" WHERE \"КодСхемы\" = ?");
        c.addBindValue(key);
        c.addBindValue(own);
        c.addBindValue(own);
        c.addBindValue(own);
        c.addBindValue(QString::fromUtf8(m.scheme));
        ASSERT_TRUE(c.exec());
        ASSERT_EQ(c.numRowsAffected(), 1);
    }

    void start(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.showAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(w.size(), QSize(1024, 768));
        ASSERT_TRUE(w.commands().schemeView->isChecked());
        ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone; }, 20000));
        ASSERT_TRUE(pumpUntil([&] { return !w.state().RebuildListRequest; }, 20000));
    }

    // Clicks the list's row of `number` as the dispatcher does.
    static void selectMeter(MainWindow &w, int number)
    {
        auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
        const ws::ObjectList &rows = w.mainViews().objectList();
        int row = -1;
        for (int r = 1; r < rows.grid.rowCount() && row < 0; ++r)
            if (rows.grid.cell(Cell{r, 6}) == QString::number(number))
                row = r;
        ASSERT_GE(row, 1) << number;
        const QRect cell = list->visualRect(list->model()->index(row - 1, 3));   // the grid's row 0: captions
        ASSERT_TRUE(list->viewport()->rect().contains(cell.center())) << number;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(pumpUntil([&] { return w.state().ArchiveMeterNumber == QString::number(number); }, 5000)) << number;
        QCoreApplication::processEvents();
    }
};

QRect covered(const ws::SchemeShape &s, const QFontMetrics &metrics)
{
    if (s.kind == ws::SchemeShape::Label)
        return QRect(s.left, s.top, metrics.horizontalAdvance(s.text), metrics.height());
    return QRect(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1));
}

} // namespace

TEST_F(SchemesBesideTheList, EveryValueOfEverySchemeIsClearOfThePicturesOnThePage)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *page = w.findChild<QWidget *>("PageShm");
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    struct Case {
        int number;
        int systems;
        bool whole;           // every drawing shown at once, the page unscrolled
        QStringList values;   // some of the texts that must be shown whole
    };
    const Case cases[] = {
        {22222222, 1, true, {"18,40000", "18,20000", "88,00", "55,50", "6,50", "3,90"}},
        {11111111, 2, true, {"130,00", "55,50", "6,50", "18,40000"}},
        {44444444, 4, false, {"88,00", "55,50", "60,25", "61,50", "6,50", "3,90", "4,75", "3,50000"}},
    };
    for (const Case &c : cases) {
        selectMeter(w, c.number);
        ASSERT_TRUE(pumpUntil([&] { return page->isVisible(); }, 5000));
        QCoreApplication::processEvents();
        // Nothing of the page is cut at its sides: it stands whole beside the list.
        EXPECT_LE(page->mapTo(&w, QPoint(page->width(), 0)).x(), w.width()) << c.number;
        if (c.whole) {
            // Nothing to scroll: what is on the page is in view as it opens.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << c.number;
            EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << c.number;
        }
        const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
        if (!shots.isEmpty() && QDir().mkpath(shots))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(shots).filePath(QStringLiteral("schemes-beside-the-list-%1.png").arg(c.number)));
        for (int k = 0; k < 4; ++k) {
            auto *drawing = w.findChild<SchemePanel *>(QStringLiteral("PaintBox%1").arg(k + 2));
            ASSERT_NE(drawing, nullptr);
            if (k >= c.systems) {
                // A heat system the meter lacks: its caption says so, no drawing.
                auto *box = w.findChild<QGroupBox *>(QStringLiteral("GroupBox%1").arg(k + 3));
                EXPECT_TRUE(box->title().endsWith("НЕТ"));
                EXPECT_FALSE(drawing->isVisible()) << c.number << " panel " << k;
                if (c.whole) {
                    // Its caption in view too, not pushed under the page's foot.
                    const QRect caption = box->rect().translated(box->mapTo(scroll->viewport(), QPoint()));
                    EXPECT_TRUE(scroll->viewport()->rect().contains(caption)) << c.number << " panel " << k;
                }
                continue;
            }
            ASSERT_TRUE(drawing->isVisible()) << c.number << " panel " << k;
            // The panel's caption, scheme and formula whole, and in view.
            auto *box = w.findChild<QGroupBox *>(QStringLiteral("GroupBox%1").arg(k + 3));
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()), box->width()) << c.number << " panel " << k;
            for (const int number : {4 * k + 4, 4 * k + 3}) {
                auto *label = w.findChild<QLabel *>(QStringLiteral("Label%1").arg(number));
                ASSERT_NE(label, nullptr);
                const std::string what = std::to_string(c.number) + " '" + label->text().toStdString() + "'";
                EXPECT_FALSE(label->text().isEmpty()) << what;
                if (!c.whole)
                    scroll->ensureWidgetVisible(label, 0, 0);
                QCoreApplication::processEvents();
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << what;
                EXPECT_EQ(label->visibleRegion(), QRegion(label->rect())) << what;
            }
            // A page that scrolls its drawings: this one scrolled into view.
            if (!c.whole)
                scroll->ensureWidgetVisible(drawing, 0, 0);
            QCoreApplication::processEvents();
            const std::vector<ws::SchemeShape> shapes = drawing->shapes();
            const QFontMetrics metrics(drawing->font());
            std::vector<QRect> pictures;
            QStringList texts;
            for (const ws::SchemeShape &s : shapes)
                if (s.kind == ws::SchemeShape::Picture)
                    pictures.push_back(covered(s, metrics));
            EXPECT_EQ(pictures.size(), size_t(c.number == 44444444 ? 4 : 3)) << c.number;
            const QRegion shown = drawing->visibleRegion();
            for (const ws::SchemeShape &s : shapes) {
                if (s.kind != ws::SchemeShape::Label && s.kind != ws::SchemeShape::ValueBox)
                    continue;
                const QRect r = covered(s, metrics);
                const std::string what = std::to_string(c.number) + " panel " + std::to_string(k) + " '"
                                         + s.text.toStdString() + "'";
                EXPECT_TRUE(drawing->rect().contains(r)) << what;
                for (const QRect &p : pictures)
                    EXPECT_FALSE(r.intersects(p)) << what;
                EXPECT_EQ(shown.intersected(r), QRegion(r)) << what;   // not cut by the page or the window
                if (s.kind == ws::SchemeShape::ValueBox) {
                    texts << s.text;
                    if (c.number == 11111111 && k == 0 && s.text == QStringLiteral("130,00")) {
                        EXPECT_EQ(s.brush, w.state().settings.map.SchColor[4]) << "the supply above its limit";
                    }
                    // The box holds its text whole.
                    EXPECT_LE(metrics.horizontalAdvance(s.text) + 2, r.width()) << what;
                }
            }
            if (k == 0) {
                for (const QString &v : c.values)
                    EXPECT_TRUE(texts.contains(v)) << c.number << " " << v.toStdString();
            }
        }
    }
    w.close();
}

TEST_F(SchemesBesideTheList, TheSplitterAtTheListsEdgeMovesBothWays)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    selectMeter(w, 22222222);
    auto *splitter = w.findChild<QSplitter *>("Splitter1");
    auto *list = w.findChild<QWidget *>("Panel1");
    // Pressed on the handle, moved and released where the window has its points: the
    // handle itself moves under the mouse.
    const auto drag = [&](int dx) {
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint from = handle->mapTo(&w, handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(&w, from + QPoint(dx / 2, 0));
        QTest::mouseMove(&w, from + QPoint(dx, 0));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, from + QPoint(dx, 0));
        QCoreApplication::processEvents();
    };
    const int start = list->width();
    auto *drawing = w.findChild<QWidget *>("PaintBox2");
    const int drawingWidth = drawing->width();
    drag(-80);
    EXPECT_EQ(list->width(), start - 80);
    EXPECT_GT(drawing->width(), drawingWidth);   // the scheme takes what the list gave
    EXPECT_EQ(w.state().settings.splitters.WdthP1, start - 80);
    drag(40);
    EXPECT_EQ(list->width(), start - 40);
    EXPECT_EQ(w.state().settings.splitters.WdthP1, start - 40);
    w.close();
}

// A TEM-106 polled only for an answer: its state row holds nothing but the answer mark,
// so no window shows a value, a limit or a state word of it: not its list row, not
// its parameter table, not the value boxes of its scheme.
TEST_F(SchemesBesideTheList, AMeterNeverReadShowsNoValueLimitOrStateAnywhere)
{
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "tem").ok);
    {
        QSqlDatabase db = QSqlDatabase::database("tem", false);
        QSqlQuery o(db);
        ASSERT_TRUE(o.exec("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Type\", \"Number\", \"Nk\", \"ТСистема\")"
                           " VALUES ('Заречная', '3', 3, 106, '0', 2)"));
        const QVariant key = o.lastInsertId();
        QSqlQuery s(db);
        s.prepare("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 0)");
        s.addBindValue(key);
        ASSERT_TRUE(s.exec());
        QSqlQuery c(db);
        c.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT ?, \"индекс\" FROM \"КодыСхем\""
                  " WHERE \"КодСхемы\" = 'М[2з]'");
        c.addBindValue(key);
        ASSERT_TRUE(c.exec());
    }
    dispatcherdb::close("tem");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    selectMeter(w, 106);
    ASSERT_TRUE(pumpUntil([&] { return w.findChild<QWidget *>("PageShm")->isVisible(); }, 5000));
    QCoreApplication::processEvents();

    // The list row: its identity, no state word and no value.
    auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
    const int row = w.state().settings.table.SlctRow;
    for (int column = ws::kFirstValueColumn; column < list->model()->columnCount(); ++column)
        EXPECT_EQ(list->model()->index(row - 1, column).data().toString(), QString()) << "column " << column;
    // The parameter table: its rows named, each without a value or a limit.
    auto *table = w.findChild<QTableWidget *>("StringGrid2");
    int named = 0;
    for (int r = 1; r < table->rowCount(); ++r) {
        const auto text = [&](int c) { return table->item(r, c) ? table->item(r, c)->text() : QString(); };
        if (!text(0).trimmed().isEmpty())
            ++named;
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(text(c), QString()) << text(0).toStdString() << " column " << c;
    }
    EXPECT_GT(named, 4);
    // The scheme: its boxes stand empty, on neutral grey (not the colour of "Норма").
    auto *drawing = w.findChild<SchemePanel *>("PaintBox2");
    ASSERT_TRUE(drawing->isVisible());
    int boxes = 0;
    for (const ws::SchemeShape &s : drawing->shapes()) {
        if (s.kind != ws::SchemeShape::ValueBox)
            continue;
        ++boxes;
        EXPECT_EQ(s.text, QString()) << s.left << "," << s.top;
        EXPECT_EQ(s.brush, ws::kSchemeUnread) << s.left << "," << s.top;
        EXPECT_NE(s.brush, w.state().settings.map.SchColor[2]) << s.left << "," << s.top;
        EXPECT_GT(s.right - s.left, 20);   // a box still, as wide as a reading
    }
    EXPECT_EQ(boxes, 2);   // its two flows; sensors on heads it names none of are not drawn
    w.close();
}

// The demo's own setting on a 1024 x 768 screen: the list nearly as wide as the window
// in the table view, and a line over it that the exchange program cannot write an
// object's results. "Карта" and then "Схема" keep the window as it is: the list gives
// the page beside it its room, its kept width is what the window leaves it, and both
// drawings of Садовая 12 stand whole on the screen.
TEST_F(SchemesBesideTheList, AWideTableListLeavesTheMapAndTheSchemesOnTheScreen)
{
    inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                  "[Timer]\r\nPeriod=1\r\nConfig=1\r\n[Buttons]\r\nGrpShow=0\r\n"
                  "[Table]\r\nView=1\r\nSlctCol=3\r\n[Splitters]\r\nWdthP1=1004\r\n"
                  "[Names]\r\nMap=Map\\Karta\\Karta.dir\r\n");
    winmsg::Endpoint exchange{QStringLiteral("TForm1"), QString::fromUtf8(protocol::ExchangeWindowCaption)};
    exchange.setHandler([](const winmsg::Message &) { return qint64(0); });
    ASSERT_TRUE(exchange.open()) << qPrintable(exchange.errorString());
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.commands().tableView->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return w.state().MonitorPassDone && !w.state().RebuildListRequest; }, 20000));
    const ws::WorkstationState &s = w.state();
    for (const ws::MeterState &m : s.meters.shown)
        ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_LINK_STATE, m.MeterKey,
                                      protocol::LinkDatabaseNotWritten),
                  winmsg::Delivery::Delivered);
    auto *line = w.findChild<QLabel *>("MonitoringOffLine");
    ASSERT_TRUE(pumpUntil([&] { return line->isVisible(); }, 20000));
    {
        // Садовая 12 clicked in the table's row.
        auto *grid = w.findChild<ObjectListGrid *>("StringGrid1");
        const ws::ObjectList &rows = w.mainViews().objectList();
        int row = -1;
        for (int r = 1; r < rows.grid.rowCount() && row < 0; ++r)
            if (rows.grid.cell(Cell{r, 6}) == QStringLiteral("11111111"))
                row = r;
        ASSERT_GE(row, 1);
        const QModelIndex cell = grid->model()->index(row - 1, 3);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        ASSERT_TRUE(pumpUntil([&] { return w.state().settings.table.SlctRow == row; }, 5000));
    }
    auto *list = w.findChild<QWidget *>("Panel1");
    const QRect screen(0, 0, 1024, 768);
    // The window as it was, and `page` whole in it beside the list, at least as wide as
    // `least`; the list as wide as its kept width.
    const auto onTheScreen = [&](const char *view, QWidget *page, int least) {
        SCOPED_TRACE(view);
        EXPECT_EQ(w.size(), QSize(1024, 768)) << w.width();
        EXPECT_LE(w.minimumSizeHint().width(), screen.width());
        const QRect shown(page->mapTo(&w, QPoint()), page->size());
        EXPECT_TRUE(w.rect().contains(shown)) << shown.x() << "+" << shown.width();
        EXPECT_GE(page->width(), least);
        EXPECT_EQ(s.settings.splitters.WdthP1, list->width());
        EXPECT_LE(list->width(), w.width() - least);
    };
    // Under Xvfb the screen as the dispatcher sees it, to be looked at.
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    const auto shoot = [&](const char *file) {
        if (!shots.isEmpty() && QDir().mkpath(shots))
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(shots).filePath(QString::fromUtf8(file)));
    };
    QTest::mouseClick(w.findChild<QToolButton *>("ToolButton2"), Qt::LeftButton);   // "Карта"
    ASSERT_TRUE(w.commands().mapView->isChecked());
    QTest::qWait(100);
    onTheScreen("map", w.findChild<QWidget *>("PageMap"), 360);
    shoot("map-after-a-wide-table.png");

    QTest::mouseClick(w.findChild<QToolButton *>("ToolButton3"), Qt::LeftButton);   // "Схема"
    ASSERT_TRUE(w.commands().schemeView->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return w.findChild<QWidget *>("PaintBox3")->isVisible(); }, 20000));
    QTest::qWait(100);
    onTheScreen("schemes", w.findChild<QWidget *>("PageShm"), 2 * 360);
    for (const char *name : {"PaintBox2", "PaintBox3"}) {
        auto *drawing = w.findChild<QWidget *>(name);
        const QRect shown(drawing->mapTo(&w, QPoint()), drawing->size());
        EXPECT_TRUE(w.rect().contains(shown)) << name << " " << shown.x() << "+" << shown.width();
        EXPECT_EQ(drawing->visibleRegion(), QRegion(drawing->rect())) << name;
    }
    shoot("schemes-after-a-wide-table.png");
    w.close();
}
