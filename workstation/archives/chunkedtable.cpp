#include "workstation/archives/chunkedtable.h"

#include "platform/keptthreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace archives {

namespace {

class ChunkRun {
public:
    ChunkRun(int chunks, const BuildChunk &build) : build_(build), texts_(size_t(chunks)), ready_(size_t(chunks))
    {
    }

    // Starts a helper on one of the process's kept threads: it takes chunks until
    // none is left or a failure stops the run. False when the system gives no thread.
    bool startHelper()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++helpers_;
        }
        if (platform::KeptThreads::shared().start([this] { help(); }))
            return true;
        std::lock_guard<std::mutex> lock(mutex_);
        --helpers_;
        return false;
    }

    // Waits until every helper has stopped touching the run.
    void awaitHelpers()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        readyChanged_.wait(lock, [this] { return helpers_ == 0; });
    }

    // The caller's part: writes the texts in order, building chunks while it waits.
    void writeInOrder(const WriteChunk &write)
    {
        for (size_t c = 0; c < texts_.size(); ++c) {
            awaitReady(c);
            if (failures_[c])
                std::rethrow_exception(failures_[c]);
            write(texts_[c]);
            TableText().swap(texts_[c]);   // its memory goes back at once
        }
    }

    // No chunk is taken from now on.
    void stop() { next_.store(texts_.size()); }

private:
    void help()
    {
        while (buildNext()) {
        }
        // Told while the lock is held: once it is let go the run may be gone.
        std::lock_guard<std::mutex> lock(mutex_);
        --helpers_;
        readyChanged_.notify_all();
    }

    // Builds one chunk no one has taken; false when none is left.
    bool buildNext()
    {
        const size_t c = next_.fetch_add(1);
        if (c >= texts_.size())
            return false;
        try {
            // Built in a text of this thread's own: the texts lie side by side, and a
            // size written with every byte would bounce their cache line between threads.
            TableText text;
            build_(int(c), text);
            texts_[c].swap(text);
        } catch (...) {
            failures_[c] = std::current_exception();
            stop();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_[c] = true;
        }
        readyChanged_.notify_all();
        return true;
    }

    void awaitReady(size_t c)
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (ready_[c])
                    return;
                // Every chunk taken: the one wanted is being built on another thread.
                if (next_.load() >= texts_.size()) {
                    readyChanged_.wait(lock, [&] { return bool(ready_[c]); });
                    return;
                }
            }
            buildNext();
        }
    }

    const BuildChunk &build_;
    std::vector<TableText> texts_;
    std::vector<char> ready_;   // guarded by mutex_
    int helpers_ = 0;           // helpers still running; guarded by mutex_
    std::vector<std::exception_ptr> failures_ = std::vector<std::exception_ptr>(texts_.size());
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable readyChanged_;
};

} // namespace

qint64 ChunkRecords(qint64 records, int threads, qint64 chosen)
{
    return chosen > 0 ? chosen : std::max(FewestChunkRecords, records / (std::max(threads, 1) * ChunksPerThread));
}

std::vector<qint64> ChunkStartsAfterDays(qint64 records, qint64 size, const std::function<bool(qint64)> &endsDay)
{
    std::vector<qint64> starts{0};
    for (qint64 r = size - 1; r < records - 1; ++r) {
        if (endsDay(r)) {
            starts.push_back(r + 1);
            r += size - 1;
        }
    }
    return starts;
}

void RunChunked(int chunks, int threads, const BuildChunk &build, const WriteChunk &write,
                const std::function<void()> &first)
{
    if (chunks <= 0) {
        if (first)
            first();
        return;
    }
    ChunkRun run(chunks, build);
    // Kept threads: starting and ending threads for every table would cost the
    // caller a good part of a millisecond.
    for (int i = 1; i < std::min(threads, chunks) && run.startHelper(); ++i) {
    }
    std::exception_ptr failure;
    try {
        if (first)
            first();
        run.writeInOrder(write);
    } catch (...) {
        failure = std::current_exception();
        run.stop();
    }
    run.awaitHelpers();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace archives
