#pragma once
// One large table written by several threads: its records are cut into chunks whose
// rows can be built apart (each chunk starts from a state known at its first record),
// each chunk's rows go into a text of its own, and the texts reach the file in chunk
// order as soon as each and every one before it is ready. The caller's thread writes
// and, while the next text is not ready, builds chunks no thread has taken, so a busy
// machine never leaves it waiting for a thread that has not run.
#include "workstation/archives/fastnumbers.h"

#include <functional>
#include <vector>

namespace archives {

// Builds chunk `chunk` (0..chunks-1) into `out` (empty, not deferring); may throw.
using BuildChunk = std::function<void(int chunk, TableText &out)>;
// Takes the text of the next chunk in order, on the caller's thread (it may keep its
// bytes by swapping); may throw.
using WriteChunk = std::function<void(TableText &text)>;

// A large table goes in about this many chunks per thread, so that a thread held up
// elsewhere leaves little behind, and in none shorter than FewestChunkRecords.
constexpr int ChunksPerThread = 4;
constexpr qint64 FewestChunkRecords = 256;

// The records a chunk of a table of `records` aims at on `threads` threads; `chosen`
// (above 0) instead when given.
qint64 ChunkRecords(qint64 records, int threads, qint64 chosen);

// Where the chunks of `records` records begin: 0, then right after each record that
// `endsDay` tells closes a day (its chunk starting with the day sums empty), none
// shorter than `size`; a stretch without such a record makes a longer chunk, and no
// chunk begins after the last record.
std::vector<qint64> ChunkStartsAfterDays(qint64 records, qint64 size, const std::function<bool(qint64)> &endsDay);

// Runs `build` for every chunk on up to `threads` threads (the caller's included; 1:
// all on the caller's thread) and passes the texts to `write` in chunk order. The
// first failure in chunk order ends the run once the threads have stopped: no chunk
// after it is written, and it is rethrown. `first`, when given, is work of the
// caller's own, done once the other threads are set going and before the first text
// is written; a failure of it ends the run as a failed write does.
void RunChunked(int chunks, int threads, const BuildChunk &build, const WriteChunk &write,
                const std::function<void()> &first = {});

} // namespace archives
