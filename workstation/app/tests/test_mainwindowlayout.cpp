// The main window on a 1024 × 768 screen: every command of the main tool bar has its
// button on the bar (none behind the extension arrow), with the action's full text as
// its tool tip; the parameter table shows at least five rows at the default split; the
// settings dialog offers every page without scroll arrows; the object and errors lists
// show their captions and meter numbers whole without saved widths; switching
// monitoring off keeps the tool bar as it is and says so over the list; the reading
// window's tool bar has no extension arrow.
#include "operatormouse.h"
#include "installation.h"
#include "modalwindow.h"
#include "platform/testing/namedcontrol.h"
#include "protocol/messages.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/app/views/objectlistgrid.h"
#include "workstation/core/metersearch.h"
#include "workstation/core/seams/views.h"
#include "workstation/views/objectlistpaint.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

struct SmallScreenTest : InstallationTest {
    void SetUp() override
    {
        InstallationTest::SetUp();
        inst.addHeatSystems(3);
        inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n");
    }

    void start(MainWindow &w)
    {
        ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
        w.showAsSaved();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(w.size(), QSize(1024, 768));
    }

    // Eight-digit meter numbers and a group, as a real database has them.
    void useLongMeterNumbers()
    {
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "numbers").ok);
        {
            QSqlQuery q(QSqlDatabase::database("numbers", false));
            ASSERT_TRUE(q.exec("UPDATE \"Список_счетчиков\" SET \"Number\" = 22222220 + \"Код_сч\", "
                               "\"Группа\" = 'Север', \"Абонент\" = 'Поликлиника'"));
        }
        dispatcherdb::close("numbers");
    }
};

// What a grid's captions and cells need beyond their text: the caption's indent as the
// grid paints it, and the item delegate's margins for the cells.
struct Painting {
    std::function<int(int column)> captionIndent;
    int cellMargins = 0;
};

// Every shown column from `first` to `last` shows its caption and its cell texts whole.
void expectWholeTexts(QTableView *grid, int first, int last, const Painting &painting)
{
    const QFontMetrics captions(grid->horizontalHeader()->font());
    const QFontMetrics cells(grid->font());
    const QAbstractItemModel *model = grid->model();
    for (int c = first; c <= last; ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const int width = grid->horizontalHeader()->sectionSize(c);
        const QString caption = model->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(painting.captionIndent(c) + captions.horizontalAdvance(caption), width)
            << caption.toStdString() << " in " << width << " px";
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString text = model->index(r, c).data().toString();
            EXPECT_LE(cells.horizontalAdvance(text) + painting.cellMargins, width)
                << text.toStdString() << " in column " << caption.toStdString() << ", " << width << " px";
        }
    }
}

int delegateMargins(const QWidget *grid)
{
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
}

} // namespace

TEST_F(SmallScreenTest, EveryToolBarCommandHasItsButtonOnTheBar)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *bar = w.findChild<QToolBar *>("ToolBar1");
    ASSERT_NE(bar, nullptr);
    QStringList buttons;
    for (QAction *a : bar->actions()) {
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
        if (!button)
            continue;
        buttons << button->objectName();
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        EXPECT_TRUE(bar->rect().contains(button->geometry())) << button->objectName().toStdString();
    }
    EXPECT_EQ(buttons, QStringList({"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton12", "ToolButton18",
                                    "ToolButton21", "ToolButton9", "ToolButtonAddSch", "ToolButtonDelTs", "btnInfoVIS",
                                    "ToolButton14"}));
    auto *extension = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
    EXPECT_TRUE(!extension || !extension->isVisible());

    // Short captions on the buttons; the full texts stay in the menus and tool tips.
    struct Case {
        const char *button;
        QAction *MainActions::*action;
        const char *text;
    };
    for (const Case &c : {Case{"ToolButton9", &MainActions::objectEditor, "Редактор объектов"},
                          Case{"ToolButtonAddSch", &MainActions::addObject, "Добавить объект"},
                          Case{"ToolButtonDelTs", &MainActions::deleteObject, "Удалить объект"},
                          Case{"btnInfoVIS", &MainActions::regionalInfo, "Информация для ВИС МВИТУ"}}) {
        auto *button = namedControl<QToolButton>(w, QString::fromLatin1(c.button));
        EXPECT_EQ((w.commands().*c.action)->text(), QString::fromUtf8(c.text)) << c.button;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.text)) << c.button;
        EXPECT_NE(button->text(), QString::fromUtf8(c.text)) << c.button;
    }
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton18")->toolTip(), "Скрыть таблицу параметров");
    w.close();
}

TEST_F(SmallScreenTest, ParameterTableShowsFiveRowsAtTheDefaultSplit)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *parameters = w.findChild<QTableWidget *>("StringGrid2");
    ASSERT_TRUE(parameters->isVisible());
    const int rowHeight = std::max(parameters->verticalHeader()->defaultSectionSize(),
                                   parameters->rowCount() > 1 ? parameters->rowHeight(1) : 0);
    EXPECT_GE(parameters->viewport()->height(), 5 * rowHeight)
        << parameters->viewport()->height() << " px for rows of " << rowHeight;
    // The tabs keep their height when the window grows; the list above takes it.
    auto *tabs = w.findChild<QTabWidget *>("PageControl1");
    const int tabsHeight = tabs->height();
    w.resize(1024, 900);
    ASSERT_TRUE(pumpUntil([&] { return w.height() == 900 && tabs->height() == tabsHeight; }, 5000))
        << tabs->height() << " instead of " << tabsHeight;
    w.close();
}

TEST_F(SmallScreenTest, SettingsDialogListsEveryPageWithoutScrollArrows)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    bool seen = false;
    whenModal<SettingsDialog>(
        [](SettingsDialog *dialog) {
            auto *pages = dialog->findChild<QTabWidget *>("PageControl1");
            auto *list = dialog->findChild<QListWidget *>("PageList");
            ASSERT_NE(list, nullptr);
            // No tab row that would need arrows; every shown page has its list entry.
            for (QToolButton *arrow : pages->tabBar()->findChildren<QToolButton *>())
                EXPECT_FALSE(arrow->isVisible());
            QStringList shown, listed;
            for (int i = 0; i < pages->count(); ++i)
                if (pages->isTabVisible(i))
                    shown << pages->tabText(i);
            for (int row = 0; row < list->count(); ++row) {
                listed << list->item(row)->text();
                EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row))))
                    << list->item(row)->text().toStdString();
            }
            EXPECT_EQ(listed, shown);
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
            EXPECT_GE(listed.size(), 10);
            // A click on an entry shows its page.
            const int last = list->count() - 1;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(last)).center());
            EXPECT_EQ(pages->tabText(pages->currentIndex()), listed.last());
            QTest::mouseClick(dialog->findChild<QPushButton *>("BitBtn2"), Qt::LeftButton);
        },
        &seen);
    clickMenuItem(w, "Мониторинг", "Options");
    ASSERT_TRUE(pumpUntil([&] { return seen; }, 30000));
    w.close();
}

TEST_F(SmallScreenTest, ListsShowCaptionsAndMeterNumbersWholeWithoutSavedWidths)
{
    useLongMeterNumbers();
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *list = w.findChild<ObjectListGrid *>("StringGrid1");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return w.state().MonitorPassDone && w.views().objectListCell(Cell{3, 6}) == QStringLiteral("22222221");
    }));
    QCoreApplication::processEvents();
    constexpr int kGroup = 2, kState = 12;
    expectWholeTexts(list, kGroup, kState,
                     {[list](int c) { return list->paintDecision()(Cell{0, c}).textDx; }, delegateMargins(list)});
    // The columns a dispatcher needs lie side by side on the screen, no scrolling.
    const QHeaderView *header = list->horizontalHeader();
    EXPECT_LE(header->sectionViewportPosition(kState) + header->sectionSize(kState), list->viewport()->width());

    w.close();
}

// A width the settings file keeps is the operator's: the list leaves it as it is.
TEST_F(SmallScreenTest, ASavedColumnWidthStands)
{
    useLongMeterNumbers();
    inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                  "[Splitters]\r\nStr1_6=40\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    auto *list = w.findChild<QTableView *>("StringGrid1");
    ASSERT_TRUE(pumpUntil([&] { return w.views().objectListCell(Cell{3, 6}) == QStringLiteral("22222221"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->columnWidth(6), 40);
    EXPECT_GT(list->columnWidth(7), 65);   // "Тип счетчика" has no saved width: it grew
    w.close();
}

TEST_F(SmallScreenTest, ErrorsListShowsCaptionsAndMeterNumbersWholeWithoutSavedWidths)
{
    useLongMeterNumbers();
    // With the group rows the errors tab is kept; the meters do not answer, so all are listed.
    inst.writeIni("[Form]\r\nInitMax=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\nHeight=768\r\n"
                  "[Buttons]\r\nGrpShow=1\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    constexpr int kGroup = 2, kState = 12;
    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    ASSERT_NE(errors, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return errors->item(1, 6) && !errors->item(1, 6)->text().isEmpty(); }));
    const int headerMargin = errors->horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin);
    expectWholeTexts(errors, kGroup, kState - 1, {[headerMargin](int) { return 2 * headerMargin; }, delegateMargins(errors)});
    w.close();
}

TEST_F(SmallScreenTest, MonitoringOffKeepsTheToolBarAndIsSaidOverTheList)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    QAction *monitoring = w.commands().monitoring;
    ASSERT_TRUE(pumpUntil([&] { return monitoring->isChecked(); }));
    auto *button = namedControl<QToolButton>(w, "ToolButton14");
    auto *offLine = w.findChild<QLabel *>("MonitoringOffLine");
    auto *list = w.findChild<QTableView *>("StringGrid1");
    ASSERT_NE(offLine, nullptr);
    EXPECT_FALSE(offLine->isVisible());
    const QRect place = button->geometry();
    for (const bool on : {false, true}) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(monitoring->isChecked(), on);
        // A picture, never the caption "Включить", in the same place.
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_EQ(button->geometry(), place);
        EXPECT_EQ(offLine->isVisible(), !on);
    }
    // Off: the line stands over the list's values.
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(offLine->isVisible());
    EXPECT_EQ(offLine->text(), QStringLiteral("Мониторинг отключен: значения не обновляются"));
    EXPECT_LE(offLine->mapTo(&w, QPoint(0, offLine->height())).y(), list->mapTo(&w, QPoint(0, 0)).y());
    EXPECT_GT(offLine->width(), list->width() / 2);
    w.close();
}

TEST_F(SmallScreenTest, TheReadingWindowToolBarHasNoExtensionArrow)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    start(w);
    ReadingWindow *reading = w.link().readingWindow();
    w.link().search().OnSearchReplyMessage(protocol::FamilyKm5, 4567);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reading));
    auto *bar = reading->findChild<QToolBar *>("ToolBar1");
    ASSERT_NE(bar, nullptr);
    // As it opens, and at its narrowest, with and without the collector's buttons.
    for (const bool collector : {false, true}) {
        if (collector) {
            w.link().search().OnCollectorMessage(protocol::ReplyUnitCount, 1);
            w.link().search().OnCollectorMessage(protocol::ReplyOwnNumber, 42);
        }
        for (const int width : {777, reading->minimumWidth()}) {
            reading->resize(width, reading->height());
            ASSERT_TRUE(pumpUntil([&] { return reading->width() == width && bar->width() == width; }, 5000));
            QCoreApplication::processEvents();
            auto *extension = bar->findChild<QToolButton *>("qt_toolbar_ext_button");
            EXPECT_TRUE(!extension || !extension->isVisible()) << width;
            for (QAction *a : bar->actions()) {
                QWidget *item = bar->widgetForAction(a);
                if (item && !item->isHidden()) {
                    EXPECT_TRUE(bar->rect().contains(item->geometry())) << item->objectName().toStdString() << " at " << width;
                }
            }
        }
    }
    reading->close();
    w.close();
}
