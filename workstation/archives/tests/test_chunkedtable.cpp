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
