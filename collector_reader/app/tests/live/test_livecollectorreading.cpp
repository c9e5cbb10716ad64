// The collector reader in the living system, offscreen, on a private message bus: the
// workstation has started the real exchange program, which polls a simulated Dravel on
// a pseudo-terminal; a simulated data collector with a Dravel and a KM-5 archive is
// COM3 in Program/sklavor.INI. The reader's window pauses the exchange program, reads
// both archives into Arhiv/Sklavor/ and names the Dravel archive to the workstation,
// which decodes it; closing lets polling go on. The workstation's "Чтение архива с УС"
// starts the real sklavor.
#include "collector_reader/app/sklavorwindow.h"
#include "collector_reader/app/tests/collectorscene.h"
#include "platform/clock.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "tools/dumptool/tests/toolrun.h"
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/app/tests/modalwindow.h"

#include <QAction>
#include <QDirIterator>
#include <QProcess>
#include <QTableWidget>
#include <QThread>

namespace {

// The polled Dravel is also the one whose archive the collector holds.
constexpr uint32_t Dravel = 11111111;
constexpr uint32_t Km5 = 5501;

const char *const kScenario = R"(
[device]
kind = dravel
number = 11111111
transport = pty
flash = 25.05.16
ts0.values = 1.25 12.5 12.1 0 95.5 60.25 0 0 6.5 3.5 0 12.4 12.0 0 0
ts0.scheme = 24
)";

// The system clock, which runs `onFirstGuiSleep` once, at the reader's pause before it
// opens any port (the first pause of that length, on the reader's worker), which follows
// the delivery of its pause message. Set before the reader starts.
class PauseWatchClock : public Clock {
public:
    static constexpr int PauseBeforePortsMs = 500;
    std::function<void()> onFirstGuiSleep;
    QDateTime now() const override { return systemClock().now(); }
    qint64 tickMs() const override { return systemClock().tickMs(); }
    bool sleepMs(int ms, const std::function<bool()> &until) override
    {
        if (ms == PauseBeforePortsMs && onFirstGuiSleep && !fired_.exchange(true))
            onFirstGuiSleep();
        return systemClock().sleepMs(ms, until);
    }

private:
    std::atomic<bool> fired_{false};
};

// Every file under `folder` by its relative path.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files[dir.relativeFilePath(f.fileName())] = f.readAll();
    }
    return files;
}

struct LiveCollectorReadingTest : LiveExchangeTest {
    CollectorScene scene;
    std::shared_ptr<sim::SimulatedDevice> dravel;
    PauseWatchClock clock;

    void SetUp() override
    {
        startLive(kScenario);
        if (HasFatalFailure())
            return;
        dravel = simulation.device(Dravel);
        const QString pty = ptyOf(Dravel);
        ASSERT_TRUE(dravel && !pty.isEmpty());
        ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "livecollector").ok);
        {
            QSqlQuery q(QSqlDatabase::database("livecollector", false));
            ASSERT_TRUE(q.exec("INSERT INTO \"КодыСистем\" (\"Код\", \"Кодсистемы\") VALUES (1, 'Отопление')"));
            ASSERT_TRUE(q.exec(QStringLiteral(
                "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\","
                " \"ComPort\", \"Protocol\", \"Modem\") VALUES ('Садовая', '1', %1, '0', 1, 1, 7, 1, 0)").arg(Dravel)));
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("livecollector");
        ASSERT_TRUE(writeExchangeIni(QStringLiteral("[Obmen]\r\nPERIOD=1\r\n[ComPorts]\r\nCOM7=%1\r\n").arg(pty).toLocal8Bit()));
        inst.writeIni("[Obmen]\r\nF_obmen=1\r\n");

        QString error;
        ASSERT_TRUE(scene.start(Dravel, Km5, &error)) << error.toStdString();
        ASSERT_TRUE(scene.writeIni(inst.path("Program")));
        setClock(&clock);
    }

    void TearDown() override
    {
        setClock(nullptr);
        scene.stop();
        LiveExchangeTest::TearDown();
    }

    QByteArray collectorDump(const QString &name) const { return inst.read(inst.path("Arhiv/Sklavor/" + name)); }

    // The index of the first "version" request (the first of every poll) the Dravel
    // heard at `from` or later; -1 when none.
    int pollStartFrom(int from) const
    {
        const QList<QByteArray> heard = dravel->requests();
        for (int i = from; i < heard.size(); ++i)
            if (sim::DravelMeter::requestName(heard[i]) == QLatin1String("version"))
                return i;
        return -1;
    }
};

} // namespace

TEST_F(LiveCollectorReadingTest, TheReaderPausesTheExchangeReadsAndTheWorkstationOpensTheArchive)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    QList<winmsg::Message> archiveFiles;
    QObject::connect(&w, &MainWindow::windowMessage, [&](const winmsg::Message &m) {
        if (m.msg == protocol::WM_ARCHIVE_FILE)
            archiveFiles << m;
    });
    ASSERT_TRUE(pumpUntil([&] { return pollStartFrom(0) >= 0; }, 60000)) << "the exchange program polls nothing";

    // What the devices had heard once the exchange program had taken the pause.
    int heardAtPause = -1, collectorHeardAtPause = -1;
    clock.onFirstGuiSleep = [&] {
        heardAtPause = int(dravel->requests().size());
        collectorHeardAtPause = int(scene.collector->requests().size());
    };
    auto reader = std::make_unique<collector::SklavorWindow>(inst.path("Program"));
    reader->start();
    ASSERT_TRUE(pumpUntil([&] { return reader->session().connected() && !reader->busy(); }, 60000));
    ASSERT_GE(heardAtPause, 1);
    EXPECT_EQ(collectorHeardAtPause, 0);

    bool formSeen = false;
    QString formCaption;
    whenModal<ArchiveProcessingWindow>(
        [&](ArchiveProcessingWindow *f) {
            formCaption = f->windowTitle();
            f->reject();
        },
        &formSeen, 180000);
    reader->actions().read->trigger();
    ASSERT_TRUE(pumpUntil([&] { return !reader->busy(); }, 120000));
    EXPECT_TRUE(collectorDump("11111111.dvz") == scene.collector->expectedDump(Dravel));
    EXPECT_TRUE(collectorDump("5501.km5") == scene.collector->expectedDump(Km5));
    auto *grid = reader->findChild<QTableWidget *>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, collector::ColState)->text(), "Архив прочитан");
    EXPECT_EQ(grid->item(1, collector::ColState)->text(), "Архив прочитан");

    // The workstation is told the Dravel's archive and decodes it into Temp, as dumptool does.
    ASSERT_TRUE(pumpUntil([&] { return formSeen; }, 60000)) << prompts.askedTexts().join(" | ").toStdString();
    ASSERT_EQ(archiveFiles.size(), 1);
    EXPECT_EQ(archiveFiles[0].wParam, 0);
    EXPECT_EQ(archiveFiles[0].lParam, qint64(Dravel));
    EXPECT_TRUE(formCaption.startsWith("Обработка архива счетчика № 11111111 (Дравел)")) << formCaption.toStdString();
    QTemporaryDir byTool;
    const ToolRun r = runDumptool({"decode", inst.path("Arhiv/Sklavor/11111111.dvz"), byTool.path(), "--root", inst.dir()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QMap<QString, QByteArray> expected = filesUnder(byTool.path());
    ASSERT_FALSE(expected.isEmpty());
    const QMap<QString, QByteArray> decoded = filesUnder(inst.path("Temp"));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(decoded.value(it.key()) == it.value()) << it.key().toStdString();

    // Closing asks; "Нет" keeps the reader open and the exchange program paused.
    prompts.answers = {Prompter::No};
    EXPECT_FALSE(reader->close());
    EXPECT_TRUE(reader->isVisible());
    EXPECT_EQ(prompts.asked.last().text, "Завершить работу программы ?");
    // After the pause the Dravel heard at most the request already on its way: no poll began.
    const int heardAtClose = int(dravel->requests().size());
    EXPECT_LE(heardAtClose, heardAtPause + 1);
    EXPECT_EQ(pollStartFrom(heardAtPause + 1), -1);

    prompts.answers = {Prompter::Yes};
    EXPECT_TRUE(reader->close());
    reader.reset();
    EXPECT_TRUE(pumpUntil([&] { return pollStartFrom(heardAtClose) >= 0; }, 60000)) << "polling did not go on";
    w.close();
}

namespace {

struct SklavorStartTest : InstallationTest {
    CollectorScene scene;
    QString sklavorPath;

    void SetUp() override
    {
        InstallationTest::SetUp();
        if (HasFatalFailure())
            return;
        sklavorPath = inst.path("Program/sklavor");
        QFile::remove(sklavorPath);
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + "/sklavor", sklavorPath));
        QString error;
        ASSERT_TRUE(scene.start(Dravel, Km5, &error)) << error.toStdString();
        ASSERT_TRUE(scene.writeIni(inst.path("Program")));
        ASSERT_TRUE(QDir(inst.path("Arhiv/Sklavor")).removeRecursively());
    }

    void TearDown() override
    {
        stopReader();
        scene.stop();
        InstallationTest::TearDown();
    }

    qint64 readerPid() const
    {
        qint64 pid = 0;
        return commandLineOf(sklavorPath, &pid).isEmpty() ? 0 : pid;
    }

    void stopReader()
    {
        if (const qint64 pid = readerPid())
            ::kill(pid_t(pid), SIGTERM);
        QDeadlineTimer gone(20000);
        while (readerPid() && !gone.hasExpired())
            QThread::msleep(20);
    }
};

} // namespace

TEST_F(SklavorStartTest, TheWorkstationStartsTheReaderWhichMakesItsFolderUnderTheInstallation)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    QAction *start = w.commands().collectorReader;
    ASSERT_TRUE(start && start->isEnabled());
    const int askedBefore = int(prompts.asked.size());
    start->trigger();
    EXPECT_EQ(prompts.asked.size(), askedBefore) << prompts.askedTexts().join(" | ").toStdString();

    // Started from the workstation's folder, not its own, it looks for the collector on
    // the port its own INI maps and writes under the installation's Arhiv/.
    ASSERT_TRUE(pumpUntil([&] { return readerPid() != 0; }, 20000));
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(readerPid())).canonicalFilePath(),
              QFileInfo(inst.dir()).canonicalFilePath());
    ASSERT_TRUE(pumpUntil([&] { return !scene.collector->requests().isEmpty(); }, 30000));
    EXPECT_TRUE(QFileInfo(inst.path("Arhiv/Sklavor")).isDir());

    // A second copy leaves at once, quietly; the first goes on.
    QProcess second;
    second.setWorkingDirectory(inst.path("Program"));
    second.start(sklavorPath, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_NE(readerPid(), 0);
    stopReader();
    ASSERT_EQ(readerPid(), 0);

    // From any other current folder too.
    ASSERT_TRUE(QDir(inst.path("Arhiv/Sklavor")).removeRecursively());
    QTemporaryDir elsewhere;
    QProcess again;
    again.setWorkingDirectory(elsewhere.path());
    again.start(sklavorPath, {});
    ASSERT_TRUE(again.waitForStarted(10000));
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo(inst.path("Arhiv/Sklavor")).isDir(); }, 20000));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    again.kill();
    again.waitForFinished(10000);
    w.close();
}
