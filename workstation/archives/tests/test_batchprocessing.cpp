// Batch processing: the default period, and the walk over a folder tree with a
// decoder and a printer that answer as the test says.
#include "workstation/archives/batchprocessing.h"
#include "workstation/core/globaltables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

// The default is the last full period before today. With day 25, 10 March still lies inside the
// period from 25 February, so the one before is taken; on 28 March that period is complete. Days 0
// and 1 both give the previous calendar month.
TEST(BatchPeriod, DefaultPeriodsAndMonthEdges)
{
    const struct {
        QDate today;
        int day;
        QDate from, to;
    } cases[] = {
        {QDate(2024, 3, 10), 25, QDate(2024, 1, 25), QDate(2024, 2, 24)},
        {QDate(2024, 3, 28), 25, QDate(2024, 2, 25), QDate(2024, 3, 24)},
        {QDate(2024, 3, 10), 0, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2024, 3, 10), 1, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        // Day 31 in February: its last day.
        {QDate(2024, 4, 10), 31, QDate(2024, 2, 29), QDate(2024, 3, 28)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString().toStdString() + " day " + std::to_string(c.day));
        const auto period = DefaultBatchPeriod(c.today, c.day);
        EXPECT_EQ(period.first, c.from);
        EXPECT_EQ(period.second, c.to);
    }
    // Each day of a leap February leads to the same last day, the edge itself included.
    for (int d = 1; d <= 29; ++d)
        EXPECT_EQ(MonthEdgeDate(false, QDate(2024, 2, d)), QDate(2024, 2, 29));
    EXPECT_EQ(MonthEdgeDate(true, QDate(2023, 12, 31)), QDate(2023, 12, 1));
    EXPECT_EQ(MonthEdgeDate(false, QDate(2023, 2, 3)), QDate(2023, 2, 28));
}

namespace {

// Real files in a temporary folder, with decoding and printing replaced by callbacks that note
// their calls and return the codes a test has set.
struct BatchWalkTest : ::testing::Test {
    QTemporaryDir dir;
    BatchState state;
    QStringList log, decoded, shown;
    QMap<QString, int> convertResults;   // by file name; 0 by default
    int printResult = 0;
    int prints = 0;

    QString touch(const QString &relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The log shows paths with native separators, so the returned path can be compared with it
        // directly. The file stays empty, as the fake decoder never opens it.
        return QDir::toNativeSeparators(path);
    }
    // The callbacks capture the fixture, so the steps must not be used after the test that made
    // them.
    BatchSteps steps()
    {
        BatchSteps s;
        s.convert = [this](const QString &dump, const QString &out) {
            decoded << QFileInfo(dump).fileName() + " -> " + QDir(dir.path()).relativeFilePath(out);
            return convertResults.value(QFileInfo(dump).fileName(), 0);
        };
        s.print = [this] {
            ++prints;
            return printResult;
        };
        s.current = [this](const QString &p) { shown << p; };
        s.log = [this](const QString &line) { log << line; };
        // The result texts come from the program's own table, so the reasons expected in the log
        // are the ones a user would read.
        GlobalTables t;
        InitMainTables(t);
        s.resultTexts = t.ResultMessages;
        return s;
    }
    // A folder without write permission would keep QTemporaryDir from deleting the dump inside it.
    void TearDown() override { QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
};

// The order in which a folder lists its files is not fixed, so logs of several dumps are compared
// sorted.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

TEST_F(BatchWalkTest, ConvertsEveryDumpOfTheTreeAndLogsEach)
{
    const QString a = touch("a.dvz"), b = touch("B.DVZ"), bad = touch("bad.dvz"), d = touch("sub/d.dvz"),
                  e = touch("ro/e.dvz");
    // These names contain the extension without ending in it and must be passed over, as must a
    // folder that is itself called folder.dvz.
    touch("c.dvz.bak");
    touch("notes.txt");
    touch("sub/deeper/x.dvz.old");
    QDir().mkpath(dir.filePath("folder.dvz"));
    // A link back to the top folder. Following it would count the same dumps again, so the five
    // files expected below also prove that it is not followed.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("sub/loop")));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
    // Any code but 0 is an error. It still counts as a processed file, hence 5 files and 1 error.
    convertResults["bad.dvz"] = 5;
    BatchWalk(state, steps(), true).ConvertDumpFolder(dir.path(), dir.filePath("out"));
    EXPECT_EQ(sorted(log), sorted({a + " Ok", b + " Ok", bad + " Error", d + " Ok", e + " Ok"}));
    EXPECT_EQ(sorted(shown), sorted({a, b, bad, d, e}));
    EXPECT_EQ(decoded.filter(" -> out").size(), 5);
    EXPECT_EQ(state.filesProcessed, 5);
    EXPECT_EQ(state.errors, 1);
    EXPECT_EQ(BatchSummaryLine(state), QStringLiteral("===== Обработано файлов: 5       Ошибок: 1 ====="));

    // Without subfolders: the top folder's dumps only.
    BatchState top;
    log.clear();
    BatchWalk(top, steps(), false).ConvertDumpFolder(dir.path(), dir.filePath("out"));
    EXPECT_EQ(sorted(log), sorted({a + " Ok", b + " Ok", bad + " Error"}));
    EXPECT_EQ(top.filesProcessed, 3);
}

TEST_F(BatchWalkTest, CancelAfterTheFirstDumpStartsNoOther)
{
    touch("a.dvz");
    touch("b.dvz");
    touch("c.dvz");
    BatchSteps s = steps();
    const auto convert = s.convert;
    s.convert = [&](const QString &dump, const QString &out) {
        // The cancel comes before the decoding returns. The dump under way is still finished,
        // logged and counted, and the walk checks for the cancel before it takes the next.
        state.progress.cancel();   // "Отмена" pressed while the first dump decodes
        return convert(dump, out);
    };
    BatchWalk(state, s, true).ConvertDumpFolder(dir.path(), dir.filePath("out"));
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(log.value(0).endsWith(" Ok"));
    EXPECT_EQ(state.filesProcessed, 1);
}

TEST_F(BatchWalkTest, PrintingLogsTheReasonOfAFailure)
{
    const QString ok = touch("1.dvz"), unreadable = touch("2.dvz");
    convertResults["2.dvz"] = 5;
    BatchWalk(state, steps(), false).PrintDumpFolder(dir.path(), dir.filePath("Temp"));
    // Unlike the conversion, printing adds a line with the reason after the "Error" line.
    EXPECT_EQ(sorted(log), sorted({ok + " Ok", unreadable + " Error", "Ошибка открытия файла"}));
    // Two dumps but one print: a dump that could not be decoded never gets to the printer.
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(decoded.filter(" -> Temp").size(), 2);

    // The statements cancelled: the dump counts as an error with that reason.
    BatchState again;
    log.clear();
    convertResults.clear();
    printResult = 4;
    touch("1.dvz");
    // With a single dump left the log needs no sorting, so the order can be checked too: the
    // dump's line first, then its reason.
    QFile::remove(dir.filePath("2.dvz"));
    BatchWalk(again, steps(), false).PrintDumpFolder(dir.path(), dir.filePath("Temp"));
    EXPECT_EQ(log, (QStringList{ok + " Error", "Отменено пользователем"}));
    EXPECT_EQ(again.errors, 1);

    // No printer: an error with that reason, never "Ok".
    BatchState noPrinter;
    log.clear();
    printResult = 6;
    BatchWalk(noPrinter, steps(), false).PrintDumpFolder(dir.path(), dir.filePath("Temp"));
    EXPECT_EQ(log, (QStringList{ok + " Error", "Печать невозможна: принтер не найден"}));
    EXPECT_EQ(noPrinter.errors, 1);
}
