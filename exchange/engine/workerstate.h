#pragma once
// The line worker's own state: what runs, the mode, the requests that carry over from
// one command to the next. Only the worker touches it; the window's commands reach it
// as queued calls that run once running work has returned to the worker's loop.
// The one exception is the stop of running work (StopRequested), which the window may
// ask for from its thread at any time.
#include "platform/workprogress.h"
#include "protocol/messages.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace exchange {

enum PollResult : int {
    PollPartial = 0,   // the meter answered, not every request succeeded
    PollComplete = 1,  // every request answered
    PollNoAnswer = 2,  // the meter did not answer
    PollStopped = 3,   // polling was switched off during the poll
};

// The stop of running work. Every run of line work (polling while it is on, an archive
// read, and within them a polling cycle, an export tick, a service command) has a stop
// of its own: a stop asked for one run ends that run and the runs inside it, never a
// run that begins later, so nothing is ever cleared by hand. The close stops every run,
// the running ones and any after them. Work looks at it between exchanges, the link
// inside the waits of the tries a stop ends (MeterLink::CancellableWaits).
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

struct WorkerState {
    // Where the work is, for the window: it listens to the text (status panel 2).
    WorkProgress Progress;
    // The stop of the run going on; the window's thread may ask for it at any time.
    RunStop StopRequested;

    bool ExchangeRunning = false;  // polling on, or an archive read running
    bool ArchiveMode = false;      // the mode box shows "Архив"
    bool ArchivePending = false;   // the running read was asked for by the workstation
    bool ResumePolling = false;    // polling goes on again after the requested read
    bool QuitRequested = false;
    bool PriorityMode = false;     // fast monitoring
    qint32 PriorityMeter = 0;
    bool FirstCycleDone = false;
    bool LinkReported = false;     // a meter has answered since start
    bool LinkPreset = false;       // the link settings were set by a service command or collector request
    qint32 ArchiveMeter = 0;
    int ArchiveRequest = 0;        // bits 0-7 of the request: family, append, date range
    int ArchiveResult = 1;         // ArchiveReadResult of the last read
    bool PausedByMessage = false;  // polling paused by the collector reader
    bool ResumeAfterService = false;
    bool RvlListRequested = false;
    bool ExportRunning = false;    // a regional export tick is running (Start is shown disabled)
    bool ServiceRunning = false;   // a meter search or collector command is running (likewise)
    bool CollectorArchive = false; // the archive is read through a data collector

    // Hourly and events are wanted until the first request says otherwise.
    protocol::ArchiveOptions ArchiveOptions = [] {
        protocol::ArchiveOptions o;
        o.hourly = true;
        o.events = true;
        return o;
    }();
    protocol::ArchivePeriod ArchivePeriod;

    bool archiveReadRunning() const { return ExchangeRunning && ArchiveMode; }
    // Work other than polling holds the link: an export tick, a service command or a read.
    bool linkInUse() const { return ExportRunning || ServiceRunning || archiveReadRunning(); }
};

} // namespace exchange
