// The collector reader's window gallery: the window connected to a simulated collector
// (collectorscene.h), then after reading both archives, the network addresses window
// and its address dialog; each checked shown, and with WINDOW_GALLERY_DIR set saved as
// a picture there (platform/testing/windowgallery.h) to compare two builds.
#include "collector_reader/app/netaddresswindow.h"
#include "collector_reader/app/sklavorwindow.h"
#include "collector_reader/app/tests/collectorscene.h"

#include "platform/clock.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/testing/windowgallery.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QToolBar>

using namespace collector;

namespace {

const QString kProgram = QStringLiteral("sklavor-");

struct SklavorGallery : ::testing::Test {
    gallery::FixedTimeClock clock;
    gallery::DataFolder root{QStringLiteral("sklavor")};
    QTemporaryDir bus;
    CollectorScene scene;
    // The exchange program's window, which the reader pauses.
    winmsg::Endpoint exchange{QStringLiteral("TForm1"), QStringLiteral("Программа обмена с ТС")};
    ScriptedPrompter prompts;
    std::unique_ptr<SklavorWindow> window;

    QString programFolder() const { return root.filePath("Veltrano/Program"); }

    void SetUp() override
    {
        gallery::steadyCaret();
        setClock(&clock);
        setPrompter(&prompts);
        qputenv("VELTRANO_BUS_DIR", bus.path().toLocal8Bit());
        QString error;
        ASSERT_TRUE(scene.start(20061234, 5501, &error)) << qPrintable(error);
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(scene.writeIni(programFolder()));
        exchange.setHandler([](const winmsg::Message &) { return qint64(0); });
        ASSERT_TRUE(exchange.open());
        window = std::make_unique<SklavorWindow>(programFolder());
        window->start();
        ASSERT_TRUE(pumpUntil([this] { return window->session().connected() && !window->busy(); }, 30000));
    }
    void TearDown() override
    {
        if (window) {
            prompts.answers = {Prompter::Yes};
            window->close();
            window.reset();
        }
        scene.stop();
        qunsetenv("VELTRANO_BUS_DIR");
        setPrompter(nullptr);
        setClock(nullptr);
    }
    void clickToolBarButton(const char *action)
    {
        gallery::clickToolBarButton(namedControl<QToolBar>(*window, "ToolBar1"), QString::fromLatin1(action));
    }
};

} // namespace

TEST_F(SklavorGallery, SklavorWindowConnectedThenRead)
{
    gallery::show(window.get(), kProgram + "SklavorWindow");
    clickToolBarButton("Read");
    ASSERT_TRUE(pumpUntil([this] { return window->busy(); }, 5000));
    ASSERT_TRUE(pumpUntil([this] { return !window->busy(); }, 60000));
    gallery::show(window.get(), kProgram + "SklavorWindow-read");
}

TEST_F(SklavorGallery, NetAddressWindowAndAddressDialog)
{
    bool formSeen = false, dialogSeen = false;
    gallery::showNextModal<NetAddressWindow>(kProgram + "NetAddressWindow", &formSeen, [&](NetAddressWindow *form) {
        // A click on row 5's address opens its dialog, modal in its turn.
        gallery::showNextModal<AddressDialog>(kProgram + "AddressDialog", &dialogSeen);
        QTableWidget *grid = form->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(4, 2)).center());
        EXPECT_TRUE(dialogSeen);
    });
    clickToolBarButton("AdresNet");
    ASSERT_TRUE(pumpUntil([&] { return formSeen && !QApplication::activeModalWidget(); }, 30000));
}
