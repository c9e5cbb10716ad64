#pragma once
// What a large hourly table of the second branch sums up before its rows can be built
// in chunks: each record's amounts of the integrator slots, and the integrators before
// the oldest record (the header's, less every amount). The records are read in parts
// on helper threads; the decoder sets this going before it writes the configuration
// and events tables, so the amounts are ready when the hourly table starts.
#include "workstation/archives/recordlayout.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace archives {

class DecodingSession;

// The integrator slots Q, M1, M2, M3, V1, V2, V3, Tp, and their columns.
using Integrators = std::array<float, 8>;
constexpr std::array<int, 8> IntegratorSlotColumns = {2, 3, 4, 5, 8, 9, 10, 22};

// The header's integrators of heat system s: the values at the newest record's end.
Integrators HeaderIntegrators(const DecodingSession &session, int system);

// What the sums up to a chunk's cut need of a record. No field is set before the read
// writes them all: the pages of a year's amounts are first touched by the threads that
// read them.
struct RecordAmounts {
    Integrators values;        // 0 where invalid
    uint8_t valid;             // a bit per slot
    bool timed;
    bool endsDay;              // a time and hour byte 24
};

// The amounts of one heat system's hourly records.
struct HourlyAmounts {
    std::unique_ptr<RecordAmounts[]> records;   // `count` of them, in walk order (oldest first)
    qint64 count = 0;
    Integrators start{};                        // the integrators before the oldest record
    // Before each record (and, last, after them all), as the rows add the amounts up
    // from `start` when every record with a time gets its row: the integrators (the
    // first such row, covering more than an hour of operating time, adds no time), and
    // the records without a time so far.
    std::unique_ptr<Integrators[]> sumsBefore;
    std::unique_ptr<qint64[]> untimedBefore;
};

// The threads a hourly table of `records` records is built on in chunks; 0 for one
// walk.
int HourlyChunkThreads(const DecodingSession &session, qint64 records);

class HourlyAmountsRead {
public:
    // Sets reading the hourly amounts of each heat system in `systems` going on up to
    // `helpers` of the process's kept threads (none: take() reads them all), for
    // tables built on `tableThreads` threads.
    HourlyAmountsRead(const DecodingSession &session, std::vector<int> systems, int tableThreads, int helpers);
    // Waits for the threads still reading; what no thread has begun is left.
    ~HourlyAmountsRead();
    HourlyAmountsRead(const HourlyAmountsRead &) = delete;
    HourlyAmountsRead &operator=(const HourlyAmountsRead &) = delete;

    bool reads(int system) const;
    int systemCount() const { return int(systems_.size()); }
    // The threads the hourly tables were found to have when this was set going: the
    // tables use as many, as this read's own threads still count as busy for a while.
    int tableThreads() const { return tableThreads_; }
    // The amounts of heat system s (one this reads), once all are read: the calling
    // thread reads the parts no thread has begun. Rethrows a failure to read.
    const HourlyAmounts &take(int system);

private:
    void help();
    bool readNext();
    void readPart(int part);
    void partDone(std::exception_ptr failure);

    const DecodingSession &session_;
    const std::vector<int> systems_;
    const qint64 offset_;
    const qint64 count_;
    const int tableThreads_;
    const int parts_;
    std::vector<HourlyAmounts> amounts_;   // by place in systems_
    std::atomic<int> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int partsDone_ = 0;                    // guarded by mutex_, as the three below
    bool summed_ = false;
    int helpers_ = 0;
    std::exception_ptr failure_;
};

// The read of the hourly amounts a second-branch dump's hourly tables will be built
// in chunks from, set going; null when no such table is large enough.
std::unique_ptr<HourlyAmountsRead> StartHourlyAmountsRead(DecodingSession &session);

} // namespace archives
