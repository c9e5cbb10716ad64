// merge_dumps [runs] [folder]: writes two dumps of one meter of about 100 MB each
// (hourly records, newest first; the older dump's newer half overlaps the newer
// dump) and times merging them (ws::MergeArchiveDumps) against the floor: both
// dumps read and their bytes written into one file, synced and renamed as every
// file is. Prints both medians and their ratio. The files go into a temporary
// folder below `folder` (default: the system's).
#include "bench/support/benchsupport.h"
#include "platform/replacingfile.h"
#include "workstation/archives/dumpmerge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRecordSize = 512;
constexpr int kHeaderAndConfig = 992;
constexpr qint64 kRecords = 200000;   // 100 MB of records per dump

void putU32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// A dump of meter 12345 whose hourly section holds `records` hours ending at `newest`,
// newest first, with a few events.
QByteArray buildDump(const QDateTime &newest, qint64 records)
{
    QByteArray bytes(kHeaderAndConfig, '\0');
    bytes.replace(0, 7, "DRAVL B");
    bytes[8] = 0x45;
    bytes[9] = 0x23;
    bytes[10] = 0x01;
    putU32(bytes, 20, 0);
    bytes[22] = char(992 & 0xFF);
    bytes[23] = char(992 >> 8);
    bytes.reserve(int(kHeaderAndConfig + records * kRecordSize + 64));
    putU32(bytes, 32, kHeaderAndConfig);
    putU32(bytes, 36, quint32(records));
    QByteArray record(kRecordSize, '\x11');
    for (qint64 r = 0; r < records; ++r) {
        const QDateTime t = newest.addSecs(-3600 * r);
        record[0] = char(t.date().day());
        record[1] = char(t.date().month());
        record[2] = char(t.date().year() - 2000);
        record[3] = char(t.time().hour() + 1);
        record[4] = 0;
        record[5] = 0;
        bytes += record;
    }
    const quint32 end = quint32(bytes.size());
    for (int k = 1; k < 4; ++k) {
        putU32(bytes, 32 + 8 * k, end);
        putU32(bytes, 36 + 8 * k, 0);
    }
    putU32(bytes, 64, end);
    putU32(bytes, 68, 0);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::exit(1);
}

qint64 mergeOnce(const QString &older, const QString &newer, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    const ws::MergeOutcome r = ws::MergeArchiveDumps({older, newer}, false, [](const QString &) {}, out);
    const qint64 ns = timer.nsecsElapsed();
    if (!r.written)
        std::exit(1);
    return ns;
}

qint64 copyOnce(const QString &older, const QString &newer, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    // Written the one way every file of the system is (temporary, synced, renamed),
    // as the merge writes its own, so the floor holds the same disk wait.
    platform::ReplacingFile target(out);
    if (!target.open())
        std::exit(1);
    for (const QString &path : {older, newer}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            std::exit(1);
        if (!target.write(f.readAll()))
            std::exit(1);
    }
    if (!target.commit())
        std::exit(1);
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString below = argc > 2 && argv[2][0] ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir dir(below + QStringLiteral("/merge_dumps-XXXXXX"));
    const QDateTime newest(QDate(2026, 1, 1), QTime(23, 0), Qt::UTC);
    const QString older = dir.filePath(QStringLiteral("a.dvz")), newer = dir.filePath(QStringLiteral("b.dvz"));
    writeFile(older, buildDump(newest.addSecs(-3600 * kRecords / 2), kRecords));
    writeFile(newer, buildDump(newest, kRecords));
    std::vector<qint64> merge, copy;
    for (int i = 0; i < runs; ++i) {
        merge.push_back(mergeOnce(older, newer, dir.filePath(QStringLiteral("merged.dvz"))));
        copy.push_back(copyOnce(older, newer, dir.filePath(QStringLiteral("copy.dvz"))));
    }
    const double mergeMs = bench::median(merge) / 1e6, copyMs = bench::median(copy) / 1e6;
    std::printf("merge_dumps: two dumps of %lld bytes, merged into %lld bytes\n",
                static_cast<long long>(QFileInfo(older).size()),
                static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("merged.dvz"))).size()));
    std::printf("merge: %.1f ms (median of %d)\n", mergeMs, runs);
    std::printf("copy:  %.1f ms (median of %d)\n", copyMs, runs);
    std::printf("ratio: %.2f\n", copyMs > 0 ? mergeMs / copyMs : 0.0);
    return 0;
}
