// archive_read [hourly daily monthly yearly events] [rounds] [same|split|any]: reads a
// full simulated Dravel archive (default 2000 hourly, 400 daily, 24 monthly, 5 yearly
// records and 500 events; two heat systems) through a simulated network adapter on UDP
// loopback into a dump file, counts the exchanges the reading made, then times the same
// number of bare exchanges: record requests through the meter link, and raw datagram
// round trips from a plain socket to the same adapter. Prints the medians over the rounds
// (default 5, after one not counted) and their ratios.
// Like for like: every round makes all three on the line thread, in an order that rotates
// from round to round, and all threads run on one processor unless the last argument
// says "split" or "any" (see bench/support/placement.h). Made once each, the raw series
// on another thread than the reading, the ratio swung between 0.55 and 1.46 in three runs
// on a busy machine with the program unchanged.
#include "exchange/dravel/archivereader.h"
#include "exchange/dravel/dravelframing.h"
#include "platform/eventloop.h"
#include "platform/linethread.h"
#include "protocol/dumpnames.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"
#include "bench/support/benchsupport.h"
#include "bench/support/placement.h"
#include "bench/support/rawudpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace exchange;

constexpr quint32 MeterNumber = 12345678;
constexpr quint32 AdapterNumber = 9000123;

class BenchContext : public ExchangeContext {
public:
    MeterLink &link() override { return link_; }
    ExchangeLog &log() override { return log_; }
    WorkerState &flags() override { return flags_; }
    QSqlDatabase database() override { return QSqlDatabase(); }
    WriteOutcome writeToDatabase(const QString &, DatabaseWrite, QString *) override { return WriteOutcome::Failed; }
    bool pollingEnabled() const override { return false; }
    void postToWorkstation(quint32, qint64, qint64) override { ++posts; }
    void setStatusText(int, const QString &) override {}
    QString statusText(int) const override { return QString(); }
    QString archiveFolder() const override { return folder; }
    void showWindow() override {}

    bench::NullLog log_;
    MeterLink link_{log_};
    WorkerState flags_;
    QString folder;
    int posts = 0;
};

void setUpMeter(sim::DravelMeter &meter, sim::DravelArchive &archive, const int counts[5])
{
    const uint8_t codes[4] = {12, 40, 63, 70};
    for (int c = 0; c < 4; ++c) {
        sim::DravelHeatSystem s;
        s.schemeCode = codes[c];
        meter.setHeatSystem(c, s);
    }
    const int slots[5] = {counts[0] + 400, counts[1] + 50, counts[2] + 12, counts[3] + 5, counts[4] + 524};
    for (int a = 0; a < 5; ++a)
        archive.setRing(a, uint32_t(counts[a]), uint16_t(slots[a] - 1));
}

void pointAtAdapter(MeterLink &link, quint16 port)
{
    link.settings.comPort = 0;
    link.settings.ipProtocol = 0;
    link.settings.ipAddress = QStringLiteral("127.0.0.2");
    link.settings.networkPort = port;
    link.settings.adapterNumber = int(AdapterNumber);
    link.setUpNetworkPeer(link.settings, true);
}

// Bare exchanges through the meter link: the common part of hourly record 0 (72 bytes).
double linkExchanges(MeterLink &link, int count, int *failed)
{
    link.meterNumber = MeterNumber;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        link.makeRequest(protocol::CMD_ARHIV_RECORD, 0, 0, 0, 0, 0);
        if (exchange::dravel::readAnswer(link, 16, 72 + 16) != protocol::ExchangeOk)
            ++*failed;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// The same request from a plain blocking socket to the adapter.
double rawExchanges(quint16 port, int count, int *failed)
{
    bench::RawUdpClient client(0x7F000002, port);
    const QByteArray request = protocol::makeRequest(MeterNumber, protocol::CMD_ARHIV_RECORD);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        if (client.exchange(request) != 72)
            ++*failed;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    preferQtEventDispatcher();  // as the exchange program does
    QCoreApplication app(argc, argv);
    int counts[5] = {2000, 400, 24, 5, 500};
    for (int a = 0; a < 5 && a + 1 < argc; ++a)
        counts[a] = std::max(0, std::atoi(argv[a + 1]));
    const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 5;
    const bench::Placement placement = bench::placementOf(argc > 7 ? argv[7] : "same");
    const bench::Processors cpus = bench::processorsFor(placement);
    bench::bindThisThread(cpus.simulators);  // the simulator's thread starts from here

    auto meter = std::make_shared<sim::DravelMeter>(MeterNumber);
    auto archive = std::make_shared<sim::DravelArchive>(11);
    meter->setArchive(archive);
    setUpMeter(*meter, *archive, counts);
    sim::UdpFront front(QStringLiteral("127.0.0.2"));
    front.addDevice(std::make_shared<sim::NetworkAdapter>(AdapterNumber));
    front.addDevice(meter);
    QString error;
    if (!front.start(&error)) {
        std::fprintf(stderr, "archive_read: %s\n", qPrintable(error));
        return 1;
    }
    bench::bindThisThread(cpus.measuring);  // and the line thread from here

    QTemporaryDir dir;
    BenchContext ctx;
    ctx.folder = dir.path() + QLatin1Char('/');
    dravel::DravelArchiveReader reader(ctx);
    const QString dumpPath = dir.filePath(protocol::dumpFileName(MeterNumber, protocol::DumpKind::Dravel));

    // Every try of a reading reaches the meter: its requests are the reading's exchanges.
    int exchanges = 0;
    bool same = true;
    int result = 0;
    int linkFailed = 0, rawFailed = 0;
    // A whole reading into an empty folder, as the first reading of a meter.
    auto read = [&] {
        QDir folder(dir.path());
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
        ctx.flags_.ArchivePending = true;   // as from the workstation: no question asked
        pointAtAdapter(ctx.link_, front.port());   // a reading lets go of its adapter at its end
        const int before = int(meter->requests().size());
        QElapsedTimer t;
        t.start();
        reader.readArchive(qint32(MeterNumber), 0);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        exchanges = int(meter->requests().size()) - before;
        result = std::max(result, ctx.flags_.ArchiveResult);
        QFile dump(dumpPath);
        same = same && dump.open(QIODevice::ReadOnly) && dump.readAll() == sim::expectedDravelDump(*meter, *archive);
        return ms;
    };
    auto bare = [&] {
        pointAtAdapter(ctx.link_, front.port());
        return linkExchanges(ctx.link_, exchanges, &linkFailed);
    };
    auto raw = [&] { return rawExchanges(front.port(), exchanges, &rawFailed); };

    LineThread line;
    ctx.link_.moveToThread(line.thread());
    line.start();
    std::vector<double> readTimes, linkTimes, rawTimes, ratios;
    for (int round = -1; round < rounds; ++round) {
        line.call([&] {
            double ms[3] = {};
            const std::function<double()> series[3] = {read, bare, raw};
            for (int k = 0; k < 3; ++k) {
                const int s = (k + round + 1) % 3;
                // The reading first sets how many exchanges the other two make.
                ms[s] = s == 0 || exchanges > 0 ? series[s]() : 0;
            }
            if (round < 0)
                return;
            readTimes.push_back(ms[0]);
            linkTimes.push_back(ms[1]);
            rawTimes.push_back(ms[2]);
            ratios.push_back(ms[0] / ms[2]);
        });
    }
    line.call([&] {
        ctx.link_.closeAllPorts();
        ctx.link_.moveToThread(app.thread());
    });
    front.stop();

    const double readMs = bench::median(readTimes);
    const double linkMs = bench::median(linkTimes);
    const double rawMs = bench::median(rawTimes);
    std::printf("archive: %d hourly, %d daily, %d monthly, %d yearly records, %d events; 2 heat systems\n",
                counts[0], counts[1], counts[2], counts[3], counts[4]);
    std::printf("reading: result %d, dump %s the expected image, %d exchanges, %d progress posts\n", result,
                same ? "equals" : "DIFFERS FROM", exchanges, ctx.posts);
    std::printf("rounds: %d after 1 not counted, threads: %s\n", rounds, bench::placementText(placement, cpus));
    std::printf("reading, median:              %10.1f ms  (%.1f us per exchange)\n", readMs,
                readMs * 1000 / exchanges);
    std::printf("bare link exchanges, median:  %10.1f ms  (%.1f us each, %d failed)\n", linkMs,
                linkMs * 1000 / exchanges, linkFailed);
    std::printf("raw socket exchanges, median: %10.1f ms  (%.1f us each, %d failed)\n", rawMs,
                rawMs * 1000 / exchanges, rawFailed);
    std::printf("ratio reading / bare link exchanges:  %.2f\n", readMs / linkMs);
    std::printf("ratio reading / raw socket exchanges: %.2f (median of the rounds' ratios %.2f)\n", readMs / rawMs,
                bench::median(ratios));
    return same && result == 0 && linkFailed == 0 && rawFailed == 0 ? 0 : 1;
}
