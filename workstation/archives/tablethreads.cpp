#include "workstation/archives/tablethreads.h"

#include "workstation/archives/decodingsession.h"

#include "platform/keptthreads.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace archives {

namespace {

// How often the caller's thread moves the gauge while the chains run.
constexpr std::chrono::milliseconds kGaugeStep(20);

// One job's outcome, written only by the thread that ran it.
struct JobOutcome {
    bool started = false;
    bool existed = false;      // the file was there before this decoding wrote it
    std::exception_ptr failure;
};

class ChainRun {
public:
    explicit ChainRun(std::vector<TableChain> &chains) : chains_(chains)
    {
        for (const TableChain &chain : chains)
            for (const TableJob &job : chain)
                outcomes_[job.order];
    }

    // Takes chains until none is left.
    void work()
    {
        for (size_t c = nextChain_++; c < chains_.size(); c = nextChain_++)
            runChain(chains_[c]);
        std::lock_guard<std::mutex> lock(mutex_);
        ++finishedWorkers_;
        finished_.notify_all();
    }

    // Waits for `workers` workers, moving the gauge to the records walked so far.
    void awaitWorkers(DecodingSession &session, int workers)
    {
        qint64 shown = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            const bool done = finished_.wait_for(lock, kGaugeStep, [&] { return finishedWorkers_ == workers; });
            lock.unlock();
            // One step for all the records walked since: the last worker's end
            // waits for this.
            const qint64 walked = walked_.load();
            session.progressAdvanceBy(walked - shown);
            shown = std::max(shown, walked);
            lock.lock();
            if (done)
                return;
        }
    }

    int firstFailed() const { return firstFailed_.load(); }
    const std::map<int, JobOutcome> &outcomes() const { return outcomes_; }

private:
    void runChain(const TableChain &chain)
    {
        for (const TableJob &job : chain) {
            // A table after a failed one would not have been written.
            if (job.order > firstFailed_.load())
                return;
            JobOutcome &outcome = outcomes_.at(job.order);
            outcome.existed = QFileInfo::exists(job.path);
            outcome.started = true;
            try {
                job.write(walked_);
            } catch (...) {
                outcome.failure = std::current_exception();
                int seen = firstFailed_.load();
                while (job.order < seen && !firstFailed_.compare_exchange_weak(seen, job.order)) {
                }
                return;
            }
        }
    }

    std::vector<TableChain> &chains_;
    std::map<int, JobOutcome> outcomes_;   // by order; only its elements change
    std::atomic<size_t> nextChain_{0};
    std::atomic<qint64> walked_{0};
    std::atomic<int> firstFailed_{INT_MAX};
    std::mutex mutex_;
    std::condition_variable finished_;
    int finishedWorkers_ = 0;
};

// Sets up to `threads` workers going on the process's kept threads; none started
// leaves the work to the caller. A worker touches `run` no more once it has counted
// itself finished.
int startWorkers(ChainRun &run, int threads)
{
    int started = 0;
    while (started < threads && platform::KeptThreads::shared().start([&run] { run.work(); }))
        ++started;
    return started;
}

// The threads a decoding may use: `wanted`, or (0) the cores no other task is
// running on right now. On a busy machine more threads would only wait for each other.
int threadsFor(int wanted)
{
    if (wanted > 0)
        return wanted;
    // The cores this process may run on: an affinity mask (taskset, a container's
    // cpuset) leaves fewer than the machine has.
    const int cores = std::max(1, QThread::idealThreadCount());
    QFile loadavg(QStringLiteral("/proc/loadavg"));   // "1.00 0.50 0.25 3/420 1234"
    if (!loadavg.open(QIODevice::ReadOnly))
        return cores;
    const QList<QByteArray> fields = loadavg.readAll().split(' ');
    bool ok = false;
    const int running = fields.value(3).split('/').value(0).toInt(&ok);
    if (!ok)
        return cores;
    // The running tasks are the whole machine's: beside an affinity mask they take
    // this process's cores only once the machine's other cores are busy.
    const int machineCores = std::max(cores, int(sysconf(_SC_NPROCESSORS_ONLN)));
    return std::clamp(machineCores - (running - 1), 1, cores);   // this decoding runs too
}

} // namespace

int TableThreadCount(int wanted, int chains)
{
    return std::max(1, std::min(threadsFor(wanted), chains));
}

int NumberThreadCount(int wanted, int tablesAtOnce)
{
    constexpr int kMost = 3;   // beyond this the file and the rows' walk set the pace
    return std::clamp(threadsFor(wanted) / std::max(tablesAtOnce, 1) - 1, 0, kMost);
}

int TableNumberThreads(int wanted, int tablesAtOnce, qint64 records)
{
    return records < FewestDeferredRecords ? 0 : NumberThreadCount(wanted, tablesAtOnce);
}

void RunTableChains(DecodingSession &session, std::vector<TableChain> &chains, int threads, qint64 records,
                    const std::function<void(int order)> &restoreNamesAt)
{
    ChainRun run(chains);
    session.progressShow(records);
    const int started = threads > 1 ? startWorkers(run, threads) : 0;
    if (started == 0)
        run.work();
    run.awaitWorkers(session, std::max(started, 1));
    session.progressHide();

    const int failed = run.firstFailed();
    if (failed == INT_MAX)
        return;
    auto &paths = session.context.tables.ArchiveTablePaths;
    for (const TableChain &chain : chains) {
        for (const TableJob &job : chain) {
            if (job.order <= failed)
                continue;
            paths[size_t(job.index)].clear();
            const JobOutcome &outcome = run.outcomes().at(job.order);
            if (outcome.started && !outcome.existed)
                QFile::remove(job.path);
        }
    }
    restoreNamesAt(failed);
    std::rethrow_exception(run.outcomes().at(failed).failure);
}

} // namespace archives
