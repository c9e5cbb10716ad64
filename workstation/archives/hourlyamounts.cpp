#include "workstation/archives/hourlyamounts.h"

#include "platform/keptthreads.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/chunkedtable.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablethreads.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace archives {

namespace {

// Parts enough that the last thread to wake leaves little for the rest to wait for.
constexpr qint64 kPartsPerThread = 4;
constexpr int kHeaderIntegratorsAt = 80;
constexpr int kValuesPerSystem = 11;

// The integrators less every valid amount, newest record first, as one walk back
// would have them. The sums stay in registers: through memory, every amount would
// wait for the one before it to be stored.
Integrators lessAmounts(Integrators sums, const HourlyAmounts &amounts)
{
    for (qint64 i = amounts.count - 1; i >= 0; --i) {
        const RecordAmounts &a = amounts.records[size_t(i)];
#pragma GCC unroll 8
        for (size_t slot = 0; slot < sums.size(); ++slot)
            sums[slot] = (a.valid & (1u << slot)) ? sums[slot] - a.values[slot] : sums[slot];
    }
    return sums;
}

// The sums before every record, forward from the start.
void sumForward(HourlyAmounts &amounts)
{
    amounts.sumsBefore.reset(new Integrators[size_t(amounts.count + 1)]);
    amounts.untimedBefore.reset(new qint64[size_t(amounts.count + 1)]);
    Integrators sums = amounts.start;
    qint64 untimed = 0;
    bool anyTimed = false;
    for (qint64 i = 0; i < amounts.count; ++i) {
        amounts.sumsBefore[size_t(i)] = sums;
        amounts.untimedBefore[size_t(i)] = untimed;
        const RecordAmounts &a = amounts.records[size_t(i)];
        if (!a.timed) {
            ++untimed;
            continue;
        }
        uint8_t added = a.valid;
        if (!anyTimed && (a.valid & 0x80) && a.values[7] > 1.0f)
            added &= 0x7F;
        anyTimed = true;
#pragma GCC unroll 8
        for (size_t slot = 0; slot < sums.size(); ++slot)
            sums[slot] = (added & (1u << slot)) ? sums[slot] + a.values[slot] : sums[slot];
    }
    amounts.sumsBefore[size_t(amounts.count)] = sums;
    amounts.untimedBefore[size_t(amounts.count)] = untimed;
}

} // namespace

Integrators HeaderIntegrators(const DecodingSession &session, int system)
{
    Integrators out{};
    for (size_t slot = 0; slot < out.size(); ++slot) {
        const int at = kHeaderIntegratorsAt + 4 * (kValuesPerSystem * system + int(slot));
        const uint32_t bits = protocol::le::getU32(session.state.DumpHeader.data() + at);
        std::memcpy(&out[slot], &bits, sizeof bits);
    }
    return out;
}

int HourlyChunkThreads(const DecodingSession &session, qint64 records)
{
    const qint64 chosen = session.context.tableChunkRecords;
    if (records == 0)
        return 0;
    if (chosen > 0)
        return std::max(1, TableThreadCount(session.context.tableThreads, int(std::min<qint64>(records / chosen + 1, INT_MAX))));
    if (session.context.tableThreads == 1 || records < 2 * FewestDeferredRecords)
        return 0;
    // Two threads do as well with one walk and its numbers formatted beside it, without
    // the chunks' looks back.
    const int threads = TableThreadCount(session.context.tableThreads, int(records / FewestChunkRecords));
    return threads > 2 ? threads : 0;
}

HourlyAmountsRead::HourlyAmountsRead(const DecodingSession &session, std::vector<int> systems, int tableThreads,
                                     int helpers)
    : session_(session), systems_(std::move(systems)), offset_(session.state.DumpSectionOffsets[0]),
      count_(session.recordsInFile(0, RecordSize)), tableThreads_(tableThreads),
      parts_(int(std::max<qint64>(1, std::min<qint64>(kPartsPerThread * (qint64(helpers) + 1), count_ / FewestChunkRecords)))),
      amounts_(systems_.size())
{
    for (HourlyAmounts &a : amounts_) {
        a.records.reset(new RecordAmounts[size_t(count_)]);
        a.count = count_;
    }
    for (int i = 0; i < std::min(helpers, parts_); ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++helpers_;
        }
        if (!platform::KeptThreads::shared().start([this] { help(); })) {
            std::lock_guard<std::mutex> lock(mutex_);
            --helpers_;
            break;
        }
    }
}

HourlyAmountsRead::~HourlyAmountsRead()
{
    next_.store(parts_);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return helpers_ == 0; });
}

bool HourlyAmountsRead::reads(int system) const
{
    return std::find(systems_.begin(), systems_.end(), system) != systems_.end();
}

const HourlyAmounts &HourlyAmountsRead::take(int system)
{
    while (readNext()) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return summed_ || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    return amounts_[size_t(std::find(systems_.begin(), systems_.end(), system) - systems_.begin())];
}

void HourlyAmountsRead::help()
{
    while (readNext()) {
    }
    // Told while the lock is held: once it is let go the read may be gone.
    std::lock_guard<std::mutex> lock(mutex_);
    --helpers_;
    changed_.notify_all();
}

// Reads one part no thread has begun; false when none is left.
bool HourlyAmountsRead::readNext()
{
    const int part = next_.fetch_add(1);
    if (part >= parts_)
        return false;
    std::exception_ptr failure;
    try {
        readPart(part);
    } catch (...) {
        failure = std::current_exception();
        next_.store(parts_);
    }
    partDone(failure);
    return true;
}

// The records of part `part`, newest first in the file, into their places in walk
// order, for every heat system.
void HourlyAmountsRead::readPart(int part)
{
    SectionRecords section(session_, offset_, count_);
    for (qint64 r = count_ * part / parts_; r < count_ * (part + 1) / parts_; ++r) {
        const RecordBuffer &buf = section.at(r);
        const bool timed = RecordHasTime(buf);
        for (size_t k = 0; k < systems_.size(); ++k) {
            RecordAmounts &a = amounts_[k].records[size_t(count_ - 1 - r)];
            a.valid = 0;
            for (size_t slot = 0; slot < IntegratorSlotColumns.size(); ++slot) {
                const int at = fieldOffset(IntegratorSlotColumns[slot], systems_[k]);
                const bool valid = !IsInvalidFloat(buf, at);
                a.values[slot] = valid ? DecodeRecordFloat(buf, at) : 0.0f;
                a.valid |= uint8_t(valid ? 1u << slot : 0u);
            }
            a.timed = timed;
            a.endsDay = timed && buf[3] == 24;
        }
    }
}

// The thread that read the last part sums every heat system's amounts up.
void HourlyAmountsRead::partDone(std::exception_ptr failure)
{
    bool last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure && !failure_)
            failure_ = failure;
        last = ++partsDone_ == parts_ && !failure_;
    }
    if (last) {
        for (size_t k = 0; k < systems_.size(); ++k) {
            amounts_[k].start = lessAmounts(HeaderIntegrators(session_, systems_[k]), amounts_[k]);
            sumForward(amounts_[k]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        summed_ = summed_ || last;
    }
    changed_.notify_all();
}

std::unique_ptr<HourlyAmountsRead> StartHourlyAmountsRead(DecodingSession &session)
{
    const int threads = HourlyChunkThreads(session, session.recordsInFile(0, RecordSize));
    if (threads == 0)
        return nullptr;
    std::vector<int> systems;
    for (int s = 0; s < HeatSystems; ++s)
        if (RecordTableColumnSet(session, s) != 255)
            systems.push_back(s);
    if (systems.empty())
        return nullptr;
    // The caller's thread writes the tables before meanwhile.
    return std::make_unique<HourlyAmountsRead>(session, systems, threads, threads - 1);
}

} // namespace archives
