// The port search and the meter search over pseudo-terminals with simulated meters.
#include "servicetestsupport.h"

#include "exchange/service/familyprobes.h"

#include "simulators/dravel.h"
#include "simulators/km5.h"
#include "simulators/tem106.h"

using namespace servicetest;
using namespace protocol;

namespace {

constexpr quint32 DravelNumber = 12345678;

class MeterSearch : public ServiceTest {
protected:
    exchange::service::ServiceCommandSet commands{ctx};

    QList<Posted> searchReplies() const { return ctx.postedOf(WM_METER_SEARCH); }
    QList<qint64> portsAnnounced() const
    {
        QList<qint64> out;
        for (const Posted &p : ctx.postedOf(WM_LINK_STATE)) {
            EXPECT_EQ(p.l, LinkConnecting);
            out.append(p.w);
        }
        return out;
    }
};

} // namespace

TEST_F(MeterSearch, FindComPortsListsTheMappedPortsThatOpen)
{
    addLine(1, 9600);
    addLine(3, 9600);            // COM2 names a device that is not there
    addLine(12, 9600);
    EXPECT_TRUE(commands.findComPorts());
    // Probing leaves no port open.
    EXPECT_FALSE(ctx.link().isPortOpen(1));
    // The search goes over the ports that opened, and only those.
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_EQ(portsAnnounced(), (QList<qint64>{1, 3, 12}));
}

TEST_F(MeterSearch, FindComPortsWithoutAnyPortIsFalse)
{
    EXPECT_FALSE(commands.findComPorts());
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_TRUE(portsAnnounced().isEmpty());
}

TEST_F(MeterSearch, APortTheProgramHoldsOpenCountsAsOpenable)
{
    addLine(2, 9600);
    ctx.link().settings.comPort = 2;
    ASSERT_EQ(ctx.link().openComPort(9600), 0);
    EXPECT_TRUE(commands.findComPorts());
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_EQ(portsAnnounced(), QList<qint64>{2});
}

TEST_F(MeterSearch, DravelAnsweringOnlyAt19200IsFoundAfterTwoVersionTries)
{
    auto meter = std::make_shared<sim::DravelMeter>(DravelNumber);
    addLine(1, 9600);
    sim::PtyFront &line2 = addLine(2, 19200, {meter});
    addLine(3, 9600);
    ASSERT_TRUE(commands.findComPorts());

    EXPECT_TRUE(commands.findMeterOnPorts());

    EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, 0, DravelNumber}}));
    // COM1 was tried in vain, COM2 answered; COM3 was never reached.
    EXPECT_EQ(portsAnnounced(), (QList<qint64>{1, 2}));
    EXPECT_TRUE(ctx.log_.memo.contains(QStringLiteral("Проверка связи: COM2 9600")));
    // One try at 9600 went unheard, the second (19200) was answered.
    EXPECT_EQ(line2.ignoredRequests(), 1);
    EXPECT_EQ(meter->answersSent(), 1);
    EXPECT_EQ(meter->requests().first(), makeRequest(UniversalMeterNumber, CMD_VERSION));
    // The link stays set for an archive request: COM2, plain RS-232, the meter's number.
    EXPECT_EQ(ctx.link().settings.comPort, 2);
    EXPECT_EQ(ctx.link().settings.serialProtocol, 1);
    EXPECT_EQ(ctx.link().meterNumber, DravelNumber);
    EXPECT_FALSE(ctx.link().isPortOpen(2));
}

// Behind an RS-CAN adapter every request comes back ahead of its answer. The request
// to the universal number coming back is no meter; the meter's own answer follows it.
TEST_F(MeterSearch, OnAnEchoingLineTheMeterBehindTheAdapterIsFound)
{
    auto meter = std::make_shared<sim::DravelMeter>(DravelNumber);
    addLine(1, 9600, {meter}, true);
    ASSERT_TRUE(commands.findComPorts());

    EXPECT_TRUE(commands.findMeterOnPorts());

    EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, 0, DravelNumber}}));
    EXPECT_EQ(meter->answersSent(), 1);
    // The archive read that follows expects the echo ahead of every answer, as
    // polling of an RS-CAN line does, and so gets the meter's answer the first time.
    exchange::MeterLink &link = ctx.link();
    EXPECT_EQ(link.settings.serialProtocol, 0);
    ASSERT_EQ(link.meterNumber, DravelNumber);
    ASSERT_EQ(link.openComPort(9600), 0);
    exchange::service::ProbeAnswer again;
    ASSERT_TRUE(exchange::service::askDravelVersion(link, &again));
    EXPECT_EQ(again.number, DravelNumber);
    EXPECT_EQ(meter->answersSent(), 2);
}

// The meter on the line keeps silent: only the adapter's echo comes back.
TEST_F(MeterSearch, AnEchoingLineWhoseMeterKeepsSilentFindsNothing)
{
    auto meter = std::make_shared<sim::DravelMeter>(DravelNumber);
    meter->setFaults(sim::Faults{true});
    addLine(1, 9600, {meter}, true);
    ASSERT_TRUE(commands.findComPorts());
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, SearchFailed, SearchNothingFound}}));
}

TEST_F(MeterSearch, NothingConnectedRepliesNothingFound)
{
    addLine(1, 9600);
    addLine(2, 9600);
    addLine(3, 9600);
    ASSERT_TRUE(commands.findComPorts());
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, SearchFailed, SearchNothingFound}}));
    EXPECT_EQ(portsAnnounced(), (QList<qint64>{1, 2, 3}));
}

// The close during a search: the search ends before its next request, on the port it
// has reached, and answers that nothing was found.
TEST_F(MeterSearch, TheCloseEndsTheSearchBeforeItsNextRequest)
{
    for (int closedAt : {1, 2}) {
        SCOPED_TRACE(closedAt);
        ctx.posted.clear();
        const exchange::RunStop::Scope run(ctx.flags().StopRequested);   // the search's run
        fronts.clear();
        std::vector<sim::PtyFront *> lines;
        for (int n = 1; n <= 3; ++n)
            lines.push_back(&addLine(n, 9600));
        ASSERT_TRUE(commands.findComPorts());
        // The close comes as the port is announced, right before its first request.
        ctx.onPost = [&](const Posted &p) {
            if (p.msg == WM_LINK_STATE && p.w == closedAt)
                ctx.flags().StopRequested.stopRunning();
        };

        EXPECT_FALSE(commands.findMeterOnPorts());
        ctx.onPost = nullptr;

        QList<qint64> reached;
        for (qint64 n = 1; n <= closedAt; ++n)
            reached.append(n);
        EXPECT_EQ(portsAnnounced(), reached);
        EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, SearchFailed, SearchNothingFound}}));
        for (int n = closedAt; n <= 3; ++n) {
            EXPECT_EQ(lines[size_t(n - 1)]->ignoredRequests(), 0) << "COM" << n;
            EXPECT_FALSE(ctx.link().isPortOpen(n));
        }
        for (auto &f : fronts)
            f->stop();
    }
}

TEST_F(MeterSearch, DravelOnlyAt57600IsNotFoundAsADravelMeter)
{
    auto meter = std::make_shared<sim::DravelMeter>(DravelNumber);
    sim::PtyFront &line = addLine(1, 57600, {meter});
    ASSERT_TRUE(commands.findComPorts());
    EXPECT_FALSE(commands.findMeterOnPorts());
    EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, SearchFailed, SearchNothingFound}}));
    EXPECT_EQ(meter->answersSent(), 0);
    // Three Dravel tries (9600, 19200, 38400), then KM-5 and TEM-106 at 9600, all unheard.
    EXPECT_GE(line.ignoredRequests(), 3 + 4);
}

TEST_F(MeterSearch, Km5AndTem106MetersAreFoundByTheirOwnVersionRequests)
{
    struct Case {
        std::shared_ptr<sim::SimulatedDevice> device;
        qint64 kind;
        qint64 number;
    };
    const Case cases[] = {
        {std::make_shared<sim::Km5Meter>(4321), FamilyKm5, 4321},
        // The TEM-106 answer names no meter number.
        {std::make_shared<sim::Tem106Meter>(UniversalMeterNumber & 0xFF), FamilyTem106, 0},
    };
    int port = 1;
    for (const Case &c : cases) {
        ctx.posted.clear();
        for (int n = 1; n < port; ++n)
            addMissingLine(n);
        addLine(port, 9600, {c.device});
        ASSERT_TRUE(commands.findComPorts());
        EXPECT_TRUE(commands.findMeterOnPorts()) << c.device->kind().toStdString();
        EXPECT_EQ(searchReplies(), (QList<Posted>{{WM_METER_SEARCH, c.kind, c.number}}))
            << c.device->kind().toStdString();
        ++port;
    }
}
