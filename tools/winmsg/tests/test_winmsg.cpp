// winmsg: number parsing, and the built tool talking to itself and to our own
// endpoints through a private bus folder.
#include "platform/messagebus.h"
#include "tools/winmsg/winmsgcli.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <climits>
#include <memory>
#include <optional>

namespace {

const QString Cls = QStringLiteral("TForm1");
const QString Workstation = QStringLiteral("Вельтрано");
const QString Exchange = QStringLiteral("Программа обмена с ТС");

} // namespace

// The accepted form is an optional single minus, then decimal digits or 0x with hexadecimal ones.
// Spaces, a plus sign and values beyond 64 bits give no number.
TEST(WinmsgNumbers, DecimalHexAndNegatives)
{
    struct Case { const char *text; std::optional<qint64> expected; };
    const Case cases[] = {
        {"0", 0},
        {"1124", 1124},
        {"-1", -1},
        {"0x464", 1124},
        {"0X7f", 127},
        {"-0x10", -16},
        {"0xFFFFFFFF", 4294967295LL},
        {"0xFFFFFFFFFFFFFFFF", -1},            // the 64-bit pattern, as a WPARAM
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"010", 10},                           // no octal surprise
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"12x", std::nullopt},
        {" 5", std::nullopt},
        {"+5", std::nullopt},
        {"--5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1FFFFFFFFFFFFFFFF", std::nullopt},  // more than 64 bits
        {"-9223372036854775809", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(winmsgcli::parseNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(WinmsgNumbers, HexBytes)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(winmsgcli::parseHexBytes(QStringLiteral("00ff7A")), QByteArray("\x00\xff\x7a", 3));
    // Empty text is a valid value of no bytes, unlike the malformed texts below, which give
    // nullopt.
    EXPECT_EQ(winmsgcli::parseHexBytes(QString()), QByteArray());
    EXPECT_EQ(winmsgcli::parseHexBytes(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(winmsgcli::parseHexBytes(QStringLiteral("zz")), std::nullopt);
    EXPECT_EQ(winmsgcli::parseHexBytes(QStringLiteral("0 a")), std::nullopt);
}

namespace {

// Gives each test its own bus folder through the environment, which both the started tools and the
// winmsg calls in this process use. Windows opened by another test are therefore not found here.
class WinmsgToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("VELTRANO_BUS_DIR", tmp.path().toUtf8());  // inherited by the tool
    }
    // A listener may still run here, either because it was started without --count or because an
    // assertion ended the test early. It is stopped before the members, and with them the bus
    // folder, are destroyed.
    void TearDown() override
    {
        for (auto &p : listeners) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        qunsetenv("VELTRANO_BUS_DIR");
    }

    static QString tool()
    {
        QString dir = qEnvironmentVariable("VELTRANO_BIN_DIR");
        if (dir.isEmpty())
            dir = QCoreApplication::applicationDirPath();
        return dir + QStringLiteral("/winmsg");
    }

    struct Result {
        // Stays -1 when the tool crashed or had to be killed, which matches none of the exit codes
        // the tests expect.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Blocks the calling thread until the tool ends, without running that thread's event loop. An
    // endpoint of this process that has to answer the tool must therefore live in another thread.
    static Result runTool(const QStringList &args)
    {
        QProcess p;
        p.start(tool(), args);
        Result r;
        // Also false when the tool could not be started, so "did not finish" covers that case too.
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("did not finish");
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Starts `winmsg listen` and waits until its window can be found.
    QProcess *startListener(const QStringList &args)
    {
        // Stored before the wait, so TearDown stops the process even if its window never appears.
        // The vector holds pointers, so the returned one stays valid when more listeners are
        // added.
        listeners.push_back(std::make_unique<QProcess>());
        QProcess *p = listeners.back().get();
        p->start(tool(), QStringList{QStringLiteral("listen")} + args);
        const QDeadlineTimer deadline(10000);
        // The first two arguments must be the class and the title, since the window is looked up
        // by them.
        while (!winmsg::findWindow(args.at(0), args.at(1))) {
            // A listener that exits early ends the wait at once instead of using up the ten
            // seconds.
            if (deadline.hasExpired() || p->state() == QProcess::NotRunning)
                return nullptr;
            QThread::msleep(10);
        }
        return p;
    }

    // For a listener given --count, which ends by itself after that many messages; its output is
    // read after the exit and so is complete. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    static QStringList finishedLines(QProcess *p)
    {
        EXPECT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        return QString::fromUtf8(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
    std::vector<std::unique_ptr<QProcess>> listeners;
};

} // namespace

// Each runTool call returns before the next one starts, so the sending order is fixed and the
// listener's lines can be compared as a list.
TEST_F(WinmsgToolTest, ListenerGetsTwoPostsAndCopyDataInOrder)
{
    QProcess *listener = startListener({Cls, Workstation, QStringLiteral("--count"), QStringLiteral("3")});
    ASSERT_NE(listener, nullptr);

    EXPECT_EQ(runTool({QStringLiteral("post"), Cls, Workstation, QStringLiteral("1124"),
                       QStringLiteral("1"), QStringLiteral("0x30000")}).exitCode, 0);
    EXPECT_EQ(runTool({QStringLiteral("post"), Cls, Workstation, QStringLiteral("0x467"),
                       QStringLiteral("-1"), QStringLiteral("-0x10")}).exitCode, 0);
    const Result copy = runTool({QStringLiteral("copydata"), Cls, Workstation, QStringLiteral("9"),
                                 QStringLiteral("56495300ff")});
    EXPECT_EQ(copy.exitCode, 0) << copy.err.toStdString();

    // Values come back in decimal whatever form they were given in: 0x30000 is 196608, 0x467 is
    // 1127 and -0x10 is -16. The copydata line ends with its bytes in hexadecimal.
    EXPECT_EQ(finishedLines(listener),
              (QStringList{QStringLiteral("1124 1 196608"), QStringLiteral("1127 -1 -16"),
                           QStringLiteral("74 9 0 56495300ff")}));
}

TEST_F(WinmsgToolTest, SendPrintsTheListenersReply)
{
    // The reply is given in hexadecimal and expected in decimal: -0x2A is -(2 * 16 + 10) = -42.
    QProcess *listener = startListener({Cls, Exchange, QStringLiteral("--reply"), QStringLiteral("-0x2A"),
                                        QStringLiteral("--count"), QStringLiteral("1")});
    ASSERT_NE(listener, nullptr);
    const Result r = runTool({QStringLiteral("send"), Cls, Exchange, QStringLiteral("1124"),
                              QStringLiteral("0"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("-42\n"));
    EXPECT_EQ(finishedLines(listener), QStringList{QStringLiteral("1124 0 1")});
}

TEST_F(WinmsgToolTest, ToolReachesAnEndpointOfThisProcessAndFindsIt)
{
    // The endpoint gets a thread with its own event loop, because this one is blocked inside
    // runTool while the message has to be answered.
    QThread thread;
    thread.start();
    auto *endpoint = new winmsg::Endpoint(Cls, Exchange);
    endpoint->setHandler([](const winmsg::Message &m) { return m.wParam + m.lParam; });
    endpoint->moveToThread(&thread);
    bool opened = false;
    // The call blocks until open() has returned, so `opened` is set before it is read and the
    // captured reference stays valid. Made from the endpoint's own thread it would deadlock.
    QMetaObject::invokeMethod(endpoint, [&] { opened = endpoint->open(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(opened);

    EXPECT_EQ(runTool({QStringLiteral("find"), Cls, Exchange}).exitCode, 0);
    // The handler adds the two parameters, so 255 + 0x100 = 511 shows that both arrived.
    const Result r = runTool({QStringLiteral("send"), Cls, Exchange, QStringLiteral("1127"),
                              QStringLiteral("255"), QStringLiteral("0x100")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("511\n"));

    // A QObject has to be deleted in the thread it lives in. This comes before quit(), since the
    // queued call needs a running event loop.
    QMetaObject::invokeMethod(endpoint, [endpoint] { delete endpoint; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // With the endpoint gone the same search exits with 2, so the name does not outlive its owner.
    EXPECT_EQ(runTool({QStringLiteral("find"), Cls, Exchange}).exitCode, 2);
}

// No listener is started, so each command that addresses a window has to report it as missing in
// the same words.
TEST_F(WinmsgToolTest, MissingWindowExitsTwo)
{
    const QStringList commands[] = {
        {QStringLiteral("post"), Cls, Exchange, QStringLiteral("1124"), QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("send"), Cls, Exchange, QStringLiteral("1124"), QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("copydata"), Cls, Exchange, QStringLiteral("0"), QStringLiteral("00")},
        {QStringLiteral("find"), Cls, Exchange},
    };
    for (const QStringList &args : commands) {
        const Result r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Compares the whole of stderr, so one additional warning from the tool would fail the
        // test.
        EXPECT_EQ(r.err, QStringLiteral("winmsg: окно TForm1 «Программа обмена с ТС» не найдено\n"));
    }
}

TEST_F(WinmsgToolTest, SlowHandlerMakesSendExitThree)
{
    QSemaphore release;
    QThread thread;
    thread.start();
    auto *endpoint = new winmsg::Endpoint(Cls, Exchange);
    // The handler waits until the test lets it go, so the 200 ms timeout runs out however fast the
    // machine is.
    endpoint->setHandler([&release](const winmsg::Message &) {
        release.acquire();
        return qint64(0);
    });
    endpoint->moveToThread(&thread);
    bool opened = false;
    QMetaObject::invokeMethod(endpoint, [&] { opened = endpoint->open(); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(opened);

    const Result r = runTool({QStringLiteral("send"), Cls, Exchange, QStringLiteral("1124"), QStringLiteral("0"),
                              QStringLiteral("1"), QStringLiteral("--timeout"), QStringLiteral("200")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, QStringLiteral("winmsg: окно TForm1 «Программа обмена с ТС» не ответило вовремя\n"));

    // Must come before the delete: the endpoint's thread is held in the handler, and the blocking
    // call below would wait for it forever.
    release.release();
    QMetaObject::invokeMethod(endpoint, [endpoint] { delete endpoint; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(WinmsgToolTest, SecondListenerOnTheSameWindowIsRefused)
{
    // Started without --count, so it still holds the window when the second one tries.
    ASSERT_NE(startListener({Cls, Workstation}), nullptr);
    // If the second listener were let in, it would wait for a message until runTool killed it, and
    // the code would be -1 instead of 4.
    const Result r = runTool({QStringLiteral("listen"), Cls, Workstation, QStringLiteral("--count"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 4);
    // Russian first; the bus's own reason only in parentheses after it.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("winmsg: не удалось открыть окно TForm1 «Вельтрано» ("))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("already open)\n"))) << r.err.toStdString();
}

TEST_F(WinmsgToolTest, UsageErrorsExitOneAndSayWhyInRussian)
{
    const QString post = QStringLiteral("post"), send = QStringLiteral("send"), zero = QStringLiteral("0");
    // Some rows hold well-formed numbers that are out of range for their place: message numbers -1
    // and 0x100000000 (one past 32 bits), a timeout of -5 and a count of 0.
    const struct {
        QStringList args;
        const char *why;   // the first line, after "winmsg: "
    } cases[] = {
        {{}, "не указана команда"},
        {{QStringLiteral("shout"), Cls, Workstation}, "неизвестная команда «shout»"},
        {{post, Cls, Workstation, QStringLiteral("1124"), zero}, "команде post нужно аргументов: 5, дано: 4"},
        {{post, Cls, Workstation, QStringLiteral("1124"), zero, QStringLiteral("12x")}, "lParam: неверное число «12x»"},
        {{post, Cls, Workstation, QStringLiteral("-1"), zero, zero}, "номер сообщения: неверное число «-1»"},
        {{post, Cls, Workstation, QStringLiteral("0x100000000"), zero, zero},
         "номер сообщения: неверное число «0x100000000»"},
        {{post, Cls, Workstation, QStringLiteral("1"), zero, zero, QStringLiteral("--timeout"), QStringLiteral("5")},
         "у команды post нет параметра --timeout"},
        {{send, Cls, Workstation, QStringLiteral("1"), zero, zero, QStringLiteral("--timeout")},
         "после --timeout нужно значение"},
        {{send, Cls, Workstation, QStringLiteral("1"), zero, zero, QStringLiteral("--timeout"), QStringLiteral("-5")},
         "--timeout: неверное число «-5»"},
        {{QStringLiteral("copydata"), Cls, Workstation, zero, QStringLiteral("abc")},
         "байты: ожидаются шестнадцатеричные цифры, по две на байт, а не «abc»"},
        {{QStringLiteral("listen"), Cls, Workstation, QStringLiteral("--count"), zero}, "--count: неверное число «0»"},
        {{QStringLiteral("listen"), Cls}, "команде listen нужно аргументов: 2, дано: 1"},
    };
    for (const auto &c : cases) {
        // Names the arguments of the failing row, as the checks below are the same for all rows.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.err.split(QLatin1Char('\n'));
        // value() gives an empty string for a line that is not there, so short output fails the
        // check instead of reading past the list.
        EXPECT_EQ(lines.value(0), QStringLiteral("winmsg: ") + QString::fromUtf8(c.why));
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Использование: winmsg listen КЛАСС ЗАГОЛОВОК")))
            << r.err.toStdString();
    }
    // Looks for the window named in the rows, which a "listen" row accepted by mistake could have
    // opened.
    EXPECT_FALSE(winmsg::findWindow(Cls, Workstation)) << "no usage error may leave a listener behind";
}
