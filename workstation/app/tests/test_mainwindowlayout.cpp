// The main window on a 1024 × 768 screen: every command of the main tool bar has its
// button on the bar (none behind the extension arrow), with the action's full text as
// its tool tip; the parameter table shows at least five rows at the default split; the
// settings dialog offers every page without scroll arrows.
#include "operatormouse.h"
#include "installation.h"
#include "modalwindow.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/settingsdialog.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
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
};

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
