// window_feed [hourly daily monthly yearly events]: the exchange window (offscreen) with
// its engine on the line thread reads a simulated Dravel archive (default 2000 hourly,
// 400 daily, 24 monthly, 5 yearly records and 500 events) behind a simulated network
// adapter on UDP loopback, as the workstation asks for it, with every log line shown.
// Prints the processor time the window's thread took during the read against the read's
// wall time, and the line thread's beside it. Run it under QT_QPA_PLATFORM=offscreen.
#include "exchange/app/exchangewindow.h"
#include "exchange/dravel/archivefamily.h"
#include "exchange/dravel/archivereader.h"

#include "database/dispatcherdb.h"
#include "platform/eventloop.h"
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "simulators/dravel.h"
#include "simulators/dravelarchive.h"
#include "simulators/netadapter.h"
#include "simulators/netfront.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr quint32 MeterNumber = 12345678;
constexpr quint32 AdapterNumber = 9000123;

// The clock counts processor time of the calling thread alone, so a difference means something
// only between two calls made on the same thread. A reading of 2 s and 500000000 ns gives 2000 +
// 500 = 2500 ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Gives the engine one meter to find: a row holding the loopback address the simulated front
// listens on, its port, and the adapter's number. Returns false when the insert fails, and main
// then ends.
bool fillDatabase(const QString &connection, quint16 port)
{
    QSqlQuery row(QSqlDatabase::database(connection));
    row.prepare(QStringLiteral("INSERT INTO \"Список_счетчиков\" (\"Number\", \"Nk\", \"Type\", \"ComPort\","
                               " \"IPadr\", \"TcpPort\", \"IpProtocol\", \"ZUNETadr\") VALUES (?, '0', 1, 0, ?, ?, 0, ?)"));
    // The values are bound by position, so their order must follow the question marks: Number,
    // IPadr, TcpPort, ZUNETadr.
    for (const QVariant &v : {QVariant(qint32(MeterNumber)), QVariant(QStringLiteral("127.0.0.2")), QVariant(int(port)),
                              QVariant(qint32(AdapterNumber))})
        row.addBindValue(v);
    return row.exec();
}

} // namespace

int main(int argc, char **argv)
{
    preferQtEventDispatcher();  // as the exchange program does
    QApplication app(argc, argv);
    int counts[5] = {2000, 400, 24, 5, 500};
    // Arguments replace the defaults from the left: "window_feed 100" sets 100 hourly records and
    // keeps the other four counts. Text that is no number reads as 0, and a negative count becomes
    // 0.
    for (int a = 0; a < 5 && a + 1 < argc; ++a)
        counts[a] = std::max(0, std::atoi(argv[a + 1]));

    auto meter = std::make_shared<sim::DravelMeter>(MeterNumber);
    auto archive = std::make_shared<sim::DravelArchive>(11);
    meter->setArchive(archive);
    // The slot counts exceed the record counts: 2000 hourly records get 2400 slots, and setRing
    // receives 2399 with them.
    const int slots[5] = {counts[0] + 400, counts[1] + 50, counts[2] + 12, counts[3] + 5, counts[4] + 524};
    for (int a = 0; a < 5; ++a)
        archive->setRing(a, uint32_t(counts[a]), uint16_t(slots[a] - 1));
    sim::UdpFront front(QStringLiteral("127.0.0.2"));
    front.addDevice(std::make_shared<sim::NetworkAdapter>(AdapterNumber));
    front.addDevice(meter);
    QString error;
    // The front starts before the database is built, because the meter's row stores the port that
    // the running front reports.
    if (!front.start(&error)) {
        std::fprintf(stderr, "window_feed: %s\n", qPrintable(error));
        return 1;
    }

    // The folder is deleted by its destructor. It is declared ahead of the window, so it goes
    // after the window that works in it.
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("ZoveZuve.db"));
    if (!dispatcherdb::create(dbPath).ok || !dispatcherdb::open(dbPath, QStringLiteral("bench")).ok
        || !fillDatabase(QStringLiteral("bench"), front.port())) {
        std::fprintf(stderr, "window_feed: cannot build the database in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // The query on this connection ended with fillDatabase, so the connection can be dropped here.
    // The engine gets the database by its path in the configuration.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    QDir(dir.path()).mkpath(QStringLiteral("Program"));
    QDir(dir.path()).mkpath(QStringLiteral("Arhiv"));
    ScriptedPrompter prompts;
    setPrompter(&prompts);
    qputenv("VELTRANO_BUS_DIR", dir.path().toLocal8Bit());

    exchange::EngineConfig config;
    config.iniPath = dir.filePath(QStringLiteral("Program/divivororur.INI"));
    config.commandLineTail = dbPath;
    config.startFolder = dir.path();
    config.programFolder = dir.filePath(QStringLiteral("Program"));
    config.traceFilePath = dir.filePath(QStringLiteral("Program/trace.txt"));
    // The poster below captures this loop and the counters by reference, so they are declared
    // before the window and outlive it.
    QEventLoop waiting;
    std::atomic<bool> done{false};
    std::atomic<double> lineCpuMs{0};
    std::atomic<double> lineCpuStart{0};
    // The first final section message ends the measurement; exchange(true) makes later ones do
    // nothing. The line thread's time is stored before the quit is queued to the main thread, so
    // it is ready when the loop returns.
    config.poster = [&](quint32 msg, qint64, qint64 l) {
        if (msg == protocol::WM_ARCHIVE_READ && l == protocol::SectionFinal && !done.exchange(true)) {
            lineCpuMs = threadCpuMs() - lineCpuStart;
            QMetaObject::invokeMethod(&waiting, "quit", Qt::QueuedConnection);
        }
    };
    exchange::ExchangeWindow window(config);
    exchange::ExchangeEngine &engine = window.engine();
    exchange::dravel::DravelArchiveReader reader(engine);
    exchange::dravel::DravelArchiveFamily family(reader);
    engine.setFamilyPoller(exchange::FamilyDravel, &family);
    window.show();
    window.start([](exchange::ExchangeEngine &e) {
        // One hour outlasts the ten minutes allowed for the read below.
        if (auto *timer = e.findChild<QTimer *>(QStringLiteral("Timer1")))
            timer->start(3600000);   // no polling cycle meanwhile
    });
    window.onLineThread([](exchange::ExchangeEngine &) {});
    // Let the window settle before the read.
    QTimer::singleShot(500, &waiting, &QEventLoop::quit);
    waiting.exec();

    const qint64 wParam = (1 << 14) | (1 << 13);   // Dravel, hourly and events wanted
    const double windowStart = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    window.onLineThread([&](exchange::ExchangeEngine &e) {
        // Queued on the engine, so the read starts from its event loop after the outer callback
        // has returned. The start reading is taken inside, on the thread whose time the poster
        // measures.
        QMetaObject::invokeMethod(&e, [&] {
            lineCpuStart = threadCpuMs();
            e.answerArchiveRequest(wParam, MeterNumber);
        }, Qt::QueuedConnection);
    });
    // Either the poster's quit or this ten-minute limit ends the loop, and done tells the two
    // apart.
    QTimer::singleShot(600000, &waiting, &QEventLoop::quit);
    waiting.exec();
    const double windowMs = threadCpuMs() - windowStart;
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    if (!done) {
        std::fprintf(stderr, "window_feed: the read did not end\n");
        return 1;
    }
    std::printf("archive read: %.0f ms wall, result %d\n", wallMs, engine.flags().ArchiveResult);
    // For example, 1500 ms of processor over 6000 ms of wall time prints 25.0 % of a core.
    std::printf("window thread: %.0f ms of processor = %.1f %% of a core\n", windowMs, 100.0 * windowMs / wallMs);
    std::printf("line thread:   %.0f ms of processor = %.1f %% of a core\n", double(lineCpuMs),
                100.0 * double(lineCpuMs) / wallMs);
    setPrompter(nullptr);
    return 0;
}
