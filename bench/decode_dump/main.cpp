// decode_dump [runs] [folder] [dump]: builds a 'B' dump with a year of hourly records (8760) for
// four heat systems, a year of daily records, 12 monthly, 1 yearly record and 2000 events, decodes
// it into a temporary folder, then times the floor: every section read as often as the decoder
// walks it (once per heat system) and the decoder's bytes written into as many files, each synced
// and renamed as every file is. Prints both medians and their ratio. Then the same for a KM-5 dump
// of one heat system, whose tables walk every section twice (the running-total pass and the rows),
// and for an SA-94 dump (model letter "A", heat system 1 only, each section walked once) with a
// year of hourly records. With a folder ("" for none), the dumps and tables are kept there, to
// compare the tables of two builds (DECODE_DUMP_ONLY set: the floor is not timed, for a
// profiler). A third argument (B, KM-5 or SA-94) times that dump alone. The
// decoder runs on the calling thread; pin the command to one core (taskset -c 0) to see one core's
// work against the floor. It decodes as the workstation's decoder does: each decoding's record
// tables kept as typed rows for the reports, in the decoder's tables of the decoding before.
#include "bench/support/benchsupport.h"
#include "platform/replacingfile.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodedtables.h"
#include "workstation/archives/decodestate.h"
#include "workstation/archives/testsupport/fakeschemes.h"
#include "workstation/archives/testsupport/testdump.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using archives::testing::TestDump;
using archives::testing::TestEvent;
using archives::testing::TestRecord;
using archives::testing::growingRecord;

// An SA-94 dump with its configuration: a year of hourly records, a year of daily
// ones, 12 monthly, 1 yearly, stored oldest first.
QByteArray buildSa94Dump()
{
    TestDump dump;
    dump.model('A', 0).schemes(16).headerByte(30, 2).headerByte(31, 1);
    const char code[] = "M101-03";
    for (int i = 0; code[i]; ++i)
        dump.headerByte(240 + i, uint8_t(code[i]));
    dump.configByte(256 + 36, 2).configByte(256 + 37, 5).configByte(256 + 38, 4);
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    auto add = [&dump](int section, std::vector<TestRecord> records) {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            dump.addRecord(section, *it);
    };
    std::vector<TestRecord> hours, days, months;
    for (int h = 1; h <= 8760; ++h) {
        const QDateTime t = start.addSecs(3600LL * (h - 1));
        hours.push_back(growingRecord(t, t.time().hour() + 1, h));
    }
    for (int d = 0; d < 365; ++d)
        days.push_back(growingRecord(start.addDays(d), 24, 24.0 * (d + 1)));
    for (int m = 0; m < 12; ++m)
        months.push_back(growingRecord(start.addMonths(m), 24, 720.0 * (m + 1)));
    add(0, hours);
    add(1, days);
    add(2, months);
    add(3, {growingRecord(start, 24, 8760.0)});
    return dump.build();
}

QByteArray buildDump(bool km5)
{
    TestDump dump = archives::testing::generatedYear(km5);
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    for (int e = 0; e < 2000; ++e) {
        const QDateTime t = start.addSecs(e * 3600LL * 4);
        dump.addEvent(TestEvent(t.date().day(), t.date().month(), t.date().year() % 100, t.time().hour(), 0, 0,
                                e % 8, (e % 2 ? 0x80 : 0) | 16));
    }
    return dump.build();
}

struct Output {
    int files = 0;
    qint64 bytes = 0;
};

Output outputOf(const QString &folder)
{
    Output o;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++o.files;
        o.bytes += it.fileInfo().size();
    }
    return o;
}

qint64 decodeOnce(const QString &dumpPath, const QString &out, archives::DecodedTables &decoded)
{
    ws::GlobalTables tables;
    ws::InitMainTables(tables);
    archives::testing::FakeSchemes schemes;
    archives::ArchiveDecodeState state;
    archives::ArchiveDecodeContext context(tables, schemes);
    context.ProgramVersionText = QStringLiteral("bench");
    // As the workstation decodes: the record tables kept as typed rows too.
    context.decoded = &decoded;
    QElapsedTimer timer;
    timer.start();
    const archives::DecodeResult r = archives::ConvertArchiveDump(state, context, dumpPath, out);
    const qint64 ns = timer.nsecsElapsed();
    if (!r.ok()) {
        std::fprintf(stderr, "decode failed: %s\n", qPrintable(r.reason));
        std::exit(1);
    }
    return ns;
}

qint64 floorOnce(const QString &dumpPath, const QString &out, const Output &o, int walksPerSection)
{
    QElapsedTimer timer;
    timer.start();
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray header = dump.read(256);
    qint64 checksum = 0;
    for (int k = 0; k < 5; ++k) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(header.constData()) + 32 + 8 * k;
        const qint64 offset = p[0] | (p[1] << 8) | (p[2] << 16) | (qint64(p[3]) << 24);
        const qint64 count = p[4] | (p[5] << 8) | (p[6] << 16) | (qint64(p[7]) << 24);
        const int walks = k < 4 ? walksPerSection : 1;
        for (int w = 0; w < walks; ++w) {
            dump.seek(offset);
            const QByteArray bytes = dump.read(count * (k < 4 ? 512 : 8));
            checksum += bytes.size() ? bytes[bytes.size() / 2] : 0;
        }
    }
    QDir().mkpath(out);
    // Each file written the one way every file of the system must be: synced, then put
    // in place, so the floor holds the disk's wait the decoder cannot avoid either.
    const QByteArray chunk(int(o.bytes / o.files), 'x');
    for (int f = 0; f < o.files; ++f) {
        platform::ReplacingFile file(out + QStringLiteral("/floor%1.txt").arg(f));
        if (!file.open() || !file.write(chunk) || !file.commit())
            std::exit(1);
    }
    const qint64 ns = timer.nsecsElapsed();
    return checksum == -1 ? 0 : ns;
}

struct Timing {
    double decodeMs = 0, floorMs = 0;
    Output output;
};

// Set by DECODE_DUMP_ONLY: the floor is not timed, so a profiler sees the decoder alone.
bool decodeOnly = false;

Timing timeDump(QTemporaryDir &dir, const QString &name, const QByteArray &bytes, int walksPerSection, int runs)
{
    const QString dumpPath = dir.filePath(name);
    QFile f(dumpPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::exit(1);
    f.close();
    std::vector<qint64> decode, floor;
    Timing t;
    archives::DecodedTables decoded;   // the decoder's, as the workstation keeps one
    for (int i = 0; i < runs; ++i) {
        const QString out = dir.filePath(name + QStringLiteral(".out%1").arg(i));
        decode.push_back(decodeOnce(dumpPath, out, decoded));
        t.output = outputOf(out);
        if (decodeOnly)
            continue;
        floor.push_back(floorOnce(dumpPath, dir.filePath(name + QStringLiteral(".floor%1").arg(i)), t.output,
                                  walksPerSection));
    }
    t.decodeMs = bench::median(decode) / 1e6;
    t.floorMs = bench::median(floor) / 1e6;
    return t;
}

void print(const char *what, const Timing &t, int runs)
{
    std::printf("%s: %d tables, %lld bytes written\n", what, t.output.files, static_cast<long long>(t.output.bytes));
    std::printf("decoder: %.1f ms (median of %d)\n", t.decodeMs, runs);
    std::printf("floor:   %.1f ms (median of %d)\n", t.floorMs, runs);
    std::printf("ratio:   %.2f\n", t.floorMs > 0 ? t.decodeMs / t.floorMs : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    decodeOnly = qEnvironmentVariableIsSet("DECODE_DUMP_ONLY");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool keep = argc > 2 && argv[2][0] != 0;
    QTemporaryDir dir(keep ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/decode_dump-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/decode_dump-XXXXXX"));
    if (keep) {
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    if (only.isEmpty() || only == "B")
        print("decode_dump", timeDump(dir, QStringLiteral("12345.dvz"), buildDump(false), 4, runs), runs);
    if (only.isEmpty() || only == "KM-5")
        print("decode_dump KM-5", timeDump(dir, QStringLiteral("12345.km5"), buildDump(true), 2, runs), runs);
    if (only.isEmpty() || only == "SA-94")
        print("decode_dump SA-94", timeDump(dir, QStringLiteral("sa94.dvz"), buildSa94Dump(), 1, runs), runs);
    return 0;
}
