// A pause that the collector reader asked for lasts only while the reader runs: the
// real `sklavor` is started as a child, pauses polling over the message bus at its
// start, and is killed (SIGKILL, so it never sends its resume); polling goes on by
// itself, with one log line saying why.
#include "exchange/app/exchangewindow.h"

#include "database/dispatcherdb.h"
#include "exchange/testsupport/enginesetup.h"
#include "platform/prompter.h"
#include "platform/testing/namedcontrol.h"
#include "platform/testing/pumpuntil.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exchange;

namespace {

const QString ResumedLine = QStringLiteral("Программа, приостановившая обмен, завершилась: обмен возобновлен");

class PauseOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && busDir.isValid());
        qputenv("VELTRANO_BUS_DIR", busDir.path().toLocal8Bit());
        setPrompter(&prompts);
        const QString dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
        ASSERT_TRUE(dispatcherdb::create(dbPath).ok);
        EngineConfig config = testsupport::engineConfigIn(dir.path(), dbPath);
        config.poster = [](quint32, qint64, qint64) {};
        window = std::make_unique<ExchangeWindow>(config);
        window->start([](ExchangeEngine &engine) { testsupport::parkPollTimer(engine); });
    }
    // A look at the engine's state where it runs.
    template <typename T> T state(const std::function<T(ExchangeEngine &)> &look)
    {
        T value{};
        window->onLineThread([&](ExchangeEngine &engine) { value = look(engine); });
        return value;
    }
    bool pollingOn() { return state<bool>([](ExchangeEngine &e) { return e.pollingEnabled(); }); }
    bool pausedByMessage() { return state<bool>([](ExchangeEngine &e) { return e.flags().PausedByMessage; }); }
    QString stateText() { return state<QString>([](ExchangeEngine &e) { return e.statusText(2); }); }
    void TearDown() override
    {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished(5000);
        }
        window.reset();
        setPrompter(nullptr);
        qunsetenv("VELTRANO_BUS_DIR");
    }

    // The collector reader in a folder of its own, with no collector line to find: it
    // pauses polling and then stays, showing that it found no collector.
    void startCollectorReader()
    {
        const QString binDir = qEnvironmentVariable("VELTRANO_BIN_DIR");
        ASSERT_FALSE(binDir.isEmpty()) << "VELTRANO_BIN_DIR not set";
        const QString folder = dir.filePath(QStringLiteral("Reader/Program"));
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(binDir + QStringLiteral("/sklavor"), folder + QStringLiteral("/sklavor")));
        QFile ini(folder + QStringLiteral("/sklavor.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[ComPorts]\r\nCOM1=/nonexistent/tty1\r\n");
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELTRANO_BUS_DIR"), busDir.path());
        reader.setProcessEnvironment(env);
        reader.setWorkingDirectory(folder);
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(folder + QStringLiteral("/sklavor"), {});
        ASSERT_TRUE(reader.waitForStarted(10000));
    }
    int logCount(const QString &line)
    {
        window->onLineThread([](ExchangeEngine &) {}); // the window shows what was logged
        return int(namedControl<QPlainTextEdit>(*window, QStringLiteral("Memo1"))
                       ->toPlainText().split(QLatin1Char('\n')).count(line));
    }

    QTemporaryDir dir, busDir;
    ScriptedPrompter prompts;
    std::unique_ptr<ExchangeWindow> window;
    QProcess reader;
};

TEST_F(PauseOwnerTest, PollingResumesWhenTheReaderThatPausedItIsKilled)
{
    ASSERT_TRUE(pollingOn());
    startCollectorReader();
    ASSERT_TRUE(pumpUntil([&] { return pausedByMessage(); }, 20000));
    EXPECT_FALSE(pollingOn());
    EXPECT_EQ(stateText(), QStringLiteral("Обмен отключен"));

    // While the reader runs, the pause holds.
    pumpUntil([] { return false; }, 1500);
    EXPECT_FALSE(pollingOn());
    EXPECT_EQ(logCount(ResumedLine), 0);

    reader.kill();
    ASSERT_TRUE(reader.waitForFinished(10000));
    ASSERT_TRUE(pumpUntil([&] { return pollingOn(); }, 10000));
    EXPECT_FALSE(pausedByMessage());
    EXPECT_EQ(stateText(), QStringLiteral("Обмен включен"));
    EXPECT_EQ(logCount(ResumedLine), 1);
}

} // namespace
