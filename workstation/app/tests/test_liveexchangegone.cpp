// The exchange program killed (SIGKILL) while it reads a meter's archive, offscreen: the
// workstation started it for the read of the selected meter, the status bar shows the
// hourly section being read, and then the program is gone without a word. The
// workstation ends the read with a result that says so, the reading text leaves the
// status bar, and the status bar tells that nobody polls the meters, also after the
// monitoring passes that come next.
#include "platform/testing/pumpuntil.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/core/exchangecontrol.h"

#include <QAction>
#include <QStringList>

namespace {

// One Dravel behind a network adapter, with an hourly archive long enough and answers
// slow enough that its reading lasts well past the moment the test kills the program.
const char *const kScenario = R"(
[device]
kind = adapter
number = 9000001
transport = udp
address = 127.0.0.63
port = %1

[device]
kind = dravel
number = 22222222
transport = udp
address = 127.0.0.63
port = %1
model = B
faults = delay:20
ts0.scheme = 23
archive.clock = 14.03.24 10:15:00
archive.hourly = 3000/4000
archive.daily = 100/200
archive.events = 2/8
)";

const QString kGoneResult =
    QStringLiteral("Счетчик № 22222222:\nОшибка чтения архива. Программа обмена завершила работу.");

struct LiveExchangeGoneTest : LiveExchangeTest {
    void SetUp() override
    {
        quint16 port = 0;
        startLive(kScenario, "127.0.0.63", &port);
        if (HasFatalFailure())
            return;
        addNetworkDravels(QStringLiteral("127.0.0.63"), port, {22222222});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(writeExchangeIni("[Obmen]\r\nPERIOD=60\r\n"));
        // Monitoring passes every second.
        inst.writeIni("[Timer]\r\nPeriod=1\r\n");
    }
};

} // namespace

TEST_F(LiveExchangeGoneTest, AnExchangeProgramKilledDuringAReadIsAnnouncedAndTheReadEndsSayingSo)
{
    QStringList panel;   // outlives the window that fills it
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    QObject::connect(&w, &MainWindow::statusTextSet, &w, [&panel](int p, const QString &text) {
        if (p == 2)
            panel << text;
    });
    w.state().settings.table.SlctRow = 1;
    QAction *arhiv = w.commands().archiveCurrent;
    arhiv->setEnabled(true);
    arhiv->trigger();
    ASSERT_TRUE(pumpUntil([&] { return !panel.isEmpty() && panel.last().contains("ЧТЕНИЕ ПОЧАСОВОГО АРХИВА"); },
                          120000))
        << panel.join(" | ").toStdString();

    qint64 pid = 0;
    ASSERT_FALSE(commandLineOf(exchangePath, &pid).isEmpty());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return !prompts.asked.isEmpty(); }, 30000)) << panel.join(" | ").toStdString();
    EXPECT_EQ(prompts.askedTexts(), QStringList{kGoneResult});
    EXPECT_FALSE(w.state().ArchiveReadActive);
    EXPECT_FALSE(w.state().ReadingWindowShown);
    EXPECT_TRUE(w.state().ExchangeGone);
    EXPECT_EQ(panel.last(), ws::ExchangeControl::GoneStatusText);

    // The next monitoring passes keep telling it; no reading text comes back.
    panel.clear();
    ASSERT_TRUE(pumpUntil([&] { return panel.size() >= 2; }, 30000));
    EXPECT_EQ(panel, QStringList(panel.size(), ws::ExchangeControl::GoneStatusText));
    EXPECT_EQ(prompts.asked.size(), 1);
    w.close();
}
