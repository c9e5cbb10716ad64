#pragma once
// Threads kept for short tasks handed out again and again: a thread started and
// ended for every task costs its starter a good part of a millisecond (its stack
// given back, its end waited for), more than a table's last buffers take to write.
// A task gets a thread that is waiting, or a new one; threads are never ended (they
// wait for the next task until the process ends).
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class KeptThreads {
public:
    // The process's threads.
    static KeptThreads &shared();

    // Runs `task` on a waiting thread, or a new one; false (and `task` not run) when
    // the system gives no new thread. The task must not throw.
    bool start(std::function<void()> task);
    // Threads kept so far, busy or waiting; of them, waiting for a task.
    int count() const;
    int waiting() const;

private:
    struct Slot;
    KeptThreads() = default;
    void serve(Slot *slot);

    mutable std::mutex mutex_;
    std::vector<Slot *> waiting_;   // threads with no task, the latest last
    int count_ = 0;
};

} // namespace platform
