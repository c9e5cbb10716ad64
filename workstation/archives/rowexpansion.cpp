#include "workstation/archives/rowexpansion.h"

#include <algorithm>
#include <system_error>

namespace archives {

RowExpansion::RowExpansion(int threads)
    // Twice the buffers of the threads: one thread's pause leaves the others work.
    : units_(size_t(2 * std::max(threads, 1) + 1))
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
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void RowExpansion::help()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Unit &unit = units_[queue_.front()];
        queue_.pop_front();
        unit.state = State::Running;
        lock.unlock();
        expand(unit);
        lock.lock();
        unit.state = State::Done;
        done_.notify_all();
    }
}

void RowExpansion::expand(Unit &unit)
{
    unit.text.clear();
    try {
        ExpandNumbers(unit.deferred, unit.text);
    } catch (...) {
        unit.failure = std::current_exception();
    }
}

void RowExpansion::collect(size_t index, const Write &write)
{
    Unit &unit = units_[index];
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (unit.state == State::Idle)
            return;
        if (unit.state == State::Pending) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), index));
            unit.state = State::Running;
            lock.unlock();
            expand(unit);
            lock.lock();
            unit.state = State::Done;
        }
        done_.wait(lock, [&unit] { return unit.state == State::Done; });
        unit.state = State::Idle;
    }
    if (unit.failure)
        std::rethrow_exception(std::exchange(unit.failure, nullptr));
    write(unit.text);
}

void RowExpansion::submit(TableText &deferred, const Write &write)
{
    collect(next_, write);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Unit &unit = units_[next_];
        unit.deferred.swap(deferred);
        unit.state = State::Pending;
        queue_.push_back(next_);
    }
    work_.notify_one();
    deferred.clear();
    next_ = (next_ + 1) % units_.size();
}

void RowExpansion::drain(const Write &write)
{
    for (size_t i = 0; i < units_.size(); ++i)
        collect((next_ + i) % units_.size(), write);
}

} // namespace archives
