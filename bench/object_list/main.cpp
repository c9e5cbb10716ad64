// The object list's build and value refresh for many heat systems, against the bare
// work inside it: the value texts of every record formatted into a plain array.
//
//   bench_object_list [heat systems = 10000] [runs = 15]
#include "bench/support/benchsupport.h"
#include "workstation/core/gridcaptions.h"
#include "workstation/core/meterstate.h"
#include "workstation/core/workstationsettings.h"
#include "workstation/views/objectlist.h"
#include "workstation/views/objectlistvalues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

namespace {

// Heat systems over 300 streets, two per meter, in 12 groups, values and limits set,
// a few switched off or silent, some out of their limits.
std::vector<ws::MeterState> makeRecords(int count)
{
    QRandomGenerator rng(20240115);
    std::vector<ws::MeterState> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ws::MeterState &r = records[size_t(i)];
        r.RowIndex = i;
        // Forty records in a row share a street, so 10,000 make 250 streets. House numbers run
        // from 1 to 20 with two records each: records 38 and 39 are house 20, and record 40 starts
        // the next street at house 1.
        r.Street = QStringLiteral("Улица %1").arg(i / 40);
        r.House = QString::number(1 + (i / 2) % 20);
        r.Number = 10000 + i / 2;
        r.Nk = QString::number(i % 2);
        // The group follows the street, so a street never spans two groups; street 12 is back in
        // group 0.
        r.Group = QStringLiteral("Группа %1").arg((i / 40) % 12);
        r.Subscriber = QStringLiteral("Абонент %1").arg(i / 2);
        r.DeviceTypeName = i % 3 ? QStringLiteral("Дравел") : QStringLiteral("КМ-5");
        r.SystemTypeName = QStringLiteral("ЦО");
        r.SchemeCode = QStringLiteral("М[3зв]");
        // This and the next two patterns can meet: record 0 has the error text, is switched off
        // and does not answer.
        r.StateText = i % 50 == 0 ? QStringLiteral("ОШИБКА") : QStringLiteral("Норма");
        r.SwitchedOff = i % 97 == 0;
        r.NoAnswer = i % 89 == 0;
        r.HeatCounted = true;
        r.FlowCount = 3, r.TempCount = 4, r.PressCount = 3;
        // W runs from 0 to 9.99 against an upper limit of 8, so about a fifth of the records are
        // over it.
        r.W = float(rng.bounded(1000)) / 100, r.Wmin = 0, r.Wmax = 8;
        r.Q = float(rng.bounded(100000)) / 10;
        for (size_t k = 0; k < 4; ++k) {
            // Readings pass their limits on both sides: G runs from 0 to 29.99 with limits 1 and
            // 25, t from 0 to 99.99 with 20 and 95.
            r.G[k] = float(rng.bounded(3000)) / 100, r.Gm[k] = r.G[k] * 0.98f, r.Gmin[k] = 1, r.Gmax[k] = 25;
            r.t[k] = float(rng.bounded(10000)) / 100, r.tmin[k] = 20, r.tmax[k] = 95;
            r.P[k] = float(rng.bounded(1000)) / 100, r.Pmin[k] = 1, r.Pmax[k] = 9;
            r.M[k] = float(rng.bounded(1000000)) / 100, r.V[k] = r.M[k] * 1.02f;
        }
    }
    return records;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
    const std::vector<ws::MeterState> records = makeRecords(count);

    ws::TableSection table;
    table.SlctCol = 6;   // by meter number: one pass per number
    // The list, its headers and its filters are set up once, outside the timing; the runs repeat
    // the build and the value refresh.
    ws::ObjectList list(records, table);
    list.setCaptions(ws::objectListHeaders(false, true));
    list.setColumnCount(ws::kObjectListColumns);
    list.FillFilterCombos(false, {}, {});

    std::vector<qint64> listTimes, plainTimes;
    // Text c of record i sits at i * 19 + c, so text 3 of record 2 goes to 41. With more than 19
    // texts per record the rows would overlap and the last one would run past the end.
    std::vector<QString> plain(size_t(count) * 19);
    ws::ValueColumnTexts texts;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        list.BuildObjectList(1, false);
        list.RefreshObjectListValues(false, true);
        listTimes.push_back(t.nsecsElapsed());

        t.restart();
        for (int i = 0; i < count; ++i) {
            // The flags are the same false, true as in the refresh above; change them together, or
            // the two times no longer cover the same texts.
            ws::objectListValueTexts(records[size_t(i)], false, true, texts);
            for (size_t c = 0; c < texts.size(); ++c)
                plain[size_t(i) * 19 + c] = texts[c];
        }
        plainTimes.push_back(t.nsecsElapsed());
    }
    const double listMs = bench::median(listTimes) / 1e6;
    const double plainMs = bench::median(plainTimes) / 1e6;
    std::printf("heat systems: %d, rows: %d, runs: %d\n", count, list.grid.rowCount() - 1, runs);
    std::printf("build + value refresh: %.2f ms (median)\n", listMs);
    std::printf("value texts into a plain array: %.2f ms (median)\n", plainMs);
    // A zero median prints 0.00 instead of dividing by zero.
    std::printf("ratio: %.2f\n", plainMs > 0 ? listMs / plainMs : 0.0);
    return 0;
}
