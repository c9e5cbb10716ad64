#include "workstation/archives/rowexpansion.h"

#include <algorithm>
#include <system_error>

namespace archives {

namespace {

// Buffers per helper thread: the file's pace and one thread's pause leave the others
// work, and the rows' thread room to go on meanwhile.
constexpr int kUnitsPerThread = 2;

} // namespace

RowExpansion::RowExpansion(int threads, Write write)
    : write_(std::move(write)), units_(size_t(kUnitsPerThread * std::max(threads, 1) + 1))
{
    for (Unit &u : units_)
        u.deferred.setDeferring(true);
    for (int i = 0; i < std::max(threads, 1); ++i) {
        try {
            threads_.emplace_back([this] { help(); });
        } catch (const std::system_error &) {
            break;   // the threads the system gave
        }
    }
}

RowExpansion::~RowExpansion()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Left before drain(): what is still out is not written.
        stop_ = true;
        halted_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void RowExpansion::help()
{
    Lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_)
            return;
        const size_t index = queue_.front();
        queue_.pop_front();
        expand(lock, index);
        writeReady(lock);
    }
}

// Formats a pending unit (taken from the queue) with the lock let go meanwhile.
void RowExpansion::expand(Lock &lock, size_t index)
{
    Unit &unit = units_[index];
    unit.state = State::Running;
    lock.unlock();
    unit.text.clear();
    try {
        ExpandNumbers(unit.deferred, unit.text);
    } catch (...) {
        unit.failure = std::current_exception();
    }
    lock.lock();
    unit.state = State::Done;
    changed_.notify_all();
}

// Writes the oldest units while their text is ready, unless another thread is at it.
void RowExpansion::writeReady(Lock &lock)
{
    if (writing_)
        return;
    writing_ = true;
    while (units_[oldest_].state == State::Done) {
        Unit &unit = units_[oldest_];
        if (unit.failure && !halted_) {
            halted_ = true;
            failure_ = unit.failure;
        }
        unit.failure = nullptr;
        if (!halted_) {
            unit.state = State::Writing;
            std::exception_ptr thrown;
            lock.unlock();
            try {
                write_(unit.text);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            if (thrown) {
                halted_ = true;
                failure_ = thrown;
            }
        }
        unit.state = State::Idle;
        oldest_ = (oldest_ + 1) % units_.size();
        changed_.notify_all();
    }
    writing_ = false;
}

// Waits until unit `index` is written, doing meanwhile what no thread has taken up:
// any ready text when no thread is writing, else the oldest unit still queued.
void RowExpansion::awaitWritten(Lock &lock, size_t index)
{
    while (units_[index].state != State::Idle) {
        if (units_[oldest_].state == State::Done && !writing_) {
            writeReady(lock);
        } else if (!queue_.empty()) {
            const size_t pending = queue_.front();
            queue_.pop_front();
            expand(lock, pending);
        } else {
            changed_.wait(lock);
        }
    }
}

void RowExpansion::rethrowFailure()
{
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void RowExpansion::submit(TableText &deferred)
{
    {
        Lock lock(mutex_);
        awaitWritten(lock, next_);
        rethrowFailure();
        Unit &unit = units_[next_];
        unit.deferred.swap(deferred);
        unit.state = State::Pending;
        queue_.push_back(next_);
    }
    work_.notify_one();
    deferred.clear();
    next_ = (next_ + 1) % units_.size();
}

void RowExpansion::drain()
{
    Lock lock(mutex_);
    for (size_t i = 0; i < units_.size(); ++i)
        awaitWritten(lock, (next_ + i) % units_.size());
    rethrowFailure();
}

} // namespace archives
