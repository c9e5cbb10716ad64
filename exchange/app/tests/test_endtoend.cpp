// The built program on the message bus: it reports its start and its first cycle to
// the workstation's window, a second copy ends at once, and the workstation's quit
// command closes it.
#include "database/dispatcherdb.h"
#include "platform/inifile.h"
#include "platform/messagebus.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One bus message as the workstation's window got it, kept so that a test can look back over all
// that arrived.
struct Received {
    quint32 msg;
    qint64 w, l;
};

class EndToEnd : public ::testing::Test {
protected:
    // The bus folder goes into the environment before the endpoint is opened, because the test's
    // endpoint and the started program must meet in the same folder. The endpoint is open before
    // any test launches the program, so the start message finds a receiver.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        busDir = dir.filePath("bus");
        qputenv("VELTRANO_BUS_DIR", busDir.toUtf8());
        const QString binDir = qEnvironmentVariable("VELTRANO_BIN_DIR");
        ASSERT_FALSE(binDir.isEmpty()) << "VELTRANO_BIN_DIR not set";
        // A copy in a folder of its own: its settings file goes there, not into bin/.
        QDir(dir.path()).mkpath("Program");
        program = dir.filePath("Program/divivororur");
        ASSERT_TRUE(QFile::copy(binDir + "/divivororur", program));
        dbPath = dir.filePath("Data Base/ZoveZuve.db"); // a blank in the path
        QDir(dir.path()).mkpath("Data Base");
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);

        workstation = std::make_unique<winmsg::Endpoint>(
            QString::fromUtf8(protocol::MainWindowClass), QString::fromUtf8(protocol::WorkstationCaption));
        // The handler fills received while waitFor processes events. Answering 0 is enough, since
        // the tests look only at what was recorded.
        workstation->setHandler([this](const winmsg::Message &m) {
            received.append({m.msg, m.wParam, m.lParam});
            return qint64(0);
        });
        ASSERT_TRUE(workstation->open());
    }
    // A test that stopped at a failed assertion may leave a program running, so both are killed
    // here. The endpoint is closed while received, which its handler writes to, still exists.
    void TearDown() override
    {
        for (QProcess *p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        workstation.reset();
        qunsetenv("VELTRANO_BUS_DIR");
    }
    // Both copies run from the same file and working folder on the same bus, so the second meets
    // the first. The offscreen platform needs no display, and the child's error output appears
    // among the test's own.
    void launch(QProcess &p, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELTRANO_BUS_DIR", busDir);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.filePath("Program"));
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Searches everything received so far, not just the latest message. A state that came in while
    // the test waited for a later one is therefore still found.
    bool receivedLinkState(qint64 code) const
    {
        for (const Received &r : received) {
            if (r.msg == protocol::WM_LINK_STATE && r.w == 0 && r.l == code)
                return true;
        }
        return false;
    }
    // Events must be processed while waiting: they deliver the bus messages and the state changes
    // of the QProcess objects. The condition is tested before the clock, so one already true
    // returns at once, and once more after the time is up.
    static bool waitFor(const std::function<bool()> &done, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    bool exchangeWindowExists() const
    {
        return winmsg::findWindow(QString::fromUtf8(protocol::MainWindowClass),
                                  QString::fromUtf8(protocol::ExchangeWindowCaption));
    }

    QTemporaryDir dir;
    QString busDir, program, dbPath;
    std::unique_ptr<winmsg::Endpoint> workstation;
    QList<Received> received;
    QProcess first, second;
};

} // namespace

TEST_F(EndToEnd, ReportsStartAndFirstCycleSecondCopyEndsQuitCloses)
{
    launch(first, {dbPath});
    ASSERT_TRUE(waitFor([this] { return receivedLinkState(protocol::LinkFirstCycleDone); }));
    // No wait is needed here: the start is reported before the first cycle ends, so it must
    // already be in received.
    ASSERT_TRUE(receivedLinkState(protocol::LinkStarted));
    EXPECT_TRUE(exchangeWindowExists());

    launch(second, {dbPath});
    // The second copy has to end by itself with code 0, the silent exit in main, and must leave
    // the first one running.
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // This message with 255 in both parameters is the workstation's quit command. Delivered only
    // says that the window got it; the end of the process is awaited separately.
    EXPECT_EQ(winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                                  QString::fromUtf8(protocol::ExchangeWindowCaption),
                                  protocol::WM_ARCHIVE_READ, 255, 255),
              winmsg::Delivery::Delivered);
    ASSERT_TRUE(waitFor([this] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(exchangeWindowExists());

    // Read only after the program has ended, when its settings are written. The default of -1
    // tells a missing key from a stored value, which matters for DBG, where 0 is expected.
    IniFile ini(dir.filePath("Program/divivororur.INI"));
    ini.reload();
    EXPECT_EQ(ini.readInteger("Obmen", "PERIOD", -1), 60);
    EXPECT_EQ(ini.readInteger("Obmen", "DBG", -1), 0);
}

TEST_F(EndToEnd, MissingDatabaseKeepsTheProgramRunningUntilClosed)
{
    const QString missing = dir.filePath("no such folder/ZoveZuve.db");
    // With a temporary path free of blanks this gives three arguments, ending in "/no", "such" and
    // "folder/ZoveZuve.db". main joins them into the one path again.
    launch(first, missing.split(' ')); // the tail is rejoined with blanks
    // The first cycle is reported even though no database could be opened, so the workstation is
    // not left waiting.
    ASSERT_TRUE(waitFor([this] { return receivedLinkState(protocol::LinkFirstCycleDone); }));
    EXPECT_EQ(first.state(), QProcess::Running);
    // The program must not create an empty database in place of the missing one.
    EXPECT_FALSE(QFile::exists(missing));

    qint64 result = -1;
    EXPECT_EQ(winmsg::sendMessage(QString::fromUtf8(protocol::MainWindowClass),
                                  QString::fromUtf8(protocol::ExchangeWindowCaption),
                                  winmsg::WM_CLOSE, 0, 0, &result),
              winmsg::Delivery::Delivered);
    ASSERT_TRUE(waitFor([this] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitCode(), 0);
}
