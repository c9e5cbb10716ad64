// collector_read [rounds]: time of reading a Dravel archive that fills an 8-sector chain
// (2040 record and event pages, 11 exchanges each) through the collector reader, and of
// the same requests sent raw on the same pseudo-terminal (one write, one read of the
// reply's length), alternately in one run; prints both medians and their ratio.
#include "collector_reader/core/collectorsession.h"
#include "collector_reader/core/collectorview.h"
#include "platform/clock.h"
#include "protocol/collectorrequest.h"
#include "simulators/ptyfront.h"
#include "simulators/sectorcollector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Times the collector session's archive reading against a bare replay of the same requests. In
// each round the session reads the marked archive, the simulated collector's request log is
// copied, the session closes its port, and the logged requests are written straight to the same
// terminal before the session reconnects. The replay learns how many bytes to wait for from the
// command in byte 5 and, for a sector read, from byte 6.
int replyLengthOf(const QByteArray &request)
{
    switch (uint8_t(request[5])) {
    case protocol::CMD_US_READ_SECTOR: return protocol::sectorReadReplyLength(uint8_t(request[6]));
    case protocol::CMD_US_READ_EEPROM: return protocol::CollectorEepromReply;
    default: return protocol::CollectorShortReply;
    }
}

// Takes a copy because it sorts. An even count yields the upper middle value: 1, 2, 3, 4 gives 3.
// An empty list gives 0.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    auto collector = std::make_shared<sim::SectorCollector>(1122);
    sim::SectorCollector::DravelArchiveSpec spec;
    spec.meter = 12345678;
    spec.sectors = {0, 1, 2, 3, 4, 5, 6, 7};
    spec.schemeCodes = {12, 14, 63, 63};
    spec.counts = {1700, 300, 30, 5, 320};   // 2035 record pages + 5 event pages = 8 x 255
    collector->addDravelArchive(spec);
    sim::PtyFront front(0);   // answers at any speed
    front.addDevice(collector);
    QString error;
    if (!front.start(&error)) {
        std::fprintf(stderr, "collector_read: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    ComPortMap ports;
    // Each port number first gets a path that is not meant to exist, then port 3 is overwritten
    // with the simulator's terminal, so the map leads to no real serial device.
    for (int n = 1; n <= 255; ++n)
        ports.set(n, QStringLiteral("/nonexistent/tty%1").arg(n));
    ports.set(3, front.slavePath());
    collector::RecordingView view;
    WorkProgress progress;
    progress.setBreather([] { pumpPendingEvents(); });
    collector::CollectorSession session(view, progress, ports, dir.path());
    session.startUp();
    if (!session.connected()) {
        std::fprintf(stderr, "collector_read: no collector\n");
        return 1;
    }

    std::vector<double> readMs, rawMs;
    QList<QByteArray> requests;
    for (int r = 0; r < rounds; ++r) {
        // The log is replayed below, so it must hold this round's reading only, without the
        // requests made while connecting.
        collector->clearLog();
        session.table().toggleAllMarks();
        // The toggle may have cleared marks left from an earlier round; row 0 means nothing is
        // marked, so a second toggle sets them.
        if (session.table().nextMarkedRow(0) == 0)
            session.table().toggleAllMarks();
        QElapsedTimer t;
        t.start();
        session.readMarkedArchives();
        readMs.push_back(t.nsecsElapsed() / 1e6);
        if (session.table().cell(1, collector::ColState) != QStringLiteral("Архив прочитан")) {
            std::fprintf(stderr, "collector_read: the archive was not read\n");
            return 1;
        }
        requests = collector->requests();
        // The raw line uses the same terminal, so the session must let go of it first, or the two
        // could take each other's replies.
        session.closePort();

        // The same requests, raw: one write, a plain wait for the reply's length.
        SerialLine raw;
        if (!raw.open(front.slavePath()) || !raw.setSpeed(57600))
            return 1;
        raw.setTimeouts({0, 0, 1000});
        // Restarted after the line is open and set up, so only the exchanges are counted.
        t.restart();
        for (const QByteArray &request : std::as_const(requests)) {
            raw.write(request);
            const int length = replyLengthOf(request);
            if (raw.read(length).size() != length) {
                std::fprintf(stderr, "collector_read: raw exchange without a reply\n");
                return 1;
            }
        }
        rawMs.push_back(t.nsecsElapsed() / 1e6);
        raw.close();
        // Outside both timings: the next round's reading needs the connection that was closed for
        // the replay.
        session.connectCollector();
    }
    const double read = medianMs(readMs);
    const double rawTime = medianMs(rawMs);
    std::printf("exchanges per read:   %lld\n", static_cast<long long>(requests.size()));
    std::printf("collector read:       %.1f ms (median of %d)\n", read, rounds);
    std::printf("raw exchanges:        %.1f ms\n", rawTime);
    std::printf("ratio read / raw:     %.2f\n", rawTime > 0 ? read / rawTime : 0.0);
    return 0;
}
