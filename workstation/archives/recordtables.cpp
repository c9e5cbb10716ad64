/*
 * Reads the record sections of a dump and sets up the tables made from them. SectionRecords hands
 * out records from one buffer, which at() refills block by block until all(), insert() or
 * reverse() makes it hold the whole section. Both ForEach walks go kind by kind, then through the
 * heat systems that have a column set. Naming and opening a table leave its base name in the
 * session.
 */
#include "workstation/archives/recordtables.h"

#include "workstation/archives/decodingsession.h"
#include "workstation/archives/tablerows.h"
#include "workstation/archives/tablewriters.h"
#include "platform/codepage.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace archives {

void SectionRecords::insert(std::vector<std::pair<qint64, RecordBuffer>> records)
{
    if (records.empty())
        return;
    all();
    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const qint64 n = count_ + qint64(records.size());
    std::unique_ptr<RecordBuffer[]> merged(new RecordBuffer[size_t(n)]);
    size_t k = 0;
    qint64 out = 0;
    // The loop runs one step past the last stored record, so a record placed at count_ goes in at
    // the end. Places count the records stored before the call: with three stored, places 1 and 3
    // give old 0, new, old 1, old 2, new. No place may exceed count_.
    for (qint64 r = 0; r <= count_; ++r) {
        for (; k < records.size() && records[k].first <= r; ++k)
            merged[size_t(out++)] = records[k].second;
        if (r < count_)
            merged[size_t(out++)] = block_[size_t(r)];
    }
    // With first_ at 0 and held_ equal to count_, at() and all() find everything held; another
    // read from the file would lose the inserted records.
    block_ = std::move(merged);
    count_ = room_ = held_ = n;
    first_ = 0;
}

void SectionRecords::replace(qint64 r, const RecordBuffer &record)
{
    if (r < 0 || r >= count_ || !all())
        return;
    block_[size_t(r)] = record;
}

void SectionRecords::reverse()
{
    if (!all())
        return;
    std::reverse(block_.get(), block_.get() + count_);
}

uint8_t RecordTableColumnSet(DecodingSession &session, int system)
{
    const uint8_t code = session.state.DumpHeader[12 + system];
    if (code >= 63)
        return 255;
    return session.context.schemes.SchemeColumnSet(int8_t(code));
}

SectionRecords::SectionRecords(const DecodingSession &session, qint64 offset, qint64 count)
    : session_(session), offset_(offset), count_(count), block_(new RecordBuffer[size_t(kBlockRecords)])
{
}

const RecordBuffer &SectionRecords::at(qint64 r)
{
    // Going down, the new block ends at r; going up, it starts there. With 1000 records, asking
    // for 999 first loads that one alone, 998 then loads 487 to 998, and 486 loads 0 to 511.
    if (r < first_ || r >= first_ + held_) {
        // Walks go newest first (down) or oldest first (up): the block lies ahead.
        first_ = r < first_ ? std::max<qint64>(0, r - kBlockRecords + 1) : r;
        held_ = std::min(kBlockRecords, count_ - first_);
        session_.readInto(offset_ + first_ * RecordSize, reinterpret_cast<char *>(block_.get()), held_ * RecordSize);
    }
    return block_[size_t(r - first_)];
}

const uint8_t *SectionRecords::all()
{
    if (count_ <= 0)
        return nullptr;
    if (first_ != 0 || held_ != count_) {
        if (count_ > room_) {
            block_.reset(new RecordBuffer[size_t(count_)]);
            room_ = count_;
        }
        first_ = 0;
        held_ = count_;
        session_.readInto(offset_, reinterpret_cast<char *>(block_.get()), count_ * RecordSize);
    }
    return block_[0].data();
}

void ForEachRecordSection(DecodingSession &session, const std::function<void(int, int, SectionRecords &)> &visit)
{
    for (int kind = 0; kind < ArchiveKinds; ++kind) {
        // Made once per kind, so a visit that inserts or reverses changes the section that the
        // kind's later heat systems get.
        SectionRecords section(session, session.state.DumpSectionOffsets[kind], session.recordsInFile(kind));
        for (int s = 0; s < HeatSystems; ++s)
            if (RecordTableColumnSet(session, s) != 255)
                visit(kind, s, section);
    }
}

void ForEachRecordTable(DecodingSession &session,
                        const std::function<void(int, int, SectionRecords &, std::pair<int, int>)> &write)
{
    const QStringList config = ConfigurationTableLines(session);
    for (int kind = 0; kind < ArchiveKinds; ++kind) {
        SectionRecords section(session, session.state.DumpSectionOffsets[kind], session.recordsInFile(kind));
        for (int s = 0; s < HeatSystems; ++s) {
            // The head slots step in only where both channels are -1; a pair with one channel
            // found stays as it is.
            std::pair<int, int> channels = WriteSystemConfig(config, s);
            // The table names its flows by head address only: their channels come
            // from the configuration block's head slots.
            if (channels == std::make_pair(-1, -1))
                channels = {session.state.FlowChannelHeads[s][0], session.state.FlowChannelHeads[s][1]};
            if (RecordTableColumnSet(session, s) != 255)
                write(kind, s, section, channels);
        }
    }
}

QStringList ConfigurationTableLines(DecodingSession &session)
{
    // Read back from disk, so the configuration table must be written before ForEachRecordTable
    // starts.
    QFile f(session.writtenPath(session.context.tables.ArchiveTablePaths[ConfigTableIndex]));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return codepage::fromCp1251(f.readAll()).split(QLatin1Char('\n'));
}

QString NameRecordTable(DecodingSession &session, int kind, int system)
{
    // One entry per heat system: naming its table of the next kind replaces this base name.
    session.state.TableBaseNames[system] = session.prefix + session.serial()
        + QString::number(system + 1) + session.context.tables.ArchiveKindNames[kind];
    session.ensureTableFolder();
    return session.tableFolder() + QLatin1Char('/')
        + ArchiveTableFileName(session.prefix, session.serial(), recordTableIndex(kind, system), session.context.tables);
}

QString RecordTableHeader(DecodingSession &session, int system)
{
    return session.headerBlock(session.state.schemeCode(system)) + RecordColumnLine(session.context.tables);
}

void OpenRecordTable(DecodingSession &session, ArchiveTableWriter &writer, int kind, int system)
{
    // Called for the base name and folder it sets up; the returned path is not needed here.
    NameRecordTable(session, kind, system);
    session.openTable(writer, recordTableIndex(kind, system));
    writer.write(RecordTableHeader(session, system));
    writer.typeRows(session.typedRows(recordTableIndex(kind, system)));
}

} // namespace archives
