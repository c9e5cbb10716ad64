// The simulated Dravel's current-data answers, byte for byte against hand-made
// frames, its request names, and the scenario keys it refuses.
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/scenario.h"

#include <gtest/gtest.h>

namespace {

using sim::DravelMeter;

// Folds silence into an empty array, so an expected size of 0 in the tests below means that the
// meter gave no reply.
QByteArray answerTo(DravelMeter &meter, const QByteArray &request)
{
    const auto reply = meter.respond(request);
    return reply ? reply->bytes() : QByteArray();
}

// Both check bytes can be worked out by hand. The XOR runs over number, command, zeros and flags:
// 78^56^34^12 gives 08, ^10 gives 18, and the flags 1 to 6 XOR to 07, so 1F. The sum covers the
// same bytes without the XOR byte: hex 139, of which the low byte 39 is sent. The meter number
// travels as decimal digit pairs, lowest pair first.
TEST(SimulatedDravel, StateFlagsAnswerCarriesTheHeatSystemsBytes)
{
    DravelMeter meter(12345678);
    sim::DravelHeatSystem s;
    s.stateFlags = {1, 2, 3, 4, 5, 6};
    meter.setHeatSystem(2, s);
    // Number, command 16, three zero bytes, flags, XOR 1F, sum 39.
    EXPECT_EQ(answerTo(meter, protocol::makeRequest(12345678, 16, 0, 2, 50)).toHex(),
              QByteArray("78563412" "10" "000000" "010203040506" "1f" "39"));
    EXPECT_EQ(meter.requestLog(), QStringList({"flags/2"}));
}

TEST(SimulatedDravel, RequestsAreNamedAndUnansweredOnesKeepSilent)
{
    DravelMeter meter(12345678);
    // A request listed here gets no answer but is still logged, which is why formula/1 has size 0
    // and a name below.
    meter.setUnanswered({QStringLiteral("formula/1")});
    const struct {
        QByteArray request;
        const char *name;
        int answerSize;
    } cases[] = {
        {protocol::makeRequest(12345678, 0), "version", 16},
        {protocol::makeRequest(12345678, 1), "flash", 16},
        {protocol::makeRequest(12345678, 16, 0, 0, 60), "values/0", 72},
        {protocol::makeRequest(12345678, 16, 10, 1), "formula/1", 0},
        {protocol::makeRequest(12345678, 16, 11, 3), "sources/3", 32},
        {protocol::makeRequest(12345678, 16, 0, 9, 70), "ibflags/9", 72},
        {protocol::makeRequest(12345678, 16, 1, 15), "address/15", 32},
        {protocol::makeRequest(12345678, 16, 20, 0, 2), "limits/0/2", 72},
        {protocol::makeRequest(12345678, 16, 21, 0), "t4limits/0", 32},
        {protocol::makeRequest(12345678, 16, 0, 1, 21), "integrator/1/21", 32},
        {protocol::makeRequest(12345678, 20), "rvl", 32},
        {protocol::makeRequest(12345678, 13, 4, 128), "mode/128", 16},
        {protocol::makeRequest(12345678, 13, 17, 2), "speed/2", 16},
        {protocol::makeRequest(12345678, 16, 0, 4, 60), "values/4", 0},  // no heat system 4
        {protocol::makeRequest(87654321, 0), nullptr, 0},                 // another meter's
    };
    // Built in the order of the cases, because the log is compared as a whole. A null name marks a
    // request that must leave no trace in it, while values/4 is logged although it stays silent.
    QStringList expectedLog;
    for (const auto &c : cases) {
        EXPECT_EQ(answerTo(meter, c.request).size(), c.answerSize) << DravelMeter::requestName(c.request).toStdString();
        if (c.name) {
            EXPECT_EQ(DravelMeter::requestName(c.request), QString::fromUtf8(c.name));
            expectedLog << QString::fromUtf8(c.name);
        }
    }
    EXPECT_EQ(meter.requestLog(), expectedLog);
}

TEST(SimulatedDravel, ScenarioKeysWithBadValuesAreRefused)
{
    // Each line is well-formed text, so parsing accepts it and only building the device refuses
    // it. The flags value 0x100 is 256, one more than the single byte each flag has in the answer.
    const char *bad[] = {
        "ts4.scheme = 1",           // heat systems 0 ... 3
        "ts0.limits4 = 0 0 0 0 0 0 0 0 0 0 0 0",
        "ts0.values = 1 2 3",       // fifteen values
        "ts0.flags = 0x100 0 0 0 0 0",
        "ts0.integrators = 1 2 3 4 5 6 1:2:3",
        "block.16 = 1 2 3",
        "flash = 1.2",
        "bogus = 1",
    };
    for (const char *line : bad) {
        const QString text = QStringLiteral("[device]\nkind = dravel\ntransport = udp\n") + QString::fromUtf8(line);
        QList<sim::DeviceSpec> specs;
        QString error;
        // An ASSERT, not an EXPECT: the next line takes the first spec, which needs a successful
        // parse.
        ASSERT_TRUE(sim::parseScenario(text, specs, &error)) << line;
        EXPECT_EQ(sim::makeDevice(specs.first(), &error), nullptr) << line;
        EXPECT_TRUE(error.contains(QStringLiteral("line 1"))) << error.toStdString();
    }
}

} // namespace
