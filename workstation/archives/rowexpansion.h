#pragma once
// The numbers of a large table formatted on helper threads while its rows are built:
// full buffers of rows with deferred numbers (TableText deferring) queue for a few
// threads; their text comes back in the order they went, to be written by the
// caller's thread. A buffer no thread has begun when its turn to be written comes is
// formatted by the caller itself, so a busy machine never makes it wait for a thread
// that has not run.
#include "workstation/archives/fastnumbers.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace archives {

class RowExpansion {
public:
    using Write = std::function<void(const TableText &text)>;

    // `threads` helper threads (at least 1), started at once; running() is false
    // when the system gave none.
    explicit RowExpansion(int threads);
    ~RowExpansion();
    RowExpansion(const RowExpansion &) = delete;
    RowExpansion &operator=(const RowExpansion &) = delete;

    bool running() const { return !threads_.empty(); }

    // Takes the rows of `deferred` (left empty, still deferring); passes the text of
    // the oldest buffer still out to `write` first when its place is needed.
    void submit(TableText &deferred, const Write &write);
    // Passes the text of every buffer still out to `write`, oldest first.
    void drain(const Write &write);

private:
    // Idle: free; Pending: queued; Running: being formatted; Done: text ready.
    enum class State { Idle, Pending, Running, Done };
    struct Unit {
        TableText deferred;
        TableText text;
        State state = State::Idle;
        std::exception_ptr failure;
    };

    void help();
    static void expand(Unit &unit);
    void collect(size_t index, const Write &write);

    std::vector<Unit> units_;        // a ring: units_[next_] is the one out longest
    size_t next_ = 0;
    std::deque<size_t> queue_;       // pending units, oldest first
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};

} // namespace archives
