// link_roundtrip [rounds]: median time of one version request/answer through the meter
// link (UDP, simulated adapter and Dravel meter on 127.0.0.2) and of a raw UDP echo of
// the same sizes (16 bytes out, 16 back, on 127.0.0.3), measured alternately in one run.
// A third series sends the same request from a raw socket to the simulated adapter: its
// difference to the link is the link's own cost, without the simulator's work.
#include "exchange/link/meterlink.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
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

class NullLog : public exchange::ExchangeLog {
public:
    void logLine(const QString &) override {}
    void writeLog(const QString &) override {}
};

// A plain blocking UDP client: send, then wait for the reply.
class RawClient {
public:
    RawClient(quint32 host, quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(host);
    }
    ~RawClient() { ::close(fd_); }
    bool roundTrip(const QByteArray &request)
    {
        if (::sendto(fd_, request.constData(), size_t(request.size()), 0,
                     reinterpret_cast<const sockaddr *>(&to_), sizeof to_) != request.size())
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        char buf[64];
        return ::recv(fd_, buf, sizeof buf, 0) == request.size();
    }
private:
    int fd_ = -1;
    sockaddr_in to_{};
};

double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    const size_t n = nanos.size();
    const double mid = n % 2 ? double(nanos[n / 2]) : (nanos[n / 2 - 1] + nanos[n / 2]) / 2.0;
    return mid / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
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

    NullLog log;
    exchange::MeterLink link(log);
    link.CurrentLink.ComPort = 0;
    link.CurrentLink.IpProtocol = 0;
    link.AnswerStart = 16;
    link.setUdpRemote(QStringLiteral("127.0.0.2"), adapterFront.port());
    link.CurrentMeterNumber = MeterNumber;
    link.Make_Request(0);
    const QByteArray request(reinterpret_cast<const char *>(link.RequestBuffer.data()), 16);
    RawClient raw(0x7F000003, echoFront.port());
    RawClient rawToAdapter(0x7F000002, adapterFront.port());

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
    for (int i = -WarmUpRounds; i < rounds; ++i) {
        const bool keep = i >= 0;
        timed([&] { return link.Read_Page(16, 32, exchange::FamilyDravel) == 0; }, linkTimes, keep);
        timed([&] { return raw.roundTrip(request); }, rawTimes, keep);
        timed([&] { return rawToAdapter.roundTrip(request); }, adapterTimes, keep);
    }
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
