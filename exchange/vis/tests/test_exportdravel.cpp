// The export tick with the real Dravel poll: a simulated Dravel meter on a serial line
// is polled, its readings go into the database, and the body posted carries them.
#include "exportfixture.h"

#include "exchange/dravel/dravelfamily.h"
#include "simulators/dravel.h"
#include "simulators/ptyfront.h"

using namespace exporttest;

namespace {

constexpr quint32 MeterNumber = 12345;

// Puts the real Dravel family in place of the fixture's fake poller and lets it talk over a
// pseudo-terminal to a simulated meter, so the path from serial exchange to posted body runs as a
// whole.
class ExportWithDravel : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        clock.stepMs = 4;   // read turns leave the simulated meter real time to answer
        meter = std::make_shared<sim::DravelMeter>(MeterNumber);
        sim::DravelHeatSystem ts;
        ts.instant[4] = sim::floatBits(95.5f);    // t1
        ts.instant[5] = sim::floatBits(60.25f);   // t2
        ts.instant[8] = sim::floatBits(6.5f);     // P1
        ts.instant[9] = sim::floatBits(3.5f);     // P2
        // The body's q_forward is the sum of the two parts: 1000.0 + 0.25 = 1000.25.
        ts.integrators[0] = {sim::floatBits(1000.0f), sim::floatBits(0.25f)};   // Q
        meter->setHeatSystem(0, ts);
        line.addDevice(meter);
        ASSERT_TRUE(line.start(nullptr));
        IniFile ini(iniPath());
        ini.reload();
        ini.writeString(QStringLiteral("ComPorts"), QStringLiteral("COM1"), line.slavePath());
        ini.writeInteger(QStringLiteral("Obmen"), QStringLiteral("ANSWER"), 3);
        ASSERT_TRUE(ini.save());
        // No engine exists yet, so this is only stored; startEngine runs it after setting the fake
        // pollers and before the start.
        beforeStart = [this](ExchangeEngine &e) { family = std::make_unique<dravel::DravelFamily>(e); };
    }
    void TearDown() override
    {
        // The family was built on the engine, so it goes before the base TearDown destroys that
        // engine; the line stops last.
        family.reset();
        ExportFixture::TearDown();
        line.stop();
    }

    std::shared_ptr<sim::DravelMeter> meter;
    sim::PtyFront line{9600};
    std::unique_ptr<dravel::DravelFamily> family;
};

} // namespace

TEST_F(ExportWithDravel, TheBodyCarriesTheReadingsOfThisPoll)
{
    const int code = addHeatSystem(MeterNumber, QStringLiteral("0"));
    QSqlQuery q(db());
    // Moves the only row from the fixture's network link to COM1, which the INI file maps to the
    // simulated line.
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"Список_счетчиков\" SET \"ComPort\" = 1, \"Protocol\" = 1")));
    setField(code, QStringLiteral("OrganizationINN"), QStringLiteral("7701234567"));
    startEngine();
    engine->startOrStop();   // polling off: the export polls all the same

    tick();

    EXPECT_TRUE(meter->requestLog().contains(QStringLiteral("values/0")));
    ASSERT_EQ(server.requestCount(), 1);
    // The clock moves during the exchange, but the time in the body was read before the poll and
    // is still the start moment.
    const QByteArray expected =
        "{\n"
        "\"data\": \"24-05-17 09-05-03\",\n"
        "\"rso_inn\": \"7701234567\",\n"
        "\"rso_name\": \"\",\n"
        "\"type_object\": \"\",\n"
        "\"guid_fias\": \"\",\n"
        "\"address\": \"\",\n"
        "\"lat\": 0.000000,\n"
        "\"lon\": 0.000000,\n"
        "\"resurs\": \"\",\n"
        "\"t_forward\": 95.5,\n"
        "\"t_revers\": 60.25,\n"
        "\"p_forward\": 6.5,\n"
        "\"p_revers\": 3.5,\n"
        "\"q_forward\": 1000.25,\n"
        "\"point\": null\n"
        "}";
    EXPECT_EQ(server.requests().first().body, expected);
    EXPECT_FALSE(sendState(code).LastSendError);
    // The mark's time is read after the post, when the clock has moved by an amount the test does
    // not fix, so only its presence is checked.
    EXPECT_FALSE(sendState(code).LastSendDateTime.isEmpty());
    EXPECT_FALSE(testsupport::pollTimerOf(*engine).isActive());
}
