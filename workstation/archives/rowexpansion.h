#pragma once
// The numbers of a large table formatted and written on helper threads while its rows
// are built: full buffers of rows with deferred numbers (TableText deferring) queue
// for a few threads; whichever thread finishes the oldest buffer still unwritten
// passes its text, and every ready one after it, to the file, one thread at a time
// and in the order the buffers went. The rows' thread only waits when every buffer
// is out; then it formats and writes, itself, what no thread has begun, so a busy
// machine never makes it wait for a thread that has not run.
#include "workstation/archives/fastnumbers.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace archives {

class RowExpansion {
public:
    // Takes the text of one buffer, on whichever thread; called by one thread at a
    // time, buffers in order. Keeps its own failures (it should not throw: a throw
    // ends the writing as a failed formatting does).
    using Write = std::function<void(const TableText &text)>;

    // `threads` helper threads (at least 1, kept threads of the process), set going
    // at once; running() is false when the system gave none.
    RowExpansion(int threads, Write write);
    ~RowExpansion();
    RowExpansion(const RowExpansion &) = delete;
    RowExpansion &operator=(const RowExpansion &) = delete;

    bool running() const { return helpers_ > 0; }

    // Takes the rows of `deferred` (left empty, still deferring); waits for the
    // oldest buffer to be written when every one is out. Rethrows the first failure
    // to format a buffer (or to write one); no buffer after it is written.
    void submit(TableText &deferred);
    // Returns once every buffer is written; rethrows a failure as submit() does.
    void drain();

private:
    // Idle: free; Pending: queued; Running: being formatted; Done: text ready;
    // Writing: being written.
    enum class State { Idle, Pending, Running, Done, Writing };
    struct Unit {
        TableText deferred;
        TableText text;
        State state = State::Idle;
        std::exception_ptr failure;
    };
    using Lock = std::unique_lock<std::mutex>;

    void help();
    void expand(Lock &lock, size_t index);
    void writeReady(Lock &lock);
    void awaitWritten(Lock &lock, size_t index);
    void rethrowFailure();

    const Write write_;
    std::vector<Unit> units_;        // a ring, filled in order
    size_t next_ = 0;                // the unit submit() fills next (the rows' thread's)
    size_t oldest_ = 0;              // the oldest unit not yet written
    std::deque<size_t> queue_;       // pending units, oldest first
    bool writing_ = false;           // a thread is writing
    bool halted_ = false;            // after a failure nothing more is written
    std::exception_ptr failure_;     // the first failure, until rethrown
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable changed_;   // a unit was formatted or written
    int helpers_ = 0;                  // helper threads set going
    int helping_ = 0;                  // of them, still in help()
    std::condition_variable helped_;   // a helper left help()
};

} // namespace archives
