// poll_cycle [rounds] [meters] [adapters] [warm-up] [same|split|any]: one polling cycle of the exchange
// engine with the Dravel family over meters x 4 heat systems (default 50 meters behind
// 10 simulated UDP network adapters on 127.0.0.2), database writes included, against
// the very requests that cycle sent, each sent raw from a plain UDP socket to the
// same simulators and its answer awaited in poll() as the link awaits it, and once more through the engine's meter
// link alone (no poll, no database), to show the link's own share.
// All threads run on one processor unless the fifth argument says "split" (polling and
// simulators on two) or "any" (where the system puts them); see bench/support/placement.h.
// Warm-up rounds (default 2) run all three first and are not counted. Each counted
// round times one cycle and the two replays, the cycle first in one round and last in
// the next, so neither side always runs on a machine the other has just warmed. The
// medians over the rounds (default 15) and the ratio cycle / raw are printed, with the
// best round of each and the median of the rounds' own ratios beside them.
#include "exchange/dravel/dravelcommands.h"
#include "exchange/dravel/dravelfamily.h"

#include "database/dispatcherdb.h"
#include "platform/eventloop.h"
#include "platform/linethread.h"
#include "platform/prompter.h"
#include "simulators/dravel.h"
#include "simulators/netadapter.h"
#include "protocol/requestframe.h"
#include "bench/support/benchsupport.h"
#include "bench/support/placement.h"
#include "bench/support/rawudpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>


namespace {

constexpr int HeatSystems = 4;
constexpr quint32 FirstMeter = 10000001;
constexpr quint32 FirstAdapter = 9000001;
constexpr int SchemeCode = 49;
const QString AdapterHost = QStringLiteral("127.0.0.2");

struct Site {
    std::unique_ptr<sim::AdapterUdpFront> front;
    std::shared_ptr<sim::NetworkAdapter> adapter;
    quint32 adapterNumber = 0;
};

// One flow on block 1, two temperatures on block 2, one pressure on block 3.
sim::DravelHeatSystem heatSystem(int c)
{
    sim::DravelHeatSystem s;
    s.stateFlags = {0x01, 0x02, 0, 0, 0, 0};
    for (size_t k = 0; k < s.instant.size(); ++k)
        s.instant[k] = sim::floatBits(float(c * 100 + int(k)) + 0.5f);
    s.schemeCode = SchemeCode;
    s.sources = {0x01, 0, 0, 0x12, 0x22, 0, 0, 0x03, 0, 0, 0};
    for (auto &g : s.limits)
        g = {{1.5f, 20.0f, 2.0f, 18.0f}, {40, 150, 45, 140}, {0x0F, 0xFF, 0xF0, 0}};
    s.t4Min = -10;
    s.t4Dn = 3;
    for (auto &i : s.integrators)
        i = {sim::floatBits(1000.0f), sim::floatBits(0.25f)};
    return s;
}

bool exec(QSqlQuery &q, const QVariantList &values)
{
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// The object list and the rows the workstation creates with every heat system.
bool fillDatabase(const QString &connection, const std::vector<Site> &sites, int meters)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    db.transaction();
    QSqlQuery scheme(db);
    scheme.prepare(QStringLiteral("INSERT INTO \"КодыСхем\" (\"КодСхемы\", \"Цифровое\", \"число расходов\","
                                  " \"число температур\", \"число давлений\") VALUES ('B49', ?, 1, 2, 1)"));
    if (!exec(scheme, {SchemeCode}))
        return false;
    QSqlQuery row(db), state(db), channels(db);
    row.prepare(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\","
                               " \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\") VALUES (?, ?, 1, 0, ?, ?, 0, ?)"));
    state.prepare(QStringLiteral("INSERT INTO \"Сост_сч\" (\"код_сч\", \"ошибки\") VALUES (?, 1)"));
    channels.prepare(QStringLiteral("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\") VALUES (?, 1)"));
    for (int m = 0; m < meters; ++m) {
        const Site &site = sites[size_t(m) % sites.size()];
        for (int c = 0; c < HeatSystems; ++c) {
            if (!exec(row, {qint32(FirstMeter + quint32(m)), QString::number(c), AdapterHost,
                            int(site.front->port()), qint32(site.adapterNumber)}))
                return false;
            const QVariant code = row.lastInsertId();
            if (!exec(state, {code}) || !exec(channels, {code}))
                return false;
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char **argv)
{
    preferQtEventDispatcher();  // as the exchange program does
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const int meters = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const int siteCount = argc > 3 ? std::max(1, atoi(argv[3])) : 10;
    const int warmUp = argc > 4 ? std::max(0, atoi(argv[4])) : 2;
    const bench::Placement placement = bench::placementOf(argc > 5 ? argv[5] : "same");
    const bench::Processors cpus = bench::processorsFor(placement);
    bench::bindThisThread(cpus.simulators);  // the simulators' threads start from here

    // Meters behind their adapters.
    std::vector<Site> sites(static_cast<size_t>(siteCount));
    for (int k = 0; k < siteCount; ++k) {
        Site &s = sites[size_t(k)];
        s.adapterNumber = FirstAdapter + quint32(k);
        s.front = std::make_unique<sim::AdapterUdpFront>(AdapterHost);
        s.adapter = std::make_shared<sim::NetworkAdapter>(s.adapterNumber);
        s.front->addDevice(s.adapter);
    }
    for (int m = 0; m < meters; ++m) {
        auto meter = std::make_shared<sim::DravelMeter>(FirstMeter + quint32(m));
        for (int c = 0; c < HeatSystems; ++c)
            meter->setHeatSystem(c, heatSystem(c));
        meter->setBlock(1, {1001, 50, 0});
        meter->setBlock(2, {1002, 0, 0x10000001});
        meter->setBlock(3, {1003, 0, 0x10000000});
        sites[size_t(m) % sites.size()].front->addDevice(meter);
    }
    QString error;
    for (Site &s : sites) {
        if (!s.front->start(&error)) {
            std::fprintf(stderr, "poll_cycle: %s\n", qPrintable(error));
            return 1;
        }
    }

    bench::bindThisThread(cpus.measuring);

    // The database and the engine.
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
    const QString connection = QStringLiteral("bench");
    if (!dispatcherdb::create(dbPath).ok || !dispatcherdb::open(dbPath, connection).ok
        || !fillDatabase(connection, sites, meters)) {
        std::fprintf(stderr, "poll_cycle: cannot build the database in %s\n", qPrintable(dir.path()));
        return 1;
    }
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    QDir(dir.path()).mkpath(QStringLiteral("Program"));
    exchange::EngineConfig config;
    config.iniPath = dir.filePath(QStringLiteral("Program/divivororur.INI"));
    config.commandLineTail = dbPath;
    config.startFolder = dir.path();
    config.programFolder = dir.filePath(QStringLiteral("Program"));
    config.traceFilePath = dir.filePath(QStringLiteral("Program/trace.txt"));
    config.poster = [](quint32, qint64, qint64) {};
    auto engine = std::make_unique<exchange::ExchangeEngine>(config);
    auto dravel = std::make_unique<exchange::dravel::DravelFamily>(*engine);
    // On a line thread of its own, as the exchange program runs it.
    LineThread line;
    engine->moveToThread(line.thread());
    line.start();
    // The engine's poll timer, found by its name as the window's timer was.
    QTimer &pollTimer = *engine->findChild<QTimer *>(QStringLiteral("Timer1"));
    line.call([&] {
        engine->start();
        pollTimer.start(3600000);  // only the cycle below
    });

    // Every frame each adapter's line carried in one cycle, in its order.
    using Lines = std::vector<std::pair<quint16, QList<QByteArray>>>;
    auto linesOfCycle = [&] {
        Lines lines;
        for (const Site &s : sites)
            lines.emplace_back(s.front->port(), s.adapter->requests());
        return lines;
    };
    auto countOf = [](const Lines &lines) {
        int n = 0;
        for (const auto &line : lines)
            n += int(line.second.size());
        return n;
    };

    Lines sent;
    int failures = 0;
    int written = 0;
    int changedCycles = 0;
    auto runCycle = [&] {
        for (Site &s : sites)
            s.adapter->clearLog();
        double ms = 0;
        line.call([&] {
            QElapsedTimer timer;
            timer.start();
            engine->runPollingCycle();
            ms = timer.nsecsElapsed() / 1e6;
            pollTimer.start(3600000);
        });
        const Lines lines = linesOfCycle();
        if (sent.empty())
            sent = lines;
        else if (countOf(lines) != countOf(sent))
            ++changedCycles;
        QSqlQuery q(QSqlDatabase::database(connection));
        q.exec(QStringLiteral("SELECT count(*) FROM \"Сост_сч\" WHERE \"ошибки\" = 0 AND \"W\" IS NOT NULL"));
        written = q.next() ? q.value(0).toInt() : 0;
        return ms;
    };
    // The same exchanges, raw: one blocking socket per adapter, as the link has one. The
    // answers' lengths are kept for the link's replay, which takes only an answer of the
    // length its request awaits.
    std::vector<int> answerLengths;
    auto runRaw = [&] {
        answerLengths.clear();
        QElapsedTimer timer;
        timer.start();
        for (const auto &line : sent) {
            bench::RawUdpClient client(0x7F000002, line.first);
            for (const QByteArray &request : line.second) {
                const int length = client.exchange(request);
                if (length < exchange::dravel::ShortAnswer)
                    ++failures;
                answerLengths.push_back(std::max(length, int(exchange::dravel::ShortAnswer)));
            }
        }
        return timer.nsecsElapsed() / 1e6;
    };
    // The same exchanges through the meter link (each awaiting the answer length the raw
    // replay met, its check bytes tested at its end), on the line thread; the raw replay
    // always runs before it in a round.
    std::function<double()> linkOnLineThread;
    auto runLink = [&] {
        double ms = 0;
        line.call([&] { ms = linkOnLineThread(); });
        return ms;
    };
    linkOnLineThread = [&] {
        exchange::MeterLink &link = engine->link();
        link.settings = exchange::LinkSettings();
        link.setUpNetworkPeer(link.settings, true);
        QElapsedTimer timer;
        timer.start();
        std::size_t next = 0;
        for (const auto &line : sent) {
            link.setUdpRemote(AdapterHost, line.first);
            for (const QByteArray &request : line.second) {
                link.setRequest(request);
                link.meterNumber =
                    protocol::decodeBcdNumber(reinterpret_cast<const uint8_t *>(request.constData()));
                const int length = next < answerLengths.size() ? answerLengths[next] : exchange::dravel::ShortAnswer;
                ++next;
                if (exchange::dravel::exchangeRequest(link, length) != protocol::ExchangeOk)
                    ++failures;
            }
        }
        return timer.nsecsElapsed() / 1e6;
    };

    for (int round = 0; round < warmUp; ++round) {
        runCycle();
        runRaw();
        runLink();
    }
    std::vector<double> cycleTimes, rawTimes, linkTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double cycleMs = 0, rawMs = 0, linkMs = 0;
        if (round % 2 == 0) {
            cycleMs = runCycle();
            rawMs = runRaw();
            linkMs = runLink();
        } else {
            rawMs = runRaw();
            linkMs = runLink();
            cycleMs = runCycle();
        }
        cycleTimes.push_back(cycleMs);
        rawTimes.push_back(rawMs);
        linkTimes.push_back(linkMs);
        ratios.push_back(cycleMs / rawMs);
        std::printf("round %d: cycle %.1f ms, raw %.1f ms, link alone %.1f ms, cycle / raw %.2f\n", round + 1,
                    cycleMs, rawMs, linkMs, cycleMs / rawMs);
    }
    const int exchanges = countOf(sent);
    line.call([&] { pollTimer.stop(); });

    const double cycleMs = bench::median(cycleTimes);
    const double rawMs = bench::median(rawTimes);
    const double cycleBest = *std::min_element(cycleTimes.begin(), cycleTimes.end());
    const double rawBest = *std::min_element(rawTimes.begin(), rawTimes.end());
    std::printf("heat systems: %d (%d meters, %d adapters), written: %d\n", meters * HeatSystems, meters,
                siteCount, written);
    std::printf("threads: %s\n", bench::placementText(placement, cpus));
    std::printf("exchanges per cycle: %d (%.1f per heat system), rounds: %d after %d warm-up\n", exchanges,
                double(exchanges) / (meters * HeatSystems), rounds, warmUp);
    std::printf("polling cycle, median:  %8.1f ms  (%.1f us per exchange; best %.1f ms)\n", cycleMs,
                cycleMs * 1e3 / exchanges, cycleBest);
    std::printf("raw exchanges, median:  %8.1f ms  (%.1f us per exchange; best %.1f ms; %d failed)\n", rawMs,
                rawMs * 1e3 / exchanges, rawBest, failures);
    std::printf("link alone, median:     %8.1f ms  (%.1f us per exchange)\n", bench::median(linkTimes),
                bench::median(linkTimes) * 1e3 / exchanges);
    std::printf("cycle / raw:            %8.3f  (best / best %.3f; median of the rounds' ratios %.3f)\n",
                cycleMs / rawMs, cycleBest / rawBest, bench::median(ratios));
    if (changedCycles > 0)
        std::printf("note: %d cycles sent another number of frames than the first\n", changedCycles);
    setPrompter(nullptr);
    line.call([&] {
        engine->shutdown();
        engine->closeDatabase();
        engine->moveToThread(app.thread());
    });
    dravel.reset();
    engine.reset();
    dispatcherdb::close(connection);
    return written == meters * HeatSystems && failures == 0 ? 0 : 1;
}
