// The modem dialogue against a simulated Hayes modem on a pseudo-terminal with a
// Dravel meter behind its telephone line, and how a stop ends the dialogue's waits
// and a TCP connect's.
#include "exchange/link/modem.h"
#include "protocol/hayes.h"
#include "exchange/link/tests/linktestsupport.h"

#include "protocol/km5frame.h"
#include "simulators/dravel.h"
#include "simulators/hayesmodem.h"
#include "simulators/km5.h"

#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace exchange;
using namespace linktest;

namespace {

constexpr int ComPort = 3;

struct ModemLine : LinkTest {
    void start(int modemType)
    {
        modem.addDevice(meter);
        QString error;
        ASSERT_TRUE(modem.start(&error)) << error.toStdString();
        link.comPortMap().set(ComPort, modem.slavePath());
        link.settings.comPort = ComPort;
        link.settings.serialProtocol = 1;
        link.settings.modemType = modemType;
        link.answerTurns = 2;
        link.meterNumber = MeterNumber;
    }
    int readVersion()
    {
        link.makeRequest(protocol::CMD_VERSION);
        return dravel::readAnswer(link, 16, 32);
    }

    MeterLink link{log};
    sim::HayesModemFront modem{9600};
    std::shared_ptr<sim::DravelMeter> meter = std::make_shared<sim::DravelMeter>(MeterNumber);
};

TEST_F(ModemLine, DialReadLoseCarrierRedialAndHangUp)
{
    start(1);
    ASSERT_EQ(link.openComPort(19200), 0);
    EXPECT_EQ(link.port(ComPort)->speed(), 9600);   // a modem line always runs at 9600
    EXPECT_EQ(link.modem().initState, 1);

    ASSERT_TRUE(link.modem().dial(QStringLiteral("8-017-555-12-34")));
    link.modem().callState = 1;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(bufferBytes(link, 0, 16), versionAnswer());

    // The carrier drops in place of the next answer: the exchange fails and the
    // modem is redialled at once.
    modem.dropCarrierOnNextRequest();
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_TRUE(modem.online());
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);

    link.modem().hangUp();
    EXPECT_FALSE(modem.online());
    EXPECT_EQ(link.modem().callState, 0);
    EXPECT_TRUE(link.modem().dialledPhone.isEmpty());

    EXPECT_EQ(modem.log(), (QStringList{
                               QStringLiteral("AT&N70"),
                               QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0"),
                               QStringLiteral("AT"), QStringLiteral("ATD80175551234"),
                               QStringLiteral("NO CARRIER"),
                               QStringLiteral("AT"), QStringLiteral("ATDL"),
                               QStringLiteral("+++"), QStringLiteral("AT"), QStringLiteral("ATH"),
                           }));
    const QStringList expectedLog{QStringLiteral("Modem connecting..."), QStringLiteral("CONNECT 9600")};
    EXPECT_EQ(log.memo.mid(0, 2), expectedLog);
    EXPECT_TRUE(log.memo.contains(QStringLiteral("Modem disconnecting...")));
    // No real pause was waited out: the pauses went to the manual clock.
    EXPECT_GE(clock.sleptMs, 3000 + 3000 + 2300);
}

// Behind the modem a KM-5 loses its carrier as a Dravel does: the try that met "NO
// CARRIER" fails, the last number is called again at once (AT, ATDL), and the next try
// is answered.
TEST_F(ModemLine, AKm5ReaderCallsAgainWhenTheCarrierIsLost)
{
    const auto km5Meter = std::make_shared<sim::Km5Meter>(MeterNumber);
    sim::HayesModemFront line{9600};
    line.addDevice(km5Meter);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();
    link.comPortMap().set(ComPort, line.slavePath());
    link.settings.comPort = ComPort;
    link.settings.serialProtocol = 1;
    link.settings.modemType = 3;
    link.answerTurns = 2;
    link.meterNumber = MeterNumber;
    const auto readVersion = [this] {
        link.makeRequest(protocol::km5::KM5_VERSION);
        return km5::readAnswer(link, protocol::km5::ShortAnswerLength);
    };
    ASSERT_EQ(link.openComPort(9600), 0);
    ASSERT_TRUE(link.modem().dial(QStringLiteral("5551234")));
    link.modem().callState = 1;
    ASSERT_EQ(readVersion(), protocol::ExchangeOk);

    line.dropCarrierOnNextRequest();
    EXPECT_EQ(readVersion(), protocol::ExchangeNoAnswer);
    EXPECT_TRUE(line.online());
    EXPECT_EQ(readVersion(), protocol::ExchangeOk);
    EXPECT_EQ(line.log(), (QStringList{QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&K0S95=3&W0Z0"), QStringLiteral("AT"),
                                       QStringLiteral("ATD5551234"), QStringLiteral("NO CARRIER"),
                                       QStringLiteral("AT"), QStringLiteral("ATDL")}));
    link.closeAllPorts();
}

TEST_F(ModemLine, InitialisationCommandsByType)
{
    struct Case { int type; QStringList commands; };
    const QList<Case> cases{
        {2, {QStringLiteral("AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\""), QStringLiteral("ATS0=1"),
             QStringLiteral("ATL1"), QStringLiteral("ATM0"), QStringLiteral("ATE0"), QStringLiteral("ATQ0"),
             QStringLiteral("ATV1"), QStringLiteral("ATX4"), QStringLiteral("AT&D0"), QStringLiteral("AT&W0"),
             QStringLiteral("ATZ0")}},
        {3, {QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&K0S95=3&W0Z0")}},
    };
    start(cases.first().type);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        modem.clearLog();
        link.settings.modemType = c.type;
        link.modem().initState = 0;
        ASSERT_EQ(link.openComPort(9600), 0);
        EXPECT_EQ(modem.log(), c.commands);
        link.closeAllPorts();
    }
}

TEST_F(ModemLine, ModemAnsweringErrorIsTriedThreeTimesThenThePortCloses)
{
    start(1);
    modem.setErrorCommands({QStringLiteral("&N70")});
    EXPECT_EQ(link.openComPort(9600), 1);
    EXPECT_FALSE(link.isPortOpen(ComPort));
    EXPECT_EQ(link.modem().initState, 0);
    EXPECT_EQ(log.memo, (QStringList{QStringLiteral("Modem not found: ERROR"),
                                     QStringLiteral("Modem not found: ERROR"),
                                     QStringLiteral("Modem not found: ERROR"),
                                     QStringLiteral("Ошибка инициализации модема через порт COM3")}));
    EXPECT_EQ(modem.log().count(QStringLiteral("AT&N70")), 3);
}

TEST_F(ModemLine, InitialisationWaitsForPolling)
{
    start(1);
    link.pollingEnabled = [] { return false; };
    EXPECT_EQ(link.openComPort(9600), 1);
    EXPECT_TRUE(modem.log().isEmpty());
}

TEST_F(ModemLine, RefusedDialIsTriedThreeTimes)
{
    start(1);
    ASSERT_EQ(link.openComPort(9600), 0);
    modem.clearLog();
    modem.refuseDials(3);
    EXPECT_FALSE(link.modem().dial(QStringLiteral("5551234")));
    EXPECT_EQ(modem.log().count(QStringLiteral("ATD5551234")), 3);
    modem.refuseDials(2);
    EXPECT_TRUE(link.modem().dial(QStringLiteral("5551234")));
}

TEST_F(ModemLine, PhoneNumberKeepsDialCharactersOnly)
{
    struct Case { const char *phone; const char *dialled; };
    for (const Case &c : {Case{"8-017-555-12-34", "80175551234"}, Case{"+7 (495) 123-45-67", "+74951234567"},
                          Case{"555\r\nATZ;&F", "555AT"}, Case{"p9,w123#*", "P9,W123#*"}})
        EXPECT_EQ(protocol::dialCharacters(QString::fromLatin1(c.phone)), QString::fromLatin1(c.dialled))
            << c.phone;

    start(1);
    ASSERT_EQ(link.openComPort(9600), 0);
    modem.clearLog();
    EXPECT_FALSE(link.modem().dial(QStringLiteral("нет номера")));
    EXPECT_TRUE(modem.log().isEmpty());
}

// A dial that a stop cut short after its ATD went out may still bring the call up: the
// hang-up that follows the stop runs its course, stop or not, and the modem ends on hook.
TEST_F(ModemLine, TheHangUpAfterAStopEndsACallThatADialCutShortMayBringUp)
{
    start(1);
    ASSERT_EQ(link.openComPort(9600), 0);
    modem.clearLog();
    modem.setConnectDelayMs(5000);
    const qint64 start = clock.tickMs();
    link.stopRequested = [&] { return clock.tickMs() >= start + 4000; };   // 1 s into the CONNECT wait
    EXPECT_FALSE(link.modem().keepCallTo(QStringLiteral("5551234"), 1));
    EXPECT_EQ(link.modem().callState, 1);

    link.modem().hangUpIfCalling();
    EXPECT_EQ(link.modem().callState, 0);
    EXPECT_FALSE(modem.online());
    EXPECT_EQ(modem.log(), (QStringList{QStringLiteral("AT"), QStringLiteral("ATD5551234"), QStringLiteral("+++"),
                                        QStringLiteral("AT"), QStringLiteral("ATH")}));
    EXPECT_EQ(log.memo.last(), QStringLiteral("OK"));   // the ATH's reply
}

// A listening socket whose one place in the accept queue is taken: a further connect to
// it waits for an answer to its SYN, which never comes.
class FullListener {
public:
    bool start()
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0
            || ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &length) != 0)
            return false;
        port_ = ntohs(at.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
            return false;
        // Readable once the filler stands in the accept queue.
        pollfd p{listener_, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
    ~FullListener()
    {
        for (const int fd : {filler_, listener_})
            if (fd >= 0)
                ::close(fd);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// A stop during each wait of the modem dialogue, and of a TCP connect in an exchange
// whose tries a stop ends, ends it in the slice where the stop comes: what was waited
// for is given up, nothing is logged after the stop and nothing more goes to the modem.
// The stop comes at a moment of the manual clock: nothing races.
TEST_F(LinkTest, AStopDuringAModemOrTcpConnectWaitEndsItInTheNextSliceWithTheCancelResult)
{
    FullListener listener;
    ASSERT_TRUE(listener.start());
    const QString phone = QStringLiteral("5551234");
    struct Case {
        const char *what;
        int modemType;         // -1: no modem, the link connects over TCP to the full listener
        bool deaf;             // the line runs at a speed the modem does not hear: no reply
        int connectDelayMs;    // until the modem answers a dial
        qint64 stopAfterMs;
        std::function<bool(MeterLink &)> run;   // true when it gave up what it waited for
        QStringList heard;     // what the modem heard by the end
    };
    const Case cases[] = {
        {"the reply to an AT command", 1, true, 0, 100,
         [](MeterLink &l) { return l.modem().sendCommand(QStringLiteral("AT\r\n"), 10, 2).isEmpty(); }, {}},
        {"an initialisation's reply", 1, true, 0, 100, [](MeterLink &l) { return !l.modem().initialise(); }, {}},
        {"the pause between GSM initialisation commands", 2, false, 0, 50,
         [](MeterLink &l) { return !l.modem().initialise(); },
         {QStringLiteral("AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\"")}},
        {"the settling pause before a dial", 1, false, 0, 1000,
         [&](MeterLink &l) { return !l.modem().dial(phone); }, {QStringLiteral("AT")}},
        {"the wait for CONNECT", 1, false, 20000, 4000, [&](MeterLink &l) { return !l.modem().dial(phone); },
         {QStringLiteral("AT"), QStringLiteral("ATD5551234")}},
        {"the settling pause before a redial", 1, false, 0, 1000,
         [](MeterLink &l) {
             l.modem().redialLast();
             return true;
         },
         {QStringLiteral("AT")}},
        {"a TCP connect", -1, false, 0, 300,
         [](MeterLink &l) {
             const MeterLink::CancellableWaits waits(l);
             l.makeRequest(protocol::CMD_VERSION);
             return dravel::readAnswer(l, 16, 32) == protocol::ExchangeCancelled && !l.tcpConnected();
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<sim::HayesModemFront> modem;
        MeterLink link(log);
        link.meterNumber = MeterNumber;
        if (c.modemType >= 0) {
            modem = std::make_unique<sim::HayesModemFront>(9600);
            modem->setConnectDelayMs(c.connectDelayMs);
            QString error;
            ASSERT_TRUE(modem->start(&error)) << error.toStdString();
            link.comPortMap().set(ComPort, modem->slavePath());
            link.settings.comPort = ComPort;
            link.settings.serialProtocol = 1;
            ASSERT_EQ(link.openComPort(9600), 0);   // as a plain line: not initialised yet
            link.settings.modemType = c.modemType;
            if (c.deaf) {
                ASSERT_TRUE(link.port(ComPort)->setSpeed(19200));
            }
        } else {
            link.settings.comPort = 0;
            link.settings.ipProtocol = 1;
            link.settings.ipAddress = QStringLiteral("127.0.0.1");
            link.settings.networkPort = listener.port();
            link.setUpNetworkPeer(link.settings, true);
        }

        const qint64 start = clock.tickMs();
        std::optional<qsizetype> loggedAtStop;
        link.stopRequested = [&] {
            const bool stop = clock.tickMs() >= start + c.stopAfterMs;
            if (stop && !loggedAtStop)
                loggedAtStop = log.memo.size();
            return stop;
        };
        EXPECT_TRUE(c.run(link)) << qPrintable(log.memo.join(QLatin1Char('\n')));
        const qint64 elapsed = clock.tickMs() - start;
        EXPECT_TRUE(link.waitCancelled());
        EXPECT_GE(elapsed, c.stopAfterMs);
        EXPECT_LE(elapsed, c.stopAfterMs + clock.stepMs);
        ASSERT_TRUE(loggedAtStop.has_value());
        EXPECT_EQ(log.memo.size(), *loggedAtStop) << qPrintable(log.memo.join('\n'));
        if (modem) {
            EXPECT_EQ(modem->log(), c.heard);
        }
    }
}

TEST(ModemReplies, ConnectAndCarrierCountAsConnected)
{
    EXPECT_TRUE(protocol::isConnectReply(QStringLiteral("CONNECT 9600")));
    EXPECT_TRUE(protocol::isConnectReply(QStringLiteral("CARRIER 2400")));
    EXPECT_FALSE(protocol::isConnectReply(QStringLiteral("NO CARRIER")));
    EXPECT_FALSE(protocol::isConnectReply(QStringLiteral("modem no answer")));
}

// A reply sent in pieces, with a CR LF pair split between two reads, from a bare
// pseudo-terminal peer.
TEST_F(LinkTest, ReplySplitAcrossReadsIsStillFound)
{
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        QByteArray heard;
        while (!stop && !heard.contains('\n')) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[64];
                const ssize_t r = ::read(master, buf, sizeof buf);
                if (r > 0)
                    heard.append(buf, int(r));
            }
        }
        for (const char *piece : {"\r", "\nO", "K\r", "\n"}) {
            [[maybe_unused]] ssize_t w = ::write(master, piece, std::strlen(piece));
            QThread::msleep(30);
        }
    });
    MeterLink link(log);
    link.comPortMap().set(ComPort, QString::fromLatin1(name));
    link.settings.comPort = ComPort;
    ASSERT_EQ(link.openComPort(9600), 0);
    EXPECT_EQ(link.modem().sendCommand(QStringLiteral("AT\r\n"), 50, 2), QStringLiteral("OK"));
    stop = true;
    peer.join();
    link.closeAllPorts();
    ::close(master);
    ::close(slave);
}

} // namespace
