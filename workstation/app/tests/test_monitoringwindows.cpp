// The windows of monitoring and the exchange link, offscreen: the instantaneous-values
// viewer, the reading window of the meter search and the collector dialogue, the
// main window's monitoring switch, and the message map reaching the handlers.
#include "installation.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/codepage.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/app/instantvaluesviewer.h"
#include "workstation/app/linkandmonitoring.h"
#include "workstation/app/mainwindow.h"
#include "workstation/app/readingwindow.h"
#include "workstation/core/alarms.h"
#include "workstation/core/instantvalues.h"
#include "workstation/core/seams/views.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

namespace {

using MonitoringWindowsTest = InstallationTest;

// Answers the viewer's question about the selected row: column 1 gives the index text, while other
// columns give an empty string. A test changes `index` between calls, and an empty one means that
// no object is selected.
struct SelectedRow : ws::NoViews {
    QString index;
    QString objectListCell(Cell at) const override { return at.column == 1 ? index : QString(); }
};

} // namespace

TEST_F(MonitoringWindowsTest, TheViewerShowsTheSelectedObjectsFileAsATable)
{
    ws::WorkstationState state(inst.dir(), inst.iniPath());
    state.settings.names.Mon = QStringLiteral("Mon\\");
    // One meter, at position 0 of the shown ones, so the text "0" put into `views.index` below
    // selects exactly this record.
    state.meters.resize(1);
    ws::MeterState &r = state.meters.shown[0];
    r.Number = 1234;
    r.Nk = QStringLiteral("0");
    r.DeviceTypeName = QStringLiteral("Дравел");
    r.StateText = ws::StateWords::Normal;
    r.W = 1.5f;
    SelectedRow views;
    InstantValuesViewer viewer(state, views);

    // The three calls with the same argument each get one step further: no selected row, then a
    // row without a file, then a row with a file. The first two end in a prompt, so the order
    // matters: once the log is written, the missing-file message can no longer be produced.
    viewer.ViewMonExecute(2);
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Объект не выбран."));
    views.index = QStringLiteral("0");
    viewer.ViewMonExecute(2);
    EXPECT_EQ(prompts.asked.last().text, QStringLiteral("Файл мгновенных значений ВУ 1234 не найден"));

    // Written to the folder that `settings.names.Mon` names, since the viewer looks there. One
    // meter at one moment gives one line, hence the single table row below.
    ws::LogInstantValues(inst.path("Mon"), state.meters.shown, QDateTime(QDate(2024, 3, 14), QTime(9, 0)));
    viewer.ViewMonExecute(2);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_TRUE(viewer.windowTitle().startsWith(QStringLiteral("Мгновенные значения - [ Счетчик: 1234 #")));
    auto *grid = viewer.findChild<QTableWidget *>("StringGrid1");
    // Fatal on purpose: `item()` returns null for a row that does not exist, and the lines below
    // dereference it.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->columnCount(), 23);
    EXPECT_EQ(grid->horizontalHeaderItem(6)->text(), QStringLiteral("W"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("14.03.24"));
    // The 1.5f stored in the meter comes back with a decimal comma, in the column whose header is
    // W.
    EXPECT_EQ(grid->item(0, 6)->text(), QStringLiteral("1,5"));
}

TEST_F(MonitoringWindowsTest, TheReadingWindowShowsTheSearchAndTheCollectorList)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    ws::MeterSearch &search = w.link().search();
    ReadingWindow *reading = w.link().readingWindow();

    // A search reply is enough to open the window; no command is triggered first. Family and
    // number land in row 1 as "КМ-5" and "4567".
    search.OnSearchReplyMessage(protocol::FamilyKm5, 4567);
    EXPECT_TRUE(reading->isVisible());
    EXPECT_TRUE(w.state().ReadingWindowShown);
    EXPECT_EQ(reading->windowTitle(), QStringLiteral("Чтение архива"));
    auto *grid = reading->findChild<QTableWidget *>("StringGrid1");
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("4567"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("КМ-5"));
    // The layout of a plain meter search. The collector messages further down change it:
    // ToolButton11 appears and column 4 is hidden.
    EXPECT_TRUE(grid->isColumnHidden(7));
    EXPECT_TRUE(namedControl<QToolButton>(*reading, "ToolButton11")->isHidden());
    EXPECT_FALSE(reading->findChild<QAction *>("Pause")->isEnabled());
    EXPECT_TRUE(w.commands().archiveAll->isChecked());
    EXPECT_FALSE(w.commands().archiveCurrent->isEnabled());

    // The collector's replies in sequence: one unit, its own number 42, then the address 1001 of
    // that unit. The own number is what the title shows after "УС2 №".
    search.OnCollectorMessage(protocol::ReplyUnitCount, 1);
    search.OnCollectorMessage(protocol::ReplyOwnNumber, 42);
    search.OnCollectorMessage(protocol::ReplyUnitAddress, 1001);
    EXPECT_EQ(reading->windowTitle(), QStringLiteral("Чтение архива с УС2 №42"));
    EXPECT_FALSE(namedControl<QToolButton>(*reading, "ToolButton11")->isHidden());
    EXPECT_TRUE(grid->isColumnHidden(4));
    EXPECT_EQ(reading->property("Tag").toInt(), 0x8000);

    // Closing the window must clear both flags in the shared state, or the rest of the program
    // would still take an archive reading to be in progress.
    reading->close();
    EXPECT_FALSE(w.state().ReadingWindowShown);
    EXPECT_FALSE(w.state().ArchiveReadActive);
    w.close();
}

TEST_F(MonitoringWindowsTest, MessagesOnTheBusReachTheHandlersAndTheSwitchShowsMonitoring)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    // The window is addressed by class name and title. Delivered says that the message was posted,
    // not that it was handled, so the label is read after events have been pumped. The 7 comes out
    // as COM7.
    ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_LINK_STATE, 7, protocol::LinkConnecting),
              winmsg::Delivery::Delivered);
    auto *panel2 = w.findChild<QLabel *>("StatusPanel2");
    // The result is not tested here: if the text does not come, the comparison on the next line
    // fails and prints what the label holds instead.
    pumpUntil([&] { return panel2->text() == QStringLiteral("Установка соединения: COM7"); });
    EXPECT_EQ(panel2->text(), QStringLiteral("Установка соединения: COM7"));

    // The loaded map has switched monitoring on; the operator's command switches it off and on.
    QAction *goMntr = w.commands().monitoring;
    EXPECT_TRUE(goMntr->isEnabled());
    EXPECT_TRUE(goMntr->isChecked());
    goMntr->trigger();
    EXPECT_FALSE(goMntr->isChecked());
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton14")->toolTip(), QStringLiteral("Мониторинг отключен"));
    goMntr->trigger();
    EXPECT_TRUE(goMntr->isChecked());
    EXPECT_EQ(namedControl<QToolButton>(w, "ToolButton14")->toolTip(), QStringLiteral("Мониторинг включен"));
    w.close();
}

// The exchange program switches its polling off (its search panel, "Стоп!"): the line
// over the list says the values stand still until it polls again; with monitoring off
// as well, the line names monitoring first.
TEST_F(MonitoringWindowsTest, PollingOffInTheExchangeProgramIsSaidOverTheList)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    auto *line = w.findChild<QLabel *>("MonitoringOffLine");
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(w.commands().monitoring->isChecked());
    const QString pollingOff = QStringLiteral("Опрос приборов в программе обмена отключен: значения не обновляются");
    // A failed assertion returns from the lambda, not from the test, so the waits after each call
    // must be asserted as well.
    const auto tell = [](qint64 code) {
        ASSERT_EQ(winmsg::postMessage("TForm1", "Вельтрано", protocol::WM_LINK_STATE, 0, code),
                  winmsg::Delivery::Delivered);
    };
    // `isHidden` reads the label's own flag; `isVisible` would also be false whenever the window
    // around it is not shown.
    EXPECT_TRUE(line->isHidden());
    tell(protocol::LinkPollingStopped);
    ASSERT_TRUE(pumpUntil([&] { return !line->isHidden(); }));
    EXPECT_EQ(line->text(), pollingOff);

    w.commands().monitoring->trigger();   // monitoring off too
    EXPECT_EQ(line->text(), QStringLiteral("Мониторинг отключен: значения не обновляются"));
    // Nothing is posted between the two switches, so the polling state must have been remembered
    // while monitoring was off for its text to return.
    w.commands().monitoring->trigger();
    EXPECT_EQ(line->text(), pollingOff);

    tell(protocol::LinkPollingStarted);
    // Monitoring is on again at this point, so the end of the polling stop leaves nothing to say
    // and the line goes away.
    ASSERT_TRUE(pumpUntil([&] { return line->isHidden(); }));
    w.close();
}
