// The record tables of a 'B' dump written side by side: the same files, paths, base
// names and result as one table after another, also when a table cannot be written.
#include "decodefixture.h"

#include "workstation/archives/archivetablefile.h"

#include <QDirIterator>
#include <map>

using namespace archives;
using archives::testing::TestDump;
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

TEST(TableThreads, ATableThatCannotBeWrittenEndsTheDecodingAsOneAfterAnother)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {0, 3}, {3, 3}};
    for (const auto &blocked : cases) {
        SCOPED_TRACE(blocked.first * 10 + blocked.second);
        const Outcome one = decodeWith(1, blocked);
        EXPECT_EQ(one.result.code, DecodeFailed);
        const int failed = recordTableIndex(blocked.first, blocked.second);
        EXPECT_TRUE(one.result.reason.contains(one.paths[failed])) << one.result.reason.toStdString();
        // Tables after the failing one are neither entered nor written.
        for (int kind = 0; kind < ArchiveKinds; ++kind) {
            for (int s = 0; s < HeatSystems; ++s) {
                const bool after = kind * HeatSystems + s > blocked.first * HeatSystems + blocked.second;
                EXPECT_EQ(one.paths[recordTableIndex(kind, s)].isEmpty(), after) << kind << ' ' << s;
            }
        }
        for (int threads : {0, 4}) {
            SCOPED_TRACE(threads);
            const Outcome many = decodeWith(threads, blocked);
            EXPECT_EQ(many.result.code, one.result.code);
            EXPECT_EQ(many.result.reason, one.result.reason);
            EXPECT_TRUE(many.files == one.files);
            EXPECT_EQ(many.paths, one.paths);
            EXPECT_EQ(many.baseNames, one.baseNames);
        }
    }
}
