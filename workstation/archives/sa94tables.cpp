// Record tables of SA-94 dumps: heat system 1 only, each section in its stored order;
// hourly tables close each day with a total row. A large hourly table is built in
// chunks on several threads, cut after the records that close a day.
#include "workstation/archives/chunkedtable.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/sa94rows.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablethreads.h"

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <functional>
#include <memory>
#include <cstring>
#include <vector>

namespace archives {

namespace {

constexpr uint8_t kNoTablesFrom = 63;
constexpr float kHeatFactorWithoutConfig = 1.163f;
// About the bytes of an hourly row, its day's total row shared: a chunk's text is made
// that large at once instead of growing by copies.
constexpr size_t kRowBytes = 320;

// The records of section k that lie whole in the file (0 for one past its end).
qint64 storedRecords(ArchiveDecodeState &st, int k)
{
    qint64 &count = st.DumpSectionCounts[k];
    const qint64 offset = st.DumpSectionOffsets[k];
    if (offset + RecordSize * count > st.DumpFileSize)
        count = (st.DumpFileSize - offset) / RecordSize;
    count = std::max<qint64>(count, 0);
    return count;
}

// What a walk over the records carries from one record to the next.
struct Sa94Walk {
    RowState row;
    RecordBuffer buf{};      // what the day's totals are written over (no field of it read)
    qint64 skipped = 0;      // records without a time
    bool anyRow = false;
    std::array<uint8_t, 3> rowDay{};   // the date bytes of the last row

    // The date of the last row, worked out only when a total row needs it.
    QDate rowDate() const { return RecordDate(rowDay[0], rowDay[1], rowDay[2]); }
};

// The rows of a table built before its file is written: their text and the walk
// after the last record.
struct Sa94RowsAhead {
    TableText text;
    Sa94Walk last;
};

// The values the rows of each chunk start from (what the rows before them left
// behind), handed on in chunk order: a chunk whose look back reaches the start of the
// chunk before it with values still open takes them from that chunk's, so no look
// back goes further than one chunk.
class ChunkStartValues {
public:
    explicit ChunkStartValues(size_t chunks) : values_(chunks), states_(chunks, Pending) {}

    void publish(size_t c, const std::array<double, RecordColumns> &values)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            values_[c] = values;
            states_[c] = Found;
        }
        changed_.notify_all();
    }
    // Chunk c ends without values: the chunks after it would wait for ever.
    void fail(size_t c)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            states_[c] = Failed;
        }
        changed_.notify_all();
    }
    // Waits for chunk c's values; they are taken by a lower chunk than the one waiting,
    // so they come.
    const std::array<double, RecordColumns> &await(size_t c)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return states_[c] != Pending; });
        if (states_[c] == Failed)
            throw std::runtime_error("an earlier chunk failed");
        return values_[c];
    }

private:
    enum State { Pending, Found, Failed };
    std::vector<std::array<double, RecordColumns>> values_;
    std::vector<State> states_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

class Sa94Table;
// Work done beside the hourly table's chunks, given the hourly table.
using AlongsideJob = std::function<void(const Sa94Table &hourly)>;

class Sa94Table {
public:
    Sa94Table(DecodingSession &session, int kind, bool withConfig, qint64 stored)
        : session_(session), numbers_(false, session.context.tables.ColumnFormats),
          offset_(session.state.DumpSectionOffsets[kind]), stored_(stored)
    {
        settings_.kind = kind;
        settings_.withConfig = withConfig;
        settings_.heatFactor = withConfig ? 1.0f : kHeatFactorWithoutConfig;
    }

    // Writes the table; `alongside` runs on the threads of a table built in chunks.
    void write(const std::vector<AlongsideJob> &alongside = {});
    // Builds the rows into memory, on any thread, with the scheme facts of the hourly
    // table's header (every table of the dump has the same); write() then takes them.
    void buildAhead(const Sa94Table &hourly);

private:
    int chunkThreads() const;
    std::vector<qint64> chunkStarts(int threads) const;
    bool endsDay(qint64 r) const;
    void startWalk(Sa94Walk &walk) const;
    void startChunk(const std::vector<qint64> &starts, int c, Sa94Walk &walk, ChunkStartValues &values) const;
    void walkInOne(Sa94Walk &walk, TableText &out, bool toWriter);
    void walkInChunks(const std::vector<qint64> &starts, int threads, const std::vector<AlongsideJob> &alongside,
                      Sa94Walk &last);
    void writeAhead(Sa94Walk &last);
    void walkRecord(Sa94Walk &walk, TableRows &rows, const RecordBuffer &record, TableText &out, bool toWriter);

    DecodingSession &session_;
    CellNumbers numbers_;
    Sa94RowSettings settings_;
    ArchiveTableWriter writer_;
    const qint64 offset_;
    const qint64 stored_;
    int8_t schemeCode_ = 0;
    int schemeFlowCount_ = 0;
    std::unique_ptr<Sa94RowsAhead> ahead_;
};

void Sa94Table::write(const std::vector<AlongsideJob> &alongside)
{
    const int kind = settings_.kind;
    const int threads = chunkThreads();
    const std::vector<qint64> starts = chunkStarts(threads);
    const bool chunked = starts.size() > 1;
    // Chunks format their numbers where they are built.
    writer_.setNumberThreads(chunked || ahead_ ? 0 : TableNumberThreads(session_.context.tableThreads, 1, stored_));
    OpenRecordTable(session_, writer_, kind, 0);
    schemeCode_ = session_.state.schemeCode(0);
    schemeFlowCount_ = session_.context.schemes.LastSchemeFlowCount();
    session_.progressShow(stored_);
    Sa94Walk last;   // the walk after the last record
    if (ahead_)
        writeAhead(last);
    else if (chunked)
        walkInChunks(starts, threads, alongside, last);
    else
        walkInOne(last, writer_.text(), true);
    if (kind == 0 && last.anyRow && !last.row.DayTotalsWritten) {
        TableRows rows(session_, last.row, writer_, last.buf, numbers_);
        rows.AddItogRecSa94(last.rowDate());
    }
    session_.state.DumpSectionCounts[kind] = stored_ - last.skipped;
    session_.closeTable(writer_);
    session_.progressHide();
}

void Sa94Table::buildAhead(const Sa94Table &hourly)
{
    schemeCode_ = hourly.schemeCode_;
    schemeFlowCount_ = hourly.schemeFlowCount_;
    auto ahead = std::make_unique<Sa94RowsAhead>();
    ahead->text.reserve(size_t(stored_) * kRowBytes);
    walkInOne(ahead->last, ahead->text, false);
    ahead_ = std::move(ahead);
}

void Sa94Table::writeAhead(Sa94Walk &last)
{
    writer_.takeText(ahead_->text);
    for (qint64 i = 0; i < stored_; ++i)
        session_.progressAdvance();
    last = ahead_->last;
    ahead_.reset();
}

// The threads an hourly table is built on; 1 for the other tables.
int Sa94Table::chunkThreads() const
{
    const qint64 chosen = session_.context.tableChunkRecords;
    const qint64 fewest = chosen > 0 ? chosen : FewestChunkRecords;
    if (settings_.kind != 0 || stored_ < 2 * fewest)
        return 1;
    return TableThreadCount(session_.context.tableThreads, int(std::min<qint64>(stored_ / fewest, INT_MAX)));
}

// Where the chunks begin: each right after a record that closed a day, so that it
// starts with the day sums empty, and none shorter than the chunk size; a stretch
// without hour 24 makes a longer chunk. One chunk for a table on one thread, unless
// a chunk size is chosen. The other tables' rows carry sums over the whole table.
std::vector<qint64> Sa94Table::chunkStarts(int threads) const
{
    const qint64 chosen = session_.context.tableChunkRecords;
    if (settings_.kind != 0 || (threads <= 1 && chosen <= 0))
        return {0};
    return ChunkStartsAfterDays(stored_, ChunkRecords(stored_, threads, chosen), [this](qint64 r) { return endsDay(r); });
}

// Whether record r has a time and hour byte 24: its row is followed by the day's total.
bool Sa94Table::endsDay(qint64 r) const
{
    RecordBuffer buf{};
    session_.readInto(offset_ + r * RecordSize, reinterpret_cast<char *>(buf.data()), 5);
    return buf[3] == 24 && RecordHasTime(buf);
}

void Sa94Table::startWalk(Sa94Walk &walk) const
{
    walk.row.resetForTable(0, settings_.kind);
    walk.row.schemeCode = schemeCode_;
    walk.row.schemeFlowCount = schemeFlowCount_;
}

// The state the walk over all records has at the first record of chunk c: after the
// total row of the record before it the day sums are empty, and the rows before left
// their values behind, looked back for through the chunk before and taken from that
// chunk's start for the rest.
void Sa94Table::startChunk(const std::vector<qint64> &starts, int c, Sa94Walk &walk, ChunkStartValues &values) const
{
    startWalk(walk);
    RowState &row = walk.row;
    if (c > 0) {
        const qint64 first = starts[size_t(c)];
        SectionRecords section(session_, offset_, stored_);
        const RecordBuffer &cut = section.at(first - 1);
        walk.rowDay = {cut[0], cut[1], cut[2]};
        row.rowDate = walk.rowDate();
        row.DayTotalsWritten = true;
        walk.anyRow = true;
        unsigned open = Sa94EarlierValues;
        for (qint64 r = first - 1; r >= starts[size_t(c) - 1] && open != 0; --r) {
            const RecordBuffer &record = section.at(r);
            if (RecordHasTime(record))
                open = Sa94TakeEarlierValues(record, row, settings_, open);
        }
        if (open != 0)
            Sa94TakeEarlierValues(values.await(size_t(c) - 1), row, open);
    }
    values.publish(size_t(c), row.PreviousValues);
}

// The rows of all records into `out`: the writer's text, each row ended there and the
// gauge moved, when `toWriter`.
void Sa94Table::walkInOne(Sa94Walk &walk, TableText &out, bool toWriter)
{
    startWalk(walk);
    SectionRecords section(session_, offset_, stored_);
    TableRows rows(session_, walk.row, writer_, walk.buf, numbers_);
    for (qint64 i = 0; i < stored_; ++i) {
        if (toWriter)
            session_.progressAdvance();
        walkRecord(walk, rows, section.at(i), out, toWriter);
    }
    walk.row.rowDate = walk.rowDate();
}

// The chunks are built on any thread, each into a text of its own, after the jobs
// alongside; the caller's thread writes them in order and moves the gauge over their
// records.
void Sa94Table::walkInChunks(const std::vector<qint64> &starts, int threads, const std::vector<AlongsideJob> &alongside,
                             Sa94Walk &last)
{
    const int jobs = int(alongside.size());
    const int chunks = int(starts.size());
    auto endOf = [&](int c) { return c + 1 < chunks ? starts[size_t(c) + 1] : stored_; };
    std::vector<qint64> skipped(starts.size());
    ChunkStartValues startValues(starts.size());
    auto build = [&](int j, TableText &out) {
        if (j < jobs) {
            alongside[size_t(j)](*this);
            return;
        }
        const int c = j - jobs;
        Sa94Walk walk;   // on this thread's stack, away from the other threads' walks
        try {
            startChunk(starts, c, walk, startValues);
        } catch (...) {
            startValues.fail(size_t(c));
            throw;
        }
        SectionRecords section(session_, offset_, stored_);
        out.reserve(size_t(endOf(c) - starts[size_t(c)]) * kRowBytes);
        TableRows rows(session_, walk.row, writer_, walk.buf, numbers_);
        for (qint64 i = starts[size_t(c)]; i < endOf(c); ++i)
            walkRecord(walk, rows, section.at(i), out, false);
        walk.row.rowDate = walk.rowDate();
        skipped[size_t(c)] = walk.skipped;
        if (c == chunks - 1)
            last = walk;
    };
    int next = -jobs;
    auto write = [&](TableText &text) {
        const int c = next++;
        if (c < 0)
            return;
        writer_.takeText(text);
        for (qint64 i = starts[size_t(c)]; i < endOf(c); ++i)
            session_.progressAdvance();
    };
    RunChunked(jobs + chunks, threads, build, write);
    last.skipped = 0;
    for (const qint64 n : skipped)
        last.skipped += n;
}

// The row of `record` into `out` (the writer's text, each row ended there, when
// `toWriter`), and after hour 24 of the hourly table the day's total.
void Sa94Table::walkRecord(Sa94Walk &walk, TableRows &rows, const RecordBuffer &record, TableText &out, bool toWriter)
{
    RowState &row = walk.row;
    // Hour 0 marks an empty record; 25 and above, or minute 60 and above, no time.
    // A date that does not exist reads 1 January 2000, as its row shows it.
    if (!RecordHasTime(record)) {
        ++walk.skipped;
        return;
    }
    Sa94RecordRow(out, record, row, settings_);
    if (toWriter)
        writer_.endRow();
    walk.rowDay = {record[0], record[1], record[2]};
    row.DayTotalsWritten = false;
    walk.anyRow = true;
    if (settings_.kind == 0 && record[3] == 24) {
        row.rowDate = walk.rowDate();
        rows.AddItogRecSa94(row.rowDate, out);
        if (toWriter)
            writer_.endRow();
    }
}

} // namespace

void WriteSa94ArchiveTables(DecodingSession &session, bool withConfig)
{
    ArchiveDecodeState &st = session.state;
    std::array<qint64, ArchiveKinds> stored{};
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        stored[size_t(kind)] = storedRecords(st, kind);
    if (st.DumpHeader[12] >= kNoTablesFrom)
        return;
    std::vector<std::unique_ptr<Sa94Table>> tables;
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        tables.push_back(std::make_unique<Sa94Table>(session, kind, withConfig, stored[size_t(kind)]));
    // The other tables' rows are built beside the hourly table's chunks, their files
    // written after it as before.
    std::vector<AlongsideJob> alongside;
    for (int kind = 1; kind < ArchiveKinds; ++kind) {
        Sa94Table *table = tables[size_t(kind)].get();
        alongside.push_back([table](const Sa94Table &hourly) { table->buildAhead(hourly); });
    }
    tables[0]->write(alongside);
    for (int kind = 1; kind < ArchiveKinds; ++kind)
        tables[size_t(kind)]->write();
}

} // namespace archives
