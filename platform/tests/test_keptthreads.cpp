// Kept threads: every task runs, tasks at once get threads of their own, and a
// thread back from its task takes the next one instead of a new thread starting.
#include "platform/keptthreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using platform::KeptThreads;

namespace {

// Counts tasks done; waits (bounded) for a number of them.
struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool awaitCount(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
    }
};

// Waits (bounded) until `n` threads wait for a task.
bool awaitWaiting(int n)
{
    for (int i = 0; i < 30000 && KeptThreads::shared().waiting() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KeptThreads::shared().waiting() >= n;
}

} // namespace

TEST(KeptThreads, TasksAtOnceEachGetAThreadAndAllRun)
{
    constexpr int kTasks = 6;
    Done started, done;
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(KeptThreads::shared().start([&] {
            started.add();
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
            lock.unlock();
            done.add();
        }));
    }
    // Every task runs before any ends: none waits for another's thread.
    ASSERT_TRUE(started.awaitCount(kTasks));
    EXPECT_GE(KeptThreads::shared().count(), kTasks);
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(done.awaitCount(kTasks));
}

TEST(KeptThreads, AThreadBackFromItsTaskTakesTheNext)
{
    Done done;
    ASSERT_TRUE(KeptThreads::shared().start([&] { done.add(); }));
    ASSERT_TRUE(done.awaitCount(1));
    ASSERT_TRUE(awaitWaiting(1));
    const int kept = KeptThreads::shared().count();
    const int waiting = KeptThreads::shared().waiting();
    for (int i = 2; i <= 50; ++i) {
        ASSERT_TRUE(KeptThreads::shared().start([&] { done.add(); }));
        ASSERT_TRUE(done.awaitCount(i));
        ASSERT_TRUE(awaitWaiting(waiting));
    }
    EXPECT_EQ(KeptThreads::shared().count(), kept);
}
