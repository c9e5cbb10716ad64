// The UDP and TCP readers against a simulated network adapter on loopback, and the
// adapters' announcements forwarded to the workstation's window.
#include "exchange/link/tests/linktestsupport.h"

#include "platform/clock.h"
#include "platform/linethread.h"
#include "platform/messagebus.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include "platform/linethread.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <memory>

using namespace exchange;
using namespace linktest;

namespace {

constexpr quint32 AdapterNumber = 9000123;
constexpr int VersionReplySpan = 32;

// A meter with 16-byte answers to the data-block and Flash-status commands, and the
// version answer; `duplicate` sends every answer twice in one piece.
class ShortAnswerMeter : public sim::SimulatedDevice {
public:
    explicit ShortAnswerMeter(quint32 number) : SimulatedDevice(number) {}
    QString kind() const override { return QStringLiteral("short-test"); }
    // Set by the test while the front's thread answers.
    std::atomic<bool> duplicate{false};
    // What follows a block's answer in the same reply.
    enum class Behind { Nothing, Copy, FlashStatus };
    std::atomic<Behind> behind{Behind::Nothing};
protected:
    QByteArray answer(const QByteArray &request) override
    {
        if (!addressedToMe(request))
            return QByteArray();
        QByteArray a;
        const quint8 command = quint8(request.at(4));
        if (command == protocol::CMD_VERSION)
            a = versionAnswer();
        else if (command == protocol::CMD_READ_BLOCK || command == protocol::CMD_FLASH_STATUS)
            a = protocol::withCheckBytes(request.left(5) + QByteArray(9, '\x07'));
        const Behind after = behind.load();
        if (command == protocol::CMD_READ_BLOCK && after != Behind::Nothing) {
            QByteArray status = request.left(5);
            status[4] = char(protocol::CMD_FLASH_STATUS);
            return a + (after == Behind::Copy ? a : protocol::withCheckBytes(status + QByteArray(9, '\x07')));
        }
        return duplicate ? a + a : a;
    }
};

QByteArray otherVersionAnswer()
{
    // Same meter, version "99.99": it must never reach the answer buffer.
    return protocol::withCheckBytes(QByteArray::fromHex("78563412" "00" "39392e3939" "00" "41" "0000"));
}

sim::Faults delayed(int ms)
{
    sim::Faults f;
    f.delayMs = ms;
    return f;
}

// How an exchange ends that meets a stop in its wait.
struct StopInWait {
    const char *what;
    bool cancellable;      // it stands in a CancellableWaits, as tries a stop ends do
    int result;
    qint64 minMs, maxMs;   // how long the exchange waited
};

// Runs `exchange` once per case with a stop coming stopAfterMs into it on the manual
// clock, so nothing races: where a stop ends the tries, the wait ends in the slice where
// the stop comes, with the cancel result and no line logged; a request that closes a
// stopped read waits its whole time-out. `silence` makes the far end silent first.
void expectAStopInTheWaitEndsItAsTheCasesSay(MeterLink &link, ManualClock &clock, const MemoryExchangeLog &log,
                                             qint64 stopAfterMs, std::initializer_list<StopInWait> cases,
                                             const std::function<void()> &silence,
                                             const std::function<int()> &exchange)
{
    for (const StopInWait &c : cases) {
        SCOPED_TRACE(c.what);
        silence();
        const qint64 start = clock.tickMs();
        link.stopRequested = [&] { return clock.tickMs() >= start + stopAfterMs; };
        const qsizetype logged = log.memo.size();
        int result = -1;
        if (c.cancellable) {
            const MeterLink::CancellableWaits waits(link);
            result = exchange();
        } else {
            result = exchange();
        }
        const qint64 elapsed = clock.tickMs() - start;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(link.waitCancelled(), c.cancellable);
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        if (c.cancellable) {
            EXPECT_EQ(log.memo.size(), logged) << qPrintable(log.memo.join('\n'));
        }
        link.stopRequested = [] { return false; };
    }
}

struct UdpAdapter : LinkTest {
    void SetUp() override
    {
        LinkTest::SetUp();
        adapter = std::make_shared<sim::NetworkAdapter>(AdapterNumber);
        meter = std::make_shared<sim::DravelMeter>(MeterNumber);
        front.addDevice(adapter);
        front.addDevice(meter);
        // Our port, as the adapters announce to it: one the system had free a moment ago,
        // chosen before the adapters' thread starts, which reads it.
        {
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
            ourPort = probe.localPort();
        }
        QString error;
        ASSERT_TRUE(front.start(&error)) << error.toStdString();
        link.settings.comPort = 0;
        link.settings.ipProtocol = 0;
        link.settings.ipAddress = QStringLiteral("127.0.0.2");
        link.settings.networkPort = front.port();
        link.setUpNetworkPeer(link.settings, true);
        ASSERT_TRUE(link.setUdpLocalPort(ourPort));
        link.meterNumber = MeterNumber;
        link.makeRequest(protocol::CMD_VERSION);
    }
    int readVersion() { return dravel::readAnswer(link, 16, VersionReplySpan); }
    // The link aimed at meter 55 with 16-byte answers, alone on `other`, started here;
    // null when it cannot start.
    std::shared_ptr<ShortAnswerMeter> aimAtShortAnswerMeter(sim::UdpFront &other)
    {
        auto shortMeter = std::make_shared<ShortAnswerMeter>(55);
        other.addDevice(shortMeter);
        QString error;
        if (!other.start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        link.setUdpRemote(other.address(), other.port());
        link.meterNumber = 55;
        return shortMeter;
    }

    MeterLink link{log};
    quint16 ourPort = 0;
    sim::AdapterUdpFront front{QStringLiteral("127.0.0.2")};
    std::shared_ptr<sim::NetworkAdapter> adapter;
    std::shared_ptr<sim::DravelMeter> meter;
};

TEST_F(UdpAdapter, AnswerLandsBehindThe16ByteArea)
{
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    // The same request again, as a bare exchange: the answering datagram's bytes.
    EXPECT_EQ(link.exchangeDatagram(16), 16);

    // The adapter's own mode command, addressed to its number.
    link.meterNumber = AdapterNumber;
    link.makeRequest(protocol::CMD_CONTROL, 4, 1);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(adapter->mode(), 1);
}

TEST_F(UdpAdapter, StrayDatagramsDoNotEndTheWaitNorTouchTheAnswer)
{
    sim::AdapterUdpFront foreign(QStringLiteral("127.0.0.3"));
    QString error;
    ASSERT_TRUE(foreign.start(&error)) << error.toStdString();
    QByteArray otherMeter = versionAnswer();
    otherMeter[0] = 0x11;   // another meter's number, from the right adapter
    otherMeter = protocol::withCheckBytes(otherMeter.left(14));
    adapter->setOnRequest([&](const QByteArray &) {
        foreign.sendDatagram(otherVersionAnswer(), QStringLiteral("127.0.0.1"), ourPort);
        front.sendDatagram(otherMeter, QStringLiteral("127.0.0.1"), ourPort);
    });
    meter->setFaults(delayed(40));
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
}

// After the last answer of a reading no request follows to find the line out of step:
// the line is watched as long as an answer held for a second one waits (twice the
// meter's answer time and the quiet time after it: here, answering at once, 30 ms). An
// answer of the meter to another request that comes within it puts the line out of step
// and ends the watch there; a copy of the last answer is none, and one that comes after
// the window is not waited for. Here a block's answer is followed, a while after it, by
// a copy of it or by the Flash status's answer.
TEST_F(UdpAdapter, TheWatchAfterTheLastAnswerFindsAnotherAnswerWithinItsWindow)
{
    sim::UdpFront other(QStringLiteral("127.0.0.5"));
    const auto shortMeter = aimAtShortAnswerMeter(other);
    ASSERT_TRUE(shortMeter);
    using Behind = ShortAnswerMeter::Behind;
    struct Case {
        const char *what;
        Behind behind;
        int afterMs;
        bool outOfStep;
        qint64 minMs, maxMs;   // how long the watch lasted
    };
    // The last case's answer comes after the test has looked: nothing follows it.
    const Case cases[] = {
        {"nothing behind it", Behind::Nothing, 0, false, 30, 60},
        {"a copy of it, 20 ms on", Behind::Copy, 20, false, 30, 60},
        {"the Flash status's answer, 20 ms on", Behind::FlashStatus, 20, true, 10, 40},
        {"the Flash status's answer, 500 ms on: past the window", Behind::FlashStatus, 500, false, 30, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shortMeter->behind = c.behind;
        if (c.behind != Behind::Nothing) {
            sim::Faults f;
            f.splitPieces = 2;   // the answer, then what follows it: one datagram each
            f.splitPauseMs = c.afterMs;
            shortMeter->queueFaults(f);
        }
        link.makeRequest(protocol::CMD_READ_BLOCK, 0, 0, 60);
        ASSERT_EQ(dravel::readAnswer(link, 16, 32), protocol::ExchangeOk);
        const int before = link.outOfStepCount();
        const qint64 start = clock.tickMs();
        EXPECT_EQ(link.watchAfterLastAnswer(), before + (c.outOfStep ? 1 : 0));
        const qint64 watched = clock.tickMs() - start;
        EXPECT_GE(watched, c.minMs);
        EXPECT_LE(watched, c.maxMs);
    }
}

TEST_F(UdpAdapter, ForeignAnswerAloneTimesOut)
{
    sim::AdapterUdpFront foreign(QStringLiteral("127.0.0.3"));
    QString error;
    ASSERT_TRUE(foreign.start(&error)) << error.toStdString();
    adapter->setOnRequest([&](const QByteArray &) {
        foreign.sendDatagram(otherVersionAnswer(), QStringLiteral("127.0.0.1"), ourPort);
    });
    // The meter's answer to an earlier request is in the buffer; the foreign one must
    // not replace it.
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    ASSERT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    const qint64 before = clock.tickMs();
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_GE(clock.tickMs() - before, 1000);   // the wait after an answer to this request
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    EXPECT_EQ(log.memo.last(), QStringLiteral("Error: UDP_Read_PageDV() 0 bytes read"));
}

TEST_F(UdpAdapter, AnnouncementDuringAWaitIsPostedAndLeavesTheAnswer)
{
    const QString winmsg = qEnvironmentVariable("VELTRANO_BIN_DIR") + QStringLiteral("/winmsg");
    QProcess listener;
    listener.start(winmsg, {QStringLiteral("listen"), QStringLiteral("TForm1"),
                            QStringLiteral("Вельтрано"), QStringLiteral("--count"), QStringLiteral("2")});
    ASSERT_TRUE(listener.waitForStarted(5000)) << winmsg.toStdString();
    QElapsedTimer started;
    started.start();
    while (!winmsg::findWindow(QStringLiteral("TForm1"), QStringLiteral("Вельтрано")) && started.elapsed() < 5000)
        QThread::msleep(10);

    adapter->setOnRequest([&](const QByteArray &) { front.announce(QStringLiteral("127.0.0.1"), ourPort); });
    meter->setFaults(delayed(40));
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    EXPECT_TRUE(log.memoContains(QStringLiteral("ZUNET 09000123 IP-адрес: 127.0.0.2 Port: %1").arg(front.port())));

    // The listener may already be seen as finished.
    const bool finished = listener.state() == QProcess::NotRunning || listener.waitForFinished(5000);
    ASSERT_TRUE(finished) << listener.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(listener.readAllStandardOutput()).split(
        QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 127.0.0.2 = 0x7F000002 = 2130706434.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1131 9000123 2130706434"),
                                  QStringLiteral("1137 9000123 %1").arg(front.port())}));
}

// A late answer from the meter, already queued when the next request goes out, is
// not that request's answer: the exchange drops it itself, on the line's worker as on a
// thread whose event loop has run since (and has seen the socket's queue).
TEST_F(UdpAdapter, AnswerQueuedBeforeTheRequestIsNotTakenForIt)
{
    enum class Where { Here, HereAfterTheEventLoop, OnALineThread };
    struct Case {
        const char *what;
        Where where;
    };
    const Case cases[] = {
        {"on this thread, no event run", Where::Here},
        {"on this thread, its event loop run before the try", Where::HereAfterTheEventLoop},
        {"on a line thread", Where::OnALineThread},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(front.sendDatagram(otherVersionAnswer(), QStringLiteral("127.0.0.1"), ourPort));
        int result = -1;
        const auto exchange = [&] {
            link.makeRequest(protocol::CMD_VERSION);
            result = readVersion();
        };
        if (c.where == Where::OnALineThread) {
            LineThread line;
            link.moveToThread(line.thread());
            line.start();
            line.call([&] {
                exchange();
                link.moveToThread(QCoreApplication::instance()->thread());
            });
        } else {
            if (c.where == Where::HereAfterTheEventLoop)
                QCoreApplication::processEvents();
            exchange();
        }
        ASSERT_EQ(result, protocol::ExchangeOk);
        EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    }
}

// A second answer of the meter right behind the one taken, come off the line in the
// same receive: unless it is a copy of the one taken, the line is out of step, and the
// request, asked again and answered twice again, gets no answer.
TEST_F(UdpAdapter, AnAnswerRightBehindTheOneTakenPutsTheLineOutOfStepUnlessItIsACopy)
{
    struct Case {
        const char *what;
        QByteArray ahead;   // sent to us as the request reaches the adapter, ahead of the meter's answer
        int result;
        int outOfStep;
    };
    const Case cases[] = {
        {"a copy of the answer", versionAnswer(), protocol::ExchangeOk, 0},
        {"another answer of the meter", otherVersionAnswer(), protocol::ExchangeNoAnswer, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        adapter->setOnRequest(
            [&](const QByteArray &) { front.sendDatagram(c.ahead, QStringLiteral("127.0.0.1"), ourPort); });
        const int before = link.outOfStepCount();
        EXPECT_EQ(readVersion(), c.result);
        EXPECT_EQ(link.outOfStepCount() - before, c.outOfStep);
        adapter->setOnRequest({});
    }
}

// Between exchanges the link's thread runs its event loop, which watches the socket:
// every announcement that arrives there is forwarded, not only the first.
TEST_F(UdpAdapter, AnnouncementsBetweenExchangesAreHandledByThePump)
{
    const QString line = QStringLiteral("ZUNET 09000123 IP-адрес: 127.0.0.2 Port: %1").arg(front.port());
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(front.announce(QStringLiteral("127.0.0.1"), ourPort));
        QElapsedTimer waited;
        waited.start();
        while (log.memo.count(line) < n && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);   // the idle thread's event loop
        EXPECT_EQ(log.memo.count(line), n);
    }
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
}

// A 16-byte answer to a request that expects a longer one: one naming another command is
// the adapter's word that it is busy with that one, checked at its own end; one with this
// very command answers another request (one whose answer is short, such as the state
// flags), and taken for this one it would give the bytes behind it as values.
TEST_F(UdpAdapter, ShortAnswerToALongRequestIsTakenOnlyAsTheWordOfAnotherCommand)
{
    sim::UdpFront other(QStringLiteral("127.0.0.5"));
    const auto shortMeter = aimAtShortAnswerMeter(other);
    ASSERT_TRUE(shortMeter);
    struct Case {
        const char *what;
        bool otherCommand;
        int result;
        qint64 waitMs;   // the whole datagram wait when no answer is taken
    };
    const Case cases[] = {
        {"naming another command", true, protocol::ExchangeOtherCommand, 0},
        {"with this very command", false, protocol::ExchangeNoAnswer, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherCommand)
            shortMeter->queueFaults([] { sim::Faults f; f.otherCommand = true; return f; }());
        link.makeRequest(protocol::CMD_READ_BLOCK, 0, 0, 60);
        const qint64 start = clock.tickMs();
        EXPECT_EQ(dravel::readAnswer(link, 16, 72 + 16), c.result);
        EXPECT_GE(clock.tickMs() - start, c.waitMs);
        EXPECT_LT(clock.tickMs() - start, c.waitMs + 200);
        link.setUdpTimeoutMs(1000);
        // What the wait left behind is the late one of the try given up.
        clock.advance(LateAnswers::MaxWindowMs);
    }
    // A request that takes any length takes the short answer as it came.
    EXPECT_EQ(link.exchangeDatagram(16), 16);
}

// A stop while an exchange waits for its datagram; the meter is heard as before after it.
TEST_F(UdpAdapter, AStopDuringTheWaitForADatagramEndsItInTheNextSlice)
{
    constexpr qint64 StopAfterMs = 300;
    expectAStopInTheWaitEndsItAsTheCasesSay(
        link, clock, log, StopAfterMs,
        {
            {"tries a stop ends", true, protocol::ExchangeCancelled, StopAfterMs, StopAfterMs + 10},
            {"a closing request", false, protocol::ExchangeNoAnswer, 1000, 1010},
        },
        [&] { meter->queueFaults([] { sim::Faults f; f.silence = true; return f; }()); },
        [&] { return readVersion(); });
    // The meter that answers again is heard as before.
    EXPECT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
}

// An answer to another command (the adapter busy with it) makes the next wait for an
// answer 2.5 s long; an answer to this request, even a damaged one, makes it 1 s again.
TEST_F(UdpAdapter, WrongAnswersGiveTheirResultsAndTimeouts)
{
    struct Case {
        const char *what;
        sim::Faults fault;
        int result;
        const char *logged;   // "" = not judged
        int nextWaitMs;
    };
    const Case cases[] = {
        {"another command", [] { sim::Faults f; f.otherCommand = true; return f; }(),
         protocol::ExchangeOtherCommand, "Busy resource", 2500},
        {"bad check bytes", [] { sim::Faults f; f.badCheck = true; return f; }(),
         protocol::ExchangeBadCheck, "Ошибка КС", 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        meter->queueFaults(c.fault);
        EXPECT_EQ(readVersion(), c.result);
        EXPECT_TRUE(log.memo.contains(QString::fromUtf8(c.logged)));
        meter->queueFaults([] { sim::Faults f; f.silence = true; return f; }());
        const qint64 before = clock.tickMs();
        EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
        const qint64 waited = clock.tickMs() - before;
        EXPECT_GE(waited, c.nextWaitMs);
        EXPECT_LT(waited, c.nextWaitMs + 500);
    }
    EXPECT_EQ(readVersion(), protocol::ExchangeOk);
}

TEST_F(UdpAdapter, TraceLinesNameHostPortAndTime)
{
    log.DebugBits = 3;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    const QString port = QString::number(front.port());
    ASSERT_EQ(log.memo.size(), 4);
    EXPECT_EQ(log.memo.at(0), QStringLiteral("ToIP:127.0.0.2 Port:") + port + QStringLiteral(" Bytes:16"));
    EXPECT_TRUE(log.memo.at(1).startsWith(QStringLiteral("UDP-> 78 56 34 12 00 ")));
    EXPECT_EQ(log.memo.at(2), QStringLiteral("FromIP:127.0.0.2 Port:") + port + QStringLiteral(" Bytes:16"));
    EXPECT_EQ(log.memo.at(3), QStringLiteral("UDP<- 78 56 34 12 00 30 36 2E 35 34 00 41 00 00 60 52 "));
    const QStringList fileLines = log.file.split(QLatin1Char('\n'));
    ASSERT_EQ(fileLines.size(), 5);
    EXPECT_EQ(fileLines.at(0), QStringLiteral("[15.01.2024 12:00:00] ToIP:127.0.0.2 Port:") + port
                                   + QStringLiteral(" Bytes:16 Time:0"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[15\\.01\\.2024 12:00:0\\d\\] FromIP:127\\.0\\.0\\.2 Port:")
                                   + port + QStringLiteral(" Bytes:16 Time:\\d+$"))
                    .match(fileLines.at(2)).hasMatch()) << fileLines.at(2).toStdString();
    EXPECT_EQ(fileLines.at(3), log.memo.at(3));
}

// --- TCP ---------------------------------------------------------------------------------

struct TcpAdapter : LinkTest {
    void SetUp() override
    {
        LinkTest::SetUp();
        meter = std::make_shared<ShortAnswerMeter>(MeterNumber);
        front.addDevice(adapter);
        front.addDevice(meter);
        QString error;
        ASSERT_TRUE(front.start(&error)) << error.toStdString();
        link.settings.comPort = 0;
        link.settings.ipProtocol = 1;
        link.settings.ipAddress = QStringLiteral("127.0.0.4");
        link.settings.networkPort = front.port();
        link.setUpNetworkPeer(link.settings, true);
        link.meterNumber = MeterNumber;
        link.makeRequest(protocol::CMD_VERSION);
    }
    int readVersion() { return dravel::readAnswer(link, 16, VersionReplySpan); }

    MeterLink link{log};
    sim::TcpFront front{QStringLiteral("127.0.0.4")};
    std::shared_ptr<sim::NetworkAdapter> adapter = std::make_shared<sim::NetworkAdapter>(AdapterNumber);
    std::shared_ptr<ShortAnswerMeter> meter;
};

TEST_F(TcpAdapter, AnswerInPiecesIsGathered)
{
    sim::Faults split;
    split.splitPieces = 4;
    split.splitPauseMs = 10;
    meter->setFaults(split);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    EXPECT_TRUE(link.tcpConnected());

    // The adapter in front of the meter takes its mode command on the same connection.
    link.meterNumber = AdapterNumber;
    link.makeRequest(protocol::CMD_CONTROL, 4, 0);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(adapter->mode(), 0);
}

TEST_F(TcpAdapter, ConnectsAgainAfterAClose)
{
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    for (int round = 0; round < 3; ++round) {
        link.closeTcp();
        EXPECT_FALSE(link.tcpConnected());
        ASSERT_EQ(readVersion(), protocol::ExchangeOk) << round;
    }
    // Another host or port closes the connection.
    link.setTcpRemote(QStringLiteral("127.0.0.4"), front.port() + 1);
    EXPECT_FALSE(link.tcpConnected());
}

TEST_F(TcpAdapter, StaleBytesAreDroppedBeforeTheNextRequest)
{
    meter->duplicate = true;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    // The second copy of the version answer is still queued; the Flash request must
    // not take it for its answer.
    meter->duplicate = false;
    link.makeRequest(protocol::CMD_FLASH_STATUS);
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(link.answerByte(4), protocol::CMD_FLASH_STATUS);
}

TEST_F(TcpAdapter, NoiseAheadOfTheAnswerIsSkippedAsOnASerialLine)
{
    // Bytes ahead of the meter's number are noise: the answer is found behind them,
    // whether they come with it or apart, fewer or more than a whole answer.
    struct Case { const char *name; int noise; int pieces; };
    for (const Case &c : {Case{"a few bytes", 5, 1}, Case{"a few bytes, answer in pieces", 5, 3},
                          Case{"more than an answer", 40, 1}}) {
        SCOPED_TRACE(c.name);
        sim::Faults f;
        f.noiseBytes = c.noise;
        f.splitPieces = c.pieces;
        f.splitPauseMs = c.pieces > 1 ? 10 : 0;
        meter->queueFaults(f);
        ASSERT_EQ(readVersion(), protocol::ExchangeOk);
        EXPECT_EQ(bufferBytes(link, 16, 16), versionAnswer());
    }
}

TEST_F(TcpAdapter, ShortAnswerNamingAnotherCommandEndsTheWaitAtOnce)
{
    meter->setFaults([] { sim::Faults f; f.otherCommand = true; return f; }());
    link.makeRequest(protocol::CMD_READ_BLOCK, 0, 0, 60);
    const qint64 before = clock.tickMs();
    EXPECT_EQ(dravel::readAnswer(link, 16, 72 + 16), protocol::ExchangeOtherCommand);
    EXPECT_LT(clock.tickMs() - before, 5000);   // well before the 10 s gathering ends
    EXPECT_EQ(log.memo.last(), QStringLiteral("Busy resource:"));
}

TEST_F(TcpAdapter, SilenceAndBadCheckGiveTheirResults)
{
    clock.stepMs = 50;
    meter->queueFaults([] { sim::Faults f; f.badCheck = true; return f; }());
    EXPECT_EQ(readVersion(), protocol::ExchangeBadCheck);
    EXPECT_EQ(log.memo.last(), QStringLiteral("Ошибка КС:"));
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_EQ(log.memo.mid(log.memo.size() - 2),
              (QStringList{QStringLiteral("No answer"), QStringLiteral("Error: TCP_Read_PageDV() 0 bytes read")}));
}

// As over UDP: a stop while the answer is awaited over TCP (a closing request waits
// its whole 10 s).
TEST_F(TcpAdapter, AStopDuringTheWaitForTheAnswerEndsItInTheNextSlice)
{
    clock.stepMs = 50;
    constexpr qint64 StopAfterMs = 300;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);   // connected
    expectAStopInTheWaitEndsItAsTheCasesSay(
        link, clock, log, StopAfterMs,
        {
            {"tries a stop ends", true, protocol::ExchangeCancelled, StopAfterMs, StopAfterMs + 50},
            {"a closing request", false, protocol::ExchangeNoAnswer, 10000, 10050},
        },
        [&] { meter->setFaults([] { sim::Faults f; f.silence = true; return f; }()); },
        [&] { return readVersion(); });
}

TEST(AdapterNumbers, FormatAndParse)
{
    EXPECT_EQ(adapterNumberText(0x23, 0x01, 0x00, 0x09), QStringLiteral("09000123"));
    EXPECT_EQ(adapterNumberText(0x78, 0x56, 0x34, 0x12), QStringLiteral("12345678"));
    struct Case { const char *text; quint32 value; };
    for (const Case &c : {Case{"10.0.1.5", 0x0A000105u}, Case{"127.0.0.2", 0x7F000002u},
                          Case{"192.168.1.200", 0xC0A801C8u}, Case{"1.2.3", 0x01020300u},
                          Case{"300.1.1.1", 0x2C010101u}})
        EXPECT_EQ(quint32(ipv4Value(QString::fromLatin1(c.text))), c.value) << c.text;
}

} // namespace
