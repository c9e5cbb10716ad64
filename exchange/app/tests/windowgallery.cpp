// The exchange program's window gallery: the window over a database of two meters,
// polling after its first cycle and stopped by its tool button, and its About box;
// each checked shown, and with WINDOW_GALLERY_DIR set saved as a picture there
// (platform/testing/windowgallery.h) to compare two builds.
#include "database/dispatcherdb.h"
#include "exchange/app/aboutbox.h"
#include "exchange/app/exchangewindow.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"
#include "platform/testing/windowgallery.h"

#include <QSqlQuery>
#include <QToolBar>
#include <atomic>

using namespace exchange;

namespace {

const QString kProgram = QStringLiteral("divivororur-");

// Every poll answered at once.
class AnsweringPoller : public NoFamilyPoller {
public:
    int poll(const ObjectRow &) override
    {
        ++polls;
        return PollComplete;
    }
    std::atomic<int> polls{0}; // counted on the line thread
};

struct ExchangeGallery : ::testing::Test {
    gallery::FixedTimeClock clock;
    gallery::DataFolder dir{QStringLiteral("divivororur")};
    QTemporaryDir bus;
    ScriptedPrompter prompts;
    AnsweringPoller poller;
    std::unique_ptr<ExchangeWindow> window;

    void SetUp() override
    {
        gallery::steadyCaret();
        setClock(&clock);
        setPrompter(&prompts);
        qputenv("VELTRANO_BUS_DIR", bus.path().toUtf8());
        const QString db = dir.filePath("ZoveZuve.db");
        ASSERT_TRUE(dispatcherdb::create(db).ok);
        ASSERT_TRUE(dispatcherdb::open(db, "gallery-fill").ok);
        {
            QSqlQuery q(QSqlDatabase::database("gallery-fill"));
            ASSERT_TRUE(q.exec(QString::fromUtf8(
                "INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"отключен\", \"ComPort\","
                " \"IPadr\", \"TcpPort\", \"IpProtocol\") VALUES (4711, '0', 1, 0, 0, '127.0.0.1', 5999, 1),"
                " (4711, '1', 1, 0, 0, '127.0.0.1', 5999, 1), (4712, '0', 1, 0, 0, '127.0.0.1', 5998, 1)")));
        }
        dispatcherdb::close("gallery-fill");
        ASSERT_TRUE(QDir(dir.path()).mkpath("Program"));
        EngineConfig c;
        c.iniPath = dir.filePath("Program/divivororur.INI");
        c.commandLineTail = db;
        c.startFolder = dir.path();
        c.programFolder = dir.filePath("Program");
        c.traceFilePath = dir.filePath("Program/trace.txt");
        c.poster = [](quint32, qint64, qint64) {};
        window = std::make_unique<ExchangeWindow>(c, false);   // no tray: the window stays
        window->engine().setFamilyPoller(0, &poller);
        window->resize(900, 600);
        window->show();
        window->start();
    }
    void TearDown() override
    {
        window.reset();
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

TEST_F(ExchangeGallery, ExchangeWindowPollingThenStopped)
{
    // The first cycle polls the three heat systems; the next starts a minute later.
    ASSERT_TRUE(pumpUntil([&] { return poller.polls == 3; }));
    gallery::show(window.get(), kProgram + "ExchangeWindow-polling");
    clickToolBarButton("Start");
    window->onLineThread([](ExchangeEngine &) {}); // the stop has been taken and shown
    gallery::show(window.get(), kProgram + "ExchangeWindow-stopped");
}

TEST_F(ExchangeGallery, AboutBox)
{
    clickToolBarButton("Help");
    exchange::AboutBox *about = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        about = window->findChild<exchange::AboutBox *>();
        return about && about->isVisible();
    }));
    gallery::show(about, kProgram + "AboutBox");
    about->close();
}
