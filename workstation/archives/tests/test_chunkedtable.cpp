// A table built in chunks on several threads: the texts reach the writer in chunk
// order whatever thread built them, and a failing chunk or write ends the run with
// nothing after it written.
#include "workstation/archives/chunkedtable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace archives;

namespace {

std::string text(const TableText &t) { return std::string(t.data(), t.size()); }

// Chunk c writes "c;" c % 7 + 1 times, so chunks take unequal time.
void buildNumbered(int c, TableText &out)
{
    const std::string piece = std::to_string(c) + ";";
    for (int i = 0; i <= c % 7; ++i)
        out.put(piece.data(), piece.size());
}

std::string expectedNumbered(int chunks, int upTo)
{
    std::string all;
    for (int c = 0; c < std::min(chunks, upTo); ++c) {
        TableText t;
        buildNumbered(c, t);
        all += text(t);
    }
    return all;
}

} // namespace

TEST(ChunkedTable, TextsAreWrittenInChunkOrderOnAnyNumberOfThreads)
{
    struct Case {
        int chunks, threads;
    };
    for (const Case k : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{64, 2}, Case{200, 8}, Case{3, 16}}) {
        std::string written;
        RunChunked(k.chunks, k.threads, buildNumbered, [&](const TableText &t) { written += text(t); });
        EXPECT_EQ(written, expectedNumbered(k.chunks, k.chunks)) << k.chunks << " chunks, " << k.threads << " threads";
    }
}

TEST(ChunkedTable, AFailingChunkStopsTheWritingBeforeItAndIsRethrown)
{
    for (const int threads : {1, 4}) {
        std::string written;
        auto build = [](int c, TableText &out) {
            if (c == 37)
                throw std::runtime_error("chunk 37");
            buildNumbered(c, out);
        };
        try {
            RunChunked(100, threads, build, [&](const TableText &t) { written += text(t); });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "chunk 37");
        }
        EXPECT_EQ(written, expectedNumbered(100, 37)) << threads << " threads";
    }
}

TEST(ChunkedTable, AFailingWriteEndsTheRun)
{
    int writes = 0;
    EXPECT_THROW(RunChunked(50, 4, buildNumbered,
                            [&](const TableText &) {
                                if (++writes == 3)
                                    throw std::runtime_error("disk full");
                            }),
                 std::runtime_error);
    EXPECT_EQ(writes, 3);
}

TEST(ChunkedTable, ChunksBeginAfterTheDaysEndsNoneShorterThanTheSize)
{
    // Records 23, 47, 71 and 95 end their days (hour 24); record 50 does too, as a
    // repeated day might.
    auto endsDay = [](qint64 r) { return r % 24 == 23 || r == 50; };
    EXPECT_EQ(ChunkStartsAfterDays(96, 24, endsDay), (std::vector<qint64>{0, 24, 48, 72}));
    EXPECT_EQ(ChunkStartsAfterDays(96, 30, endsDay), (std::vector<qint64>{0, 48}));
    EXPECT_EQ(ChunkStartsAfterDays(96, 1, endsDay), (std::vector<qint64>{0, 24, 48, 51, 72}));
    // None after the last record, none at all without a day's end.
    EXPECT_EQ(ChunkStartsAfterDays(24, 1, endsDay), (std::vector<qint64>{0}));
    EXPECT_EQ(ChunkStartsAfterDays(96, 10, [](qint64) { return false; }), (std::vector<qint64>{0}));
    EXPECT_EQ(ChunkRecords(100000, 4, 0), 100000 / (4 * ChunksPerThread));
    EXPECT_EQ(ChunkRecords(1000, 8, 0), FewestChunkRecords);
    EXPECT_EQ(ChunkRecords(1000, 8, 7), 7);
}
