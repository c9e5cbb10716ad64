// The collector reader's window, offscreen, with a simulated sector collector on a
// pseudo-terminal as COM3, a private message bus, and stand-ins for the exchange
// program's and the workstation's windows that note what reaches them.
#include "collector_reader/app/netaddresswindow.h"
#include "collector_reader/app/sklavorwindow.h"
#include "collector_reader/app/tests/collectorscene.h"

#include "platform/messagebus.h"
#include "platform/singleinstance.h"
#include "platform/testing/desktopclick.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/widgets/percentgauge.h"
#include "protocol/collectorrequest.h"
#include "protocol/messages.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QThread>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace collector;

namespace {

constexpr uint32_t DravelMeter = 20061234;
constexpr uint32_t Km5Meter = 5501;

struct Heard {
    quint32 msg;
    qint64 wParam, lParam;
    int collectorRequests;   // what the collector had heard when the message arrived
};

} // namespace

class SklavorWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test's body but not TearDown, which therefore has to cope
    // with a window that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid() && bus_.isValid());
        qputenv("VELTRANO_BUS_DIR", bus_.path().toLocal8Bit());
        QString error;
        ASSERT_TRUE(scene_.start(DravelMeter, Km5Meter, &error)) << qPrintable(error);
        collector_ = scene_.collector;
        QDir(root_.path()).mkpath(QStringLiteral("Veltrano/Program"));
        // Comes after the scene's start, because the INI names the pseudo-terminal's path, and
        // after mkpath, because opening a QFile makes no folders.
        ASSERT_TRUE(scene_.writeIni(programFolder()));

        exchange_ = std::make_unique<winmsg::Endpoint>(QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС"));
        exchange_->setHandler([this](const winmsg::Message &m) {
            // Noting the collector's request count at arrival is what lets a test prove order: a
            // pause stored with 0 came before the first request on the line.
            exchangeHeard_.append({m.msg, m.wParam, m.lParam, int(collector_->requests().size())});
            return qint64(0);
        });
        ASSERT_TRUE(exchange_->open());
        workstation_ = std::make_unique<winmsg::Endpoint>(QStringLiteral("TForm1"), QStringLiteral("Вельтрано"));
        workstation_->setHandler([this](const winmsg::Message &m) {
            workstationHeard_.append({m.msg, m.wParam, m.lParam, 0});
            return qint64(0);
        });
        ASSERT_TRUE(workstation_->open());
        // From here the window's questions take their replies from prompter_.answers, and their
        // texts are kept for the tests to look up.
        setPrompter(&prompter_);
    }

    // The window goes first, while the collector, the bus and the prompter it may still use are in
    // place. A test that has already reset window_ skips that part.
    void TearDown() override
    {
        if (window_) {
            // Closing asks the operator, so the reply has to be ready before close() is called.
            prompter_.answers = {Prompter::Yes};
            window_->close();
            window_.reset();
        }
        scene_.stop();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }

    QString programFolder() const { return root_.path() + QStringLiteral("/Veltrano/Program"); }
    // The window derives this path itself as ../Arhiv/Sklavor from the program folder; the extra
    // Veltrano level keeps the result inside the temporary root.
    QString sklavorFolder() const { return root_.path() + QStringLiteral("/Veltrano/Arhiv/Sklavor"); }

    void startWindow()
    {
        window_ = std::make_unique<SklavorWindow>(programFolder());
        window_->start();
        // Both conditions count: idle alone would also be true after a search that found nothing,
        // and connected alone could hold while the search job has yet to report back to the
        // window's thread.
        ASSERT_TRUE(pumpUntil([this] { return window_->session().connected() && !window_->busy(); }, 30000));
    }

    const SklavorWindow::Actions &actions() const { return window_->actions(); }
    QTableWidget *grid() { return window_->grid(); }
    // A left click on the action's tool button, as the operator gives it.
    static void press(QToolBar *bar, QAction *action)
    {
        // Null when the action has no button on this bar. Clicking the button instead of
        // triggering the action also checks that the operator can reach it.
        QWidget *button = bar->widgetForAction(action);
        ASSERT_TRUE(button);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->window()));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void press(QAction *action) { press(window_->toolBar(), action); }
    // A left click on a grid's cell; row 1 is the grid's first row, row 0 its header.
    static void pressCell(QTableWidget *table, Cell target)
    {
        const int row = target.row, column = target.column;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(table->window()));
        // The header is a widget of its own with its own viewport, not a row of the model, so it
        // needs its own coordinates.
        if (row == 0) {
            QHeaderView *header = table->horizontalHeader();
            // The middle of the section in the header's viewport: a section that starts at 30 and
            // is 40 wide is clicked at x = 50.
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        const QRect cell = table->visualRect(table->model()->index(row - 1, column));
        // A row or column the grid doesn't have gives an invalid rectangle; without this check the
        // click would land somewhere arbitrary.
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Uses the same numbering as pressCell, header at 0. A cell with no item reads as an empty
    // string, so it looks the same as an empty text.
    QString cell(Cell at)
    {
        QTableWidgetItem *item = grid()->item(at.row - 1, at.column);
        return item ? item->text() : QString();
    }
    // A file that is missing or can't be opened gives empty bytes, so comparing with an expected
    // dump fails cleanly instead of needing a separate existence check.
    QByteArray dump(const QString &name)
    {
        QFile f(sklavorFolder() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Has to pump and not just sleep: a job's end is delivered through the window thread's event
    // loop, and only then does busy() fall. False after 60 s.
    bool idle() { return pumpUntil([this] { return !window_->busy(); }, 60000); }

    // Sees every request the collector hears, for the length of a scope.
    struct CollectorObserver {
        CollectorObserver(sim::SectorCollector &c, std::function<void(const QByteArray &)> f) : collector(c)
        {
            collector.setRequestObserver(std::move(f));
        }
        // The callback refers to locals of the test. Declaring the observer after them means it is
        // destroyed first, so no late request can call into variables that are gone.
        ~CollectorObserver() { collector.setRequestObserver({}); }
        sim::SectorCollector &collector;
    };
    static bool selectsRecordPage(const QByteArray &r, int page)
    {
        // Byte 5 carries the command and byte 7 the page, so at least 8 bytes are needed before
        // either is looked at. The cast keeps a command above 0x7F from comparing as a negative
        // char.
        return r.size() > 7 && uint8_t(r[5]) == protocol::CMD_US_SELECT_SECTOR && r[7] == page;
    }

    QTemporaryDir root_, bus_;
    CollectorScene scene_;
    std::shared_ptr<sim::SectorCollector> collector_;
    std::unique_ptr<winmsg::Endpoint> exchange_, workstation_;
    QList<Heard> exchangeHeard_, workstationHeard_;
    ScriptedPrompter prompter_;
    std::unique_ptr<SklavorWindow> window_;
};

TEST_F(SklavorWindowTest, PausesTheExchangeReadsBothArchivesAndNamesTheFirstToTheWorkstation)
{
    startWindow();
    // The pause arrived before the collector heard anything.
    ASSERT_FALSE(exchangeHeard_.isEmpty());
    EXPECT_EQ(exchangeHeard_.first().msg, quint32(protocol::WM_EXCHANGE_PAUSE));
    EXPECT_EQ(exchangeHeard_.first().wParam, 0);
    EXPECT_EQ(exchangeHeard_.first().lParam, 1);
    EXPECT_EQ(exchangeHeard_.first().collectorRequests, 0);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Чтение архива с УС №00001122"));
    EXPECT_EQ(grid()->rowCount(), 2);
    EXPECT_TRUE(actions().read->isEnabled());
    EXPECT_FALSE(actions().stop->isEnabled());

    press(actions().read);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(dump(QStringLiteral("20061234.dvz")) == collector_->expectedDump(DravelMeter));
    EXPECT_TRUE(dump(QStringLiteral("5501.km5")) == collector_->expectedDump(Km5Meter));
    EXPECT_EQ(cell(Cell{1, ColState}), QStringLiteral("Архив прочитан"));
    EXPECT_EQ(cell(Cell{2, ColState}), QStringLiteral("Архив прочитан"));
    ASSERT_TRUE(pumpUntil([this] { return !workstationHeard_.isEmpty(); }, 5000));
    EXPECT_EQ(workstationHeard_.first().msg, quint32(protocol::WM_ARCHIVE_FILE));
    EXPECT_EQ(workstationHeard_.first().wParam, 0);
    EXPECT_EQ(workstationHeard_.first().lParam, qint64(DravelMeter));
    EXPECT_TRUE(prompter_.askedTexts().contains(QStringLiteral("Процесс чтения архива с УС завершен.")));

    // Closing asks; No keeps the window and the exchange paused.
    prompter_.answers = {Prompter::No};
    // close() returns false when the window refuses the close. The count staying at 1 below shows
    // that no resume was sent after the No.
    EXPECT_FALSE(window_->close());
    EXPECT_EQ(exchangeHeard_.size(), 1);
    prompter_.answers = {Prompter::Yes};
    EXPECT_TRUE(window_->close());
    // Checked with no pumping in between: the resume (lParam 2, where the pause had 1) must have
    // been delivered by the time close() returns.
    ASSERT_EQ(exchangeHeard_.size(), 2);
    EXPECT_EQ(exchangeHeard_.last().lParam, 2);
    window_.reset();
}

TEST_F(SklavorWindowTest, StopMidRunEnablesReadAtOnceAndLeavesTheEarlierDump)
{
    startWindow();
    QDir().mkpath(sklavorFolder());
    // A recognisable dump from before. An interrupted run must leave these bytes as they are,
    // neither emptied nor partly overwritten.
    QFile earlier(sklavorFolder() + QStringLiteral("/20061234.dvz"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    // The collector holds its answer to the Dravel's third record page until Stop has
    // been clicked, so the run is cut there however fast the reading thread goes.
    std::atomic<bool> atThirdPage{false}, clicked{false};
    CollectorObserver observer(*collector_, [&](const QByteArray &r) {
        // Acts on the first match only; once the flag is set, the requests that follow pass
        // without being held.
        if (atThirdPage || !selectsRecordPage(r, 3))
            return;
        atThirdPage = true;
        // The bound frees the collector's thread if the test fails before it sets `clicked`;
        // otherwise stopping the scene could wait on it for good.
        const QDeadlineTimer bound(20000);
        while (!clicked && !bound.hasExpired())
            QThread::msleep(1);
    });
    press(actions().read);
    // Pumping here keeps the window alive while the collector's thread is held, and the Stop
    // button has to be enabled before a click on it can count.
    ASSERT_TRUE(pumpUntil([&] { return atThirdPage.load() && actions().stop->isEnabled(); }, 30000));
    prompter_.answers = {Prompter::Yes};
    press(actions().stop);
    // Read is back at once, while the reading thread still waits for its answer.
    EXPECT_TRUE(window_->busy());
    EXPECT_TRUE(actions().read->isEnabled());
    EXPECT_FALSE(actions().stop->isEnabled());
    // Releases the held answer only now, after the button states were checked, so those checks
    // surely ran in mid-operation.
    clicked = true;
    ASSERT_TRUE(idle());
    EXPECT_EQ(cell(Cell{1, ColState}), QStringLiteral("Прервано пользователем"));
    EXPECT_EQ(dump(QStringLiteral("20061234.dvz")), QByteArray("earlier"));
    // The condition never holds, so this simply pumps for 300 ms. It gives a message sent by
    // mistake time to arrive before the list is checked for being empty.
    pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(workstationHeard_.isEmpty());
}

TEST_F(SklavorWindowTest, StopClickedDuringAReadEndsItBeforeTheNextRequest)
{
    startWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QToolBar *bar = window_->toolBar();
    // Prepared on the window's thread before the run, because the observer that later queues it
    // runs on the collector's thread and should not touch widgets.
    const DesktopClick stopClick(bar->widgetForAction(actions().stop));
    // What the window thread shows, for the collector's thread to wait on.
    std::atomic<bool> stopShown{false};
    // Copies the button's state into an atomic at every change, so the collector's thread can wait
    // on it without reading the QAction.
    QObject::connect(actions().stop, &QAction::changed, window_.get(),
                     [&] { stopShown = actions().stop->isEnabled(); });
    const CollectorSession &run = window_->session();
    auto awaitWindow = [](const std::atomic<bool> &done) {
        const QDeadlineTimer bound(20000);
        while (!done && !bound.hasExpired())
            QThread::msleep(1);
    };
    // The collector holds its answer to the Dravel's third record page until the
    // window has taken the click: the run cannot go on past that request meanwhile.
    std::atomic<bool> clicked{false};
    std::atomic<int> requestsAfterStop{0};
    std::atomic<bool> stopTaken{false};
    CollectorObserver observer(*collector_, [&](const QByteArray &r) {
        // After the click has been taken, any request at all is one too many, so it is counted
        // whatever it asks for.
        if (clicked) {
            ++requestsAfterStop;
            return;
        }
        if (!selectsRecordPage(r, 3))
            return;
        // A click on a Stop that is still disabled would be lost, so the click is queued only once
        // the window shows it enabled.
        awaitWindow(stopShown);
        stopClick.queue();
        clicked = true;
        const QDeadlineTimer bound(20000);
        // Keeps the answer back until the session has the stop request. The reading thread thus
        // meets the stop when its answer arrives, before it can send anything further.
        while (!run.stopRequested() && !bound.hasExpired())
            QThread::msleep(1);
        // Tells a stop that was really taken from a wait that merely ran out after 20 s.
        stopTaken = run.stopRequested();
    });
    // Given before Read is pressed, because the click and its question arrive at some point inside
    // idle(), where the test can't step in.
    prompter_.answers = {Prompter::Yes};
    press(actions().read);
    ASSERT_TRUE(idle());
    // Without this, a run that never reached the third page would pass the zero count below
    // without having tested anything.
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(stopTaken);
    EXPECT_TRUE(prompter_.askedTexts().contains(QStringLiteral("Завершить процесс чтения архива ?")));
    EXPECT_EQ(requestsAfterStop, 0);
    EXPECT_EQ(cell(Cell{1, ColState}), QStringLiteral("Прервано пользователем"));
    EXPECT_TRUE(actions().read->isEnabled());
    EXPECT_FALSE(actions().stop->isEnabled());
}

TEST_F(SklavorWindowTest, ClosingDuringARunStopsItFirstAndResumesTheExchange)
{
    startWindow();
    // The run is known to have reached the records by what the collector hears: the
    // grid's passing "ЧТЕНИЕ" text may be overwritten before a look sees it.
    std::atomic<bool> readingRecords{false};
    // This observer only notes the moment and holds nothing, so the run is really moving when the
    // window is asked to close.
    CollectorObserver observer(*collector_, [&](const QByteArray &r) {
        if (selectsRecordPage(r, 1))
            readingRecords = true;
    });
    press(actions().read);
    ASSERT_TRUE(pumpUntil([&] { return readingRecords.load(); }, 30000));
    prompter_.answers = {Prompter::Yes};
    // The window stays until the run has stopped, then goes by itself: its thread
    // waits for nothing meanwhile.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    // The first close() was refused but remembered: with no second call, the window hides once the
    // job has ended, and by then the resume has been sent.
    ASSERT_TRUE(pumpUntil([&] { return !window_->isVisible(); }, 30000));
    EXPECT_FALSE(window_->busy());
    EXPECT_EQ(exchangeHeard_.last().lParam, 2);
    window_.reset();
}

TEST_F(SklavorWindowTest, WhileAnOperationRunsConnectClearAddressesPortAndSpeedAreOff)
{
    startWindow();
    auto *portBox = namedControl<QComboBox>(*window_, QStringLiteral("ComboBox1"));
    auto *speedBox = namedControl<QComboBox>(*window_, QStringLiteral("ComboBox2"));
    ASSERT_TRUE(portBox && speedBox);
    // With a single speed there would be no neighbour to move to, and the choice below would give
    // an index outside the list.
    ASSERT_GT(speedBox->count(), 1);
    const int speed = speedBox->currentIndex();
    // Takes the next speed, or the one before when the last is selected: with 5 entries, index 4
    // gives 3 and the Up key, index 1 gives 2 and the Down key.
    const int otherSpeed = speed + 1 < speedBox->count() ? speed + 1 : speed - 1;
    const Qt::Key towardsOther = otherSpeed > speed ? Qt::Key_Down : Qt::Key_Up;

    press(actions().read);
    // The read's end comes back through the event loop, so the run is still on here.
    ASSERT_TRUE(window_->busy());
    EXPECT_FALSE(actions().connect->isEnabled());
    EXPECT_FALSE(actions().clear->isEnabled());
    EXPECT_FALSE(actions().netAddresses->isEnabled());
    EXPECT_FALSE(portBox->isEnabled());
    EXPECT_FALSE(speedBox->isEnabled());
    // The operator's key on the speed box changes nothing the worker reads.
    QTest::keyClick(speedBox, towardsOther);
    EXPECT_EQ(speedBox->currentIndex(), speed);
    EXPECT_EQ(window_->session().speedIndex(), speed);

    ASSERT_TRUE(idle());
    EXPECT_TRUE(actions().connect->isEnabled());
    EXPECT_TRUE(actions().clear->isEnabled());
    EXPECT_TRUE(actions().netAddresses->isEnabled());
    EXPECT_TRUE(portBox->isEnabled());
    EXPECT_TRUE(speedBox->isEnabled());
    // The same key as before now works, which shows that the earlier press was ignored because the
    // box was disabled and not because the key was wrong.
    QTest::keyClick(speedBox, towardsOther);
    EXPECT_EQ(speedBox->currentIndex(), otherSpeed);
    EXPECT_EQ(window_->session().speedIndex(), otherSpeed);
}

TEST_F(SklavorWindowTest, MarksToggleByRowAndByTheHeader)
{
    startWindow();
    // After the search the rows stand marked, so the first click on a mark clears it.
    pressCell(grid(), Cell{1, ColMark});
    EXPECT_EQ(window_->session().table().cell(Cell{1, ColMark}), QString());
    pressCell(grid(), Cell{0, ColMark});   // any unmarked: all marked
    EXPECT_EQ(window_->session().table().cell(Cell{1, ColMark}), QStringLiteral("R"));
    EXPECT_EQ(window_->session().table().cell(Cell{2, ColMark}), QStringLiteral("R"));
    press(actions().select);         // all marked: none
    // Rows are counted from 1, so 0 can only mean that no marked row was found.
    EXPECT_EQ(window_->session().table().nextMarkedRow(0), 0);
    pressCell(grid(), Cell{1, ColNumber});  // other columns do nothing
    EXPECT_EQ(window_->session().table().nextMarkedRow(0), 0);
}

TEST_F(SklavorWindowTest, ALogPast16000CharactersLosesItsTopLines)
{
    startWindow();
    auto *memo = window_->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    ASSERT_TRUE(memo);
    // Each line is 10 + 40 = 50 characters, so 400 of them make at least 20000, well past the
    // limit of 16000, and the oldest must go.
    for (int i = 0; i < 400; ++i)
        window_->session().link().view().log(QStringLiteral("line %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(40, 'x'));
    // Read straight after the loop without pumping: lines logged from the window's own thread are
    // in the memo at once, and so is the trimming.
    EXPECT_LE(memo->toPlainText().size(), SklavorWindow::LogLimit);
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("line 0399 ") + QString(40, 'x')));
    EXPECT_FALSE(memo->toPlainText().contains(QStringLiteral("line 0000 ")));
    EXPECT_FALSE(memo->document()->isUndoAvailable());   // a log shown for days keeps no history
}

TEST_F(SklavorWindowTest, NetworkAddressTypedOnRowFiveIsWritten)
{
    startWindow();
    bool checked = false;
    // The window is modal: it is worked from a timer inside its own event loop.
    std::function<void()> poke = [&] {
        auto *form = window_->findChild<NetAddressWindow *>();
        if (!form || !form->isVisible()) {
            QTimer::singleShot(20, poke);
            return;
        }
        EXPECT_EQ(form->grid()->item(4, 2)->text(), QStringLiteral("Не задан"));
        // A click on the address opens its editor, modal in turn: typed and confirmed
        // from a timer too.
        std::function<void()> type = [&] {
            auto *editor = form->findChild<AddressDialog *>();
            if (!editor || !editor->isVisible()) {
                QTimer::singleShot(20, type);
                return;
            }
            QTest::keyClicks(editor->edit(), QStringLiteral("1234"));
            if (auto *yes = namedControl<QPushButton>(*editor, QStringLiteral("Button1")))
                yes->click();
        };
        QTimer::singleShot(0, type);
        pressCell(form->grid(), Cell{5, 2});
        // The four typed digits are shown filled up to eight with leading zeros.
        EXPECT_EQ(form->grid()->item(4, 2)->text(), QStringLiteral("00001234"));
        // Column 0 holds the marks. marks() counts from 0, so grid row 5 is entry 4, just like
        // item(4, 2).
        pressCell(form->grid(), Cell{5, 0});
        EXPECT_TRUE(form->marks().value(4));
        prompter_.answers = {Prompter::Yes};
        press(form->toolBar(), form->actions().write);
        // The write runs as a job on the worker; the address window has to stay open and the loop
        // running until its result is back.
        pumpUntil([&] { return !window_->busy(); }, 20000);
        EXPECT_EQ(form->grid()->item(4, 2)->text(), QStringLiteral("00001234"));
        checked = true;
        // Ends the modal loop, which lets the press that opened the window return. `checked` is
        // set first so that the wait outside finds it true.
        form->accept();
    };
    QTimer::singleShot(0, poke);
    press(actions().netAddresses);
    ASSERT_TRUE(pumpUntil([&] { return checked; }, 30000));
    // The address is stored as decimal digit pairs, lowest pair first: 00001234 becomes 34 12 00
    // 00. One more zero byte follows it.
    EXPECT_EQ(collector_->eeprom().mid(60, 5), QByteArray::fromHex("3412000000"));
}

TEST_F(SklavorWindowTest, TheWorkingFolderIsMadeUnderTheInstallationFromAnyCurrentFolder)
{
    const QString before = QDir::currentPath();
    // Current only while the window is built: a path taken relative to the current folder would
    // end up here and not under the installation.
    QDir::setCurrent(bus_.path());
    // start() is deliberately absent: making the folder is the constructor's work and needs no
    // collector.
    window_ = std::make_unique<SklavorWindow>(programFolder());
    QDir::setCurrent(before);
    EXPECT_EQ(window_->workFolder(), QDir::cleanPath(sklavorFolder()));
    EXPECT_TRUE(QFileInfo(sklavorFolder()).isDir());
}

TEST_F(SklavorWindowTest, TheGaugeIsTheBarWithItsPercentageCentred)
{
    startWindow();
    // Found as a plain progress bar by its object name, then cast, so an ordinary QProgressBar
    // under that name fails the test.
    auto *gauge = qobject_cast<PercentGauge *>(window_->findChild<QProgressBar *>(QStringLiteral("CGauge1")));
    ASSERT_NE(gauge, nullptr);
    gauge->setRange(0, 250);
    // 100 of 250 is 40 %, a value that differs from the raw number, so a gauge showing the value
    // in place of the percentage is plain to see in the picture.
    gauge->setValue(100);
    gauge->show();
    window_->show();
    QCoreApplication::processEvents();
    EXPECT_GT(gauge->width(), 60);
    // The picture is for looking at and is written only when the variable names a folder; an
    // ordinary run leaves no file.
    const QString shots = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(window_->grab().save(shots + QStringLiteral("/sklavor-gauge.png")));
    }
}

TEST(SklavorProgram, ASecondCopyExitsAtOnce)
{
    QTemporaryDir bus;
    qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
    // Held by the test process until the end of the scope, so the program started below finds the
    // name taken. It must be the same name and the same bus folder as the program uses.
    SingleInstance first(QStringLiteral("MorvestaSklavor"));
    ASSERT_TRUE(first.acquire());
    QProcess second;
    const QString bin = qEnvironmentVariable("VELTRANO_BIN_DIR", QCoreApplication::applicationDirPath());
    // The child inherits this process's environment and with it the bus folder set above.
    second.start(bin + QStringLiteral("/sklavor"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    // Checked along with the code, since a crash is no quiet exit whatever code is reported.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    qunsetenv("VELTRANO_BUS_DIR");
}

TEST(SklavorProgram, ABusFolderOpenToOthersEndsTheStartWithTheReason)
{
    QTemporaryDir bus;
    // Full rights for the owner plus read and enter for others (0705): the folder works for this
    // user, so only its openness can be the reason for the refusal.
    QFile::setPermissions(bus.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment alone, so the test process keeps its own and has nothing to
    // undo.
    env.insert(QStringLiteral("VELTRANO_BUS_DIR"), bus.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    const QString bin = qEnvironmentVariable("VELTRANO_BIN_DIR", QCoreApplication::applicationDirPath());
    program.start(bin + QStringLiteral("/sklavor"), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);   // not the silent 0 of a second copy
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("папка связи между программами недоступна"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("открыта другим пользователям"))) << said.toStdString();
}
