// The console's window gallery: the window linked to a simulated Dravel front panel on a
// pseudo-terminal, with its link panel and its limits table opened by their buttons,
// and its About box; each checked shown, and with WINDOW_GALLERY_DIR set saved as a
// picture there (platform/testing/windowgallery.h) to compare two builds.
#include "console/app/aboutbox.h"
#include "console/app/consolewindow.h"
#include "console/core/keyqueue.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/testing/windowgallery.h"
#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/ptyfront.h"

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTextEdit>
#include <QToolButton>

using namespace console;

namespace {

// Prefix of the picture names, so "ConsoleWindow" is shown as "tarvimonel-ConsoleWindow".
const QString kProgram = QStringLiteral("tarvimonel-");

// Each test gets a fresh simulated meter, pseudo-terminal and window. SetUp hands out pointers to
// the clock and prompter members, so TearDown must withdraw them before the fixture is destroyed.
struct ConsoleGallery : ::testing::Test {
    gallery::FixedTimeClock clock;
    QTemporaryDir dir, bus;
    ScriptedPrompter prompts;
    std::shared_ptr<sim::DravelMeter> meter = std::make_shared<sim::DravelMeter>(12345678);
    std::shared_ptr<sim::DravelFrontPanel> panel = std::make_shared<sim::DravelFrontPanel>();
    sim::PtyFront front{9600};
    std::unique_ptr<ConsoleWindow> window;

    void SetUp() override
    {
        gallery::steadyCaret();
        setClock(&clock);
        setPrompter(&prompts);
        // The environment and settings path are set before the window is built, so that what it
        // reads comes from this test's temporary directories.
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("user"));
        ClearKeyQueue();
        sim::DravelHeatSystem s;
        s.limits[0].G = {1.5f, 20.0f, 0, 0};
        s.limits[0].t = {40, 150, 0, 0};
        s.limits[0].P = {6, 16, 0, 0};
        meter->setHeatSystem(0, s);
        meter->setFrontPanel(panel);
        front.addDevice(meter);
        QString error;
        // Must come before the INI is written, because the slave path that COM7 is mapped to is
        // taken from the started front.
        ASSERT_TRUE(front.start(&error)) << error.toStdString();
        QFile ini(dir.filePath("tarvimonel.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ComPorts]\r\nCOM7=" + front.slavePath().toLocal8Bit() + "\r\n");
        ini.close();
        // The fourth character of "COM7" is 7, not 0, so the link is serial. The given number
        // selects the known-device path instead of a search, and it must equal the one the meter
        // was made with.
        window = std::make_unique<ConsoleWindow>(dir.filePath("tarvimonel.INI"), QStringList{"/pCOM7", "/n12345678"});
        window->show();
        // Connecting needs the event loop, so events are pumped for up to 30 seconds until the
        // panel's text arrives. The tests therefore start from a linked window.
        ASSERT_TRUE(pumpUntil([&] { return display().startsWith(QStringLiteral("ДРАВЕЛ-ВУ")); }, 30000))
            << display().toStdString();
    }
    void TearDown() override
    {
        // SetUp can stop at a failed assertion before the window exists, and TearDown still runs
        // then.
        if (window)
            window->close();
        // The window goes before the front, so the port's user is gone when the simulated line
        // stops.
        window.reset();
        front.stop();
        ClearKeyQueue();
        qunsetenv("VELTRANO_BUS_DIR");
        setPrompter(nullptr);
        setClock(nullptr);
    }
    QString display() { return namedControl<QTextEdit>(*window, "RichEdit3")->toPlainText(); }
};

} // namespace

TEST_F(ConsoleGallery, ConsoleWindowWithItsPanels)
{
    gallery::show(window.get(), kProgram + "ConsoleWindow");
    // The clicks add up: the link panel is not closed before the table is opened, so the last
    // picture is named for both.
    QTest::mouseClick(namedControl<QToolButton>(*window, "SpeedButton2"), Qt::LeftButton);
    gallery::show(window.get(), kProgram + "ConsoleWindow-link");
    QTest::mouseClick(namedControl<QToolButton>(*window, "SpeedButton1"), Qt::LeftButton);
    gallery::show(window.get(), kProgram + "ConsoleWindow-link-table");
}

TEST_F(ConsoleGallery, ConsoleAboutBox)
{
    QAction *about = nullptr;
    // The action is found by its visible text, so renaming the menu item makes the assertion below
    // fail.
    for (QAction *a : window->actions())
        if (a->text() == QStringLiteral("О программе"))
            about = a;
    ASSERT_NE(about, nullptr);
    bool seen = false;
    // Arranged before the trigger, because a modal box keeps control inside trigger() until it
    // closes; the flag tells afterwards whether the box appeared.
    gallery::showNextModal<ConsoleAboutBox>(kProgram + "ConsoleAboutBox", &seen);
    about->trigger();
    ASSERT_TRUE(seen);
}
