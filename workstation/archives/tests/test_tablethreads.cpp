// The record tables of a 'B' dump written side by side, and the numbers of large
// tables formatted on helper threads: the same files, paths, base names and result
// as one table after another on the decoding's own thread, also when a table cannot
// be written.
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/testsupport/threadcheckedprogress.h"

#include <QDirIterator>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace archives;
using archives::testing::TestDump;
using archives::testing::ThreadCheckedProgress;
using archives::testing::TestRecord;

namespace {

// Four heat systems over New Year: hourly records of 30 December to 2 January with
// a gap and a repeated hour, daily records of the same days, a monthly and a yearly
// record.
TestDump newYearDump()
{
    TestDump dump;
    dump.schemes(23, 24, 16, 0);
    auto record = [](const QDateTime &end, int hour, double step) {
        TestRecord r(end.date().day(), end.date().month(), end.date().year() % 100, hour);
        r.setFloat(24, 0.0f);
        for (int s = 0; s < 4; ++s) {
            const float base = float(step * (s + 1));
            r.setSystemFloat(s, 57, base * 0.05f).setSystemFloat(s, 36, base * 2.0f).setSystemFloat(s, 40, base * 1.9f);
            r.setSystemFloat(s, 97, 70.0f + s + float(step) * 0.01f).setSystemFloat(s, 101, 50.0f - s);
            r.setSystemFloat(s, 65, float(step)).setSystemFloat(s, 69, 0.0f);
        }
        return r;
    };
    const QDateTime start(QDate(2020, 12, 30), QTime(0, 0), Qt::UTC);
    for (int h = 1; h <= 96; ++h) {
        if (h == 30)
            continue;   // a missing hour
        const QDateTime t = start.addSecs(3600LL * (h - 1));
        dump.addRecord(0, record(t, t.time().hour() + 1, h));
        if (h == 50)
            dump.addRecord(0, record(t, t.time().hour() + 1, h));   // the same hour again
    }
    for (int d = 0; d < 4; ++d)
        dump.addRecord(1, record(start.addDays(d), 24, 24.0 * (d + 1)));
    dump.addRecord(2, record(start, 24, 720.0));
    dump.addRecord(3, record(start, 24, 8760.0));
    return dump;
}

// A quarter of hourly records and its daily records: tables of many buffers.
TestDump quarterDump(TestDump dump)
{
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    for (int h = 1; h <= 90 * 24; ++h) {
        const QDateTime t = start.addSecs(3600LL * (h - 1));
        dump.addRecord(0, archives::testing::growingRecord(t, t.time().hour() + 1, h));
    }
    for (int d = 0; d < 90; ++d)
        dump.addRecord(1, archives::testing::growingRecord(start.addDays(d), 24, 24.0 * (d + 1)));
    return dump;
}

// Every file below the output folder, by its path there, with its bytes.
std::map<QString, QByteArray> filesBelow(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = DecodeFixture::fileBytes(path);
    }
    return files;
}

struct Outcome {
    DecodeResult result;
    std::map<QString, QByteArray> files;
    QStringList paths;      // the entered table paths, below the output folder
    QStringList baseNames;
};

// Every file `dump` decodes into with `threads`.
std::map<QString, QByteArray> decodedFiles(const TestDump &dump, int threads)
{
    DecodeFixture fx;
    fx.context.tableThreads = threads;
    const DecodeResult r = fx.decode(dump);
    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    return filesBelow(fx.outDir());
}

// Decodes the dump with `threads`, a folder standing in the place of the table of
// (kind, system) when `blocked` gives one.
Outcome decodeWith(int threads, std::optional<std::pair<int, int>> blocked = {})
{
    DecodeFixture fx;
    fx.context.tableThreads = threads;
    const QString folder = fx.outDir() + QStringLiteral("/Дравел12345/");
    if (blocked) {
        const int index = recordTableIndex(blocked->first, blocked->second);
        EXPECT_TRUE(QDir().mkpath(
            folder + ArchiveTableFileName(QStringLiteral("Дравел"), QStringLiteral("12345"), index, fx.tables)));
    }
    Outcome o;
    o.result = fx.decode(newYearDump());
    o.result.reason.replace(fx.outDir(), QStringLiteral("<out>"));
    o.files = filesBelow(fx.outDir());
    for (const QString &p : fx.tables.ArchiveTablePaths)
        o.paths << QString(p).replace(fx.outDir(), QStringLiteral("<out>"));
    for (const QString &n : fx.state.TableBaseNames)
        o.baseNames << n;
    EXPECT_FALSE(fx.state.DecodingRunning);
    return o;
}

} // namespace

TEST(TableThreads, SideBySideWritesWhatOneAfterAnotherWrites)
{
    const Outcome one = decodeWith(1);
    ASSERT_TRUE(one.result.ok()) << one.result.reason.toStdString();
    EXPECT_EQ(one.files.size(), size_t(18));
    // The hourly table of heat system 2 holds all 96 hours and the four totals.
    const QByteArray hourly2 = one.files.at(QStringLiteral("Дравел12345/Дравел123452Часовая.txt"));
    EXPECT_EQ(tableDataLines(hourly2).size(), 96 + 4);
    for (int threads : {0, 2, 4, 16}) {
        SCOPED_TRACE(threads);
        const Outcome many = decodeWith(threads);
        ASSERT_TRUE(many.result.ok()) << many.result.reason.toStdString();
        EXPECT_TRUE(many.files == one.files);
        EXPECT_EQ(many.paths, one.paths);
        EXPECT_EQ(many.baseNames, one.baseNames);
    }
}

TEST(TableThreads, NumbersFormattedOnHelperThreadsGiveTheSameTables)
{
    TestDump sa94;
    sa94.model('A', 0).schemes(16).headerByte(30, 2).headerByte(31, 1);
    const struct {
        const char *family;
        TestDump dump;
    } cases[] = {
        {"B", quarterDump(TestDump().schemes(23, 24, 16, 0))},
        {"KM-5", quarterDump(TestDump().magic("KM-5  ").model('1').configLength(896).dataOffset(896).schemes(23))},
        {"SA-94", quarterDump(sa94)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        const std::map<QString, QByteArray> one = decodedFiles(c.dump, 1);
        // The hourly table of heat system 1 takes more buffers of rows than there are
        // helper threads, so each thread formats several.
        const auto hourly = std::find_if(one.begin(), one.end(),
                                         [](const auto &f) { return f.first.endsWith(QStringLiteral("1Часовая.txt")); });
        ASSERT_NE(hourly, one.end());
        EXPECT_GT(hourly->second.size(), 4 << 17);
        for (int threads : {0, 2, 8}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(decodedFiles(c.dump, threads) == one);
        }
    }
}


// The tables written side by side count their records in batches: the gauge still
// comes to every record, moved from the caller's thread only.
TEST(TableThreads, SideBySideTablesMoveTheGaugeOverEveryRecord)
{
    for (int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        DecodeFixture fx;
        ThreadCheckedProgress gauge;
        fx.context.progress = &gauge;
        fx.context.tableThreads = threads;
        ASSERT_TRUE(fx.decode(quarterDump(TestDump().schemes(23, 24, 16, 0))).ok());
        EXPECT_FALSE(gauge.otherThread);
        // Four heat systems, each walking 2160 hours and 90 days.
        const qint64 records = 4 * (90 * 24 + 90);
        EXPECT_EQ(gauge.stepsOf(records), records);
    }
}
