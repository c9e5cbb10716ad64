// Switching the database of a living system: the workstation started the exchange
// program on the installation's database, which lists no meter. After the switch to a
// second file that lists a simulated Dravel meter behind a network adapter, "Да" makes
// the old exchange program quit (its window goes) and a new one start with the new
// file, poll the meter and write its values into that file.
#include "workstation/app/mainwindow.h"
#include "workstation/app/tests/livefixture.h"
#include "workstation/app/views/databaseswitching.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

const char *const kScenario = R"(
[device]
kind = adapter
number = 9000002
transport = udp
address = 127.0.0.62
port = %1

[device]
kind = dravel
number = 33333333
transport = udp
address = 127.0.0.62
port = %1
flash = 25.05.16
ts0.values = 0.66 7.5 7.4 0 91 57.5 0 0 5.5 3.5 0 7.4 7.3 0 0
ts0.scheme = 24
ts0.limits1 = 1 20 2 18 40 150 45 140 0x0A 0x64 0x0F 0x5A
ts0.limits2 = 1 20 2 18 30 90 35 85 0x0A 0x64 0x0F 0x5A
)";

struct LiveDatabaseSwitchTest : LiveExchangeTest {
    QString second() const { return inst.path("Program/DataBase/Second.db"); }

    void SetUp() override
    {
        quint16 port = 0;
        startLive(kScenario, "127.0.0.62", &port);
        if (HasFatalFailure())
            return;
        QString udpPort;
        for (const QString &line : simulation.startedLines()) {
            const QStringList p = line.split(' ');
            if (p.size() > 2 && p[1] == "33333333")
                udpPort = p[2].section(':', 1);
        }
        ASSERT_FALSE(udpPort.isEmpty());
        ASSERT_TRUE(dispatcherdb::create(second()).ok);
        ASSERT_TRUE(dispatcherdb::open(second(), "live").ok);
        {
            QSqlQuery q(QSqlDatabase::database("live", false));
            q.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ComPort\","
                      " \"Protocol\", \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\", \"Modem\")"
                      " VALUES ('Речная', '3', 33333333, '0', 1, 0, 0, '127.0.0.62', ?, 0, 9000002, 0)");
            q.addBindValue(udpPort.toInt());
            ASSERT_TRUE(q.exec());
            ASSERT_TRUE(addMeterStateRows(q));
        }
        dispatcherdb::close("live");
        ASSERT_TRUE(writeExchangeIni("[Obmen]\r\nPERIOD=1\r\n"));
        inst.writeIni("[Obmen]\r\nF_obmen=1\r\n[Timer]\r\nPeriod=1\r\nConfig=1\r\n");
    }

    // W of the meter's heat system in the second file, as the exchange program wrote it.
    double writtenW()
    {
        if (!dispatcherdb::open(second(), "check").ok)
            return -1;
        double w = -1;
        {
            QSqlQuery q(QSqlDatabase::database("check", false));
            if (q.exec("SELECT \"W\" FROM \"Сост_сч\" WHERE \"ошибки\" = 0") && q.next())
                w = q.value(0).toDouble();
        }
        dispatcherdb::close("check");
        return w;
    }
};

bool pumpFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST_F(LiveDatabaseSwitchTest, TheExchangeProgramIsRestartedOnTheNewFile)
{
    MainWindow w(inst.dir(), inst.iniPath(), false);
    ASSERT_EQ(w.start().outcome, ws::StartupOutcome::Running);
    qint64 oldPid = 0;
    ASSERT_TRUE(pumpFor([&] { return commandLineOf(exchangePath, &oldPid).size() == 2; }, 20000));
    EXPECT_EQ(commandLineOf(exchangePath), (QStringList{exchangePath, inst.dbPath()}));
    ASSERT_TRUE(w.state().ExchangeStartedByUs);
    ASSERT_TRUE(pumpFor([] { return winmsg::findWindow("TForm1", "Программа обмена с ТС"); }, 20000));

    w.databaseSwitching().chooseDatabaseFile = [&] { return second(); };
    prompts.asked.clear();
    prompts.answers = {Prompter::Yes, Prompter::Yes, Prompter::No};
    w.commands().openDatabase->trigger();
    EXPECT_EQ(prompts.askedTexts().mid(0, 3),
              QStringList({"База данных уже открыта. Загрузить новую ?", "Открыта новая база данных. Перезапустить модуль связи?",
                           "Открыта новая база данных. Перезагрузить карту ?"}));

    // The old program has gone; a new one runs on the new file and polls its meter.
    qint64 newPid = 0;
    ASSERT_TRUE(pumpFor([&] { return commandLineOf(exchangePath, &newPid).size() == 2 && newPid != oldPid; }, 20000));
    EXPECT_EQ(commandLineOf(exchangePath), (QStringList{exchangePath, second()}));
    EXPECT_TRUE(pumpFor([&] { return std::abs(writtenW() - 0.66) < 1e-6; }, 60000)) << writtenW();
}
