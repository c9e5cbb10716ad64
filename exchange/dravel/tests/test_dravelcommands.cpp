// The shared link steps: the adapter's exchange mode and the line speed switch.
#include "dravelfixture.h"

#include "exchange/dravel/dravelcommands.h"

namespace {

using namespace draveltest;
using sim::DravelMeter;

constexpr quint32 Meter = 12345678;

// Drives the link steps directly, without a poll around them. The tests start a front first and
// then aim the link at it, because aimAtPty opens the port at once.
class DravelCommandsTest : public DravelFixture {
protected:
    void SetUp() override
    {
        DravelFixture::SetUp();
        meter = std::make_shared<DravelMeter>(Meter);
    }
    void aimAtAdapter(int ipProtocol = 0)
    {
        MeterLink &link = ctx->link();
        link.settings = udpRow(1, Meter, 0, ipProtocol).link;
        link.setUpNetworkPeer(link.settings, true);
        link.meterNumber = Meter;
    }
    void aimAtPty(int modem = 0)
    {
        MeterLink &link = ctx->link();
        link.settings = serialRow(1, Meter, 0).link;
        link.settings.modemType = modem;
        // A failed ASSERT leaves only this helper: the test itself would go on, with the link's
        // meter number not set.
        ASSERT_EQ(link.openComPort(9600), 0);
        link.meterNumber = Meter;
    }
    QStringList namesHeardByAdapter() const
    {
        QStringList names;
        for (const QByteArray &r : adapter->requests())
            names << DravelMeter::requestName(r);
        return names;
    }

    std::shared_ptr<DravelMeter> meter;
};

TEST_F(DravelCommandsTest, AdapterModeGoesToTheAdapterAndKeepsTheMeterNumber)
{
    startUdp({meter});
    aimAtAdapter();
    EXPECT_EQ(setExchangeMode(*ctx, 1), 0);
    EXPECT_EQ(adapter->mode(), 1);
    EXPECT_EQ(ctx->link().meterNumber, Meter);
    // The request carries the adapter's own number in its first four bytes, BCD with the low byte
    // first, yet the link must hold the meter's number again afterwards or later requests would go
    // to the wrong device.
    ASSERT_EQ(adapter->requests().size(), 1);
    EXPECT_EQ(adapter->requests().first().left(4).toHex(), QByteArray("01000009"));  // 9000001
    EXPECT_TRUE(ctx->memo().memo.contains(QStringLiteral("Установка режима вычислителя")));
}

TEST_F(DravelCommandsTest, SilentAdapterIsTriedTenTimesAndStopEndsTheTries)
{
    startUdp({meter});
    adapter->setFaults(sim::Faults{true});
    aimAtAdapter();
    // Result 2 means that ten tries went unanswered; result 3 below means that the tries were
    // stopped early.
    EXPECT_EQ(setExchangeMode(*ctx, 1), 2);
    EXPECT_EQ(adapter->requests().size(), 10);

    // Polling switched off: the first try is still sent, the second is not.
    adapter->clearLog();
    ctx->polling = [] { return false; };
    EXPECT_EQ(setExchangeMode(*ctx, 1), 3);
    EXPECT_EQ(adapter->requests().size(), 1);

    adapter->clearLog();
    ctx->polling = nullptr;
    const RunStop::Scope run(ctx->flags().StopRequested);   // the read the mode is set for
    // Polling is back to unset, so the stop request alone ends the tries here. As above, the first
    // request still goes out.
    ctx->flags().StopRequested.stopRunning();
    EXPECT_EQ(setExchangeMode(*ctx, 0), 3);
    EXPECT_EQ(adapter->requests().size(), 1);
    EXPECT_EQ(ctx->link().meterNumber, Meter);
}

TEST_F(DravelCommandsTest, NoAdapterModeOverTcp)
{
    startUdp({meter});
    aimAtAdapter(1);
    // Over TCP the step reports success without sending anything, so a caller needs no special
    // case.
    EXPECT_EQ(setExchangeMode(*ctx, 1), 0);
    EXPECT_TRUE(adapter->requests().isEmpty());
}

TEST_F(DravelCommandsTest, SpeedSwitchReopensTheComPortAtTheNewSpeed)
{
    startPty({meter});
    aimAtPty();
    // Success returns the speed index itself, not 0; index 2 stands for 38400.
    EXPECT_EQ(switchLineSpeed(*ctx, 2), 2);
    EXPECT_EQ(meter->requestLog(), QStringList({"speed/2"}));
    EXPECT_EQ(pty->lineSpeed(), 38400);
    EXPECT_TRUE(ctx->memo().memo.contains(QStringLiteral("Установка скорости обмена: 38400")));
}

TEST_F(DravelCommandsTest, SpeedSwitchFailsWithoutAnswerOrOutsideTheTable)
{
    startPty({meter});
    aimAtPty();
    // Index 4 is accepted over the network below; 5 and -1 are refused before any request is sent.
    EXPECT_EQ(switchLineSpeed(*ctx, 5), -1);
    EXPECT_EQ(switchLineSpeed(*ctx, -1), -1);
    EXPECT_TRUE(meter->requestLog().isEmpty());

    meter->setFaults(sim::Faults{true});
    EXPECT_EQ(switchLineSpeed(*ctx, 1), -1);
    EXPECT_EQ(meter->requestLog().size(), 10);
    // After ten silent tries the port is still at the 9600 it was opened with, so the link keeps
    // its old speed.
    EXPECT_EQ(pty->lineSpeed(), 9600);
}

TEST_F(DravelCommandsTest, SpeedSwitchOverTheNetworkKeepsTheLink)
{
    startUdp({meter});
    aimAtAdapter();
    // There is no COM port to reopen on this link, but the meter is still sent the speed request
    // and the index is returned.
    EXPECT_EQ(switchLineSpeed(*ctx, 4), 4);
    EXPECT_EQ(meter->requestLog(), QStringList({"speed/4"}));
}

} // namespace
