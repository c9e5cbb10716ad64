// The simulated sector collector heard frame by frame, without a line.
#include "simulators/scenario.h"
#include "simulators/sectorcollector.h"

#include "protocol/collectorrequest.h"
#include "protocol/requestframe.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Asks one sub-command with two parameter bytes and returns the whole answer. The number bytes 22
// 11 00 00 are fixed, so c has to be collector 1122. A silent collector gives an empty array, so a
// comparison with expected bytes fails instead of reading an empty optional.
QByteArray ask(SectorCollector &c, uint8_t sub, uint8_t p6 = 0, uint8_t p7 = 0)
{
    const QByteArray request = protocol::makeCollectorRequest({0x22, 0x11, 0, 0}, sub, {p6, p7});
    const std::optional<Reply> r = c.respond(request);
    return r ? r->bytes() : QByteArray();
}

} // namespace

// Collector 1122 (22 11 00 00), version "01.07", density code 16 (528-byte pages):
// xor 22^11^7F^30^31^2E^30^37^10 = 74, sum 22+11+7F+30+31+2E+30+37+10 = 1B8 -> B8.
TEST(SectorCollectorSim, VersionReply)
{
    SectorCollector c(1122);
    EXPECT_EQ(ask(c, protocol::CMD_US_VERSION), hex("22110000 7F 30312E3037 000000 10 74 B8"));
}

// The EEPROM holds one mark per sector from byte 4 on: 0x01 for a sector in use, 0xFF for one that
// is not. The two archives of the scenario take sectors 0, 1 and 5 between them, and sector 2
// stays unused.
TEST(SectorCollectorSim, ScenarioArchivesMarkTheirSectorsUsed)
{
    QList<DeviceSpec> specs;
    QString error;
    ASSERT_TRUE(parseScenario(QStringLiteral("[device]\nkind = sectorcollector\nnumber = 1122\ntransport = pty\n"
                                             "dravel = 1234\nkm5 = 5678\n"),
                              specs, &error))
        << qPrintable(error);
    const std::shared_ptr<SimulatedDevice> device = makeDevice(specs.first(), &error);
    ASSERT_TRUE(device) << qPrintable(error);
    // makeDevice returns the base type, so the cast also proves that the scenario built a
    // collector. The shared pointer has to outlive c.
    auto *c = dynamic_cast<SectorCollector *>(device.get());
    ASSERT_TRUE(c);
    const QByteArray eeprom = c->eeprom();
    EXPECT_EQ(uint8_t(eeprom[4 + 0]), 0x01);
    EXPECT_EQ(uint8_t(eeprom[4 + 1]), 0x01);
    EXPECT_EQ(uint8_t(eeprom[4 + 5]), 0x01);
    EXPECT_EQ(uint8_t(eeprom[4 + 2]), 0xFF);
    EXPECT_FALSE(c->expectedDump(1234).isEmpty());
    EXPECT_FALSE(c->expectedDump(5678).isEmpty());
}

TEST(SectorCollectorSim, TheSpeedSwitchComesAfterItsReply)
{
    SectorCollector c(1122);
    const std::optional<Reply> r =
        c.respond(protocol::makeCollectorRequest({0x22, 0x11, 0, 0}, protocol::CMD_US_SET_SPEED, {5}));
    ASSERT_TRUE(r);
    // Speed code 5 stands for 115200 baud. The new speed travels beside the reply's bytes, not in
    // them.
    EXPECT_EQ(r->lineSpeedAfter, 115200);
    EXPECT_EQ(r->bytes().size(), 16);
}
