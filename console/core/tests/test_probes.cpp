// The console's detection probes keep the time rule of every request: a reply that
// comes after its probe's read ended is never taken for the next probe. A Dravel on a
// plain line answers every request a fixed delay late; the line's reads and the
// meter's delay count on a test clock, so the outcome never depends on the machine.
#include "console/core/consolelink.h"

#include "platform/clock.h"
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/ptyfront.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace console;

namespace {

constexpr quint32 Number = 12345678;
constexpr int ComPort = 3;
// The plain probe reads up to 72 bytes: 5 ms a byte plus 600 ms (factor 200).
constexpr int PlainProbeReadMs = 5 * 72 + 600;

struct Case {
    const char *what;
    int delayMs;
    bool found;
};

const Case Delays[] = {
    {"in time", 100, true},
    // Its reply comes just after the plain probe's read: the keyed probe (old: taken
    // there, the line called DTR-keyed) and the collector's probe come next.
    {"just over the plain probe's read", PlainProbeReadMs + 40, false},
    // Past the keyed probe's read too (200 ms + 5 ms a byte).
    {"late by more than the next probe's read", PlainProbeReadMs + 600, false},
};

class ConsoleProbes : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.stepMs = 5;
        setClock(&clock);
    }
    void TearDown() override
    {
        link.ClosePort();
        front.reset();
        setClock(nullptr);
    }

    // The meter on a plain line, answering `delayMs` late; the port opened.
    void plugIn(int delayMs)
    {
        link.ClosePort();
        front.reset();
        meter = std::make_shared<sim::DravelMeter>(Number);
        sim::Faults late;
        late.delayMs = delayMs;
        meter->setFaults(late);
        front = std::make_unique<sim::PtyFront>(9600);
        front->addDevice(meter);
        QString error;
        ASSERT_TRUE(front->start(&error)) << error.toStdString();
        link.comPorts().set(ComPort, front->slavePath());
        link.line().setTimedByClock(true);
        ASSERT_TRUE(link.OpenPort(QStringLiteral("COM%1").arg(ComPort), 0, 9600));
    }

    ManualClock clock;
    ConsoleLink link;
    std::shared_ptr<sim::DravelMeter> meter;
    std::unique_ptr<sim::PtyFront> front;
};

TEST_F(ConsoleProbes, DetectingTheLineModeTakesNoLateReply)
{
    for (const Case &c : Delays) {
        SCOPED_TRACE(c.what);
        plugIn(c.delayMs);
        link.SendBuffer.fill(0);
        const uint8_t universal[4] = {0x51, 0x52, 0x53, 0x54};
        std::copy(universal, universal + 4, link.SendBuffer.begin());
        EXPECT_EQ(link.DetectLineMode(), c.found);
        EXPECT_EQ(link.PlainMode, c.found);
        EXPECT_FALSE(link.KeyedMode || link.EchoMode || link.HighBitReply);
    }
}

TEST_F(ConsoleProbes, FindingTheDeviceAdoptsNoLateReply)
{
    for (const Case &c : Delays) {
        SCOPED_TRACE(c.what);
        plugIn(c.delayMs);
        link.DeviceAddress.fill(0);
        EXPECT_EQ(link.FindDevice(), c.found);
        // Found: its number from its own version reply, the link confirmed.
        EXPECT_EQ(link.AddressText(), QString::fromLatin1(c.found ? "12345678" : "00000000"));
        EXPECT_EQ(link.LinkConfirmed, c.found);
    }
}

TEST_F(ConsoleProbes, CheckingTheDeviceTakesNoLateReply)
{
    for (const Case &c : Delays) {
        SCOPED_TRACE(c.what);
        plugIn(c.delayMs);
        link.SetDeviceAddress(Number);
        link.LinkConfirmed = false;
        EXPECT_EQ(link.CheckDevice(), c.found);
        // Confirmed by its own version reply; the number asked stays either way.
        EXPECT_EQ(link.LinkConfirmed, c.found);
        EXPECT_EQ(link.AddressText(), QStringLiteral("12345678"));
    }
}

} // namespace

// The window after a request given up counts from that request's own wait (twice it),
// not a fixed second: a plain read of 16 bytes with factor 200 waits 5 ms a byte plus
// 600 ms, 680 ms, so its late reply is dropped for 1360 ms after it. A reply 1850 ms
// late comes 1170 ms after the read gave up: past a fixed second, within the window;
// the next request, sent once the line is quiet, must not take it for its own (its own
// reply comes 1850 ms after it, past its read).
TEST(ConsoleLateReplies, TheWindowCountsFromTheTrysOwnWait)
{
    ManualClock clock;
    clock.stepMs = 5;
    setClock(&clock);
    {
        auto meter = std::make_shared<sim::DravelMeter>(Number);
        sim::Faults late;
        late.delayMs = 1850;
        meter->setFaults(late);
        sim::PtyFront front(9600);
        front.addDevice(meter);
        QString error;
        ASSERT_TRUE(front.start(&error)) << error.toStdString();
        ConsoleLink link;
        link.comPorts().set(ComPort, front.slavePath());
        link.line().setTimedByClock(true);
        ASSERT_TRUE(link.OpenPort(QStringLiteral("COM%1").arg(ComPort), 0, 9600));
        link.SetDeviceAddress(Number);
        link.LinkConfirmed = true;
        for (const char *request : {"given up", "the next one"}) {
            SCOPED_TRACE(request);
            EXPECT_FALSE(link.DeviceRequest(protocol::CMD_VERSION, ConsoleLink::ModePlain, protocol::RequestFrameSize,
                                            protocol::RequestFrameSize, -1, 200, 1, 0, {}));
        }
        EXPECT_EQ(meter->requestLog().size(), 2);
        link.ClosePort();
    }
    setClock(nullptr);
}
