// Buffers of rows with deferred numbers formatted and written on helper threads: the
// texts reach the file in the order the buffers went, one write at a time, and a
// failure ends the writing with nothing after it written.
#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/rowexpansion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

using namespace archives;

namespace {

std::string text(const TableText &t) { return std::string(t.data(), t.size()); }

// Buffer b: a tag, then b % 13 * 40 + 1 rows of numbers, so buffers take unequal time
// to format and to write.
void fillBuffer(int b, TableText &out)
{
    const std::string tag = "#" + std::to_string(b) + ";";
    out.put(tag.data(), tag.size());
    for (int row = 0; row <= b % 13 * 40; ++row) {
        AppendDecimals(out, b + row * 0.37, 2);
        out.put(';');
        AppendFixed(out, -row / 7.0, 7, 3);
        out.put('\n');
    }
}

std::string expectedBuffers(int upTo)
{
    std::string all;
    for (int b = 0; b < upTo; ++b) {
        TableText t;
        fillBuffer(b, t);
        all += text(t);
    }
    return all;
}

// The writes a RowExpansion makes, with a check that no two overlap. Buffers whose
// number is a multiple of 5 are written slowly (the writer counts a while), so the
// helpers finish later buffers first.
struct Recorder {
    std::string written;
    int writes = 0;
    int failAt = -1;             // the write that throws
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    RowExpansion::Write write()
    {
        return [this](const TableText &t) {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            if (writes % 5 == 0)
                for (volatile int i = 0; i < 20000; i = i + 1) {
                }
            const int at = writes++;
            inside.fetch_sub(1);
            if (at == failAt)
                throw std::runtime_error("disk gone");
            written += text(t);
        };
    }
};

} // namespace

TEST(RowExpansion, BuffersAreWrittenInOrderOneAtATime)
{
    constexpr int kBuffers = 120;
    for (int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        Recorder recorder;
        {
            RowExpansion expansion(threads, recorder.write());
            ASSERT_TRUE(expansion.running());
            TableText rows;
            rows.setDeferring(true);
            for (int b = 0; b < kBuffers; ++b) {
                fillBuffer(b, rows);
                expansion.submit(rows);
                EXPECT_EQ(rows.size(), size_t(0));
                EXPECT_TRUE(rows.deferring());
            }
            expansion.drain();
            EXPECT_EQ(recorder.writes, kBuffers);
        }
        EXPECT_FALSE(recorder.overlapped.load());
        EXPECT_TRUE(recorder.written == expectedBuffers(kBuffers));
    }
}

TEST(RowExpansion, AFailedWriteIsRethrownAndNothingAfterItIsWritten)
{
    for (int failAt : {0, 3, 17}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(failAt * 10 + threads);
            Recorder recorder;
            recorder.failAt = failAt;
            RowExpansion expansion(threads, recorder.write());
            TableText rows;
            rows.setDeferring(true);
            int thrown = 0;
            for (int b = 0; b < 40; ++b) {
                fillBuffer(b, rows);
                try {
                    expansion.submit(rows);
                } catch (const std::runtime_error &e) {
                    EXPECT_STREQ(e.what(), "disk gone");
                    ++thrown;
                }
            }
            try {
                expansion.drain();
            } catch (const std::runtime_error &) {
                ++thrown;
            }
            expansion.drain();   // reported once
            EXPECT_EQ(thrown, 1);
            EXPECT_EQ(recorder.writes, failAt + 1);
            EXPECT_TRUE(recorder.written == expectedBuffers(failAt));
        }
    }
}

namespace {

// The rows of a table of `rows` rows with numbers of every fast form.
void fillTable(ArchiveTableWriter &writer, int rows)
{
    for (int r = 0; r < rows; ++r) {
        TableText &t = writer.text();
        const std::string day = std::to_string(r) + ";";
        t.put(day.data(), day.size());
        for (int c = 0; c < 12; ++c) {
            AppendDecimals(t, (r - 500) * 1.25 + c / 3.0, c % 4);
            t.put(';');
        }
        AppendFixed(t, r * 1e-3, 7, 2);
        t.put("\n");
        writer.endRow();
    }
}

std::string writtenTable(const QString &path, int threads, int rows)
{
    ArchiveTableWriter writer;
    writer.setNumberThreads(threads);
    EXPECT_TRUE(writer.open(path));
    fillTable(writer, rows);
    EXPECT_TRUE(writer.finish());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

} // namespace

TEST(RowExpansion, ATableWrittenOnNumberThreadsHoldsTheSameBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kRows = 6000;   // several buffers
    const std::string one = writtenTable(dir.filePath(QStringLiteral("one.txt")), 0, kRows);
    EXPECT_GT(one.size(), size_t(3) << 17);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(writtenTable(dir.filePath(QStringLiteral("many.txt")), threads, kRows) == one);
    }
}

// A file that stops taking bytes part way through the table: finish() reports it and
// the file holds only what went before the failing write.
TEST(RowExpansion, AWriteFailingMidTableIsReportedByFinish)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kRows = 6000;
    const std::string whole = writtenTable(dir.filePath(QStringLiteral("whole.txt")), 0, kRows);
    constexpr rlim_t kLimit = 200000;   // within the second buffer
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        const QString path = dir.filePath(QStringLiteral("cut%1.txt").arg(threads));
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit cut = saved;
        cut.rlim_cur = kLimit;
        auto previous = std::signal(SIGXFSZ, SIG_IGN);   // a failed write, not a killed process
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
        ArchiveTableWriter writer;
        writer.setNumberThreads(threads);
        ASSERT_TRUE(writer.open(path));
        fillTable(writer, kRows);
        const bool finished = writer.finish();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(finished);
        EXPECT_FALSE(writer.errorString().isEmpty());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::string kept = f.readAll().toStdString();
        EXPECT_GT(kept.size(), size_t(0));
        EXPECT_LE(kept.size(), size_t(kLimit));
        EXPECT_TRUE(whole.compare(0, kept.size(), kept) == 0);
    }
}
