// Scenario files and the metersim program run as the demo and the program tests run it.
#include "simulators/dravel.h"
#include "simulators/hayesmodem.h"
#include "simulators/scenario.h"

#include "platform/serialline.h"
#include "protocol/requestframe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {

// The second section is written in mixed case on purpose: section name, keys, kind and transport
// are matched without regard to case and come out in lower case, while a family setting such as
// the model keeps its "C".
TEST(Scenario, ReadsDevicesWithTheirTransportsAndSettings)
{
    const QString text = QStringLiteral(
        "# two meters on one line, one behind an adapter\n"
        "[device]\n"
        "kind = dravel\n"
        "number = 12345678\n"
        "transport = pty\n"
        "bus = house7\n"
        "speed = 19200\n"
        "echo = yes\n"
        "version = 06.54\n"
        "faults = noise:2, delay:10\n"
        "\n"
        "[Device]\n"
        "Kind = Dravel\n"
        "number = 1\n"
        "transport = UDP\n"
        "address = 127.0.0.2\n"
        "port = 4001\n"
        "model = C\n");
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(text, specs, &error)) << qPrintable(error);
    ASSERT_EQ(specs.size(), 2);
    const sim::DeviceSpec &a = specs[0];
    EXPECT_EQ(a.kind, QStringLiteral("dravel"));
    EXPECT_EQ(a.number, 12345678u);
    EXPECT_EQ(a.transport, QStringLiteral("pty"));
    EXPECT_EQ(a.bus, QStringLiteral("house7"));
    EXPECT_EQ(a.speed, 19200);
    EXPECT_TRUE(a.echo);
    EXPECT_EQ(a.faults.noiseBytes, 2);
    EXPECT_EQ(a.faults.delayMs, 10);
    // The parser does not interpret keys that belong to a device family. It keeps them as text in
    // settings, and they are judged when the device is made.
    EXPECT_EQ(a.settings.value(QStringLiteral("version")), QStringLiteral("06.54"));
    const sim::DeviceSpec &b = specs[1];
    EXPECT_EQ(b.kind, QStringLiteral("dravel"));
    EXPECT_EQ(b.transport, QStringLiteral("udp"));
    EXPECT_EQ(b.address, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(b.port, 4001);
    EXPECT_EQ(b.settings.value(QStringLiteral("model")), QStringLiteral("C"));
}

TEST(Scenario, MistakesNameTheirLine)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"", "line 1: no [device] section"},
        {"kind = dravel\n", "line 1: setting outside a [device] section"},
        {"[device]\nkind = dravel\ntransport = serial\n", "line 3: transport must be pty, udp or tcp"},
        {"[device]\nkind = dravel\nnumber = 123456789\n", "line 3: number must be 0 ... 99999999"},
        {"[device]\nkind = dravel\ntransport = udp\naddress = 192.168.1.5\n",
         "line 1: 192.168.1.5 is outside 127.0.0.0/8; simulators listen on loopback only"},
        {"[device]\ntransport = pty\n[device]\n", "line 1: device without kind"},
        {"[device]\nkind = dravel\ntransport = pty\nfaults = loud\n", "line 4: unknown fault \"loud\""},
        {"[device]\nkind = dravel\ntransport = pty\njunk\n", "line 4: expected [device] or key = value"},
        {"[device]\nkind = dravel\ntransport = udp\nlink = COM7\n", "line 1: link is for pty devices only"},
        {"[device]\nkind = dravel\ntransport = udp\nmodem = 5551234\n", "line 1: modem is for pty devices only"},
        {"[device]\nkind = dravel\ntransport = pty\nmodem = 5551234\necho = yes\n",
         "line 1: a device behind a modem has no echo"},
        {"[device]\nkind = dravel\ntransport = pty\nmodem.drop = 5\n",
         "line 1: modem.drop and modem.connect need a modem"},
        {"[device]\nkind = dravel\ntransport = pty\nmodem = 5551234\nmodem.drop = often\n",
         "line 5: modem.drop must be 0 ... 1000000"},
        {"[device]\nkind = dravel\ntransport = pty\nmodem = 5551234\nmodem.connect = -1\n",
         "line 5: modem.connect must be 0 ... 600000 ms"},
    };
    // Fresh specs and error for each case, so that a message left by the case before cannot pass
    // for this one's.
    for (const auto &c : cases) {
        QList<sim::DeviceSpec> specs;
        QString error;
        EXPECT_FALSE(sim::parseScenario(QString::fromLatin1(c.text), specs, &error)) << c.text;
        EXPECT_EQ(error, QString::fromLatin1(c.message)) << c.text;
    }
}

TEST(Scenario, UnknownKindsAndFamilySettingsAreRefusedAtStart)
{
    for (const char *text : {"[device]\nkind = teapot\ntransport = pty\n",
                             "[device]\nkind = dravel\ntransport = pty\ncolour = red\n"}) {
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromLatin1(text), specs, &error)) << text;
        sim::Simulation simulation;
        EXPECT_FALSE(simulation.start(specs, &error)) << text;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 1: "))) << qPrintable(error);
        // A refused start leaves no line announced.
        EXPECT_TRUE(simulation.startedLines().isEmpty());
    }
}

TEST(Scenario, DevicesOnOneBusShareALine)
{
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11\ntransport=pty\nbus=a\n"
                                                  "[device]\nkind=dravel\nnumber=22\ntransport=pty\nbus=a\n"
                                                  "[device]\nkind=dravel\nnumber=33\ntransport=pty\n"),
                                   specs, &error));
    sim::Simulation simulation;
    ASSERT_TRUE(simulation.start(specs, &error)) << qPrintable(error);
    // The fronts are compared as pointers: 11 and 22 must sit behind the very same object, while
    // 33 names no bus and gets a line of its own.
    EXPECT_EQ(simulation.frontOf(11), simulation.frontOf(22));
    EXPECT_NE(simulation.frontOf(11), simulation.frontOf(33));
    const QStringList lines = simulation.startedLines();
    // One entry for each device, not for each line: two fronts give three entries, and the first
    // two end in the same path.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("pty 11 /dev/")));
    EXPECT_EQ(lines[1], QStringLiteral("pty 22 ") + simulation.frontOf(11)->where());
}

// The line is named by a link beside the scenario, which a restarted simulator takes
// over from the one before (whose link is left where it was killed).
TEST(Scenario, APtyLineIsLinkedWhereTheScenarioSays)
{
    QTemporaryDir dir;
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11\ntransport=pty\nlink=COM7\n"),
                                   specs, &error));
    // The scenario gives a bare name; this turns it into a path inside the given directory. It has
    // to come before start(), which creates the link from the spec.
    sim::resolveLinks(specs, dir.path());
    const QString link = dir.filePath(QStringLiteral("COM7"));
    ASSERT_EQ(specs[0].link, link);
    // The link already exists and points elsewhere, so start() must replace it; merely creating
    // one would fail on the name being taken.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));   // a stale link

    sim::Simulation simulation;
    ASSERT_TRUE(simulation.start(specs, &error)) << qPrintable(error);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), simulation.frontOf(11)->where());
    // An orderly stop removes the link. isSymLink() looks at the link itself and not its target,
    // so a dangling leftover would still be noticed.
    simulation.stop();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// A second simulation of the same scenario finds the network address taken: it says so
// and leaves the running one's lines and links alone.
TEST(Scenario, ASecondSimulationOfTheSameAddressIsRefusedAndTakesNoLink)
{
    QTemporaryDir dir;
    // Builds the same two devices for any port. The checks inside are EXPECT and not ASSERT, since
    // ASSERT returns without a value and the lambda has to return the specs.
    auto scenario = [&](quint16 port) {
        QList<sim::DeviceSpec> specs;
        QString error;
        EXPECT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11\ntransport=pty\nlink=COM7\n"
                                                      "[device]\nkind=dravel\nnumber=22\ntransport=udp\n"
                                                      "address=127.0.0.7\nport=%1\n").arg(port),
                                       specs, &error)) << qPrintable(error);
        sim::resolveLinks(specs, dir.path());
        return specs;
    };
    QString error;
    sim::Simulation first;
    // Port 0 lets the system choose a free one; the port is then read back from where(), which has
    // the form address:port, and given to the second simulation so that the two collide.
    ASSERT_TRUE(first.start(scenario(0), &error)) << qPrintable(error);
    const quint16 port = first.frontOf(22)->where().section(QLatin1Char(':'), 1).toUShort();
    const QString link = dir.filePath(QStringLiteral("COM7"));
    const QString line = first.frontOf(11)->where();

    sim::Simulation second;
    // The pty device with the link comes first in the scenario and the udp device that fails comes
    // second, so this also covers a start that has a usable line before it meets the refusal.
    EXPECT_FALSE(second.start(scenario(port), &error));
    EXPECT_EQ(error.toStdString(),
              QStringLiteral("udp 127.0.0.7:%1 is already in use by another simulator or program").arg(port).toStdString());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), line);
}

// A modem line as the exchange program works it: AT commands with their result codes,
// a dial, the meter's request frames passed on line, "+++" and ATH.
class ModemLineTalk {
public:
    // The speed is set only on a line that did open; false means that either step failed.
    bool open(const QString &path)
    {
        return line_.open(path) && line_.setSpeed(9600);
    }
    // A command line and the modem's result code ("OK", "CONNECT 9600", "NO CARRIER").
    QString command(const QByteArray &text)
    {
        line_.write(text);
        return resultCode();
    }
    // A result code comes framed as "\r\nOK\r\n", so it is complete at the second "\r\n". The
    // count runs over everything gathered so far, which also finds a pair split between two reads.
    // Without a result the loop ends after 50 turns of 200 ms, about 10 s, and returns what there
    // is.
    QString resultCode()
    {
        QByteArray got;
        line_.setTimeouts({0, 0, 200});
        for (int turn = 0; turn < 50 && got.count("\r\n") < 2; ++turn)
            got += line_.read(64);
        return QString::fromLatin1(got).trimmed();
    }
    // The answer to one request frame: `length` bytes, or what came within 5 s.
    QByteArray exchange(const QByteArray &request, int length)
    {
        line_.write(request);
        line_.setTimeouts({0, 0, 5000});
        QByteArray got;
        // With length 0 the loop is skipped: the frame is sent and nothing is awaited. Otherwise
        // each read asks just for the bytes still missing, so whatever follows the answer stays on
        // the line for the next call.
        while (got.size() < length) {
            const QByteArray more = line_.read(length - int(got.size()));
            // An empty read means that the timeout passed in silence; the caller gets the shorter
            // answer and sees it by its size.
            if (more.isEmpty())
                break;
            got += more;
        }
        return got;
    }

private:
    SerialLine line_;
};

// Devices on one bus behind a modem, each at its own number: a call reaches the devices
// of the number dialled alone, a number nobody has gets NO CARRIER, and "+++" with ATH
// ends a call so that another number can be dialled.
TEST(Scenario, AModemLineReachesTheMetersOfTheNumberDialled)
{
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11111111\ntransport=pty\nbus=c3\n"
                                                  "modem=8 (017) 555-12-34\n"
                                                  "[device]\nkind=km5\nnumber=33333333\ntransport=pty\nbus=c3\n"
                                                  "modem=5559876\n"),
                                   specs, &error))
        << qPrintable(error);
    sim::Simulation simulation;
    ASSERT_TRUE(simulation.start(specs, &error)) << qPrintable(error);
    const QString where = simulation.frontOf(11111111)->where();
    // Behind a modem the entries begin with "modem" instead of "pty", and both devices name the
    // one line they share.
    EXPECT_EQ(simulation.startedLines(),
              (QStringList{QStringLiteral("modem 11111111 ") + where, QStringLiteral("modem 33333333 ") + where}));
    const auto dravel = simulation.device(11111111);
    const auto km5 = simulation.device(33333333);

    ModemLineTalk talk;
    ASSERT_TRUE(talk.open(where));
    EXPECT_EQ(talk.command("ATE0\r"), QStringLiteral("OK"));
    // A failed dial leaves the modem in command mode, so the next dial can follow at once.
    EXPECT_EQ(talk.command("ATD5550000\r"), QStringLiteral("NO CARRIER"));
    // Numbers are compared by their digits: "8 (017) 555-12-34" in the scenario and
    // "8-017-555-12-34" here are both 80175551234, and the P of the dial command is no part of the
    // number.
    EXPECT_EQ(talk.command("ATDP 8-017-555-12-34\r"), QStringLiteral("CONNECT 9600"));
    // The KM-5's request finds nobody at this number; the Dravel's version is answered
    // with its number, command 0 and version 06.54.
    talk.exchange(protocol::makeRequest(33333333, 9), 0);
    const QByteArray version = talk.exchange(protocol::makeRequest(11111111, 0), 16);
    // The first 10 bytes are the number (4), the command (1) and the version text (5). 11111111
    // reads the same in either byte order.
    EXPECT_EQ(version.left(10).toHex(), QByteArray::fromHex("11111111 00 30362E3534").toHex());
    EXPECT_TRUE(km5->requests().isEmpty());
    EXPECT_EQ(dravel->requests().size(), 2);   // both frames reached the Dravel's line

    // "+++" goes out without a carriage return. It brings the modem back to command mode, and ATH
    // then ends the call; without it, ATH would travel to the meters as data.
    EXPECT_EQ(talk.command("+++"), QStringLiteral("OK"));
    EXPECT_EQ(talk.command("ATH\r"), QStringLiteral("OK"));
    EXPECT_EQ(talk.command("ATD5559876\r"), QStringLiteral("CONNECT 9600"));
    const QByteArray km5Version = talk.exchange(protocol::makeRequest(33333333, 9), 32);
    EXPECT_EQ(km5Version.left(5).toHex(), QByteArray::fromHex("33333333 09").toHex());
    EXPECT_EQ(km5->requests().size(), 1);
    // Still 2: the KM-5's frame did not reach the Dravel, although both are on one bus.
    EXPECT_EQ(dravel->requests().size(), 2);
}

// modem.drop = 2: every second frame on line loses the carrier in place of its answer;
// the modem is back in command mode, and ATDL calls the same number again.
TEST(Scenario, AModemLineLosesItsCarrierAtEveryNthRequest)
{
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11111111\ntransport=pty\n"
                                                  "modem=5551234\nmodem.drop=2\n"),
                                   specs, &error))
        << qPrintable(error);
    sim::Simulation simulation;
    ASSERT_TRUE(simulation.start(specs, &error)) << qPrintable(error);
    ModemLineTalk talk;
    ASSERT_TRUE(talk.open(simulation.frontOf(11111111)->where()));
    EXPECT_EQ(talk.command("ATD5551234\r"), QStringLiteral("CONNECT 9600"));
    const QByteArray request = protocol::makeRequest(11111111, 0);
    // Frames 1 and 3 are answered, frames 2 and 4 lose the carrier.
    EXPECT_EQ(talk.exchange(request, 16).size(), 16);
    // 14 is the exact length of the message: 2 + 10 + 2 bytes. Asking for the usual 16 would wait
    // out the timeout for two bytes that do not come.
    EXPECT_EQ(talk.exchange(request, 14), QByteArray("\r\nNO CARRIER\r\n"));
    // An OK to a plain AT proves that the modem takes commands again, with no "+++" needed after a
    // lost carrier.
    EXPECT_EQ(talk.command("AT\r"), QStringLiteral("OK"));
    EXPECT_EQ(talk.command("ATDL\r"), QStringLiteral("CONNECT 9600"));
    EXPECT_EQ(talk.exchange(request, 16).size(), 16);
    EXPECT_EQ(talk.exchange(request, 14), QByteArray("\r\nNO CARRIER\r\n"));
    // Four frames were sent, but a dropped one does not count as answered.
    EXPECT_EQ(simulation.device(11111111)->answersSent(), 2);
    // The cast is unchecked and relies on the device having a modem number, which puts it behind
    // this kind of front. The log holds the command lines and the lost carriers, but not the OK
    // and CONNECT results.
    EXPECT_EQ(static_cast<sim::HayesModemFront *>(simulation.frontOf(11111111))->log(),
              (QStringList{"ATD5551234", "NO CARRIER", "AT", "ATDL", "NO CARRIER"}));
}

// A bus is one line: either the modem's or a plain one.
TEST(Scenario, ABusMixingModemAndPlainDevicesIsRefused)
{
    QList<sim::DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(sim::parseScenario(QStringLiteral("[device]\nkind=dravel\nnumber=11\ntransport=pty\nbus=a\nmodem=1\n"
                                                  "[device]\nkind=dravel\nnumber=22\ntransport=pty\nbus=a\n"),
                                   specs, &error));
    sim::Simulation simulation;
    EXPECT_FALSE(simulation.start(specs, &error));
    EXPECT_EQ(error, QStringLiteral("line 7: bus a: either every device on it is behind the modem or none"));
    EXPECT_TRUE(simulation.startedLines().isEmpty());
}

// --- the program ---------------------------------------------------------------------------

// Programs are built into the same bin/ folder as the tests.
QString metersimPath()
{
    // The variable takes precedence over the test's own folder; set but empty counts as not set.
    QString bin = qEnvironmentVariable("VELTRANO_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    return bin + QStringLiteral("/metersim");
}

TEST(Metersim, RunsTheScenarioUntilTerminated)
{
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("meters.ini"));
    {
        // The inner block closes the file at its end, so its contents are written out before the
        // program is started on it.
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[device]\nkind = dravel\nnumber = 12345678\ntransport = pty\nspeed = 9600\n"
                "version = 07.01\nmodel = B\n"
                "[device]\nkind = dravel\nnumber = 87654321\ntransport = udp\naddress = 127.0.0.1\n");
    }
    QProcess metersim;
    metersim.start(metersimPath(), {scenario});
    ASSERT_TRUE(metersim.waitForStarted(5000)) << qPrintable(metersim.errorString());
    QStringList lines;
    // Output may arrive in pieces or both lines at once, so only complete lines are taken at each
    // wake-up. The loop ends with two lines or after 5 s without output, and the size check below
    // then shows what the program wrote to its error stream.
    while (lines.size() < 2 && metersim.waitForReadyRead(5000)) {
        while (metersim.canReadLine())
            lines.append(QString::fromLocal8Bit(metersim.readLine()).trimmed());
    }
    ASSERT_EQ(lines.size(), 2) << qPrintable(metersim.readAllStandardError());
    // Each line is "transport number place"; the third field is what a client needs to connect:
    // the terminal's path, or address:port.
    const QStringList pty = lines[0].split(QLatin1Char(' '));
    const QStringList udp = lines[1].split(QLatin1Char(' '));
    ASSERT_EQ(pty.size(), 3);
    ASSERT_EQ(udp.size(), 3);
    EXPECT_EQ(pty[0] + QLatin1Char(' ') + pty[1], QStringLiteral("pty 12345678"));
    EXPECT_EQ(udp[0] + QLatin1Char(' ') + udp[1], QStringLiteral("udp 87654321"));

    // 78 56 34 12 | 00 | '0' '7' '.' '0' '1' | 00 | 'B' | 00 00 | XOR 62, sum 0x24C -> 4C.
    SerialLine line;
    ASSERT_TRUE(line.open(pty[2])) << qPrintable(line.errorString());
    ASSERT_TRUE(line.setSpeed(9600));
    ASSERT_EQ(line.write(protocol::makeRequest(12345678, 0)), 16);
    line.setTimeouts({0, 0, 3000});
    EXPECT_EQ(line.read(16).toHex(), QByteArray::fromHex("78563412 00 30372E3031 00 42 0000 62 4C").toHex());
    line.close();

    // 21 43 65 87 | 00 | "06.54" | 00 | 'A' | 00 00 | XOR E8, sum 0x28E -> 8E.
    const QString port = udp[2].section(QLatin1Char(':'), 1);
    QUdpSocket socket;
    // Bound before sending, so that the answer has an address to come back to.
    ASSERT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    socket.writeDatagram(protocol::makeRequest(87654321, 0), QHostAddress(QStringLiteral("127.0.0.1")),
                         port.toUShort());
    ASSERT_TRUE(socket.waitForReadyRead(3000));
    // The buffer is sized from the waiting datagram because a datagram is read in one go: what
    // does not fit is lost.
    QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(datagram.data(), datagram.size());
    EXPECT_EQ(datagram.toHex(), QByteArray::fromHex("21436587 00 30362E3534 00 41 0000 E8 8E").toHex());

    metersim.terminate();  // SIGTERM
    ASSERT_TRUE(metersim.waitForFinished(5000));
    // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this and the
    // zero code require the program to catch the signal and leave by itself.
    EXPECT_EQ(metersim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(metersim.exitCode(), 0);
}

TEST(Metersim, BadScenarioExitsWithTheReason)
{
    QTemporaryDir dir;
    const QString scenario = dir.filePath(QStringLiteral("bad.ini"));
    {
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[device]\nkind = dravel\ntransport = modem\n");
    }
    QProcess metersim;
    metersim.start(metersimPath(), {scenario});
    ASSERT_TRUE(metersim.waitForFinished(5000));
    EXPECT_EQ(metersim.exitCode(), 1);
    // The reason is expected on the error stream, with the same wording and line number as the
    // parser gives; the output stays readable after the process has ended.
    EXPECT_TRUE(metersim.readAllStandardError().contains("line 3: transport must be pty, udp or tcp"));
}

} // namespace
