// The built program with a database it may not write (the file or its folder): it
// starts, runs its cycles without the database and closes, leaving the database and
// its folder exactly as they were (no -wal or -shm beside it). What it says is shown
// by the engine's own test.
#include "database/dispatcherdb.h"
#include "platform/messagebus.h"
#include "platform/testing/filerights.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Processing events inside the loop is what lets the endpoint's handler run and the QProcess
// notice its child's end. The last call of done() catches a condition met just as the deadline
// passed.
bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A file that cannot be opened gives an empty array, so a database that vanished during the run
// differs from the bytes read before it.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExchangeProgram, DatabaseThatCannotBeWrittenIsLeftAsItWas)
{
    // Root passes over permission bits, so unless the child can give that right up the program
    // could write after all and the test would prove nothing.
    if (!filerights::canGiveUpInChild())
        GTEST_SKIP() << "root without CAP_SETPCAP: permission bits cannot be made to count";
    struct Case {
        const char *name;
        mode_t file, folder;
    };
    // The first case forbids writing the file in a folder that takes new entries. The second has a
    // writable file, but mode 0555 lets no journal file be made beside it. Reading is allowed in
    // both.
    for (const Case &c : {Case{"file of mode 0444", 0444, 0755}, Case{"folder of mode 0555", 0644, 0555}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString busDir = dir.filePath("bus");
        qputenv("VELTRANO_BUS_DIR", busDir.toUtf8());
        ASSERT_TRUE(QDir(dir.path()).mkpath("Program"));
        const QString program = dir.filePath("Program/divivororur");
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VELTRANO_BIN_DIR") + "/divivororur", program));
        const QString folder = dir.filePath("DataBase");
        const QString dbPath = folder + "/ZoveZuve.db";
        ASSERT_TRUE(QDir(dir.path()).mkpath("DataBase"));
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        // Taken after the database is created and before the program starts, as the state the run
        // must leave unchanged.
        const QByteArray before = bytesOf(dbPath);
        ::chmod(QFile::encodeName(dbPath).constData(), c.file);
        ::chmod(QFile::encodeName(folder).constData(), c.folder);

        QList<qint64> linkStates;
        winmsg::Endpoint workstation(QString::fromUtf8(protocol::MainWindowClass),
                                     QString::fromUtf8(protocol::WorkstationCaption));
        // The handler writes to linkStates by reference, so the list is declared before the
        // endpoint and outlives it.
        workstation.setHandler([&](const winmsg::Message &m) {
            if (m.msg == protocol::WM_LINK_STATE)
                linkStates << m.lParam;
            return qint64(0);
        });
        ASSERT_TRUE(workstation.open());

        QProcess p;
        // The bus folder set with qputenv above is already part of this copy of the environment,
        // so only the platform has to be added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.filePath("Program"));
        // Runs in the child between fork and exec, so only the program loses the right to override
        // permissions. The test keeps its own and can still restore the modes.
        p.setChildProcessModifier(filerights::giveUpOverrideInChild);
        p.start(program, {dbPath});
        ASSERT_TRUE(p.waitForStarted(10000));
        // An expectation rather than an assertion: after a failure the test must still close the
        // program and give the folder its write permission back.
        EXPECT_TRUE(waitFor([&] { return linkStates.contains(protocol::LinkFirstCycleDone); }));
        winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                            QString::fromUtf8(protocol::ExchangeWindowCaption), winmsg::WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }));
        // Reached when the program did not close in time. It is killed so that it cannot hold the
        // folder or the bus into the next case.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        EXPECT_EQ(p.exitCode(), 0);

        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // Hidden entries are listed too, so any file left beside the database, such as
        // ZoveZuve.db-wal, makes the list differ.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"ZoveZuve.db"});
        EXPECT_EQ(bytesOf(dbPath), before);
        qunsetenv("VELTRANO_BUS_DIR");
    }
}

} // namespace
