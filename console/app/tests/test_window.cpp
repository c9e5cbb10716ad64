// The console's window on the offscreen platform: the command line, the keyboard and
// the mouse keys, the settings file and the placement, and the window against the
// simulated front panel on a pseudo-terminal.
#include "console/app/consolewindow.h"
#include "console/core/keyqueue.h"
#include "console/core/tests/consoletestsupport.h"
#include "platform/cell.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/serialline.h"
#include "platform/testing/filerights.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/ptyfront.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace console;

namespace {

// Points the settings file, the bus directory and the per-user settings at temporary directories
// made anew for each test, and takes message boxes with a scripted prompter whose `asked` list the
// tests read. A fatal assertion in SetUp keeps the test body from running.
struct WindowTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(bus.isValid());
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir(dir.path()).filePath("user"));
        setPrompter(&prompts);
        // The key queue is shared by the whole process, so codes left by another test would turn
        // up in this one's snapshots.
        ClearKeyQueue();
        // A file stands for COM3's device: the port list shows the ports that exist.
        QFile com3(path("ttyCOM3"));
        ASSERT_TRUE(com3.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // The prompter is a member of this fixture, so the global pointer to it is dropped before
        // the object goes.
        setPrompter(nullptr);
        ClearKeyQueue();
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QString iniPath() const { return path("tarvimonel.INI"); }
    void writeIni(const QByteArray &text)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray comPorts() const { return "[ComPorts]\r\nCOM3=" + path("ttyCOM3").toLocal8Bit() + "\r\n"; }
    template <typename T>
    T *child(QWidget &w, const char *name)
    {
        return namedControl<T>(w, QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    QTemporaryDir bus;
    ScriptedPrompter prompts;
};

} // namespace

TEST_F(WindowTest, CommandLines)
{
    // The loaded selection is COM3, wherever the ports of this computer put it.
    writeIni(comPorts());
    // nPort is a position in the list of existing ports, not a port number. The file is therefore
    // written with the port map alone, read back to find where COM3 stands, and written again with
    // that position.
    IniFile mapped(iniPath());
    ASSERT_TRUE(mapped.reload());
    const int com3 = int(ComPortMap(mapped).existingPorts().indexOf(3));
    ASSERT_GE(com3, 0);
    writeIni(comPorts() + "[Ports]\r\nTcpPort=2005\r\nnPort=" + QByteArray::number(com3) + "\r\n");
    struct Case {
        const char *what;
        QStringList args;
        const char *port;   // expected Port text
        bool panel2;
        const char *adr, *ip, *tcpPort, *phone;
        int modem;
    };
    const Case cases[] = {
        {"network meter from the workstation", {"/pCOM0", "/n1234", "/k1", "/m", "/d0", "/i127.0.0.5", "/t4001"},
         "ETHERNET", true, "1234", "127.0.0.5", "4001", "", 0},
        {"upper-case switch letter", {"/PCOM3", "/N42"}, "COM3", false, "42", "127.0.0.1", "2005", "", 0},
        {"n with 0 or letters keeps Adr", {"/n777", "/n0", "/nabc", "/n-5"}, "COM3", false, "777", "127.0.0.1", "2005", "", 0},
        {"t with letters ends the handling", {"/m 555 ", "/d2", "/t12ab", "/m999", "/d3", "/i127.0.0.9"}, "COM3", false,
         "", "127.0.0.1", "2005", "555", 2},
        {"an unknown port keeps the loaded one", {"/pCOM9", "/s19200"}, "COM3", false, "", "127.0.0.1", "2005", "", 0},
        {"COM0 with a bad t later: no ETHERNET", {"/pCOM0", "/tx"}, "COM3", false, "", "127.0.0.1", "2005", "", 0},
    };
    for (const Case &c : cases) {
        ConsoleWindow w(iniPath(), c.args);
        // The window is not shown, so the test runs the steps itself. The command line comes after
        // the settings, because its switches override loaded values, and the port panel comes
        // last, when the port is settled.
        w.autoStart = false;
        w.LoadSettings();
        w.ParseCommandLine();
        w.ShowPortPanel();
        EXPECT_EQ(child<QComboBox>(w, "Port")->currentText(), QString::fromLatin1(c.port)) << c.what;
        // isHidden reads the widget's own flag; isVisible would be false for both outcomes here,
        // since the window itself is not on the screen.
        EXPECT_EQ(!child<QWidget>(w, "Panel2")->isHidden(), c.panel2) << c.what;
        EXPECT_EQ(w.link().EthernetMode, c.panel2) << c.what;
        EXPECT_EQ(child<QLineEdit>(w, "Adr")->text(), QString::fromLatin1(c.adr)) << c.what;
        EXPECT_EQ(child<QLineEdit>(w, "LabeledEdit1")->text(), QString::fromLatin1(c.ip)) << c.what;
        EXPECT_EQ(child<QLineEdit>(w, "LabeledEdit2")->text(), QString::fromLatin1(c.tcpPort)) << c.what;
        EXPECT_EQ(child<QLineEdit>(w, "Edit1")->text(), QString::fromLatin1(c.phone)) << c.what;
        EXPECT_EQ(child<QComboBox>(w, "ComboBox1")->currentIndex(), c.modem) << c.what;
    }
    // The file still says TcpPort=2005, so the 2001 below shows that handling the command line
    // does not read the settings.
    ConsoleWindow s(iniPath(), {"/s19200"});
    s.ParseCommandLine();
    EXPECT_EQ(child<QComboBox>(s, "Boud")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(s.LinkPort, 2001);   // nothing loaded yet: the default
}

namespace {

// Shows a window that makes no connection and sends key events to whichever widget has the focus,
// as a real keyboard would. autoStart has to go off before show(), because the first show runs the
// start.
struct KeyboardTest : WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
        window = std::make_unique<ConsoleWindow>(iniPath(), QStringList{});
        window->autoStart = false;
        window->show();
        QApplication::setActiveWindow(window.get());
        window->FormActivate();
        // The focus sits in the telephone field, so the tests also show that the panel's keys are
        // caught while the user is in a text field.
        child<QLineEdit>(*window, "Edit1")->setFocus();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the prompter and the temporary directories it works
        // with are still in place.
        window.reset();
        WindowTest::TearDown();
    }
    QWidget *target() { return QApplication::focusWidget() ? QApplication::focusWidget() : window.get(); }
    void press(Qt::Key k, bool repeat = false)
    {
        // sendEvent delivers before it returns, so the event can live on the stack and the queue
        // can be read straight after the press.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target(), &e);
    }
    void release(Qt::Key k)
    {
        QKeyEvent e(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(target(), &e);
    }
    std::unique_ptr<ConsoleWindow> window;
};

} // namespace

TEST_F(KeyboardTest, EachRowOfTheKeyTableQueuesItsCode)
{
    using K = Qt::Key;
    // The keys of a row are pressed in order and held together. Only the last queued code is
    // compared, since the earlier presses of a chord may queue codes of their own: Escape then Up
    // must end in 15, while Up alone gives 10.
    struct Row {
        QList<K> keys;
        int code;   // 0: nothing queued
    };
    // Order matters in the chords: Up, Down and Left follow Escape, Shift or Enter, but Right is
    // pressed before them.
    const Row rows[] = {
        {{Qt::Key_Right, Qt::Key_Down, Qt::Key_Left}, 255},
        {{Qt::Key_Escape, Qt::Key_Up}, 15}, {{Qt::Key_Shift, Qt::Key_Up}, 15}, {{Qt::Key_Return, Qt::Key_Up}, 19},
        {{Qt::Key_Escape, Qt::Key_Down}, 16}, {{Qt::Key_Shift, Qt::Key_Down}, 16}, {{Qt::Key_Enter, Qt::Key_Down}, 20},
        {{Qt::Key_Escape, Qt::Key_Left}, 13}, {{Qt::Key_Shift, Qt::Key_Left}, 13}, {{Qt::Key_Return, Qt::Key_Left}, 17},
        {{Qt::Key_Right, Qt::Key_Escape}, 14}, {{Qt::Key_Right, Qt::Key_Shift}, 14}, {{Qt::Key_Right, Qt::Key_Return}, 18},
        {{Qt::Key_Right}, 4}, {{Qt::Key_Left}, 1}, {{Qt::Key_Down}, 2}, {{Qt::Key_Up}, 10},
        {{Qt::Key_Return}, 12}, {{Qt::Key_Escape}, 9}, {{Qt::Key_Shift}, 9}, {{Qt::Key_Space}, 0},
    };
    for (const Row &r : rows) {
        ClearKeyQueue();
        // Forgetting the last key keeps the first press of a row from being dropped as a repeat of
        // the row before.
        window->forgetLastKey();
        for (const K k : r.keys)
            press(k);
        const QList<uint8_t> queued = KeyQueueSnapshot();
        if (r.code == 0)
            EXPECT_TRUE(queued.isEmpty());
        else
            EXPECT_TRUE(!queued.isEmpty() && queued.last() == r.code)
                << r.code << " got " << (queued.isEmpty() ? -1 : int(queued.last()));
        // All keys of the row are let go, the last one first, because a key still held would turn
        // the next row's single press into a chord.
        for (auto it = r.keys.crbegin(); it != r.keys.crend(); ++it)
            release(*it);
    }
    // The buttons show the key while it is down.
    press(Qt::Key_Up);
    EXPECT_TRUE(child<QToolButton>(*window, "SpeedButton29")->isDown());
    release(Qt::Key_Up);
    EXPECT_FALSE(child<QToolButton>(*window, "SpeedButton29")->isDown());
}

TEST_F(KeyboardTest, HeldAndRepeatedKeysQueueOnce)
{
    press(Qt::Key_Up);
    // These two carry the auto-repeat flag that a held key produces, and must add nothing to the
    // single 10.
    press(Qt::Key_Up, true);
    press(Qt::Key_Up, true);
    EXPECT_EQ(KeyQueueSnapshot(), (QList<uint8_t>{10}));
    release(Qt::Key_Up);
    press(Qt::Key_Up);   // again, within the second: nothing
    release(Qt::Key_Up);
    EXPECT_EQ(KeyQueueSnapshot(), (QList<uint8_t>{10}));
    // From here the queue grows to 10, 10, 2, 10. The direct call replaces waiting for the repeat
    // timer and lets Up in again; after that, Down in between does the same without it.
    window->forgetLastKey();
    press(Qt::Key_Up);
    release(Qt::Key_Up);
    press(Qt::Key_Down);   // another key between lets the first one in again
    release(Qt::Key_Down);
    press(Qt::Key_Up);
    release(Qt::Key_Up);
    EXPECT_EQ(KeyQueueSnapshot(), (QList<uint8_t>{10, 10, 2, 10}));
}

TEST_F(KeyboardTest, MouseKeysAndLeftAfterCancelOrEnter)
{
    struct Click {
        const char *button;
        QList<uint8_t> before;
        uint8_t queued;
    };
    // Left takes its meaning from the latest 9 or 12 in the queue, even with another key after it:
    // 9, 12, 4 gives 17 and 12, 9, 2 gives 13. With neither in the queue it is a plain 1.
    const Click clicks[] = {
        {"SpeedButton29", {}, 10}, {"SpeedButton30", {}, 2}, {"SpeedButton32", {}, 4},
        {"SpeedButton28", {}, 9},  {"SpeedButton33", {}, 12}, {"SpeedButton31", {}, 1},
        {"SpeedButton31", {9}, 13}, {"SpeedButton31", {12}, 17}, {"SpeedButton31", {9, 12, 4}, 17},
        {"SpeedButton31", {12, 9, 2}, 13},
    };
    for (const Click &c : clicks) {
        ClearKeyQueue();
        for (uint8_t k : c.before)
            QueueKey(k);
        QTest::mouseClick(child<QToolButton>(*window, c.button), Qt::LeftButton);
        const QList<uint8_t> q = KeyQueueSnapshot();
        ASSERT_FALSE(q.isEmpty()) << c.button;
        EXPECT_EQ(q.last(), c.queued) << c.button;
        EXPECT_FALSE(child<QToolButton>(*window, c.button)->isDown());
    }
}

TEST_F(KeyboardTest, AddressTakesDigitsOnlyWithAddressEntryAndTheLinkPanelOpen)
{
    auto *adr = child<QLineEdit>(*window, "Adr");
    auto *entry = child<QCheckBox>(*window, "CheckBox1");
    auto *linkPanel = child<QToolButton>(*window, "SpeedButton2");
    // Typing is filtered by the focused field, so the test stops at once if the focus did not
    // arrive.
    adr->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), adr);
    QTest::keyClicks(adr, "12");
    EXPECT_EQ(adr->text(), QString());   // link panel closed
    QTest::mouseClick(linkPanel, Qt::LeftButton);
    // The letter and the space are swallowed and the digits pass; the Backspace that follows has
    // to pass as well, or a wrong address could not be corrected.
    QTest::keyClicks(adr, "1a2 3");
    EXPECT_EQ(adr->text(), QStringLiteral("123"));
    QTest::keyClick(adr, Qt::Key_Backspace);
    EXPECT_EQ(adr->text(), QStringLiteral("12"));
    // The box is set from the start, which is why the digits above went in. Clearing it blocks
    // further typing but keeps the text already there.
    entry->setChecked(false);
    QTest::keyClicks(adr, "4");
    EXPECT_EQ(adr->text(), QStringLiteral("12"));
    auto *port = child<QLineEdit>(*window, "LabeledEdit2");
    port->setFocus();
    port->clear();
    // The port field takes digits although address entry is now off, and LinkPort follows the text
    // as it is typed, with no connection or close in between.
    QTest::keyClicks(port, "40x01");
    EXPECT_EQ(port->text(), QStringLiteral("4001"));
    EXPECT_EQ(window->LinkPort, 4001);
}

TEST_F(WindowTest, SettingsAndPlacementComeBackAtTheNextStart)
{
    // The test changes nothing in the Cyrillic section, so it must come through the save at the
    // close with its code page 1251 text intact.
    writeIni(comPorts() + codepage::toCp1251(QStringLiteral("[Котельная]\r\nИмя=Садовая 1\r\n"))
             + "[Ports]\r\nBoudrate=2\r\nIPadr=127.0.0.9\r\nTcpPort=4005\r\n[Panels]\r\nTabl=1\r\nConnect=1\r\n");
    {
        ConsoleWindow w(iniPath(), {});
        w.autoStart = false;
        w.LoadSettings();
        // Boudrate is a position in the speed list: 2 is 38400, and the 4 chosen below is 115200.
        EXPECT_EQ(child<QComboBox>(w, "Boud")->currentText(), QStringLiteral("38400"));
        EXPECT_EQ(child<QLineEdit>(w, "LabeledEdit1")->text(), QStringLiteral("127.0.0.9"));
        EXPECT_EQ(w.LinkPort, 4005);
        EXPECT_TRUE(child<QToolButton>(w, "SpeedButton1")->isChecked());
        EXPECT_TRUE(child<QToolButton>(w, "SpeedButton2")->isChecked());
        w.LoadWindowPlacement();
        // No placement is stored yet, so the window takes its default corner. The open table
        // widens it from 470 to 752, and the open link panel makes it 520 high.
        EXPECT_EQ(w.pos(), QPoint(10, 10));
        EXPECT_EQ(w.width(), 470 + 282);
        EXPECT_EQ(w.height(), 300 + 175 + 45);
        w.show();
        w.move(123, 77);
        child<QComboBox>(w, "Boud")->setCurrentIndex(4);
        child<QLineEdit>(w, "LabeledEdit2")->setText(QStringLiteral("4010"));
        // This click closes the link panel, so the file must end with Connect off and the stored
        // height must drop from 520 to 340.
        QTest::mouseClick(child<QToolButton>(w, "SpeedButton2"), Qt::LeftButton);
        // The close does the saving, and the block then ends the window, so the checks below can
        // rest only on what was stored.
        w.close();
    }
    IniFile ini(iniPath());
    ASSERT_TRUE(ini.reload());
    EXPECT_EQ(ini.readInteger("Ports", "Boudrate", -1), 4);
    EXPECT_EQ(ini.readInteger("Ports", "TcpPort", -1), 4010);
    EXPECT_TRUE(ini.valueExists("Ports", "protocol"));
    EXPECT_FALSE(ini.readBool("Panels", "Connect", true));
    EXPECT_EQ(ini.readString(QStringLiteral("Котельная"), QStringLiteral("Имя")), QStringLiteral("Садовая 1"));
    QSettings reg(QSettings::IniFormat, QSettings::UserScope, "Zori", "Orvenik");
    EXPECT_EQ(reg.value("Size/Left").toInt(), 123);
    EXPECT_EQ(reg.value("Size/Top").toInt(), 77);
    EXPECT_EQ(reg.value("Size/Heigth").toInt(), 300 + 40);
    EXPECT_EQ(reg.value("Size/WinState").toInt(), 0);

    // A second window stands for the next start and must find the speed, port, position and height
    // the first one left.
    ConsoleWindow again(iniPath(), {});
    again.autoStart = false;
    again.LoadSettings();
    again.LoadWindowPlacement();
    EXPECT_EQ(child<QComboBox>(again, "Boud")->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(again.LinkPort, 4010);
    EXPECT_EQ(again.pos(), QPoint(123, 77));
    EXPECT_EQ(again.height(), 300 + 40);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// A place stored by another session on a wider screen (800, 680 on 1024 x 768 would
// leave a corner of the window in sight): the window comes back whole, against the
// screen's right and bottom edges; a place that fits is kept.
TEST_F(WindowTest, AStoredPlaceOffTheScreenIsBroughtBackInside)
{
    writeIni(comPorts());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected places below are worked out for this screen size, so another size stops the
    // test here.
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));
    const struct {
        QPoint stored;
        bool kept;
    } cases[] = {{{800, 680}, false}, {{-300, -50}, false}, {{5000, 4000}, false}, {{123, 77}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
        {
            // The inner block destroys the QSettings object, which writes the values out before
            // the window loads them.
            QSettings reg(QSettings::IniFormat, QSettings::UserScope, "Zori", "Orvenik");
            reg.setValue("Size/Left", c.stored.x());
            reg.setValue("Size/Top", c.stored.y());
        }
        ConsoleWindow w(iniPath(), {});
        w.autoStart = false;
        w.LoadSettings();
        w.LoadWindowPlacement();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The frame is measured once the window is exposed, and includes any title bar and border,
        // which must be on the screen too.
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height();
        // A place that fits must come back to the pixel. Otherwise (-300, -50) becomes (0, 0), and
        // (5000, 4000) becomes the place where the frame's right and bottom edges meet the
        // screen's.
        if (c.kept) {
            EXPECT_EQ(frame.topLeft(), c.stored);
        } else {
            // Moved no further than it takes: to the nearest edge.
            const QPoint expected(std::clamp(c.stored.x(), 0, 1024 - frame.width()),
                                  std::clamp(c.stored.y(), 0, 768 - frame.height()));
            EXPECT_EQ(frame.topLeft(), expected);
        }
        w.close();
    }
}

TEST_F(WindowTest, UnreadableSettingsShowTheMessageThenDefaults)
{
    // A folder cannot be opened as a file whatever the user's rights, so this case also works
    // where permission bits do not count.
    ASSERT_TRUE(QDir().mkpath(iniPath()));   // a folder where the file should be
    ConsoleWindow w(iniPath(), {});
    w.autoStart = false;
    w.LoadSettings();
    // Fatal on purpose: first() on the next line needs an entry in the list.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked.first().text.startsWith(QStringLiteral("Ошибка чтения ini файла")));
    EXPECT_EQ(child<QLineEdit>(w, "LabeledEdit1")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(child<QLineEdit>(w, "LabeledEdit2")->text(), QStringLiteral("2001"));
    EXPECT_EQ(child<QComboBox>(w, "Boud")->currentIndex(), 0);
}

// A settings file the console cannot read at its close keeps what it holds (its port
// map among it), and the message names it.
TEST_F(WindowTest, AtCloseAnUnreadableSettingsFileIsLeftAsItIsAndNamed)
{
    const QByteArray before = comPorts() + "[Ports]\r\nBoudrate=2\r\n";
    writeIni(before);
    ConsoleWindow w(iniPath(), {});
    w.autoStart = false;
    w.LoadSettings();
    w.show();
    // The changed speed gives the close something to save; had the file been rewritten, Boudrate
    // would no longer be 2.
    child<QComboBox>(w, "Boud")->setCurrentIndex(4);
    {
        // The block keeps the file unreadable during the close only, since the test itself has to
        // read it afterwards.
        filerights::UnreadableFile unreadable(iniPath());
        if (!unreadable.unreadable())
            GTEST_SKIP() << "permission bits do not count here";
        w.close();
    }
    QFile f(iniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    ASSERT_EQ(prompts.asked.size(), 1);
    const QString text = prompts.asked.first().text;
    // The message is checked by its start and its end because the reason between the parentheses
    // comes from the system and may differ.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка записи ini файла\nФайл настроек ") + iniPath()
                                + QStringLiteral(" не прочитан (")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("); он оставлен без изменений."))) << text.toStdString();
}

namespace {

constexpr quint32 PanelNumber = 12345678;

// Puts a simulated meter with a front panel behind a pseudo-terminal and maps COM7 to it, so the
// window talks to it through its ordinary serial port path.
struct LivePanelTest : WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
        // Each pair is a minimum and a maximum, with values that differ from one another so that a
        // swapped row or column in the table shows.
        sim::DravelHeatSystem s;
        s.limits[0].G = {1.5f, 20.0f, 0, 0};
        s.limits[0].t = {40, 150, 0, 0};
        s.limits[0].P = {6, 16, 0, 0};
        meter->setHeatSystem(0, s);
        meter->setFrontPanel(panel);
        front.addDevice(meter);
        QString error;
        ASSERT_TRUE(front.start(&error)) << error.toStdString();
        // The file comes after the start of the front, which supplies the terminal's path.
        writeIni("[ComPorts]\r\nCOM7=" + front.slavePath().toLocal8Bit() + "\r\n");
    }
    void TearDown() override
    {
        front.stop();
        setClock(nullptr);   // also after a failed assertion left a test's clock set
        WindowTest::TearDown();
    }
    QString display(ConsoleWindow &w) { return child<QTextEdit>(w, "RichEdit3")->toPlainText(); }
    QString cell(ConsoleWindow &w, Cell at)
    {
        // A cell that was not filled has no item at all; it reads as an empty string here.
        const QTableWidgetItem *item = child<QTableWidget>(w, "StringGrid10")->item(at.row, at.column);
        return item ? item->text() : QString();
    }

    ManualClock manualClock;
    std::shared_ptr<sim::DravelMeter> meter = std::make_shared<sim::DravelMeter>(PanelNumber);
    std::shared_ptr<sim::DravelFrontPanel> panel = std::make_shared<sim::DravelFrontPanel>();
    sim::PtyFront front{9600};
};

void saveScreenshot(QWidget &w, const char *name)
{
    // Pictures are saved only when the variable names a directory, so an ordinary run writes none.
    const QByteArray dir = qgetenv("CONSOLE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

} // namespace

TEST_F(LivePanelTest, TheWindowMirrorsThePanelAndItsLimits)
{
    ConsoleWindow w(iniPath(), {"/pCOM7", "/n12345678"});
    w.show();
    // What the reader thread gets is shown on the window's thread, so the test has to keep the
    // event loop running while it waits.
    ASSERT_TRUE(pumpUntil([&] { return display(w).startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 20000)) << display(w).toStdString();
    EXPECT_EQ(cell(w, Cell{0, 2}), QStringLiteral("Минимум"));
    EXPECT_EQ(cell(w, Cell{2, 0}), QStringLiteral("G1,м3/ч"));
    // The limits set in the fixture come back with a decimal comma and four places: 1.5 reads
    // "1,5000". G stands in row 2, t in row 5 and P in row 9, with the minimum in column 2 and the
    // maximum in column 3.
    EXPECT_EQ(cell(w, Cell{2, 2}), QStringLiteral("1,5000"));
    EXPECT_EQ(cell(w, Cell{2, 3}), QStringLiteral("20,0000"));
    EXPECT_EQ(cell(w, Cell{5, 2}), QStringLiteral("40,0000"));
    EXPECT_EQ(cell(w, Cell{5, 3}), QStringLiteral("150,0000"));
    EXPECT_EQ(cell(w, Cell{9, 2}), QStringLiteral("6,0000"));
    EXPECT_EQ(cell(w, Cell{9, 3}), QStringLiteral("16,0000"));
    EXPECT_EQ(cell(w, Cell{1, 1}), QStringLiteral("0,0000"));
    EXPECT_EQ(cell(w, Cell{1, 4}), QString());
    EXPECT_EQ(child<QComboBox>(w, "Protocols")->currentText(), QStringLiteral("RS232"));
    EXPECT_EQ(child<QLabel>(w, "lbNumberVu")->text(), QStringLiteral("№12345678"));
    EXPECT_FALSE(child<QToolButton>(w, "SpeedButton2")->isChecked());   // the link panel closed
    saveScreenshot(w, "console-panel.png");

    // The click has to travel the whole way: code 2 into the queue, over the line, into the
    // simulated panel's log, and back as a changed display.
    QTest::mouseClick(child<QToolButton>(w, "SpeedButton30"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return display(w).startsWith(QStringLiteral("Q=")); }, 10000));
    EXPECT_EQ(panel->log(), (QStringList{"key/2"}));
    bool keyFrame = false;
    // The device number leads the frame as pairs of decimal digits, lowest pair first: 12345678
    // becomes 78 56 34 12. Other requests go out as well, so a match anywhere in the list will do.
    for (const QByteArray &r : meter->requests())
        keyFrame = keyFrame || r.left(7) == QByteArray::fromHex("78563412" "0d0102");
    EXPECT_TRUE(keyFrame);
    EXPECT_EQ(w.windowIconIndex(), 1);
    saveScreenshot(w, "console-cursor.png");
    QTest::mouseClick(child<QToolButton>(w, "SpeedButton2"), Qt::LeftButton);
    saveScreenshot(w, "console-linkpanel.png");
    // Setting the state without a click must also open the table and widen the window from 470 to
    // 752.
    child<QToolButton>(w, "SpeedButton1")->setChecked(true);
    EXPECT_EQ(w.width(), 470 + 282);
    saveScreenshot(w, "console-table.png");
    // The window goes once its reader has stopped.
    w.close();
    ASSERT_TRUE(pumpUntil([&] { return !w.isVisible(); }, 20000));
    EXPECT_EQ(ReaderThreadCount.load(), 0);
    EXPECT_TRUE(QFile::exists(iniPath()));
}

// Holds the first pause made off the window's thread (the start's wait for the
// workstation) until the test lets it end.
class HeldStartWait : public Clock {
public:
    QDateTime now() const override { return systemClock().now(); }
    qint64 tickMs() const override { return systemClock().tickMs(); }
    bool sleepMs(int ms, const std::function<bool()> &until) override
    {
        // The order of the two tests matters: a pause on the window's thread must not set `held`.
        // exchange returns the old value, so the first pause on another thread gets false and
        // stays here, and later ones use the system clock.
        if (QThread::currentThread() == qApp->thread() || held.exchange(true))
            return systemClock().sleepMs(ms, until);
        // The caller's own condition can still end the wait, and the 30-second bound keeps a
        // failed test from hanging its thread.
        const QDeadlineTimer bound(30000);
        while (!released && !(until && until()) && !bound.hasExpired())
            QThread::msleep(1);
        return until && until();
    }
    // Both flags are written on one thread and read on another, hence the atomics.
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

// The wait before the first connection, with the workstation present, runs off the
// window's thread: a click during it takes effect at once, and the connection follows
// the wait.
TEST_F(LivePanelTest, TheStartsWaitLeavesTheWindowFree)
{
    // An endpoint with the workstation's class and caption makes it look present. It must be open
    // before the window starts, or there would be no wait to hold.
    winmsg::Endpoint workstation(QString::fromUtf8(protocol::MainWindowClass),
                                 QString::fromUtf8(protocol::WorkstationCaption));
    workstation.setHandler([](const winmsg::Message &) { return 0; });
    ASSERT_TRUE(workstation.open());
    HeldStartWait clock;
    // The clock is declared outside the block below and uninstalled after it, so it outlives the
    // window and the threads that pause on it.
    setClock(&clock);
    {
        ConsoleWindow w(iniPath(), {"/pCOM7"});
        auto *button = child<QToolButton>(w, "SpeedButton2");
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Once `held` is set, a job thread is known to be inside the wait, so the click below
        // surely falls within it.
        ASSERT_TRUE(pumpUntil([&] { return clock.held.load(); }, 10000));
        const bool before = button->isChecked();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_NE(button->isChecked(), before);
        EXPECT_TRUE(meter->requests().isEmpty());   // nothing goes out during the wait
        clock.released = true;
        EXPECT_TRUE(pumpUntil([&] { return display(w).startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 30000));
        w.close();
        // The window hides only after its line work has ended, so the events are pumped until
        // then, before the block destroys it.
        EXPECT_TRUE(pumpUntil([&] { return !w.isVisible(); }, 20000));
    }
    setClock(nullptr);
}

// The start's wait for the workstation, the search's pauses and the line's reads count
// on a test clock that moves only once the simulated panel has handled what it was
// sent: a panel slow to run on a busy machine never makes the search miss it.
TEST_F(LivePanelTest, EmptyNumberSendsZeroToTheWorkstationAndSearchFindsThePanel)
{
    setClock(&manualClock);
    QList<winmsg::Message> got;
    winmsg::Endpoint workstation(QString::fromUtf8(protocol::MainWindowClass),
                                 QString::fromUtf8(protocol::WorkstationCaption));
    // `got` is declared before the endpoint and so destroyed after it; the handler cannot append
    // to a list that is gone.
    workstation.setHandler([&](const winmsg::Message &m) {
        got << m;
        return 0;
    });
    ASSERT_TRUE(workstation.open());
    {
        ConsoleWindow w(iniPath(), {"/pCOM7"});
        // This has to come before show(), because the first show starts the work on the line.
        w.link().line().setTimedByClock(true);
        w.show();
        ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }, 10000));
        EXPECT_EQ(got.first().msg, quint32(protocol::WM_EXCHANGE_PAUSE));
        EXPECT_EQ(got.first().wParam, 1);
        // No number was given on the command line or in the settings, so the first message carries
        // 0.
        EXPECT_EQ(got.first().lParam, 0);
        ASSERT_TRUE(pumpUntil([&] { return display(w).startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 30000));
        // The number the search finds is also written into the address field.
        EXPECT_EQ(child<QLineEdit>(w, "Adr")->text(), QStringLiteral("12345678"));
        w.close();
        ASSERT_TRUE(pumpUntil([&] { return !w.isVisible(); }, 20000));
    }
    // The second message has a wait of its own, since it may arrive after the window has gone from
    // the screen.
    ASSERT_TRUE(pumpUntil([&] { return got.size() >= 2; }, 5000));
    EXPECT_EQ(got.at(1).wParam, 2);
    // The message now carries the number found, shifted 16 bits up. 12345678 << 16 is
    // 809086353408, more than 32 bits hold, so the number is widened before the shift.
    EXPECT_EQ(got.at(1).lParam, qint64(PanelNumber) << 16);
    setClock(nullptr);
}
