// A program cannot be made unreachable for good: `winmsg listen` started with a low
// open-file limit runs out of file descriptors under a flood of connections that are
// opened and never used; its endpoint stops listening, and once the connections are
// released the same program is reached again under its name with `winmsg`. The log
// names the reason as the system words it.
#include "platform/messagebus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

const QString Cls = QStringLiteral("TForm1");
const QString Exchange = QStringLiteral("Программа обмена с ТС");
constexpr rlim_t FileLimit = 64;

QString tool()
{
    QString dir = qEnvironmentVariable("VELTRANO_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return dir + QStringLiteral("/winmsg");
}

// Reads the program's log until it holds `text`; false when `ms` passed first.
bool awaitLog(QProcess &p, QByteArray &log, const QByteArray &text, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!log.contains(text)) {
        if (deadline.hasExpired() || p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        log += p.readAllStandardError();
    }
    return true;
}

} // namespace

TEST(EndpointExhaustion, ProgramIsReachedAgainAfterAFloodOfIdleConnections)
{
    QTemporaryDir bus;
    ASSERT_TRUE(bus.isValid());
    qputenv("VELTRANO_BUS_DIR", bus.path().toUtf8());   // inherited by the tool

    QProcess listener;
    listener.setReadChannel(QProcess::StandardError);
    listener.setChildProcessModifier([] {
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = FileLimit;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    listener.start(tool(), {QStringLiteral("listen"), Cls, Exchange, QStringLiteral("--reply"), QStringLiteral("7")});
    ASSERT_TRUE(listener.waitForStarted(10000));
    QByteArray log;
    const QDeadlineTimer opened(10000);
    while (!winmsg::findWindow(Cls, Exchange)) {
        ASSERT_FALSE(opened.hasExpired()) << log.toStdString();
        ASSERT_EQ(listener.state(), QProcess::Running) << log.toStdString();
        listener.waitForReadyRead(50);
        log += listener.readAllStandardError();
    }

    // More connections than the program has file descriptors; each waits in the
    // endpoint's queue until the program takes it, and the program takes them until
    // taking one fails.
    const QString path = winmsg::busDirectory() + QLatin1Char('/') + winmsg::endpointName(Cls, Exchange);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (rlim_t i = 0; i < FileLimit + 32; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(path);
        flood.back()->waitForConnected(1000);
    }
    ASSERT_TRUE(awaitLog(listener, log, "stopped listening", 20000)) << log.toStdString();
    // The reason in the system's own words.
    ASSERT_TRUE(awaitLog(listener, log, "Too many open files", 20000)) << log.toStdString();
    EXPECT_FALSE(log.contains("Unknown error")) << log.toStdString();

    for (auto &socket : flood)
        socket->abort();
    flood.clear();

    // The program listens again once its descriptors are back: `winmsg send` reaches
    // the same program and gets its answer. Each try is a real connection; between
    // tries the program's log is read.
    const QDeadlineTimer reachable(30000);
    int exitCode = -1;
    QByteArray answer;
    while (exitCode != 0) {
        ASSERT_FALSE(reachable.hasExpired()) << log.toStdString();
        ASSERT_EQ(listener.state(), QProcess::Running) << log.toStdString();
        QProcess send;
        send.start(tool(), {QStringLiteral("send"), Cls, Exchange, QStringLiteral("1124"), QStringLiteral("0"),
                            QStringLiteral("1")});
        ASSERT_TRUE(send.waitForFinished(15000));
        exitCode = send.exitStatus() == QProcess::NormalExit ? send.exitCode() : -1;
        answer = send.readAllStandardOutput();
        if (exitCode != 0) {
            listener.waitForReadyRead(100);
            log += listener.readAllStandardError();
        }
    }
    EXPECT_EQ(answer, QByteArray("7\n"));
    EXPECT_EQ(listener.state(), QProcess::Running);

    listener.kill();
    listener.waitForFinished(5000);
    qunsetenv("VELTRANO_BUS_DIR");
}
