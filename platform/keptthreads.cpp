#include "platform/keptthreads.h"

#include <condition_variable>
#include <system_error>
#include <thread>

namespace platform {

// One kept thread: its next task, handed over under the mutex.
struct KeptThreads::Slot {
    std::function<void()> task;
    std::condition_variable wake;
};

KeptThreads &KeptThreads::shared()
{
    // Never destroyed: its threads may still wait when the process ends.
    static KeptThreads *threads = new KeptThreads;
    return *threads;
}

bool KeptThreads::start(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_.empty()) {
        // The latest to finish: its stack and caches are the warmest.
        Slot *slot = waiting_.back();
        waiting_.pop_back();
        slot->task = std::move(task);
        slot->wake.notify_one();
        return true;
    }
    auto *slot = new Slot;
    slot->task = std::move(task);
    try {
        std::thread([this, slot] { serve(slot); }).detach();
    } catch (const std::system_error &) {
        delete slot;
        return false;
    }
    ++count_;
    return true;
}

void KeptThreads::serve(Slot *slot)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::function<void()> task = std::move(slot->task);
        slot->task = nullptr;
        lock.unlock();
        task();
        task = nullptr;   // what the task held goes before the thread waits
        lock.lock();
        waiting_.push_back(slot);
        slot->wake.wait(lock, [slot] { return bool(slot->task); });
    }
}

int KeptThreads::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

int KeptThreads::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(waiting_.size());
}

} // namespace platform
