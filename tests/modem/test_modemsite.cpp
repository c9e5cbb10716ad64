// A site whose meters answer through a telephone line, as a site technician tries it:
// the simulator's Hayes modem on one COM port with a Dravel and a KM-5 behind it, each
// at its own telephone number (the scenario keys of simulators/README.md), the real
// exchange program polling them and reading their archives as the workstation asks,
// and what it leaves for the workstation: the database rows and the dump files.
#include "platform/messagebus.h"
#include "platform/testing/programrun.h"
#include "platform/testing/pumpuntil.h"
#include "platform/testing/samebytes.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/hayesmodem.h"
#include "simulators/km5.h"
#include "simulators/scenario.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <memory>

namespace {

constexpr uint32_t DravelNumber = 11111111;
constexpr uint32_t Km5Number = 33333333;
constexpr int ModemPort = 3;
constexpr int LongWaitMs = 180000;   // a bound for the program's work, never a measure

const char Scenario[] = R"(
[device]
kind = dravel
number = 11111111
transport = pty
bus = COM3
modem = 8 (017) 555-12-34
model = B
panel = yes
ts0.scheme = 18
ts0.values = 1.25 12.5 12.25 0 95.5 60.25 0 0 6.5 3.5 0 12.5 12.25 0 0
ts0.integrators = 1520.5 3120 3050 0 3150 3080 0
archive.clock = 20.01.26 10:30:00
archive.hourly = 24/100
archive.daily = 12/50
archive.monthly = 3/12
archive.yearly = 1/5
archive.events = 9/100

[device]
kind = km5
number = 33333333
transport = pty
bus = COM3
modem = 555-98-76
clock = 20.01.26 10:30:00
instant = 9.5, 9.25, 0, 92.5, 58.5, 0, 0, 6.25, 4.5, 0, 0.75
hourly = 30/100
daily = 10/50
)";

// The commands of one call as the exchange program places and ends it: a check that
// the modem listens, the dial, and the hang-up ("+++", the check, ATH).
QStringList callTo(const QString &dialled)
{
    return {QStringLiteral("AT"), QStringLiteral("ATD") + dialled, QStringLiteral("+++"), QStringLiteral("AT"),
            QStringLiteral("ATH")};
}

class ModemSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        busDir = tmp.filePath(QStringLiteral("bus"));
        qputenv("VELTRANO_BUS_DIR", busDir.toUtf8());
        root = tmp.filePath(QStringLiteral("Veltrano"));
        program = root + QStringLiteral("/Program");
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/DataBase")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Arhiv")));
        const QString bin = qEnvironmentVariable("VELTRANO_BIN_DIR");
        ASSERT_FALSE(bin.isEmpty()) << "VELTRANO_BIN_DIR not set";
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/divivororur"), program + QStringLiteral("/divivororur")));
        const ProgramRun made = runProgram(bin + QStringLiteral("/create-db"), {database()}, 60000);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        ASSERT_NO_FATAL_FAILURE(startMeters());
        ASSERT_NO_FATAL_FAILURE(addObjects());
        workstation = std::make_unique<winmsg::Endpoint>(QString::fromUtf8(protocol::MainWindowClass),
                                                         QString::fromUtf8(protocol::WorkstationCaption));
        workstation->setHandler([this](const winmsg::Message &m) {
            received.append(m);
            return qint64(0);
        });
        ASSERT_TRUE(workstation->open());
    }

    void TearDown() override
    {
        if (exchange.state() != QProcess::NotRunning) {
            winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                                QString::fromUtf8(protocol::ExchangeWindowCaption), protocol::WM_ARCHIVE_READ,
                                protocol::ArchiveCmdControl, protocol::ArchiveControlQuit);
            if (!exchange.waitForFinished(30000)) {
                exchange.kill();
                exchange.waitForFinished(5000);
            }
        }
        simulation.stop();
        workstation.reset();
        qunsetenv("VELTRANO_BUS_DIR");
    }

    QString database() const { return program + QStringLiteral("/DataBase/ZoveZuve.db"); }

    void startMeters()
    {
        QList<sim::DeviceSpec> specs;
        QString error;
        ASSERT_TRUE(sim::parseScenario(QString::fromUtf8(Scenario), specs, &error)) << error.toStdString();
        ASSERT_TRUE(simulation.start(specs, &error)) << error.toStdString();
        modem = dynamic_cast<sim::HayesModemFront *>(simulation.frontOf(DravelNumber));
        ASSERT_NE(modem, nullptr);
        dravel = std::dynamic_pointer_cast<sim::DravelMeter>(simulation.device(DravelNumber));
        km5 = std::dynamic_pointer_cast<sim::Km5Meter>(simulation.device(Km5Number));
        ASSERT_TRUE(dravel && dravel->archive() && km5);
        QFile ini(program + QStringLiteral("/divivororur.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A short answer time: a try the meter leaves unanswered is given up within a
        // second or two, as on a site set so. Cycles a minute apart: a read asked after
        // the first cycle finds the line free, and polling starts again after it.
        ini.write(QStringLiteral("[Obmen]\r\nPERIOD=60\r\nANSWER=20\r\n[ComPorts]\r\nCOM%1=%2\r\n")
                      .arg(ModemPort)
                      .arg(modem->slavePath())
                      .toLocal8Bit());
    }

    // The two meters as the object editor stores them: "Связь" COM3, RS-232, "Модем"
    // ZYXEL, each with its "Тел.".
    void addObjects()
    {
        sql(QStringLiteral(
            "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\", \"Абонент\","
            " \"Группа\", \"ComPort\", \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\","
            " \"ArhivRate\", \"Telephon\") VALUES"
            " ('Садовая', '12', %1, '0', 1, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'Отопление'),"
            "  'ЖЭУ-3', 'Центр', %3, 1, '', 0, 0, 0, 1, 0, '8 (017) 555-12-34'),"
            " ('Мира', '21', %2, '0', 2, (SELECT \"Код\" FROM \"КодыСистем\" WHERE \"Кодсистемы\" = 'Отопление'),"
            "  'Поликлиника', 'Центр', %3, 1, '', 0, 0, 0, 1, 0, '555-98-76');"
            "INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") SELECT \"Код_сч\", 1 FROM \"Список_счетчиков\";"
            "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") SELECT \"Код_сч\","
            " (SELECT \"индекс\" FROM \"КодыСхем\" WHERE \"Цифровое\" = 18) FROM \"Список_счетчиков\";")
                .arg(DravelNumber)
                .arg(Km5Number)
                .arg(ModemPort));
    }

    QString sql(const QString &statement)
    {
        const ProgramRun r = runProgram(QStringLiteral("sqlite3"),
                                        {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), database(), statement},
                                        60000);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed();
    }

    // The values the workstation shows for a meter's heat system: W, G1, G2, t1, t2, P1,
    // P2 and the link mark "ошибки".
    QString shownValues(uint32_t number)
    {
        return sql(QStringLiteral("SELECT s.\"W\", s.\"G1\", s.\"G2\", s.\"t1\", s.\"t2\", s.\"P1\", s.\"P2\", s.\"ошибки\""
                                  " FROM \"Сост_сч\" s JOIN \"Список_счетчиков\" o ON o.\"Код_сч\" = s.\"код_сч\""
                                  " WHERE o.\"Number\" = %1")
                       .arg(number));
    }

    // A program of the installation as the workstation starts it: from its folder, on
    // the test's message bus, without a display.
    void prepareProgram(QProcess &p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELTRANO_BUS_DIR"), busDir);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(program);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void startExchange()
    {
        prepareProgram(exchange);
        exchange.start(program + QStringLiteral("/divivororur"), {database()});
        ASSERT_TRUE(exchange.waitForStarted(10000));
    }

    bool heard(quint32 msg, qint64 lParam, int from = 0) const
    {
        for (int i = from; i < received.size(); ++i) {
            if (received[i].msg == msg && received[i].lParam == lParam)
                return true;
        }
        return false;
    }

    // Asks for a meter's archive as the workstation does ("Архив" → "Текущего счетчика",
    // with the hourly records and the events) and returns the result it is told.
    qint64 readArchive(uint32_t number, int family)
    {
        const int before = int(received.size());
        const uint32_t request = protocol::makeArchiveRequest(family, false, false, false, true, true, false);
        EXPECT_EQ(winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass),
                                      QString::fromUtf8(protocol::ExchangeWindowCaption), protocol::WM_ARCHIVE_READ,
                                      request, number),
                  winmsg::Delivery::Delivered);
        qint64 result = -1;
        const bool ended = pumpUntil(
            [&] {
                for (int i = before; i < received.size(); ++i) {
                    if (received[i].msg == protocol::WM_ARCHIVE_READ && received[i].lParam == protocol::SectionFinal) {
                        result = received[i].wParam;
                        return true;
                    }
                }
                return false;
            },
            LongWaitMs);
        EXPECT_TRUE(ended) << "no result for " << number;
        return result;
    }

    QByteArray fileBytes(const QString &name) const
    {
        QFile f(root + QStringLiteral("/Arhiv/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // From now on, the length of the modem's command log when `device` first hears a
    // request whose command byte is one of `commands` (-1 until then): it places the
    // call that carried it in the log.
    std::shared_ptr<std::atomic<int>> logLengthAtFirst(const std::shared_ptr<sim::SimulatedDevice> &device,
                                                       const QList<int> &commands)
    {
        auto at = std::make_shared<std::atomic<int>>(-1);
        sim::HayesModemFront *line = modem;
        device->setRequestObserver([at, line, commands](const QByteArray &request) {
            if (at->load() < 0 && request.size() > 4 && commands.contains(quint8(request.at(4))))
                at->store(int(line->log().size()));
        });
        return at;
    }

    QTemporaryDir tmp;
    QString busDir, root, program;
    sim::Simulation simulation;
    sim::HayesModemFront *modem = nullptr;
    std::shared_ptr<sim::DravelMeter> dravel;
    std::shared_ptr<sim::Km5Meter> km5;
    std::unique_ptr<winmsg::Endpoint> workstation;
    QList<winmsg::Message> received;
    QProcess exchange;
};

} // namespace

// The first cycle initialises the modem, calls each meter at its number, polls it and
// hangs up; the workstation's rows show what the meters measure. Each archive read the
// workstation asks for dials its meter, reads the whole archive and hangs up.
TEST_F(ModemSite, PollsAndArchiveReadsDialTheMetersAndHangUp)
{
    ASSERT_NO_FATAL_FAILURE(startExchange());
    ASSERT_TRUE(pumpUntil([&] { return heard(protocol::WM_LINK_STATE, protocol::LinkFirstCycleDone); }, LongWaitMs));

    QStringList firstCycle{QStringLiteral("AT&N70"),
                           QStringLiteral("ATS0=1L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0")};
    firstCycle << callTo(QStringLiteral("80175551234")) << callTo(QStringLiteral("5559876"));
    EXPECT_EQ(modem->log().mid(0, firstCycle.size()), firstCycle);
    // W, G1, G2, t1, t2, P1, P2 as the scenario sets them; both meters answered.
    EXPECT_EQ(shownValues(DravelNumber), QStringLiteral("1.25|12.5|12.25|95.5|60.25|6.5|3.5|0"));
    EXPECT_EQ(shownValues(Km5Number), QStringLiteral("0.75|9.5|9.25|92.5|58.5|6.25|4.5|0"));

    // The archive commands: Dravel section header, records, date search; KM-5 header,
    // search, event and record.
    const struct {
        std::shared_ptr<sim::SimulatedDevice> meter;
        int family;
        QList<int> archiveCommands;
        QString dialled;
        QString dump;
    } reads[] = {
        {dravel, protocol::FamilyDravel, {14, 15, 18}, QStringLiteral("80175551234"), QStringLiteral("11111111.dvz")},
        {km5, protocol::FamilyKm5, {50, 52, 55, 65}, QStringLiteral("5559876"), QStringLiteral("33333333.km5")},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.dump.toStdString());
        const auto callAt = logLengthAtFirst(r.meter, r.archiveCommands);
        EXPECT_EQ(readArchive(r.meter->number(), r.family), protocol::ArchiveRead);
        // The read's call: dialled, carrying the archive's requests, hung up before the
        // workstation was told the result.
        const QStringList log = modem->log();
        const int at = callAt->load();
        ASSERT_GE(at, 2) << log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(log.mid(at - 2, 5), callTo(r.dialled)) << log.join(QLatin1Char(' ')).toStdString();
        const QByteArray expected = r.family == protocol::FamilyDravel
                                        ? sim::expectedDravelDump(*dravel, *dravel->archive())
                                        : km5->expectedDump({});
        EXPECT_TRUE(sameBytes(fileBytes(r.dump), expected));
    }
}

// The remote console started for the meter behind the modem (/m telephone, /d modem
// type ZYXEL): it finds the modem, initialises it, dials and shows the meter's front
// panel; closed by the workstation, it hangs up.
TEST_F(ModemSite, TheRemoteConsoleDialsThePanelAndHangsUpWhenClosed)
{
    const QString bin = qEnvironmentVariable("VELTRANO_BIN_DIR");
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/tarvimonel"), program + QStringLiteral("/tarvimonel")));
    QFile ini(program + QStringLiteral("/tarvimonel.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ComPorts]\r\nCOM%1=%2\r\n").arg(ModemPort).arg(modem->slavePath()).toLocal8Bit());
    ini.close();
    const auto panelShown = logLengthAtFirst(dravel, {13});

    QProcess console;
    prepareProgram(console);
    console.start(program + QStringLiteral("/tarvimonel"),
                  {QStringLiteral("/pCOM%1").arg(ModemPort), QStringLiteral("/n%1").arg(DravelNumber),
                   QStringLiteral("/m8 (017) 555-12-34"), QStringLiteral("/d1")});
    ASSERT_TRUE(console.waitForStarted(10000));
    // The dial waits out its minute (the console's rule), then the panel is asked.
    const bool shown = pumpUntil([&] { return panelShown->load() >= 0; }, LongWaitMs);
    const QString caption = QStringLiteral("Пульт Дравел-ВУ");
    winmsg::postMessage(QString::fromUtf8(protocol::MainWindowClass), caption, winmsg::WM_CLOSE, 0, 0);
    const bool ended = pumpUntil([&] { return console.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        console.kill();
        console.waitForFinished(5000);
    }
    ASSERT_TRUE(shown) << modem->log().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(console.exitCode(), 0);
    const QStringList log = modem->log();
    EXPECT_EQ(log.mid(0, panelShown->load()),
              (QStringList{QStringLiteral("AT&N70"), QStringLiteral("ATS0=4L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0"),
                           QStringLiteral("ATD80175551234")}));
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("+++"), QStringLiteral("ATH")}));
    EXPECT_FALSE(modem->online());
}

// The carrier lost in place of an archive answer: the read calls the last number again
// (AT, ATDL). When that brings the line back the read goes on and its dump is the
// meter's archive; when the line stays down the read ends with its reason ("Ошибка
// чтения": the meter had answered before). Either way the cycle after it dials the
// meter again and shows its values.
struct CarrierLoss {
    const char *what;
    uint32_t number;
    int family;
    int recordCommand;   // the carrier goes with the request after the 10th of these
    int refusedDials;    // dials refused once the carrier is gone
    qint64 result;
};

void PrintTo(const CarrierLoss &c, std::ostream *out)
{
    *out << c.what;
}

class ModemSiteCarrier : public ModemSite, public ::testing::WithParamInterface<CarrierLoss> {};

TEST_P(ModemSiteCarrier, LostMidReadIsCalledAgainOrEndsTheReadWithItsReason)
{
    const CarrierLoss &c = GetParam();
    const bool isDravel = c.family == protocol::FamilyDravel;
    const std::shared_ptr<sim::SimulatedDevice> meter = simulation.device(c.number);
    ASSERT_NO_FATAL_FAILURE(startExchange());
    ASSERT_TRUE(pumpUntil([&] { return heard(protocol::WM_LINK_STATE, protocol::LinkFirstCycleDone); }, LongWaitMs));
    const QString clean = shownValues(c.number);
    ASSERT_TRUE(clean.endsWith(QStringLiteral("|0"))) << clean.toStdString();
    sql(QStringLiteral("UPDATE \"Сост_сч\" SET \"W\" = -1, \"ошибки\" = 1"));

    auto records = std::make_shared<std::atomic<int>>(0);
    sim::HayesModemFront *line = modem;
    const int refused = c.refusedDials;
    const int command = c.recordCommand;
    meter->setRequestObserver([records, line, refused, command](const QByteArray &request) {
        if (request.size() > 4 && quint8(request.at(4)) == command && ++*records == 10) {
            line->dropCarrierOnNextRequest();
            line->refuseDials(refused);
        }
    });
    const int logBefore = int(modem->log().size());
    const qint64 result = readArchive(c.number, c.family);
    const QStringList log = modem->log().mid(logBefore);
    EXPECT_EQ(result, c.result) << log.join(QLatin1Char(' ')).toStdString();
    const int lost = int(log.indexOf(QStringLiteral("NO CARRIER")));
    ASSERT_GE(lost, 0) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(log.mid(lost + 1, 2), (QStringList{QStringLiteral("AT"), QStringLiteral("ATDL")}));
    const QByteArray dump = fileBytes(isDravel ? QStringLiteral("11111111.dvz") : QStringLiteral("33333333.km5"));
    if (c.result == protocol::ArchiveRead) {
        EXPECT_TRUE(sameBytes(dump, isDravel ? sim::expectedDravelDump(*dravel, *dravel->archive())
                                             : km5->expectedDump({})));
    } else if (isDravel) {
        // A Dravel's failed read leaves no dump; a KM-5's keeps what it got in a new
        // one, and its result says that it is not whole.
        EXPECT_TRUE(dump.isEmpty()) << dump.size();
    }

    // Polling goes on after the read: its cycle calls the meter anew and shows its
    // values again.
    modem->refuseDials(0);
    meter->setRequestObserver({});
    EXPECT_TRUE(pumpUntil([&] { return shownValues(c.number) == clean; }, LongWaitMs))
        << shownValues(c.number).toStdString();
    const QStringList after = modem->log().mid(logBefore + int(log.size()));
    EXPECT_TRUE(after.contains(isDravel ? QStringLiteral("ATD80175551234") : QStringLiteral("ATD5559876")))
        << after.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Meters, ModemSiteCarrier,
    ::testing::Values(
        CarrierLoss{"DravelCallComesBack", DravelNumber, protocol::FamilyDravel, 15, 0, protocol::ArchiveRead},
        CarrierLoss{"DravelLineStaysDown", DravelNumber, protocol::FamilyDravel, 15, 1000, protocol::ArchiveReadError},
        CarrierLoss{"Km5CallComesBack", Km5Number, protocol::FamilyKm5, 65, 0, protocol::ArchiveRead},
        CarrierLoss{"Km5LineStaysDown", Km5Number, protocol::FamilyKm5, 65, 1000, protocol::ArchiveReadError}),
    [](const ::testing::TestParamInfo<CarrierLoss> &info) { return std::string(info.param.what); });

// Every n-th answer of one meter comes late, past the try's wait (a few in a read, each
// costing seconds): no late answer is taken for another request. The archive read gives the meter's archive or ends with
// its reason, and the cycle after it writes that meter's own values or marks it without
// link, and leaves the other meter's as they were.
struct LateAnswers {
    const char *what;
    uint32_t number;
    int family;
    int delayMs;
    int every;
};

void PrintTo(const LateAnswers &c, std::ostream *out)
{
    *out << c.what;
}

class ModemSiteLate : public ModemSite, public ::testing::WithParamInterface<LateAnswers> {
protected:
    // A heat system's row as the poll writes it, without the time of the poll and the
    // count of failed exchanges.
    QStringList writtenRow(uint32_t number)
    {
        QStringList row = sql(QStringLiteral("SELECT s.* FROM \"Сост_сч\" s JOIN \"Список_счетчиков\" o"
                                             " ON o.\"Код_сч\" = s.\"код_сч\" WHERE o.\"Number\" = %1")
                                  .arg(number))
                              .split(QLatin1Char('|'));
        row.remove(1, 3);   // дата, время, сбои_обмена
        return row;
    }
    int count(const QStringList &log, const QString &entry) { return int(log.count(entry)); }
};

TEST_P(ModemSiteLate, AreNeverTakenForAnotherRequest)
{
    const LateAnswers &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startExchange());
    ASSERT_TRUE(pumpUntil([&] { return heard(protocol::WM_LINK_STATE, protocol::LinkFirstCycleDone); }, LongWaitMs));
    const uint32_t other = c.number == DravelNumber ? Km5Number : DravelNumber;
    const QStringList clean = writtenRow(c.number);
    const QStringList otherClean = writtenRow(other);
    ASSERT_EQ(clean.value(1), QStringLiteral("0")) << clean.join(QLatin1Char('|')).toStdString();

    const std::shared_ptr<sim::SimulatedDevice> meter = simulation.device(c.number);
    sim::Faults late;
    late.delayMs = c.delayMs;
    late.every = c.every;
    meter->setFaults(late);
    // Marked as without link until a poll writes the rows again (no cycle runs before
    // the read: the next is a minute away, and the read is asked at once).
    sql(QStringLiteral("UPDATE \"Сост_сч\" SET \"ошибки\" = 1"));
    const int logBefore = int(modem->log().size());
    const qint64 result = readArchive(c.number, c.family);
    ASSERT_NE(result, -1);
    if (result == protocol::ArchiveRead) {
        const QByteArray expected = c.family == protocol::FamilyDravel
                                        ? sim::expectedDravelDump(*dravel, *dravel->archive())
                                        : km5->expectedDump({});
        EXPECT_TRUE(sameBytes(fileBytes(c.number == DravelNumber ? QStringLiteral("11111111.dvz")
                                                                : QStringLiteral("33333333.km5")),
                             expected));
    }
    // A late answer cost its request another try.
    const QList<QByteArray> heardRequests = meter->requests();
    bool askedAgain = false;
    for (int i = 1; i < heardRequests.size() && !askedAgain; ++i)
        askedAgain = heardRequests[i] == heardRequests[i - 1];
    EXPECT_TRUE(askedAgain);

    // The cycle after the read: the read's call and the cycle's two calls are hung up.
    ASSERT_TRUE(pumpUntil([&] { return count(modem->log().mid(logBefore), QStringLiteral("ATH")) >= 3; }, LongWaitMs));
    const QStringList polled = writtenRow(c.number);
    if (polled.value(1) == QStringLiteral("0")) {
        EXPECT_EQ(polled, clean);
    }
    EXPECT_EQ(writtenRow(other), otherClean);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, ModemSiteLate,
    ::testing::Values(LateAnswers{"DravelPastTheDropWindow", DravelNumber, protocol::FamilyDravel, 2500, 80},
                      LateAnswers{"Km5JustPastTheWait", Km5Number, protocol::FamilyKm5, 700, 10}),
    [](const ::testing::TestParamInfo<LateAnswers> &info) { return std::string(info.param.what); });
