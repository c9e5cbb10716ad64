// link_roundtrip [rounds] [same|split|any]: median time of one version request/answer
// through the meter link on its line thread (UDP, simulated adapter and Dravel meter on
// 127.0.0.2), against raw round trips made from plain UDP sockets on the same thread:
//  - a raw echo of the same sizes (16 bytes out, 16 back) from a device on the same
//    simulated adapter: the floor the link is held to;
//  - the link's very request sent raw to the simulated Dravel meter: its difference to
//    the link is the link's own cost, without the simulator's work;
//  - the same, after taking what is queued off the socket first as the link must (a
//    late answer is never this request's): what is left over is the link's own work.
// Like for like: the four series are made by one thread, one after the other in each
// round in an order that rotates from round to round, and answered by one serving
// thread; all threads run on one processor unless the second argument says "split"
// (measuring and simulators on two) or "any" (see bench/support/placement.h). Measured
// from different threads, or against a simulator on a thread of its own, the floor
// swung with the processors those threads happened to wake on (18-140 us in one hour),
// not with anything the link does.
#include "exchange/dravel/dravelframing.h"
#include "platform/eventloop.h"
#include "platform/linethread.h"
#include "protocol/requestframe.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "bench/support/benchsupport.h"
#include "bench/support/placement.h"
#include "bench/support/rawudpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr quint32 MeterNumber = 12345678;
constexpr quint32 EchoNumber = 87654321;
constexpr quint32 AdapterNumber = 9000123;
constexpr int WarmUpRounds = 200;

// Answers every frame addressed to its own number with the frame itself: the same 16
// bytes back, and nothing else to do.
class EchoDevice : public sim::SimulatedDevice {
public:
    EchoDevice() : SimulatedDevice(EchoNumber) {}
    QString kind() const override { return QStringLiteral("echo"); }
protected:
    QByteArray answer(const QByteArray &request) override { return addressedToMe(request) ? request : QByteArray(); }
};

double medianMicros(const std::vector<qint64> &nanos)
{
    return bench::median(nanos) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    preferQtEventDispatcher();  // as the exchange program does
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const bench::Placement placement = bench::placementOf(argc > 2 ? argv[2] : "same");
    const bench::Processors cpus = bench::processorsFor(placement);
    bench::bindThisThread(cpus.simulators);  // the simulators' thread starts from here

    sim::AdapterUdpFront front(QStringLiteral("127.0.0.2"));
    front.addDevice(std::make_shared<sim::NetworkAdapter>(AdapterNumber));
    front.addDevice(std::make_shared<sim::DravelMeter>(MeterNumber));
    front.addDevice(std::make_shared<EchoDevice>());
    QString error;
    if (!front.start(&error)) {
        std::fprintf(stderr, "link_roundtrip: %s\n", qPrintable(error));
        return 1;
    }
    bench::bindThisThread(cpus.measuring);  // and the line thread from here

    bench::NullLog log;
    exchange::MeterLink link(log);
    link.settings.comPort = 0;
    link.settings.ipProtocol = 0;
    link.settings.ipAddress = QStringLiteral("127.0.0.2");
    link.settings.networkPort = front.port();
    link.setUpNetworkPeer(link.settings, true);
    link.meterNumber = MeterNumber;
    link.makeRequest(0);
    const QByteArray request = link.requestBytes(16);
    const QByteArray echoRequest = protocol::makeRequest(EchoNumber, 0);
    bench::RawUdpClient rawEcho(0x7F000002, front.port());
    bench::RawUdpClient rawToMeter(0x7F000002, front.port());
    bench::RawUdpClient rawDiscarding(0x7F000002, front.port());

    enum Series { Link, Echo, RawToMeter, RawDiscarding, SeriesCount };
    const std::array<std::function<bool()>, SeriesCount> roundTrips = {
        [&] { return exchange::dravel::readAnswer(link, 16, 32) == protocol::ExchangeOk; },
        [&] { return rawEcho.exchange(echoRequest) == echoRequest.size(); },
        [&] { return rawToMeter.exchange(request) == request.size(); },
        [&] { return rawDiscarding.exchange(request, true) == request.size(); },
    };
    std::array<std::vector<qint64>, SeriesCount> times;
    std::vector<double> ratios;   // link / echo within each round
    int failures = 0;

    LineThread line;
    link.moveToThread(line.thread());
    line.start();
    for (int i = -WarmUpRounds; i < rounds; ++i) {
        // One round on the line thread, as the exchange program makes its exchanges;
        // its loop runs between rounds.
        line.call([&] {
            std::array<qint64, SeriesCount> ns{};
            bool ok = true;
            QElapsedTimer timer;
            for (int k = 0; k < SeriesCount; ++k) {
                const int s = (k + i + WarmUpRounds) % SeriesCount;
                timer.start();
                const bool answered = roundTrips[size_t(s)]();
                ns[size_t(s)] = timer.nsecsElapsed();
                ok = ok && answered;
            }
            if (!ok) {
                ++failures;
                return;
            }
            if (i < 0)
                return;
            for (int s = 0; s < SeriesCount; ++s)
                times[size_t(s)].push_back(ns[size_t(s)]);
            ratios.push_back(double(ns[Link]) / double(ns[Echo]));
        });
    }
    line.call([&] {
        link.closeAllPorts();
        link.moveToThread(app.thread());
    });
    if (times[Link].empty()) {
        std::fprintf(stderr, "link_roundtrip: no round trip succeeded\n");
        return 1;
    }
    const double linkMedian = medianMicros(times[Link]);
    const double echoMedian = medianMicros(times[Echo]);
    const double meterMedian = medianMicros(times[RawToMeter]);
    const double discardingMedian = medianMicros(times[RawDiscarding]);
    std::printf("rounds: %d (failed %d), threads: %s\n", rounds, failures, bench::placementText(placement, cpus));
    std::printf("link round trip median:           %.1f us\n", linkMedian);
    std::printf("raw echo median:                  %.1f us\n", echoMedian);
    std::printf("raw request to the meter median:  %.1f us\n", meterMedian);
    std::printf("the same, queue emptied first:    %.1f us\n", discardingMedian);
    std::printf("link / raw echo: %.3f (added %.1f us; median of the rounds' ratios %.3f)\n",
                linkMedian / echoMedian, linkMedian - echoMedian, bench::median(ratios));
    std::printf("link / raw to the meter: %.3f (added %.1f us, of which emptying the queue %.1f us)\n",
                linkMedian / meterMedian, linkMedian - meterMedian, discardingMedian - meterMedian);
    return failures == 0 ? 0 : 1;
}
