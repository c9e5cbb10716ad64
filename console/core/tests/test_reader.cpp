// The reader thread against the simulated front panel of a Dravel meter: on a
// pseudo-terminal (plain and behind an echoing RS-CAN adapter), over UDP and TCP,
// by number (path B) and by search (path A). The reader is a real thread; every wait
// on it is a bounded wait for what it hands to the view.
#include "consoletestsupport.h"

#include "platform/prompter.h"
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/netfront.h"
#include "simulators/ptyfront.h"
#include "simulators/ptyline.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace console;
using namespace consoletest;

namespace {

constexpr quint32 Number = 12345678;
constexpr int ComPort = 3;

QList<sim::DravelPanelPage> testPages()
{
    auto page = [](const QString &l1, const QString &l2, uint8_t mode, uint8_t cursor, uint8_t fs, uint8_t fl) {
        sim::DravelPanelPage p;
        p.line1 = sim::DravelFrontPanel::toPanelText(l1);
        p.line2 = sim::DravelFrontPanel::toPanelText(l2);
        p.mode = mode;
        p.cursor = cursor;
        p.fieldStart = fs;
        p.fieldLength = fl;
        return p;
    };
    return {page(QStringLiteral("ДРАВЕЛ-ВУ"), QStringLiteral("Меню"), 1, 0, 0, 0),
            page(QStringLiteral("Курсор"), QStringLiteral("во второй строке"), 2, 30, 0, 0),
            page(QStringLiteral("Поле"), QStringLiteral("Gmin=1.500"), 0, 0, 26, 4)};
}

QString padded(const QString &s)
{
    return s.leftJustified(24, QLatin1Char(' '));
}

enum class Transport { Pty, PtyEcho, Udp, TcpSplit };

struct Panel : ::testing::Test {
    void SetUp() override
    {
        setPrompter(&prompts);
        ClearKeyQueue();
        meter->setFrontPanel(panel);
        panel->setPages(testPages());
        sim::DravelHeatSystem s;
        // G1 min 1.5, max 20; t1 min 40, max 150; P1 min 6, max 16.
        s.limits[0].G = {1.5f, 20.0f, 0, 0};
        s.limits[0].t = {40, 150, 0, 0};
        s.limits[0].P = {6, 16, 0, 0};
        meter->setHeatSystem(0, s);
    }
    void TearDown() override
    {
        run.stop();
        netPeer.reset();
        setClock(nullptr);
        setPrompter(nullptr);
        ClearKeyQueue();
    }

    // The line's reads and the reader's pauses count on `clock`, which moves only once
    // the simulated line (or the console's sockets and the simulated adapter) has
    // handled what it was sent: a reply never comes "late" because the machine was slow
    // to run the simulator or the test's thread. Before the front starts, so the
    // sockets settle first.
    void onManualClock()
    {
        setClock(&clock);
        run.link.line().setTimedByClock(true);
        netPeer = std::make_unique<NetPeer>(run.net);
    }

    // Starts the front for `transport` and gives the settings of a reader that reaches it.
    ReaderSettings startFront(Transport transport)
    {
        QString error;
        ReaderSettings s;
        s.speedText = QStringLiteral("9600");
        s.deviceNumber = QString::number(Number);
        switch (transport) {
        case Transport::Pty:
        case Transport::PtyEcho: {
            auto pty = std::make_unique<sim::PtyFront>(9600);
            pty->setEcho(transport == Transport::PtyEcho);
            pty->addDevice(meter);
            EXPECT_TRUE(pty->start(&error)) << error.toStdString();
            run.link.comPorts().set(ComPort, pty->slavePath());
            s.portName = QStringLiteral("COM%1").arg(ComPort);
            front = std::move(pty);
            break;
        }
        case Transport::Udp:
        case Transport::TcpSplit: {
            std::unique_ptr<sim::NetFront> net;
            if (transport == Transport::Udp)
                net = std::make_unique<sim::UdpFront>(QStringLiteral("127.0.0.2"), 0);
            else
                net = std::make_unique<sim::TcpFront>(QStringLiteral("127.0.0.2"), 0);
            net->addDevice(meter);
            EXPECT_TRUE(net->start(&error)) << error.toStdString();
            if (transport == Transport::TcpSplit) {
                sim::Faults split;
                split.splitPieces = 3;
                split.splitPauseMs = 20;
                meter->setFaults(split);
            }
            run.link.LinkIpAddress = QStringLiteral("127.0.0.2");
            run.link.LinkPort = net->port();
            run.link.NetProtocol = transport == Transport::Udp ? 0 : 1;
            s.portName = QStringLiteral("ETHERNET");
            front = std::move(net);
            break;
        }
        }
        return s;
    }

    bool awaitLines(const QString &l1, const QString &l2 = QString())
    {
        return run.await([&] { return run.view.showed(l1, l2); });
    }

    ScriptedPrompter prompts;
    ManualClock clock;
    std::unique_ptr<NetPeer> netPeer;
    std::shared_ptr<sim::DravelMeter> meter = std::make_shared<sim::DravelMeter>(Number);
    std::shared_ptr<sim::DravelFrontPanel> panel = std::make_shared<sim::DravelFrontPanel>();
    std::unique_ptr<sim::Front> front;
    ReaderRun run;
};

void expectLimits(const ParamValues &v)
{
    EXPECT_FLOAT_EQ(v[15], 1.5f);
    EXPECT_FLOAT_EQ(v[29], 20.0f);
    EXPECT_FLOAT_EQ(v[18], 40.0f);
    EXPECT_FLOAT_EQ(v[32], 150.0f);
    EXPECT_FLOAT_EQ(v[22], 6.0f);
    EXPECT_FLOAT_EQ(v[36], 16.0f);
    for (size_t i = 0; i < v.size(); ++i) {
        if (i != 15 && i != 29 && i != 18 && i != 32 && i != 22 && i != 36) {
            EXPECT_FLOAT_EQ(v[i], 0.0f) << i;
        }
    }
}

} // namespace

TEST_F(Panel, ReaderOnPlainLineShowsLimitsDisplayKeysAndRestart)
{
    run.start(startFront(Transport::Pty));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }));
    expectLimits(run.view.params.first());
    EXPECT_GE(run.view.indexOf(QStringLiteral("table:RS232:12345678")), 0);
    EXPECT_GE(run.view.indexOf(QStringLiteral("panel closed")), 0);
    EXPECT_TRUE(run.view.showed(QStringLiteral("Связь установлена"), QStringLiteral("Дравел №12345678")));
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ")), padded(QStringLiteral("Меню"))));
    EXPECT_EQ(run.view.lastNumber, QStringLiteral("12345678"));

    // Up (no page above), Down, Enter: the panel hears them in order; the display
    // follows to the page with the cursor at 30 in mode 2.
    QueueKey(KeyUp);
    QueueKey(KeyDown);
    QueueKey(KeyEnter);
    ASSERT_TRUE(run.await([&] { return panel->log().size() >= 3; }));
    EXPECT_EQ(panel->log(), (QStringList{"key/10", "key/2", "key/12"}));
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("Курсор"))));
    const DisplayLines cursorPage = run.view.lines.last();
    EXPECT_EQ(cursorPage.secondLine, 1);
    EXPECT_EQ(cursorPage.cursor, 6);
    EXPECT_EQ(cursorPage.mode, 2);
    EXPECT_TRUE(run.view.events.contains(QStringLiteral("icon:0")));

    QueueKey(KeyDown);
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("Поле"))));
    const DisplayLines fieldPage = run.view.lines.last();
    EXPECT_EQ(fieldPage.mode, 0);
    EXPECT_EQ(fieldPage.secondLine, 1);
    EXPECT_EQ(fieldPage.fieldStart, 2);
    EXPECT_EQ(fieldPage.fieldLength, 4);

    // The restart with two keys behind it (queued at once): 13/13/0 goes out,
    // "Перезапуск" shows, the two keys are dropped.
    {
        QMutexLocker lock(&KeyQueueLock);
        KeyQueue << KeyRestart << KeyDown << KeyDown;
    }
    ASSERT_TRUE(awaitLines(QStringLiteral("Перезапуск")));
    ASSERT_TRUE(run.await([&] { return KeyQueueSnapshot().isEmpty(); }));
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ"))));
    EXPECT_EQ(panel->log().mid(4), (QStringList{"restart"}));
    bool restartFrame = false;
    for (const QByteArray &r : meter->requests())
        restartFrame = restartFrame || r.left(7) == QByteArray::fromHex("78563412" "0d0d00");
    EXPECT_TRUE(restartFrame);

    // A second reader while this one runs ends at once without touching the device.
    const int heard = meter->requests().size();
    RecordingView otherView;
    QObject otherContext;
    QueuedConsoleView otherQueued(otherView, &otherContext);
    ReaderSettings s;
    s.portName = QStringLiteral("COM%1").arg(ComPort);
    PanelReaderThread second(run.link, otherQueued, s, run.number);
    second.start();
    ASSERT_TRUE(pumpUntil([&] { return second.isFinished(); }, 5000));
    QCoreApplication::processEvents();   // whatever it queued for its view
    EXPECT_TRUE(otherView.events.isEmpty());
    EXPECT_EQ(ReaderThreadCount.load(), 1);
    // The first one goes on polling.
    ASSERT_TRUE(run.await([&] { return meter->requests().size() > heard + 1; }));
    ASSERT_TRUE(run.stop());
    EXPECT_EQ(ReaderThreadCount.load(), 0);
}

class PanelTransports : public Panel, public ::testing::WithParamInterface<Transport> {};

TEST_P(PanelTransports, LimitsKeysAndDisplay)
{
    // On the real clock a reply later than the read's time-out (a simulator slow to run
    // on a busy machine) costs a second try: a key heard twice, or no limits shown.
    onManualClock();
    run.start(startFront(GetParam()));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }));
    expectLimits(run.view.params.first());
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ"))));
    QueueKey(KeyDown);
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("Курсор")), padded(QStringLiteral("во второй строке"))));
    EXPECT_EQ(panel->log(), (QStringList{"key/2"}));
    switch (GetParam()) {
    case Transport::PtyEcho:
        EXPECT_GE(run.view.indexOf(QStringLiteral("table:RSCAN:12345678")), 0);
        break;
    case Transport::Pty:
        EXPECT_GE(run.view.indexOf(QStringLiteral("table:RS232:12345678")), 0);
        break;
    case Transport::TcpSplit:
        EXPECT_TRUE(prompts.askedTexts().contains(QStringLiteral("Соединился с сервером")));
        [[fallthrough]];
    case Transport::Udp:
        // No "Связь установлена" over the network: the device's screen comes first.
        EXPECT_FALSE(run.view.showed(QStringLiteral("Связь установлена")));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PanelTransports,
                         ::testing::Values(Transport::Pty, Transport::PtyEcho, Transport::Udp, Transport::TcpSplit));

TEST_F(Panel, PathAAdoptsTheNumberThroughTheUniversalNumber)
{
    ReaderSettings s = startFront(Transport::Pty);
    s.deviceNumber.clear();
    run.start(s);
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }));
    EXPECT_GE(run.view.indexOf(QStringLiteral("table:RS232:12345678")), 0);
    EXPECT_EQ(run.number->text(), QStringLiteral("12345678"));
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ"))));
    // The version request went to the universal number, the polls to the device's own.
    EXPECT_EQ(meter->requests().first().left(5), QByteArray::fromHex("5152535400"));
    EXPECT_EQ(meter->requests().last().left(4), QByteArray::fromHex("78563412"));
}

TEST_F(Panel, LineByLineDisplayReadsBothLines)
{
    panel->setLineByLine(true);
    run.start(startFront(Transport::Pty));
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ")), padded(QStringLiteral("Меню"))));
    EXPECT_TRUE(meter->requestLog().contains(QStringLiteral("line/0")));
    EXPECT_TRUE(meter->requestLog().contains(QStringLiteral("line/2")));
}

TEST_F(Panel, UdpReplyFromAnotherPortIsIgnored)
{
    // Find a free port for the stray sender.
    quint16 stray = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        stray = probe.localPort();
    }
    auto udp = std::make_unique<sim::UdpFront>(QStringLiteral("127.0.0.2"), 0);
    udp->setReplyPort(stray);
    udp->addDevice(meter);
    QString error;
    ASSERT_TRUE(udp->start(&error)) << error.toStdString();
    run.link.LinkIpAddress = QStringLiteral("127.0.0.2");
    run.link.LinkPort = udp->port();
    run.link.NetProtocol = 0;
    ReaderSettings s;
    s.portName = QStringLiteral("ETHERNET");
    s.deviceNumber = QString::number(Number);
    front = std::move(udp);
    run.start(s);
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }));
    for (float v : run.view.params.first())
        EXPECT_FLOAT_EQ(v, 0.0f);
    ASSERT_TRUE(awaitLines(QStringLiteral("Нет связи")));
    EXPECT_GE(meter->answersSent(), 1);   // the device did answer, from the wrong port
}

namespace {

// A Dravel on the line that takes every request for its own and answers it under its
// own number (a second device behind the adapter, a misconfigured one).
class AnswersForEveryNumber : public sim::DravelMeter {
public:
    using DravelMeter::DravelMeter;

protected:
    QByteArray answer(const QByteArray &request) override
    {
        uint8_t own[4];
        protocol::encodeBcdNumber(number(), own);
        QByteArray asked = request.left(protocol::RequestFrameSize - 2);
        asked.replace(0, 4, QByteArray(reinterpret_cast<const char *>(own), 4));
        return DravelMeter::answer(protocol::withCheckBytes(asked));
    }
};

} // namespace

TEST_F(Panel, OverTheNetworkOnlyTheRepliesToItsOwnRequestsAreTaken)
{
    enum class Wrong { AnotherDevice, AnotherCommand };
    struct Case {
        const char *what;
        Transport transport;
        Wrong wrong;
        const char *dropped;
    };
    // Over TCP every unanswered request waits 11 s: the device answering another
    // command ends each wait at once.
    const Case cases[] = {
        {"another device over UDP", Transport::Udp, Wrong::AnotherDevice, "Reply dropped (another device)"},
        {"another command over UDP", Transport::Udp, Wrong::AnotherCommand, "Reply dropped (another command)"},
        {"another command over TCP", Transport::TcpSplit, Wrong::AnotherCommand, "Reply dropped (another command)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(run.stop());
        run.view.lines.clear();
        run.view.params.clear();
        meter = c.wrong == Wrong::AnotherDevice ? std::make_shared<AnswersForEveryNumber>(87654321)
                                                : std::make_shared<sim::DravelMeter>(Number);
        SetUp();
        ReaderSettings s = startFront(c.transport);
        if (c.wrong == Wrong::AnotherCommand) {
            sim::Faults f;
            f.otherCommand = true;
            if (c.transport == Transport::TcpSplit) {
                f.splitPieces = 3;
                f.splitPauseMs = 20;
            }
            meter->setFaults(f);
        }
        QStringList trace;
        QMutex traceLock;
        run.link.trace = [&](const QString &what) {
            QMutexLocker lock(&traceLock);
            trace << what;
        };
        run.start(s);
        ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }, 30000));
        // Every limit stays unread: no reply was taken for the block.
        for (float v : run.view.params.first())
            EXPECT_FLOAT_EQ(v, 0.0f);
        ASSERT_TRUE(awaitLines(QStringLiteral("Нет связи")));
        ASSERT_TRUE(run.stop());
        run.link.trace = nullptr;
        EXPECT_GE(meter->answersSent(), 1);
        EXPECT_FALSE(run.view.showed(padded(QStringLiteral("ДРАВЕЛ-ВУ"))));
        const bool traced = std::any_of(trace.cbegin(), trace.cend(),
                                        [&](const QString &t) { return t.startsWith(QLatin1String(c.dropped)); });
        EXPECT_TRUE(traced) << trace.join(QLatin1Char('\n')).toStdString();
        front.reset();
        meter->clearFaults();
    }
}

TEST_F(Panel, FailedFirstConnectionIsTriedAgainUntilTheDeviceAnswers)
{
    // The device keeps silent at the first connection; once it is back, a key press
    // (or the pause) brings the second try, which connects and polls.
    meter->setFaults([] { sim::Faults f; f.silence = true; return f; }());
    run.start(startFront(Transport::Pty));
    // Each of the three passes of probes waits out the late reply of every probe given
    // up before it asks the same again: twice the probe's own wait (about 20 s in all).
    ASSERT_TRUE(run.await([&] { return run.view.showed(QStringLiteral("Нет связи")); }, 60000));
    EXPECT_TRUE(run.view.params.isEmpty());
    meter->setFaults(sim::Faults());
    QueueKey(KeyEnter);
    ASSERT_TRUE(awaitLines(QStringLiteral("Связь установлена"), QStringLiteral("Дравел №12345678")));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }));
    expectLimits(run.view.params.first());
    ASSERT_TRUE(awaitLines(padded(QStringLiteral("ДРАВЕЛ-ВУ")), padded(QStringLiteral("Меню"))));
    // The key that asked for the try is not sent to the device.
    EXPECT_TRUE(panel->log().isEmpty());
    ASSERT_TRUE(run.stop());
}

TEST_F(Panel, SilentLineOnPathAShowsNoLinkAtEveryPoll)
{
    auto pty = std::make_unique<sim::PtyFront>(9600);
    QString error;
    ASSERT_TRUE(pty->start(&error)) << error.toStdString();
    run.link.comPorts().set(ComPort, pty->slavePath());
    QStringList exchanges;
    QMutex traceLock;
    run.link.trace = [&](const QString &what) {
        QMutexLocker lock(&traceLock);
        exchanges << what;
    };
    front = std::move(pty);
    ReaderSettings s;
    s.portName = QStringLiteral("COM%1").arg(ComPort);
    run.start(s);
    // A search on a silent line takes its three passes, each probe after one given up
    // waiting for a late reply (about 12 s); a reconnection searches again.
    ASSERT_TRUE(run.await([&] { return run.view.indexOf(QStringLiteral("params")) >= 0; }, 60000));
    const int shown = run.view.lines.size();
    ASSERT_TRUE(run.await([&] { return run.view.lines.size() >= shown + 3; }, 60000));
    for (int i = shown; i < run.view.lines.size(); ++i)
        EXPECT_EQ(run.view.lines.at(i).line1, QStringLiteral("Нет связи"));
    ASSERT_TRUE(run.stop());
    QMutexLocker lock(&traceLock);
    EXPECT_TRUE(exchanges.contains(QStringLiteral("keyed")));
}

TEST_F(Panel, KeyedExchangeIsTriedOnlyWhileNoModemAnswered)
{
    auto pty = std::make_unique<sim::PtyFront>(9600);
    QString error;
    ASSERT_TRUE(pty->start(&error)) << error.toStdString();
    ConsoleLink link;
    link.comPorts().set(ComPort, pty->slavePath());
    ASSERT_TRUE(link.OpenPort(QStringLiteral("COM%1").arg(ComPort), 0, 9600));
    for (const bool modemAnswered : {false, true}) {
        QStringList exchanges;
        link.trace = [&](const QString &what) { exchanges << what; };
        link.ModemAnswered = modemAnswered;
        link.SendBuffer.fill(0);
        link.SendBuffer[0] = 0x51;   // a version request to the universal number
        link.SendBuffer[1] = 0x52;
        link.SendBuffer[2] = 0x53;
        link.SendBuffer[3] = 0x54;
        EXPECT_FALSE(link.DetectLineMode());
        EXPECT_EQ(exchanges.contains(QStringLiteral("keyed")), !modemAnswered) << exchanges.join(' ').toStdString();
        EXPECT_FALSE(link.KeyedMode || link.PlainMode || link.EchoMode || link.HighBitReply);
    }
}

TEST_F(Panel, SwitchingToEthernetClosesTheComPortSoTheModemProbeGoesNowhere)
{
    startFront(Transport::Pty);
    ConsoleLink &link = run.link;
    ASSERT_TRUE(link.OpenPort(QStringLiteral("COM%1").arg(ComPort), 0, 9600));
    ASSERT_TRUE(link.line().isOpen());
    link.EthernetMode = true;
    link.LinkIpAddress = QStringLiteral("127.0.0.2");
    link.LinkPort = 1;
    link.NetProtocol = 0;
    ASSERT_TRUE(link.OpenPort(QStringLiteral("ETHERNET"), 0, 9600));
    EXPECT_FALSE(link.line().isOpen());
    QString answer;
    link.ModemCommand(QStringLiteral("AT&N70"), 1000, answer);
    EXPECT_EQ(answer, QStringLiteral("ERROR"));
    EXPECT_FALSE(link.ModemAnswered);
    // A port name that is no COM port; 76800 through the custom-speed call, which a
    // pseudo-terminal takes.
    link.EthernetMode = false;
    EXPECT_FALSE(link.OpenPort(QStringLiteral("LPT1"), 0, 9600));
    ASSERT_TRUE(link.OpenPort(QStringLiteral("COM%1").arg(ComPort), 0, 76800));
    EXPECT_EQ(link.line().speed(), 76800);
}

namespace {

// A line whose far end answers every request with a stream of bytes that is no frame,
// for longer than any answer time.
class GarbageLine : public sim::PtyLineFront {
public:
    ~GarbageLine() override { stop(); }
    QString transport() const override { return QStringLiteral("pty"); }

protected:
    void takeBytes(const QByteArray &) override
    {
        const QByteArray garbage = QByteArray::fromHex("A55A3CC30F").repeated(8);
        QElapsedTimer sent;
        sent.start();
        while (sent.elapsed() < 1500 && writeMaster(garbage) && pause(2)) {
        }
    }
    bool hasPartial() const override { return false; }
    void forgetPartial() override {}
};

} // namespace

TEST_F(Panel, ComesBackByItselfWhenItsLineDropsAndReturns)
{
    // The line is reached through a link that a restarted simulator makes again: the
    // meter goes (its device with it) and a new device comes behind the same port.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString linkPath = dir.filePath(QStringLiteral("meterline"));
    auto plugIn = [&] {
        auto pty = std::make_unique<sim::PtyFront>(9600);
        pty->addDevice(meter);
        pty->addLink(linkPath);
        QString error;
        EXPECT_TRUE(pty->start(&error)) << error.toStdString();
        return pty;
    };
    auto pty = plugIn();
    run.link.comPorts().set(ComPort, linkPath);
    ReaderSettings s;
    s.speedText = QStringLiteral("9600");
    s.deviceNumber = QString::number(Number);
    s.portName = QStringLiteral("COM%1").arg(ComPort);
    run.start(s);
    const QString greeting = padded(QStringLiteral("ДРАВЕЛ-ВУ"));
    ASSERT_TRUE(awaitLines(greeting));

    pty->stop();
    pty.reset();
    ASSERT_TRUE(run.await([&] { return run.view.lines.last().line1 == QStringLiteral("Нет связи"); }));
    const int whenLost = run.view.lines.size();

    // No key is pressed: the reader finds the new device by itself.
    pty = plugIn();
    ASSERT_TRUE(run.await([&] { return run.view.lines.size() > whenLost && run.view.lines.last().line1 == greeting; }));
    // Meanwhile only "Нет связи" was shown.
    for (int i = whenLost; i < run.view.lines.size() - 1; ++i)
        EXPECT_EQ(run.view.lines.at(i).line1, QStringLiteral("Нет связи")) << i;
    ASSERT_TRUE(run.stop());
}

TEST_F(Panel, ALineThatAnswersGarbageIsNoLink)
{
    // Path B on a line that brings nothing but garbage: the connection ends with
    // "Нет связи" instead of reading the garbage for ever, and the reader still stops.
    GarbageLine garbage;
    QString error;
    ASSERT_TRUE(garbage.start(&error)) << error.toStdString();
    run.link.comPorts().set(ComPort, garbage.slavePath());
    ReaderSettings s;
    s.speedText = QStringLiteral("9600");
    s.deviceNumber = QString::number(Number);
    s.portName = QStringLiteral("COM%1").arg(ComPort);
    run.start(s);
    ASSERT_TRUE(run.await([&] { return run.view.showed(QStringLiteral("Нет связи")); }, 60000));
    EXPECT_TRUE(run.view.params.isEmpty());
    ASSERT_TRUE(run.stop());
}
