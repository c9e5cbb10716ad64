#pragma once
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// The stop of running work. Every run of a worker (the exchange program's polling while
// it is on, an archive read, and within them a polling cycle, an export tick, a service
// command; each operation of the collector reader) has a stop of its own: a stop asked
// for one run ends that run and the runs inside it, never a run that begins later, so
// nothing is ever cleared by hand. The close stops every run, the running ones and any
// after them. Work looks at it between exchanges, the line code inside its waits.
class RunStop {
public:
    // On the worker: a run begins (inside the runs going on); its number ends it.
    quint64 begin()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.push_back(++lastRun_);
        return lastRun_;
    }
    void end(quint64 run)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.erase(std::remove(running_.begin(), running_.end(), run), running_.end());
        stopped_.erase(std::remove(stopped_.begin(), stopped_.end(), run), stopped_.end());
    }
    // On the worker: one run for the scope's life.
    class Scope {
    public:
        explicit Scope(RunStop &stop) : stop_(stop), run_(stop.begin()) {}
        ~Scope() { stop_.end(run_); }
        quint64 run() const { return run_; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        RunStop &stop_;
        quint64 run_;
    };

    // From any thread: every run going on now ends at its next exchange (the operator's
    // stop); false when none goes on (then nothing is stopped, nor anything later).
    bool stopRunning()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (quint64 run : running_)
            markStopped(run);
        return !running_.empty();
    }
    // From any thread: run `run` and the runs inside it end at their next exchange, the
    // runs around it go on (a polling cycle ends early, polling stays on); false when it
    // no longer goes on.
    bool stopRun(quint64 run)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find(running_.begin(), running_.end(), run);
        if (it == running_.end())
            return false;
        for (auto inner = it; inner != running_.end(); ++inner)
            markStopped(*inner);
        return true;
    }
    // The program closes: every run stops, from now on.
    void stopForClose() { closing_.store(true); }

    // On the worker: the run going on, or one around it, has been asked to stop (or the
    // program closes).
    bool requested() const
    {
        if (closing_.load())
            return true;
        std::lock_guard<std::mutex> lock(mutex_);
        return !stopped_.empty();
    }
    operator bool() const { return requested(); }
    bool running() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !running_.empty();
    }

private:
    void markStopped(quint64 run)
    {
        if (std::find(stopped_.begin(), stopped_.end(), run) == stopped_.end())
            stopped_.push_back(run);
    }

    mutable std::mutex mutex_;
    std::vector<quint64> running_;   // the runs going on, the outermost first
    std::vector<quint64> stopped_;   // those of them asked to stop
    std::atomic<bool> closing_{false};
    quint64 lastRun_ = 0;
};
