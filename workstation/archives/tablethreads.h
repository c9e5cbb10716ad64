#pragma once
// Record tables written side by side. The tables of a dump are separate files; once
// their names and headers are made in table order, their rows can be written on
// several threads. Tables that depend on one another (the daily table of a heat
// system takes 1 January from its hourly table) form a chain one thread writes in
// order. The caller's thread keeps the gauge going meanwhile. The decoding ends as it
// would one table after another: with the failure of the first failing table in
// table order, the tables after it neither named nor left on disk when this
// decoding created them.
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace archives {

class DecodingSession;

struct TableJob {
    int order = 0;             // place among the tables written one after another
    int index = 0;             // ArchiveTableIndex
    QString path;
    // Writes the whole table; throws DecodeAbort. Counts its records in `walked`.
    std::function<void(std::atomic<qint64> &walked)> write;
};
using TableChain = std::vector<TableJob>;

// The threads to write `chains` chains on: `wanted` (0: as many as the cores that
// are idle now), never more than the chains.
int TableThreadCount(int wanted, int chains);

// Threads that format the numbers of each of `tablesAtOnce` tables being written at
// once, beside the threads writing them: what is left of `wanted` (0: the idle
// cores), at most 3; 0 when `wanted` is 1.
int NumberThreadCount(int wanted, int tablesAtOnce);

// A table of fewer records formats its numbers in place: it never fills the buffers
// helper threads take, so handing its numbers over would only cost more.
constexpr qint64 FewestDeferredRecords = 2048;
// NumberThreadCount for a table of `records` records: 0 below FewestDeferredRecords.
int TableNumberThreads(int wanted, int tablesAtOnce, qint64 records);

// Runs the chains on `threads` threads (1: on the caller's thread), the gauge shown
// with `records` as its maximum. On a failure, forgets the tables after the first
// failing one as described above, calls `restoreNamesAt` with its order (to put the
// table base names back as they stood after that table was named), and rethrows it.
void RunTableChains(DecodingSession &session, std::vector<TableChain> &chains, int threads, qint64 records,
                    const std::function<void(int order)> &restoreNamesAt);

} // namespace archives
