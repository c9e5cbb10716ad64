// Record tables of the dumps other than 'B' (ВИС.Т, KM-5 and the rest): every record
// holds the amounts of its own interval, so a row shows the amount beside the
// integrator at the record's end, worked out backwards from the header's integrators.
// Only hourly tables get a row per record; daily rows are the sums of a day's
// records; monthly and yearly tables keep their header. A table still current on
// disk is kept as it is.
#include "workstation/archives/chunkedtable.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/hourlyamounts.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablethreads.h"
#include "workstation/archives/tablewriters.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace archives {

namespace {

// A table is kept when it states this reading time, as many records as the section
// holds now, and this program version with the current number setting.
bool tableIsCurrent(const DecodingSession &session, const QString &path, qint64 count)
{
    QStringList lines;
    if (!QFileInfo::exists(path) || !ws::loadTableLines(path, lines) || lines.isEmpty())
        return false;
    return ws::TableLinesReadingDate(lines) == session.state.ReadingTimeText
        && ws::TableLinesRecordCount(lines, false) == count
        && ws::TableLinesCurrent(lines, session.context.ProgramVersionText, session.context.F_Seven);
}

// A large hourly table is built in chunks on several threads, cut after records that
// close a day. What the walk carries from record to record is hard to work out at a
// cut, so each chunk starts from a guess: the integrators summed up to the cut, and
// the rest from a walk over the records just before it into a text thrown away. The
// chunks are taken in order, each guess checked against the state the chunk before
// truly ended with; a chunk guessed wrong is built again from that state, so the table
// comes out as one walk writes it whatever the guesses.

// The records a chunk's guess walks before its cut: more than a day's.
constexpr qint64 kWarmUpRecords = 32;
// About the bytes of an hourly row, its day's total row shared.
constexpr size_t kRowBytes = 330;

// What the walk over the records carries from one record to the next.
struct SecondBranchWalk {
    RowState row;
    qint64 count = 0;          // the records less those dropped so far
    Integrators integrators{};
    float lastTp = 0.0f;       // the last valid operating time of the decoding
    // The running values the rows leave behind (ColumnRunningValues2); an hourly table
    // only writes them.
    std::array<double, 37> running{};
};

// Whether the rows from here on come out the same from either walk. The count enters
// the rows only while no record got a place (the first row may be broken), which
// HavePreviousRecord tells; the hourly rows never read the running values.
bool sameWalk(const SecondBranchWalk &a, const SecondBranchWalk &b)
{
    return SameRowState(a.row, b.row) && std::memcmp(a.integrators.data(), b.integrators.data(), sizeof a.integrators) == 0
        && std::memcmp(&a.lastTp, &b.lastTp, sizeof a.lastTp) == 0;
}

// A running value no row wrote: a NaN no float gives.
const double kUnwrittenRunning = [] {
    const uint64_t bits = 0x7FF8000000000001ull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();

bool isUnwritten(double x)
{
    return std::memcmp(&x, &kUnwrittenRunning, sizeof x) == 0;
}

// Chunks built again from the true state of the chunk before, since the start.
std::atomic<qint64> rebuiltChunks{0};
// Daily tables written as they were built ahead, since the start.
std::atomic<qint64> dailyTablesTakenAhead{0};

// What one table leaves the next: the last valid operating time of the decoding and
// the running values.
struct Handover {
    float lastTp = 0.0f;
    std::array<double, 37> running{};
};

bool sameHandover(const Handover &a, const Handover &b)
{
    return std::memcmp(&a.lastTp, &b.lastTp, sizeof a.lastTp) == 0
        && std::memcmp(a.running.data(), b.running.data(), sizeof a.running) == 0;
}

// What an hourly table that started from `start` leaves if every record with a time
// gets its row: each slot's running value is its integrator after the last valid
// amount, and the last valid operating time is kept.
Handover hourlyEndGuess(const HourlyAmounts &amounts, const Handover &start)
{
    Handover end = start;
    uint8_t seen = 0;
    for (qint64 i = 0; i < amounts.count; ++i) {
        const RecordAmounts &a = amounts.records[size_t(i)];
        if (!a.timed)
            continue;
        seen |= a.valid;
        if (a.valid & 0x80)
            end.lastTp = a.values[7];
    }
    const Integrators &sums = amounts.sumsBefore[size_t(amounts.count)];
    for (size_t slot = 0; slot < sums.size(); ++slot)
        if (seen & (1u << slot))
            end.running[size_t(IntegratorSlotColumns[slot])] = sums[slot];
    return end;
}

struct DailyAhead;

// What the tables of one decoding get ready before their turn.
struct WorkAhead {
    HourlyAmountsRead *amounts = nullptr;   // the hourly amounts, read while the tables before were written
    bool dailyWanted = false;               // one hourly table, its daily table after it
    std::unique_ptr<DailyAhead> daily;
};

class SecondBranchTable {
public:
    SecondBranchTable(DecodingSession &session, SectionRecords &section, int kind, int system, float &lastTp,
                      WorkAhead &ahead)
        : session_(session), section_(section), lastTp_(lastTp), ahead_(ahead),
          numbers_(session.context.F_Seven, session.context.tables.ColumnFormats),
          emptyPipe_(session.state.EmptyPipeIntervals)
    {
        walk_.row.resetForTable(system, kind);
        walk_.count = section.count();
        walk_.lastTp = lastTp;
        // Each table starts from the header's own integrators, so a record one table
        // drops never shifts the values of the next.
        walk_.integrators = HeaderIntegrators(session, system);
        settings_.F_EmptyPipe = session.context.F_EmptyPipe;
        settings_.emptyPipeCounts = &session.state.EmptyPipeEventCounts;
        settings_.emptyPipe = &emptyPipe_;
        settings_.columnDecimals = session.context.tables.ColumnDecimals;
        settings_.intervalAmounts = true;
        // Only hourly tables keep a row per record.
        writer_.setRowsMostlyDropped(kind != 0);
    }

    void write(std::pair<int, int> flowChannels);
    // The rows of a daily table into `out` (numbers formatted) from `start` with the
    // row facts of `facts`, touching nothing the decoding shares; what they leave into
    // `end`.
    void buildDailyText(const RowState &facts, const Handover &start, TableText &out, Handover &end);

private:
    bool writeBuiltAhead(const PreparedTable &table);
    int chunkThreads() const;
    void writeInOne(std::pair<int, int> flowChannels);
    void writeInChunks(std::pair<int, int> flowChannels, int threads);
    qint64 chunkSize(int threads) const;
    std::vector<qint64> chunkStarts(qint64 size, int chunks, const HourlyAmounts &amounts) const;
    void subtractAmounts();
    std::vector<SecondBranchWalk> guessedStarts(const std::vector<qint64> &starts, const HourlyAmounts &amounts) const;
    qint64 warmUpStart(const std::vector<qint64> &starts, size_t c) const;
    RecordRowSettings settingsOf(SecondBranchWalk &walk, std::array<double, 37> *running) const;
    void walkRange(SecondBranchWalk &walk, qint64 from, qint64 to, TableText &out);
    void walkRecord(SecondBranchWalk &walk, const RecordRowSettings &settings, const RecordBuffer &buf, qint64 r,
                    TableRows &rows, TableText &out, bool toWriter);
    qint64 recordAt(qint64 i) const { return section_.count() - 1 - i; }

    DecodingSession &session_;
    SectionRecords &section_;
    float &lastTp_;
    WorkAhead &ahead_;
    CellNumbers numbers_;
    EmptyPipeIndex emptyPipe_;
    SecondBranchWalk walk_;   // the walk before the first record, then after the last
    RecordRowSettings settings_;
    RecordBuffer buf_{};
    ArchiveTableWriter writer_;
};

// A daily table built while the one hourly table before it is (the work of the
// hourly table's own thread while the first chunks are built), from the state that
// table is guessed to leave (hourlyEndGuess). In its turn the daily table takes the
// text only when the hourly table left just that and its row facts are alike; else it
// is built again as ever.
struct DailyAhead {
    RowState facts;
    Handover start;   // what it was built from
    TableText text;
    Handover end;

    // Null when it could not be built: its turn builds it, and meets the failure there.
    static std::unique_ptr<DailyAhead> build(DecodingSession &session, const HourlyAmounts &amounts,
                                             const RowState &hourlyRow, const Handover &hourlyStart);
    bool fits(const Handover &truth, const RowState &row) const
    {
        return row.system == facts.system && row.schemeCode == facts.schemeCode
            && row.schemeFlowCount == facts.schemeFlowCount && row.flowChannelG1 == facts.flowChannelG1
            && row.flowChannelG2 == facts.flowChannelG2 && sameHandover(start, truth);
    }
};

std::unique_ptr<DailyAhead> DailyAhead::build(DecodingSession &session, const HourlyAmounts &amounts,
                                              const RowState &hourlyRow, const Handover &hourlyStart)
{
    try {
        auto ahead = std::make_unique<DailyAhead>();
        ahead->facts = hourlyRow;
        ahead->start = hourlyEndGuess(amounts, hourlyStart);
        SectionRecords section(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1, RecordSize));
        float lastTp = ahead->start.lastTp;
        WorkAhead none;
        SecondBranchTable(session, section, 1, hourlyRow.system, lastTp, none)
            .buildDailyText(hourlyRow, ahead->start, ahead->text, ahead->end);
        return ahead;
    } catch (...) {
        return nullptr;
    }
}

void SecondBranchTable::write(std::pair<int, int> flowChannels)
{
    const int s = walk_.row.system, kind = walk_.row.kind;
    const QString path = NameRecordTable(session_, kind, s);
    if (tableIsCurrent(session_, path, walk_.count)) {
        session_.context.tables.ArchiveTablePaths[recordTableIndex(kind, s)] = path;
        return;
    }
    const int threads = chunkThreads();
    if (threads > 0)
        writeInChunks(flowChannels, threads);
    else
        writeInOne(flowChannels);
    lastTp_ = walk_.lastTp;
}

// The threads a large hourly table is built on in chunks; 0 for one walk. Amounts
// read ahead were read for as many as the table had then: the read's own threads would
// count as busy for a while yet.
int SecondBranchTable::chunkThreads() const
{
    if (walk_.row.kind != 0)
        return 0;
    if (ahead_.amounts && ahead_.amounts->reads(walk_.row.system))
        return ahead_.amounts->tableThreads();
    return HourlyChunkThreads(session_, section_.count());
}

void SecondBranchTable::writeInOne(std::pair<int, int> flowChannels)
{
    const PreparedTable table = PrepareRecordTable(session_, walk_.row, flowChannels);
    if (walk_.row.kind == 1 && writeBuiltAhead(table))
        return;
    writer_.setNumberThreads(TableNumberThreads(session_.context.tableThreads, 1, walk_.count));
    settings_.integrators = &walk_.integrators;
    settings_.runningValues = &session_.state.ColumnRunningValues2;
    OpenPreparedTable(writer_, table);
    session_.progressShow(walk_.count);
    WalkRecordTable(session_, writer_, walk_.row, buf_, numbers_, walk_.count, [this] { subtractAmounts(); },
                    [this](qint64 r, TableRows &rows) {
                        session_.progressAdvance();
                        section_.read(r, buf_);
                        walkRecord(walk_, settings_, buf_, r, rows, writer_.text(), true);
                    });
    session_.progressHide();
}

// The daily table built while the hourly one was, when it was built from what the
// hourly table left.
bool SecondBranchTable::writeBuiltAhead(const PreparedTable &table)
{
    DailyAhead *built = ahead_.daily.get();
    if (!built || !built->fits({lastTp_, session_.state.ColumnRunningValues2}, walk_.row))
        return false;
    ++dailyTablesTakenAhead;
    writer_.setRowsMostlyDropped(false);   // its numbers are formatted
    OpenPreparedTable(writer_, table);
    session_.progressShow(walk_.count);
    writer_.takeText(built->text);
    session_.progressAdvanceBy(walk_.count);
    session_.state.ColumnRunningValues2 = built->end.running;
    walk_.lastTp = built->end.lastTp;
    session_.closeTable(writer_);
    session_.progressHide();
    return true;
}

void SecondBranchTable::buildDailyText(const RowState &facts, const Handover &start, TableText &out, Handover &end)
{
    walk_.row.schemeCode = facts.schemeCode;
    walk_.row.schemeFlowCount = facts.schemeFlowCount;
    walk_.row.flowChannelG1 = facts.flowChannelG1;
    walk_.row.flowChannelG2 = facts.flowChannelG2;
    walk_.lastTp = start.lastTp;
    walk_.running = start.running;
    subtractAmounts();
    TableText rows;
    rows.setDeferring(true);   // as the table's writer keeps them: most rows are dropped
    walkRange(walk_, 0, section_.count(), rows);
    ExpandNumbers(rows, out);
    end.lastTp = walk_.lastTp;
    end.running = walk_.running;
}

// Back from the integrators at the newest record's end to the oldest record's start;
// an invalid value is no amount.
void SecondBranchTable::subtractAmounts()
{
    for (qint64 r = 0; r < section_.count(); ++r) {
        const RecordBuffer &buf = section_.at(r);
        for (size_t slot = 0; slot < IntegratorSlotColumns.size(); ++slot) {
            const int at = fieldOffset(IntegratorSlotColumns[slot], walk_.row.system);
            if (!IsInvalidFloat(buf, at))
                walk_.integrators[slot] -= DecodeRecordFloat(buf, at);
        }
    }
}

RecordRowSettings SecondBranchTable::settingsOf(SecondBranchWalk &walk, std::array<double, 37> *running) const
{
    RecordRowSettings s = settings_;
    s.integrators = &walk.integrators;
    s.runningValues = running;
    return s;
}

// The records a chunk aims at.
qint64 SecondBranchTable::chunkSize(int threads) const
{
    return ChunkRecords(section_.count(), threads, session_.context.tableChunkRecords);
}

// Where the chunks begin, in walk order: each right after a record that closed a day,
// none shorter than `size`; `chunks` of them, those left over empty at the end.
std::vector<qint64> SecondBranchTable::chunkStarts(qint64 size, int chunks, const HourlyAmounts &amounts) const
{
    const qint64 records = amounts.count;
    std::vector<qint64> starts =
        ChunkStartsAfterDays(records, size, [&amounts](qint64 i) { return amounts.records[size_t(i)].endsDay; });
    starts.resize(size_t(chunks), records);
    return starts;
}

qint64 SecondBranchTable::warmUpStart(const std::vector<qint64> &starts, size_t c) const
{
    return std::max<qint64>(0, starts[c] - kWarmUpRecords);
}

// The guessed walk at each chunk's warm-up start: the integrators as the rows before
// add them up (the first row, broken by more than an hour of operating time, adds no
// time), the count less the records without a time; the rest as at the table's start.
std::vector<SecondBranchWalk> SecondBranchTable::guessedStarts(const std::vector<qint64> &starts,
                                                              const HourlyAmounts &amounts) const
{
    std::vector<SecondBranchWalk> guesses(starts.size(), walk_);
    for (size_t c = 1; c < starts.size(); ++c) {
        const size_t at = size_t(warmUpStart(starts, c));
        guesses[c].integrators = amounts.sumsBefore[at];
        guesses[c].count = walk_.count - amounts.untimedBefore[at];
        guesses[c].running.fill(kUnwrittenRunning);
    }
    return guesses;
}

// Records from..to-1 in walk order into `out`.
void SecondBranchTable::walkRange(SecondBranchWalk &walk, qint64 from, qint64 to, TableText &out)
{
    SectionRecords section(session_, session_.state.DumpSectionOffsets[walk.row.kind], section_.count());
    const RecordRowSettings settings = settingsOf(walk, &walk.running);
    for (qint64 i = from; i < to; ++i) {
        // The record where its block holds it: nothing else is read meanwhile.
        const RecordBuffer &record = section.at(recordAt(i));
        TableRows rows(session_, walk.row, writer_, record, numbers_);
        rows.writeInto(out);
        rows.readRunningValues(walk.running);
        rows.setHourlyRecordsLeft(walk.row.kind == 0 ? walk.count : 0);
        walkRecord(walk, settings, record, recordAt(i), rows, out, false);
    }
}

// The chunks wait for the records' amounts (read ahead while the tables before were
// written, or read now by this thread and helpers); the first to go on sums them up
// for all. The caller's thread takes the chunks' texts in order, checks each guess
// and moves the gauge.
void SecondBranchTable::writeInChunks(std::pair<int, int> flowChannels, int threads)
{
    const int system = walk_.row.system;
    std::unique_ptr<HourlyAmountsRead> ownRead;
    HourlyAmountsRead *read = ahead_.amounts;
    if (!read || !read->reads(system)) {
        ownRead = std::make_unique<HourlyAmountsRead>(session_, std::vector<int>{system}, threads, threads - 1);
        read = ownRead.get();
    }
    const PreparedTable table = PrepareRecordTable(session_, walk_.row, flowChannels);
    writer_.setNumberThreads(0);   // chunks format their numbers where they are built
    // The file is created once the first chunk is built, its threads started.
    bool opened = false;
    auto openTable = [&] {
        if (!opened)
            OpenPreparedTable(writer_, table);
        opened = true;
    };
    session_.progressShow(walk_.count);
    walk_.running = session_.state.ColumnRunningValues2;
    // While the first chunks are built, this thread builds the daily table after it.
    std::function<void()> buildDaily;
    if (ahead_.dailyWanted && read == ahead_.amounts && session_.recordsInFile(1, RecordSize) > 0) {
        buildDaily = [this, read, system, hourlyRow = walk_.row, start = Handover{walk_.lastTp, walk_.running}] {
            ahead_.daily = DailyAhead::build(session_, read->take(system), hourlyRow, start);
        };
    }
    const qint64 records = section_.count();
    const qint64 size = chunkSize(threads);
    const int chunks = int(std::min<qint64>(records / size + 1, INT_MAX));
    std::once_flag summed;
    std::vector<qint64> starts;
    std::vector<SecondBranchWalk> starting;
    std::vector<SecondBranchWalk> ending(static_cast<size_t>(chunks));
    const HourlyAmounts *amounts = nullptr;
    auto sumUp = [&] {
        amounts = &read->take(system);
        walk_.integrators = amounts->start;
        starts = chunkStarts(size, chunks, *amounts);
        starting = guessedStarts(starts, *amounts);
        starting[0] = walk_;
    };
    auto endOf = [&](int c) { return c + 1 < chunks ? starts[size_t(c) + 1] : records; };
    auto build = [&](int c, TableText &out) {
        std::call_once(summed, sumUp);
        if (starts[size_t(c)] == endOf(c))
            return;
        SecondBranchWalk walk = starting[size_t(c)];
        if (c > 0) {
            // The warm-up's rows are thrown away: their numbers are kept, not formatted.
            TableText scratch;
            scratch.setDeferring(true);
            walkRange(walk, warmUpStart(starts, size_t(c)), starts[size_t(c)], scratch);
            starting[size_t(c)] = walk;
        }
        out.reserve(size_t(endOf(c) - starts[size_t(c)]) * kRowBytes);
        walkRange(walk, starts[size_t(c)], endOf(c), out);
        ending[size_t(c)] = walk;
    };
    SecondBranchWalk truth;   // the walk as one thread has it at the next chunk
    int next = 0;
    auto write = [&](TableText &text) {
        const int c = next++;
        if (starts[size_t(c)] == endOf(c))
            return;
        SecondBranchWalk &guess = starting[size_t(c)];
        SecondBranchWalk &end = ending[size_t(c)];
        if (c > 0 && !sameWalk(guess, truth)) {
            ++rebuiltChunks;
            TableText again;
            end = truth;
            walkRange(end, starts[size_t(c)], endOf(c), again);
            text.swap(again);
        } else if (c > 0) {
            end.count = truth.count - (guess.count - end.count);
            for (size_t k = 0; k < end.running.size(); ++k)
                if (isUnwritten(end.running[k]))
                    end.running[k] = truth.running[k];
        }
        truth = end;
        openTable();
        writer_.takeText(text);
        for (qint64 i = starts[size_t(c)]; i < endOf(c); ++i)
            session_.progressAdvance();
    };
    RunChunked(chunks, threads, build, write, buildDaily);
    openTable();
    walk_ = truth;
    session_.state.ColumnRunningValues2 = walk_.running;
    TableRows rows(session_, walk_.row, writer_, buf_, numbers_);
    rows.setHourlyRecordsLeft(walk_.count);
    if (!walk_.row.DayTotalsWritten && walk_.count != 0)
        rows.AddItogRec(walk_.row.rowDate);
    session_.closeTable(writer_);
    session_.progressHide();
}

void SecondBranchTable::walkRecord(SecondBranchWalk &walk, const RecordRowSettings &settings, const RecordBuffer &buf,
                                   qint64 r, TableRows &rows, TableText &out, bool toWriter)
{
    RowState &row = walk.row;
    QDateTime time;
    if (!RecordDateTime(buf, time)) {
        --walk.count;
        return;
    }
    row.RecordTime = time;
    const int hour = buf[3];
    const QDate date = time.date();
    const TableRows::Placement placed = rows.PlaceRecord(hour);
    if (placed == TableRows::Placement::Repeat)
        --walk.count;
    if (placed != TableRows::Placement::Row)
        return;

    if (r == walk.count - 1) {
        const int tpAt = fieldOffset(22, row.system);
        row.RowBroken = !IsInvalidFloat(buf, tpAt) && DecodeRecordFloat(buf, tpAt) > row.intervalHours();
    }
    row.lastTp = walk.lastTp;
    // Only hourly tables show the record's row; the others take its sums.
    const size_t rowStart = out.size();
    DecodeRecordRow(out, buf, row, numbers_, settings);
    if (row.kind != 0)
        out.truncate(rowStart);
    else if (toWriter)
        writer_.endRow();
    walk.lastTp = row.lastTp;
    row.rowDate = date;
    row.RowBroken = false;
    row.DayTotalsWritten = false;
    if (hour == 24 && row.kind == 0)
        rows.AddDayItogRec(date);
    else if (hour == 24 && row.kind == 1)
        rows.AddDailyRec(date);
    row.YearChanged = false;
}

} // namespace

long long SecondBranchChunksRebuilt()
{
    return rebuiltChunks.load();
}

long long SecondBranchDailyTablesTakenAhead()
{
    return dailyTablesTakenAhead.load();
}

void WriteSecondBranchTables(DecodingSession &session, HourlyAmountsRead *amountsRead)
{
    // The operating time of a record without a valid one: the last valid of the
    // decoding, 0 before the first.
    float lastTp = 0.0f;
    WorkAhead ahead;
    ahead.amounts = amountsRead;
    ahead.dailyWanted = amountsRead && amountsRead->systemCount() == 1;
    ForEachRecordTable(session, [&](int kind, int s, SectionRecords &section, std::pair<int, int> channels) {
        SecondBranchTable(session, section, kind, s, lastTp, ahead).write(channels);
    });
}

} // namespace archives
