// Fill of the state records (with alarm evaluation) for many heat systems, against a
// plain read of the same joined rows.
//
//   bench_meter_states [heat systems = 10000] [runs = 15] [database file]
//
// Without a database file a new one is made in a temporary folder.
#include "bench/support/benchsupport.h"
#include "database/dispatcherdb.h"
#include "workstation/core/controlmask.h"
#include "workstation/core/meterstatereader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *kConnection = "bench";

bool exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s\n", qUtf8Printable(q.lastError().text()));
    return false;
}

// Heat systems spread over 300 streets, two per meter, every value and limit filled,
// a few switched off, silent, leaking or out of limits, every fifth with an impulse flow.
bool fill(QSqlDatabase &db, int count)
{
    QRandomGenerator rng(20240115);
    // One transaction around all inserts spares a commit per row. The early returns leave before
    // the commit, so a failed fill is not stored half done.
    db.transaction();
    QSqlQuery object(db), state(db), channels(db);
    // Fifteen question marks, filled below by fifteen addBindValue calls in this same order;
    // ТСистема and Modem are literals. Moving a column means moving its bind call too.
    object.prepare("INSERT INTO \"Список_счетчиков\" (\"Улица\", \"Дом\", \"Комментарий\", \"Number\", \"Nk\","
                   " \"отключен\", \"Координата X\", \"Координата Y\", \"Type\", \"ТСистема\", \"Абонент\","
                   " \"Группа\", \"ComPort\", \"IPadr\", \"TcpPort\", \"ZUNETadr\", \"Modem\")"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 0)");
    // The first four names are bound by hand further down, and the value loop starts at index 4,
    // which is W. A name added before W shifts that start.
    QStringList fields = {"код_сч", "сбои_обмена", "ошибки", "ErrorIB", "W", "Wmin", "Wmax", "Q"};
    for (const char *ch : {"G", "t", "P"})
        for (int k = 1; k <= 4; ++k)
            for (const char *suffix : {"", "min", "max", "dn", "dv"})
                fields << QString::fromLatin1(ch) + QString::number(k) + QString::fromLatin1(suffix);
    for (const char *f : {"Gm1", "Gm2", "Gm3", "Gm4", "M1", "M2", "M3", "V1", "V2", "V3"})
        fields << QString::fromLatin1(f);
    QStringList quotedFields, marks;
    for (const QString &f : fields) {
        quotedFields << '"' + f + '"';
        marks << "?";
    }
    state.prepare("INSERT INTO \"Сост_сч\" (" + quotedFields.join(',') + ") VALUES (" + marks.join(',') + ")");
    channels.prepare("INSERT INTO \"Счетчики\" (\"код_счетчика\", \"индекс\", \"тип_G1\", \"тип_G2\", \"G1\", \"G2\","
                     " \"ист_t1\", \"P1\", \"adr_RVL_1\") VALUES (?, ?, ?, 'v', 1, 2, 3, 4, 5)");
    for (int i = 0; i < count; ++i) {
        const int meter = 10000 + i / 2;
        // 7919 leaves 119 when divided by 300, so rows 0, 1, 2, 3 go to streets 0, 119, 238, 57
        // and the table is not in street order. 119 shares no factor with 300, so all 300 streets
        // are reached.
        object.addBindValue(QStringLiteral("Улица %1").arg((i * 7919) % 300));
        object.addBindValue(QString::number(1 + (i / 2) % 40));
        object.addBindValue(QStringLiteral("комментарий"));
        object.addBindValue(meter);
        object.addBindValue(QString::number(i % 2));
        object.addBindValue(i % 97 == 0);
        object.addBindValue(int(rng.bounded(30000)));
        object.addBindValue(int(rng.bounded(30000)));
        object.addBindValue(1 + i % 3);
        object.addBindValue(QStringLiteral("Абонент %1").arg(i));
        object.addBindValue(QStringLiteral("Группа %1").arg(i % 12));
        object.addBindValue(1 + i % 8);
        object.addBindValue(QString());
        object.addBindValue(0);
        object.addBindValue(0);
        if (!exec(object))
            return false;
        // The new object's key ties the other two inserts to it, so it is read right after this
        // insert, before the query runs again.
        const int key = object.lastInsertId().toInt();
        state.addBindValue(key);
        state.addBindValue(i % 53 == 0 ? (1 << 18) : 0);
        state.addBindValue(i % 31 == 0);
        state.addBindValue(0);
        for (int f = 4; f < fields.size(); ++f) {
            const QString &name = fields[f];
            double v = 50 + rng.generateDouble() * 10;
            // Readings fall from 50 up to 60. Lower limits of 1 and upper limits of 100 leave them
            // within bounds; in rows 0, 41, 82 and so on the lower limits are 70, so the readings
            // lie below them.
            if (name.endsWith("min") || name.endsWith("dn"))
                v = i % 41 == 0 ? 70 : 1;
            else if (name.endsWith("max") || name.endsWith("dv"))
                v = 100;
            state.addBindValue(v);
        }
        if (!exec(state))
            return false;
        channels.addBindValue(key);
        channels.addBindValue(1 + i % 4);
        channels.addBindValue(i % 5 == 0 ? QStringLiteral("\u0438") : QStringLiteral("v"));
        if (!exec(channels))
            return false;
    }
    return db.commit();
}

// One plain SELECT of the same joined rows, every column taken out once.
qint64 plainRead(QSqlDatabase &db, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    // Forward-only lets Qt drop rows already passed instead of keeping them. The statement is the
    // reader's own, so both timings cover the same rows.
    q.setForwardOnly(true);
    q.exec(ws::MeterStateReader::rowsStatement());
    const int columns = q.record().count();
    qint64 n = 0;
    // sink counts the non-null values and cannot be negative, so the (sink < 0) below adds 0 to
    // the row count; using it there keeps the column reads from being dropped as dead work.
    double sink = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++n;
    }
    *rows = n + (sink < 0);
    return t.nsecsElapsed();
}

// What the start-up and every monitoring pass do: read, order, fill, evaluate.
qint64 fillStates(QSqlDatabase &db, const ws::ControlMaskArray &masks, std::vector<ws::MeterState> &set,
                  int *alarms)
{
    QElapsedTimer t;
    t.start();
    // A fresh vector per call puts its allocation inside the timed span, while set belongs to the
    // caller and keeps its memory between runs. set is brought to one state per row before
    // FillMeterStates gets both.
    std::vector<ws::MeterSourceRow> rows;
    ws::MeterStateReader(db).readRows(rows);
    set.resize(rows.size());
    *alarms = ws::FillMeterStates(set, rows, masks, ws::AlarmSettings{}, false);
    return t.nsecsElapsed();
}

double median(const std::vector<qint64> &nanoseconds)
{
    return bench::median(nanoseconds) / 1e6;  // in ms
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 15;
    QTemporaryDir dir;
    QString path = args.size() > 3 ? args[3] : dir.filePath("bench.db");

    // A named file that exists is measured as it is, and count has no effect; one that does not
    // exist is created, filled and kept, unlike the one in the temporary folder.
    if (!QFileInfo::exists(path)) {
        if (!dispatcherdb::create(path).ok || !dispatcherdb::open(path, kConnection).ok)
            return 1;
        {
            // The inner scope ends this handle before the connection is closed: Qt expects no copy
            // of a connection to be in use when it is removed.
            QSqlDatabase db = QSqlDatabase::database(kConnection, false);
            if (!fill(db, count))
                return 1;
        }
        dispatcherdb::close(kConnection);
    }
    if (!dispatcherdb::open(path, kConnection).ok)
        return 1;
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);

    std::vector<int> keys;
    ws::MeterStateReader(db).readObjectKeys(keys);
    const ws::ControlMaskArray masks = ws::masksForRows(keys, {});
    std::vector<ws::MeterState> set;
    std::vector<qint64> plain, filled;
    qint64 rows = 0;
    int alarms = 0;
    plainRead(db, &rows);   // warm the page cache once
    for (int r = 0; r < runs; ++r) {
        // The two reads take turns, so a change in machine load falls on both medians alike.
        plain.push_back(plainRead(db, &rows));
        filled.push_back(fillStates(db, masks, set, &alarms));
    }
    const double p = median(plain);
    const double f = median(filled);
    std::printf("heat systems: %lld (%d runs, medians)\n", rows, runs);
    std::printf("plain SELECT of the joined rows: %8.2f ms\n", p);
    std::printf("state records with alarm check:  %8.2f ms   (%d in alarm)\n", f, alarms);
    std::printf("ratio: %.2f\n", f / p);
    // db lives until the end of main, so it is emptied by hand here, for the same reason as the
    // inner scope above.
    db = QSqlDatabase();
    dispatcherdb::close(kConnection);
    return 0;
}
