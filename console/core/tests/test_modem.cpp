// The connection through a simulated Hayes modem with the front panel behind it:
// the initialisation sequences by modem type, the dial, the display texts and the
// hang-up. The modem's waits (probe 1 s, initialisation 5 s, dial 60 s) and the
// line's reads count on a test clock that moves only once the simulated modem has
// handled what it was sent, so no outcome depends on how fast the machine runs it.
#include "consoletestsupport.h"

#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/hayesmodem.h"

#include <gtest/gtest.h>

using namespace console;
using namespace consoletest;

namespace {

constexpr quint32 Number = 11111111;
constexpr int ComPort = 5;
const QString Zyxel = QStringLiteral("ATS0=4L1M0E0Q0V1X4&D0&H0&I0&K0&B1S20=9*E0&N70&W0Z0");

struct ModemPanel : ::testing::Test {
    void SetUp() override
    {
        setClock(&clock);
        ClearKeyQueue();
        meter->setFrontPanel(std::make_shared<sim::DravelFrontPanel>());
        modem.addDevice(meter);
        QString error;
        ASSERT_TRUE(modem.start(&error)) << error.toStdString();
        run.link.comPorts().set(ComPort, modem.slavePath());
        run.link.line().setTimedByClock(true);
    }
    void TearDown() override
    {
        run.stop();
        setClock(nullptr);
    }
    ReaderSettings settings(int modemType, const QString &number = QString::number(Number))
    {
        ReaderSettings s;
        s.portName = QStringLiteral("COM%1").arg(ComPort);
        s.speedText = QStringLiteral("9600");
        s.modemType = modemType;
        s.telephone = QStringLiteral("8 (017) 555-12-34;");
        s.deviceNumber = number;
        return s;
    }

    ManualClock clock;
    sim::HayesModemFront modem{9600};
    std::shared_ptr<sim::DravelMeter> meter = std::make_shared<sim::DravelMeter>(Number);
    ReaderRun run;
};

} // namespace

TEST_F(ModemPanel, ZyxelOnPathBDialsReadsAndHangsUp)
{
    run.start(settings(1));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }, 30000));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модем"), QStringLiteral("Инициализация...")));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модем"), QStringLiteral("Дозвон...")));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модемная связь"), QStringLiteral("установлена")));
    ASSERT_TRUE(run.await([&] { return run.view.showed(QStringLiteral("ДРАВЕЛ-ВУ               ")); }));
    // Only dial characters go after ATD.
    EXPECT_EQ(modem.log(), (QStringList{QStringLiteral("AT&N70"), Zyxel, QStringLiteral("ATD80175551234")}));
    EXPECT_TRUE(run.link.ModemAnswered);
    EXPECT_TRUE(run.link.ModemLine);

    ASSERT_TRUE(run.stop());
    HangUpModem(run.link);
    EXPECT_FALSE(modem.online());
    const QStringList log = modem.log();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("+++"), QStringLiteral("ATH")}));
}

TEST_F(ModemPanel, GsmSkipsTheProbeAndStopsAtTheFirstAnswerOtherThanOk)
{
    modem.setErrorCommands({QStringLiteral("L1")});
    run.start(settings(2));
    // Not dialled: the device is asked over the line as it is and does not answer.
    ASSERT_TRUE(run.await([&] { return run.view.showed(QStringLiteral("Нет связи")); }, 60000));
    ASSERT_TRUE(run.stop());
    // Each try of the connection (the first, and those that follow until the reader is
    // stopped) sends the same three lines and stops at the error.
    const QStringList sequence{QStringLiteral("AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\""),
                               QStringLiteral("ATS0=1"), QStringLiteral("ATL1")};
    const QStringList log = modem.log();
    ASSERT_GE(log.size(), sequence.size());
    for (qsizetype i = 0; i < log.size(); ++i)
        EXPECT_EQ(log.at(i), sequence.at(i % sequence.size())) << i;
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модем"), QStringLiteral("Инициализация...")));
    EXPECT_FALSE(run.view.showed(QStringLiteral("Модем"), QStringLiteral("Дозвон...")));
}

TEST_F(ModemPanel, GsmFullSequenceDials)
{
    run.start(settings(2));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }, 30000));
    EXPECT_EQ(modem.log(),
              (QStringList{QStringLiteral("AT^SCFG=\"GPRS/ATS0/withAttach\",\"off\""), "ATS0=1", "ATL1", "ATM0",
                           "ATE0", "ATQ0", "ATV1", "ATX4", "AT&D0", "AT&W0", "ATZ0", "ATD80175551234"}));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модемная связь"), QStringLiteral("установлена")));
}

TEST_F(ModemPanel, PathADialsWithoutInitialisationAndFindsThePanel)
{
    run.start(settings(0, QString()));
    ASSERT_TRUE(run.await([&] { return !run.view.params.isEmpty(); }, 30000));
    EXPECT_EQ(modem.log(), (QStringList{QStringLiteral("AT&N70"), QStringLiteral("ATD80175551234")}));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модем"), QString()));
    EXPECT_TRUE(run.view.showed(QStringLiteral("Модемная связь"), QStringLiteral("установлена")));
    EXPECT_EQ(run.number->text(), QStringLiteral("11111111"));
}
