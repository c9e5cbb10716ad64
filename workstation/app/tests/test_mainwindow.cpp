// The main window on the offscreen platform: the frame the other parts find by name,
// the grids the start-up sets up, and the close writing the settings and masks.
#include "operatormouse.h"
#include "installation.h"
#include "modalwindow.h"
#include "platform/inifile.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/settingsdialog.h"
#include "workstation/app/views/mainviews.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Drives the real main window, built on the fixture's installation, and compares what it shows
// with fixed captions, widths and toggle states. Each test prepares the installation first, then
// constructs the window and requires start() to report Running, so a failed start ends the test
// before a grid is looked up. Controls are found by object name, which makes those names part of
// what is tested. Mouse clicks on the menu come only after the window is shown. The two header
// readers turn a grid's captions into a list whose index is the column number.
struct MainWindowTest : InstallationTest {

    // The object list's captions are its model's header.
    QStringList headers(QTableView *grid)
    {
        // The model is asked, not the visible header, so hidden columns keep their place in the
        // result and h[12] is column 12 whatever is hidden.
        QStringList h;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            h << grid->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }
    // A QTableWidget is also a QTableView, so the declared type of the pointer picks the overload.
    // This one reads header items, and horizontalHeaderItem returns null for a column without one:
    // each column must have been given a caption.
    QStringList headers(QTableWidget *grid)
    {
        QStringList h;
        for (int c = 0; c < grid->columnCount(); ++c)
            h << grid->horizontalHeaderItem(c)->text();
        return h;
    }
};

} // namespace

TEST_F(MainWindowTest, FrameCarriesTheDocumentedNames)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    EXPECT_EQ(w.windowTitle(), "Вельтрано");
    EXPECT_EQ(w.state().ProgramVersionText, QStringLiteral(VELTRANO_VERSION) + "g");
    for (const char *name : {"Exit", "About", "TblShow", "MapShow", "ShmShow", "Detals", "TSist", "OTKL", "SizeFull",
                             "Show", "GrpShow", "GoMntr", "Options", "OpenArh", "Obmen", "Help"})
        EXPECT_NE(namedControl<QAction>(w, QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(w.commands().exit->text(), "Выход");
    EXPECT_TRUE(w.commands().monitoring->isEnabled());   // the installation's map is loaded
    // Looked up as plain QObject, so only the name counts here; the loop above also requires the
    // type QAction.
    for (const char *name : {"StringGrid1", "StringGrid2", "StringGrid3", "StringGrid4", "StringGrid5",
                             "PageControl1", "Panel1", "PaintBox1", "PaintBox2", "PaintBox5", "StatusBar1",
                             "ToolButton12", "ToolButton14", "ToolButton18", "ToolButton21", "N7", "N19", "N28"})
        EXPECT_NE(w.findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;

    auto *gauge = w.findChild<QProgressBar *>("ProgressGauge");
    ASSERT_NE(gauge, nullptr);
    // isHidden, not !isVisible: the window has not been shown in this test, so isVisible would be
    // false for its children whether or not they were hidden themselves.
    EXPECT_TRUE(gauge->isHidden());

    // First start: every toggle as its default, hints to match.
    EXPECT_TRUE(w.commands().switchedOff->isChecked());
    // The menu item follows the same toggle as the command. The hint names what a click would do,
    // so checked reads "Скрыть"; SettingsChangeTheFrame checks the opposite pair.
    EXPECT_TRUE(namedControl<QAction>(w, "N28")->isChecked());
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton21")->toolTip(), "Скрыть отключенные теплосчетчики");
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton14")->toolTip(), "Мониторинг включен");   // by the map
    EXPECT_FALSE(w.commands().groups->isChecked());
    EXPECT_TRUE(w.commands().tableView->isChecked());
    w.close();
}

TEST_F(MainWindowTest, GridsAreSetUpAsTheStartUpSays)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    auto *list = w.findChild<QTableView *>("StringGrid1");
    const QStringList h = headers(list);
    // Fatal on purpose: the h[17] and h[27] below index without a bounds check of their own. Valid
    // columns are 0 to 30.
    ASSERT_EQ(h.size(), 31);
    // mid(2, 12) covers columns 2 to 13, so "Улица" is 3, "№ Канала" 9, "Схема" 11 and "Состояние"
    // 12; the hidden and width checks below use these numbers.
    EXPECT_EQ(h.mid(2, 12), (QStringList{"Группа", "Улица", "Дом", "№ абонента", "№ Счетчика", "Тип счетчика",
                                          "Комментарий", "№ Канала", "Тип системы", "Схема", "Состояние", "W Гкал/ч"}));
    EXPECT_EQ(h.mid(14, 3), (QStringList{"G1 м3/ч", "G2 м3/ч", "G3 м3/ч"}));   // F_rashod off
    EXPECT_EQ(h.mid(28, 3), (QStringList{"M1 т", "M2 т", "M3 т"}));            // F_integr on
    EXPECT_EQ(h[17], "Ta °C");
    EXPECT_EQ(h[27], "Q Гкал");
    EXPECT_TRUE(list->isColumnHidden(9));    // VisStr1_9 off
    EXPECT_TRUE(list->isColumnHidden(11));
    EXPECT_FALSE(list->isColumnHidden(3));
    EXPECT_EQ(list->columnWidth(3), 115);
    EXPECT_EQ(list->columnWidth(12), 75);

    auto *errors = w.findChild<QTableWidget *>("StringGrid3");
    EXPECT_EQ(errors->columnCount(), 31);
    EXPECT_EQ(headers(errors), h);
    // The errors list has the same 31 captions, but its state column and its last column are
    // hidden; these two checks sample that range at its ends.
    EXPECT_TRUE(errors->isColumnHidden(12));
    EXPECT_TRUE(errors->isColumnHidden(30));
    EXPECT_EQ(errors->columnWidth(4), list->columnWidth(4));

    EXPECT_EQ(headers(w.findChild<QTableWidget *>("StringGrid2")),
              (QStringList{"Параметр", "Значение", " Min", " Max", "Дmin", "Дmax", "Tmin", "Tmax", "Состояние"}));
    auto *signalling = w.findChild<QTableWidget *>("StringGrid4");
    EXPECT_EQ(headers(signalling).mid(0, 6),
              (QStringList{"Улица", "Дом", "№ Счетчика", "Адрес ИБ", "Комментарий", "Состояние"}));
    EXPECT_TRUE(signalling->isColumnHidden(6));
    EXPECT_TRUE(signalling->isColumnHidden(7));
    auto *valves = w.findChild<QTableWidget *>("StringGrid5");
    EXPECT_EQ(headers(valves).mid(1, 7),
              (QStringList{"Улица", "Дом", "№ Счетчика", "Адрес РВ-Л", "Задвижка %", "Режим", "Состояние"}));
    EXPECT_TRUE(valves->isColumnHidden(9));

    auto *tabs = w.findChild<QTabWidget *>("PageControl1");
    EXPECT_EQ(tabs->tabText(0), "Параметры счетчика");
    EXPECT_TRUE(tabs->isTabVisible(1));
    EXPECT_FALSE(tabs->isTabVisible(2));    // "Ошибки"
    EXPECT_FALSE(tabs->isTabVisible(3));    // "РВ-Л"

    list->setColumnWidth(12, 140);   // the operator widens the state column
    // The settings accepted unchanged (the dialog's wait lets monitoring refresh the
    // tabs, so this comes after their checks): the columns are laid out again.
    showForTheMouse(w);
    bool accepted = false;
    // Set up before the menu click, because the dialog is modal and has to be answered while the
    // click is still being handled.
    whenModal<SettingsDialog>([](SettingsDialog *d) { namedControl<QPushButton>(*d, "BitBtn1")->click(); }, &accepted);
    clickMenuItem(w, "Мониторинг", "Options");
    ASSERT_TRUE(accepted);
    // The operator's 140 survives the new layout instead of falling back to the 75 checked above,
    // while the untouched column 3 is still 115.
    EXPECT_EQ(list->columnWidth(12), 140);
    EXPECT_EQ(list->columnWidth(3), 115);
    w.close();
}

TEST_F(MainWindowTest, SettingsChangeTheFrame)
{
    // Written before the window is constructed, so that start-up finds it. The values are the
    // reverse of the defaults seen in the two tests above, so a key that is ignored shows up as a
    // failed check.
    inst.writeIni("[Obmen]\r\nF_rashod=1\r\nF_integr=0\r\n[Buttons]\r\nOTKL=0\r\nGrpShow=1\r\nDetals=0\r\n"
                  "[Table]\r\nView=2\r\n[Splitters]\r\nVisStr1_3=0\r\n");
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    auto *list = w.findChild<QTableView *>("StringGrid1");
    // The scheme view shows 12 columns; the list keeps all 31 captions.
    const QStringList captions = w.mainViews().objectList().captions();
    // F_rashod=1 turns column 14 from "G1 м3/ч" into "G1 т/ч", and F_integr=0 turns column 30 from
    // "M3 т" into "V3 м3".
    EXPECT_EQ(captions[14], "G1 т/ч");
    EXPECT_EQ(captions[30], "V3 м3");
    EXPECT_TRUE(list->isColumnHidden(3));
    EXPECT_FALSE(w.commands().switchedOff->isChecked());
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton21")->toolTip(), "Отобразить отключенные теплосчетчики");
    EXPECT_TRUE(w.commands().groups->isChecked());
    EXPECT_TRUE(namedControl<QAction>(w, "N7")->isChecked());
    EXPECT_TRUE(w.findChild<QTabWidget *>("PageControl1")->isHidden());
    EXPECT_TRUE(w.commands().schemeView->isChecked());
    w.close();
}

TEST_F(MainWindowTest, CloseAsksAndWritesSettingsAndMasks)
{
    inst.addHeatSystems(4);
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    EXPECT_EQ(w.state().meters.meterCount(), 4);
    w.showAsSaved();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    prompts.answers = {Prompter::No};
    clickMenuItem(w, "Файл", "Exit");
    EXPECT_TRUE(w.isVisible());
    // Refusing must leave no trace: no settings file exists yet, so the one read further down
    // comes from the confirmed close.
    EXPECT_FALSE(QFile::exists(inst.iniPath()));
    EXPECT_EQ(prompts.asked.last().text, "Завершить работу программы ?");

    prompts.answers = {Prompter::Yes};
    clickMenuItem(w, "Файл", "Exit");
    EXPECT_FALSE(w.isVisible());
    IniFile ini(inst.iniPath());
    EXPECT_EQ(ini.sections().size(), 15);
    // The default of -1 tells a missing key from a written 1, the table view.
    EXPECT_EQ(ini.readInteger("Table", "View", -1), 1);
    const QByteArray cfg = inst.read(inst.cfgPath());
    // A head of 4 bytes and 8 bytes for each of the 4 heat systems: 36 in all. The head, low byte
    // first, reads 4, the number of systems added above.
    ASSERT_EQ(cfg.size(), 4 + 4 * 8);
    EXPECT_EQ(cfg.left(4), QByteArray::fromHex("04000000"));
}
