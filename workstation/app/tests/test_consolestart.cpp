// The remote console started from the workstation, end to end: the installation's
// object on COM7 with meter 11111111, the simulated front panel on a pseudo-terminal
// mapped as COM7 in Program/tarvimonel.INI, the real tarvimonel in Program/. The
// console tells the workstation it starts and ends (WM_EXCHANGE_PAUSE with the meter
// number in the high bits) and reads the panel between.
#include "installation.h"
#include "platform/messagebus.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/ptyfront.h"
#include "workstation/app/mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace {

// Runs the real console program against a simulated meter and follows it from the workstation's
// action to its exit. The test prepares the installation in a fixed order: simulator, console
// program, port mapping, database rows, and only then the main window. From there the workstation,
// the console and the simulator talk among themselves, while the test pumps events and watches two
// records: the pause messages received by the window and the meter's request log.
constexpr quint32 Meter = 11111111;

// The condition is tested before the deadline, so one that came true during the last slice still
// counts. Events must be pumped here because the window's messages arrive through this thread's
// event loop.
bool pumpFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(ConsoleStart, TheWorkstationStartsTheConsoleWhichReadsThePanelAndSaysWhenItEnds)
{
    Installation inst;
    ASSERT_TRUE(inst.build());
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    // The console's window placement goes into the installation's folder.
    qputenv("XDG_CONFIG_HOME", inst.path("config").toLocal8Bit());

    // Shared between the simulated front and the test, which reads the request log while the front
    // serves the console.
    auto meter = std::make_shared<sim::DravelMeter>(Meter);
    meter->setFrontPanel(std::make_shared<sim::DravelFrontPanel>());
    sim::PtyFront front(9600);
    front.addDevice(meter);
    QString error;
    ASSERT_TRUE(front.start(&error)) << error.toStdString();

    const QString console = inst.path("Program/tarvimonel");
    // QFile::copy refuses to overwrite, so a file already there has to go first.
    QFile::remove(console);
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + "/tarvimonel", console));
    const QString consoleIni = inst.path("Program/tarvimonel.INI");
    {
        // The block closes the file, so its contents are on disk before the console reads them.
        // The pseudo-terminal's path is known only after front.start.
        QFile ini(consoleIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ComPorts]\r\nCOM7=" + front.slavePath().toLocal8Bit() + "\r\n");
    }
    ASSERT_TRUE(dispatcherdb::open(inst.dbPath(), "console").ok);
    {
        // The handle and the query must be gone before the connection is closed, hence the block.
        // The false keeps Qt from opening the connection here.
        QSqlDatabase db = QSqlDatabase::database("console", false);
        QSqlQuery q(db);
        // Port 7 in this row leads through the COM7 line of the INI file to the simulator, and the
        // number must equal the simulated meter's.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", "
                                          "\"Type\", \"ComPort\", \"Protocol\", \"Modem\", \"Telephon\") "
                                          "VALUES ('Садовая', '1', %1, '0', 1, 7, 1, 0, '')").arg(Meter)));
        // The key is taken from the meter list by SELECT, so the test needn't know which value the
        // database assigned.
        ASSERT_TRUE(q.exec("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
        ASSERT_TRUE(q.exec("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\""));
    }
    dispatcherdb::close("console");

    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    w.showAsSaved();
    QList<winmsg::Message> pauses;
    // Connected before the action is triggered, so the console's first message can't be missed.
    QObject::connect(&w, &MainWindow::windowMessage, [&](const winmsg::Message &m) {
        if (m.msg == protocol::WM_EXCHANGE_PAUSE)
            pauses << m;
    });
    auto *zoriDu = w.findChild<QAction *>("ZoriDU");
    ASSERT_NE(zoriDu, nullptr);
    zoriDu->trigger();
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join(" | ").toStdString();

    ASSERT_TRUE(pumpFor([&] { return !pauses.isEmpty(); }, 20000));
    EXPECT_EQ(pauses.first().wParam, 1);
    // The cast comes before the shift: 11111111 * 65536 = 728177770496 doesn't fit in 32 bits.
    EXPECT_EQ(pauses.first().lParam, qint64(Meter) << 16);
    // After its 8 s wait the console asks the panel's version, its limits, its display.
    ASSERT_TRUE(pumpFor([&] { return meter->requestLog().contains("display"); }, 40000))
        << meter->requestLog().join(' ').toStdString();
    // Read only once "display" has appeared, the last of the three requests whose order is
    // compared.
    const QStringList asked = meter->requestLog();
    EXPECT_EQ(asked.first(), QStringLiteral("version"));
    EXPECT_LT(asked.indexOf("limits/0/0"), asked.indexOf("display"));
    // A request starts with the meter number as decimal digits, two to a byte: 11 11 11 11.
    for (const QByteArray &r : meter->requests())
        EXPECT_EQ(r.left(4), QByteArray::fromHex("11111111"));

    const QString consoleClass = QString::fromUtf8(protocol::MainWindowClass);
    const QString consoleCaption = QStringLiteral("Пульт Дравел-ВУ");
    // An ordinary close request lets the console finish by itself and send its second message,
    // with wParam 2 where the start had 1.
    ASSERT_EQ(winmsg::postMessage(consoleClass, consoleCaption, winmsg::WM_CLOSE, 0, 0), winmsg::Delivery::Delivered);
    ASSERT_TRUE(pumpFor([&] { return pauses.size() >= 2; }, 20000));
    EXPECT_EQ(pauses.at(1).wParam, 2);
    EXPECT_EQ(pauses.at(1).lParam, qint64(Meter) << 16);
    // The INI file is read only after the window has gone. The test wrote just [ComPorts], so a
    // [Ports] section must come from the console.
    ASSERT_TRUE(pumpFor([&] { return !winmsg::findWindow(consoleClass, consoleCaption); }, 10000));
    const QByteArray written = inst.read(consoleIni);
    EXPECT_TRUE(written.contains("[Ports]")) << written.toStdString();
    EXPECT_TRUE(written.contains("COM7=")) << written.toStdString();
    w.close();
    // The prompter is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    setPrompter(nullptr);
}
