// link_roundtrip [rounds]: median time of one version request/answer through the meter
// link on its line thread (UDP, simulated adapter and Dravel meter on 127.0.0.2) and of a raw UDP echo of
// the same sizes (16 bytes out, 16 back, on 127.0.0.3), measured alternately in one run.
// A third series sends the same request from a raw socket to the simulated adapter: its
// difference to the link is the link's own cost, without the simulator's work.
#include "exchange/dravel/dravelframing.h"
#include "platform/eventloop.h"
#include "platform/linethread.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"
#include "bench/support/benchsupport.h"
#include "bench/support/rawudpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr quint32 MeterNumber = 12345678;
constexpr int WarmUpRounds = 200;

// Answers every frame with the frame itself: the same 16 bytes back.
class EchoDevice : public sim::SimulatedDevice {
public:
    EchoDevice() : SimulatedDevice(MeterNumber) {}
    QString kind() const override { return QStringLiteral("echo"); }
protected:
    QByteArray answer(const QByteArray &request) override { return request; }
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

    sim::AdapterUdpFront adapterFront(QStringLiteral("127.0.0.2"));
    adapterFront.addDevice(std::make_shared<sim::NetworkAdapter>(9000123));
    adapterFront.addDevice(std::make_shared<sim::DravelMeter>(MeterNumber));
    sim::UdpFront echoFront(QStringLiteral("127.0.0.3"));
    echoFront.addDevice(std::make_shared<EchoDevice>());
    QString error;
    if (!adapterFront.start(&error) || !echoFront.start(&error)) {
        std::fprintf(stderr, "link_roundtrip: %s\n", qPrintable(error));
        return 1;
    }

    bench::NullLog log;
    exchange::MeterLink link(log);
    link.settings.comPort = 0;
    link.settings.ipProtocol = 0;
    link.settings.ipAddress = QStringLiteral("127.0.0.2");
    link.settings.networkPort = adapterFront.port();
    link.setUpNetworkPeer(link.settings, true);
    link.meterNumber = MeterNumber;
    link.makeRequest(0);
    const QByteArray request = link.requestBytes(16);
    bench::RawUdpClient raw(0x7F000003, echoFront.port());
    bench::RawUdpClient rawToAdapter(0x7F000002, adapterFront.port());

    std::vector<qint64> linkTimes, rawTimes, adapterTimes;
    int failures = 0;
    QElapsedTimer timer;
    auto timed = [&](const std::function<bool()> &roundTrip, std::vector<qint64> &times, bool keep) {
        timer.start();
        const bool ok = roundTrip();
        const qint64 ns = timer.nsecsElapsed();
        if (!ok)
            ++failures;
        else if (keep)
            times.push_back(ns);
    };
    LineThread line;
    link.moveToThread(line.thread());
    line.start();
    for (int i = -WarmUpRounds; i < rounds; ++i) {
        const bool keep = i >= 0;
        // The link's round trip on its line thread, as the exchange program makes it.
        line.call([&] { timed([&] { return exchange::dravel::readAnswer(link, 16, 32) == 0; }, linkTimes, keep); });
        timed([&] { return raw.exchange(request) == request.size(); }, rawTimes, keep);
        timed([&] { return rawToAdapter.exchange(request) == request.size(); }, adapterTimes, keep);
    }
    line.call([&] {
        link.closeAllPorts();
        link.moveToThread(app.thread());
    });
    if (linkTimes.empty() || rawTimes.empty() || adapterTimes.empty()) {
        std::fprintf(stderr, "link_roundtrip: no round trip succeeded\n");
        return 1;
    }
    const double linkMedian = medianMicros(linkTimes);
    const double rawMedian = medianMicros(rawTimes);
    const double adapterMedian = medianMicros(adapterTimes);
    std::printf("rounds: %d (failed %d)\n", rounds, failures);
    std::printf("link round trip median:            %.1f us\n", linkMedian);
    std::printf("raw UDP echo median:               %.1f us\n", rawMedian);
    std::printf("raw socket to the simulated adapter: %.1f us\n", adapterMedian);
    std::printf("link / raw echo: %.3f (added %.1f us)\n", linkMedian / rawMedian, linkMedian - rawMedian);
    std::printf("link / raw to adapter: %.3f (added %.1f us)\n", linkMedian / adapterMedian,
                linkMedian - adapterMedian);
    return failures == 0 ? 0 : 1;
}
