// The monitoring pass (read, order, fill, alarm check on the monitoring thread, then
// the hand-over on this thread) over many heat systems while a second connection
// keeps writing current values, as the exchange program does; and in the same run a
// plain read of the same joined rows. While passes run, this (the GUI) thread ticks
// every millisecond and takes MeterStatesLock as a window write would: the longest
// pause between its ticks and the longest wait for the lock are reported beside the
// hand-over time.
//
//   bench_monitor_pass [heat systems = 10000] [runs = 15]
#include "bench/support/benchsupport.h"
#include "database/dispatcherdb.h"
#include "workstation/core/meterstatereader.h"
#include "workstation/core/monitoring.h"
#include "workstation/core/seams/noticeseam.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(q.lastError().text()), qUtf8Printable(sql));
    return false;
}

// Heat systems over 300 streets, two per meter, every value and limit filled.
bool fill(QSqlDatabase &db, int count)
{
    const QString n = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                          .arg(count - 1);
    QStringList stateFields{"\"код_сч\"", "\"ошибки\"", "\"сбои_обмена\"", "\"W\"", "\"Wmin\"", "\"Wmax\"", "\"Q\""};
    QStringList stateValues{"o.\"Код_сч\"", "(o.\"Код_сч\" % 31 = 0)", "0", "50 + (o.\"Код_сч\" % 7)", "1", "100",
                            "1000"};
    for (const char *ch : {"G", "t", "P"})
        for (int k = 1; k <= 4; ++k) {
            const QString f = QString::fromLatin1(ch) + QString::number(k);
            stateFields << '"' + f + '"' << '"' + f + "min\"" << '"' + f + "max\"" << '"' + f + "dn\"" << '"' + f + "dv\"";
            stateValues << QStringLiteral("50 + (o.\"Код_сч\" * %1) % 10").arg(k) << "(o.\"Код_сч\" % 41 = 0) * 70 + 1"
                        << "100" << "1" << "100";
        }
    return db.transaction()
        && exec(db, n + "INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Number\", \"Nk\", \"Type\", \"ТСистема\","
                        " \"Группа\", \"ComPort\", \"отключен\") SELECT 'Улица ' || ((i * 7919) % 300),"
                        " CAST(1 + (i / 2) % 40 AS TEXT), 10000 + i / 2, CAST(i % 2 AS TEXT), 1 + i % 3, 1,"
                        " 'Группа ' || (i % 12), 1 + i % 8, i % 97 = 0 FROM n")
        && exec(db, "INSERT INTO \"Сост_сч\" (" + stateFields.join(',') + ") SELECT " + stateValues.join(',')
                        + " FROM \"Список_счетчиков\" o")
        && exec(db, "INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\", \"тип_G1\") SELECT \"Код_сч\","
                    " 1 + \"Код_сч\" % 4, 'v' FROM \"Список_счетчиков\"")
        && db.commit();
}

// The other program: one short transaction per meter (its two heat systems), one
// after the other, until told to stop.
class Writer : public QThread {
public:
    Writer(const QString &path, int count) : path_(path), count_(count) {}
    std::atomic_bool stop{false};
    std::atomic<long> transactions{0};

protected:
    void run() override
    {
        if (!dispatcherdb::open(path_, QStringLiteral("writer")).ok)
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("writer"), false);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE \"Сост_сч\" SET \"W\" = ?, \"t1\" = ?, \"G1\" = ?, \"ошибки\" = 0"
                                     " WHERE \"код_сч\" = ? OR \"код_сч\" = ?"));
            QRandomGenerator rng(7);
            for (int key = 1; !stop.load(); key = key + 2 > count_ ? 1 : key + 2) {
                db.transaction();
                q.addBindValue(40 + rng.generateDouble() * 20);
                q.addBindValue(60 + rng.generateDouble() * 30);
                q.addBindValue(5 + rng.generateDouble() * 5);
                q.addBindValue(key);
                q.addBindValue(key + 1);
                q.exec();
                db.commit();
                ++transactions;
                QThread::usleep(500);
            }
        }
        dispatcherdb::close(QStringLiteral("writer"));
    }

private:
    QString path_;
    int count_;
};

qint64 plainRead(const QSqlDatabase &db)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(ws::MeterStateReader::rowsStatement());
    const int columns = q.record().count();
    double sink = 0;
    while (q.next())
        for (int c = 0; c < columns; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
    return sink < 0 ? 0 : t.nsecsElapsed();
}

double median(const std::vector<qint64> &nanoseconds)
{
    return bench::median(nanoseconds) / 1e6;  // in ms
}

double maximum(const std::vector<qint64> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 15;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZoveZuve.db"));
    if (!dispatcherdb::create(path).ok || !dispatcherdb::open(path, QStringLiteral("veltrano")).ok)
        return 1;
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("veltrano"), false);
    if (!fill(db, count))
        return 1;

    ws::WorkstationState state(dir.path(), dir.filePath(QStringLiteral("veltrano.INI")));
    state.DatabasePath = path;
    ws::NoMonitoringDisplay host;   // a benchmark: monitoring shown nowhere
    ws::NoViews views;
    ws::NoNoticeWindow notices;
    ws::Monitoring monitoring(state, host, views, notices);
    // How long each pass held the lock, seen from the monitoring thread.
    std::vector<qint64> passHolds;

    // The GUI thread's ticks and lock takes while the passes run.
    std::vector<qint64> tickGaps, lockWaits;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = -1;
    bool measuring = false;
    QTimer gui;
    gui.setInterval(1);
    QObject::connect(&gui, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && lastTick >= 0)
            tickGaps.push_back(now - lastTick);
        QMutexLocker locker(&state.meters.lock);
        if (measuring)
            lockWaits.push_back(clock.nsecsElapsed() - now);
        if (!state.meters.shown.empty())
            state.meters.shown[0].AlarmAcknowledged = !state.meters.shown[0].AlarmAcknowledged;
        lastTick = clock.nsecsElapsed();
    });
    gui.start();

    // The hand-over's own time: the same take-over the pass-finished handler runs.
    std::vector<qint64> takeOvers;
    std::vector<qint64> passes;
    std::vector<qint64> plain;
    std::vector<qint64> reads;

    Writer writer(path, count);
    writer.start();
    // The same ticks with no pass running: what the machine itself costs them.
    std::vector<qint64> idleGaps;
    {
        measuring = true;
        lastTick = -1;
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
        measuring = false;
        idleGaps.swap(tickGaps);
        lockWaits.clear();
    }
    monitoring.scheduleTick();   // warm-up pass (first open of the monitoring connection)
    monitoring.WaitForMonitorPass();
    plainRead(db);
    for (int r = 0; r < runs; ++r) {
        plain.push_back(plainRead(db));

        // This thread stays in its event loop while the pass runs, as the window does.
        QElapsedTimer t;
        t.start();
        measuring = true;
        lastTick = -1;
        QEventLoop loop;
        QObject::connect(&monitoring, &ws::Monitoring::passFinished, &loop, &QEventLoop::quit);
        monitoring.scheduleTick();
        if (monitoring.PassRunning)
            loop.exec();
        measuring = false;
        passes.push_back(t.nsecsElapsed());

        QElapsedTimer phase;
        phase.start();
        std::vector<ws::MeterSourceRow> rows;
        ws::MeterStateReader(db).readRows(rows);
        reads.push_back(phase.nsecsElapsed());

        std::atomic_bool keep{false};
        auto result = ws::ReadDataBD(db, state.meters, ws::AlarmSettings{}, keep);
        passHolds.push_back(result->lockHeldNs);
        QElapsedTimer h;
        h.start();
        ws::TakeOverPass(state.meters, *result, &state.AlarmStateCount);
        takeOvers.push_back(h.nsecsElapsed());
    }
    writer.stop = true;
    writer.wait();
    gui.stop();

    const double p = median(plain);
    const double m = median(passes);
    std::printf("heat systems: %d, runs: %d (medians), writer: %ld transactions meanwhile\n", state.meters.meterCount(),
                runs, writer.transactions.load());
    std::printf("plain read of the joined rows:       %8.2f ms\n", p);
    std::printf("monitoring pass incl. hand-over:     %8.2f ms   (%d in alarm)\n", m, state.AlarmStateCount);
    std::printf("ratio: %.2f\n", m / p);
    std::printf("of which reading and ordering the rows (on this thread): %.2f ms\n", median(reads));
    std::printf("hand-over (take-over under the lock): median %.3f ms, max %.3f ms\n", median(takeOvers),
                maximum(takeOvers));
    std::printf("GUI thread during passes: longest pause between 1 ms ticks %.3f ms, longest wait for the lock %.3f ms\n",
                maximum(tickGaps), maximum(lockWaits));
    std::printf("GUI thread with no pass running: longest pause between 1 ms ticks %.3f ms\n", maximum(idleGaps));
    std::printf("the pass itself holds the lock: max %.3f ms\n", maximum(passHolds));
    std::printf("passes taken over: %d, failed: %d\n", monitoring.passesTakenOver, monitoring.passesFailed);
    db = QSqlDatabase();
    dispatcherdb::close(QStringLiteral("veltrano"));
    return 0;
}
