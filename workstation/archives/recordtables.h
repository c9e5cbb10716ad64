#pragma once
// What the two record branches share: which heat systems get tables, and the frame
// (header block and column line) of each table.
#include "workstation/archives/recordfields.h"

#include <QString>
#include <QStringList>
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace archives {

class DecodingSession;
class ArchiveTableWriter;

// Column set of heat system s, or 255 when it gets no tables (scheme code 63 or
// more, or a scheme without a column set).
uint8_t RecordTableColumnSet(DecodingSession &session, int system);

// The records of one section, read from the dump in blocks into one reused buffer
// as a walk asks for them, so a walk over a large section keeps its records in the
// cache; bytes past the file's end read as zeros.
class SectionRecords {
public:
    SectionRecords(const DecodingSession &session, qint64 offset, qint64 count);
    SectionRecords(const SectionRecords &) = delete;
    SectionRecords &operator=(const SectionRecords &) = delete;
    qint64 count() const { return count_; }
    // Record r, 0 <= r < count(), into buf.
    void read(qint64 r, RecordBuffer &buf) { buf = at(r); }
    // Record r where it is held, until the next record outside the block is asked for.
    const RecordBuffer &at(qint64 r);
    // The whole section's bytes, read in once: every record is held from then on, so
    // later walks read nothing more (nullptr for an empty section).
    const uint8_t *all();
    // Puts each record in before the stored place it names (the count before), in the
    // order given for one place: a section with records the decoding makes (a day's end
    // without its own). The whole section is held from then on.
    void insert(std::vector<std::pair<qint64, RecordBuffer>> records);
    // Puts `record` in the place of record r. The whole section is held from then on.
    void replace(qint64 r, const RecordBuffer &record)
    {
        if (all() && r >= 0 && r < count_)
            block_[size_t(r)] = record;
    }
    // Holds the records in the other stored order (a section the meter's walk meets
    // oldest first). The whole section is held from then on.
    void reverse();
    // Asks the processor for bytes [from, to) of record r (at most 128 bytes), which
    // is held, ahead of its use: a walk over a section larger than the cache then
    // waits for no record.
    void prefetch(qint64 r, int from, int to) const
    {
        const uint8_t *record = block_[size_t(r - first_)].data();
        prefetchLine(record + from);
        prefetchLine(record + from + 64);
        prefetchLine(record + to - 1);
    }

private:
    // The compiler drops a __builtin_prefetch it finds no use for (one in a branch,
    // one whose address went through std::min): on x86 the instruction is written out.
    static void prefetchLine(const uint8_t *p)
    {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        asm volatile("prefetcht0 %0" : : "m"(*p));
#else
        __builtin_prefetch(p);
#endif
    }

    static constexpr qint64 kBlockRecords = 512;
    const DecodingSession &session_;
    qint64 offset_;
    qint64 count_;
    // Not cleared when made: a record is read in before it is handed out.
    std::unique_ptr<RecordBuffer[]> block_;
    qint64 room_ = kBlockRecords;   // records the block has room for
    qint64 first_ = 0;      // the block holds records first_ .. first_ + held_ - 1
    qint64 held_ = 0;
};

// Calls `visit` for every record table the dump gets, as ForEachRecordTable does,
// without its flow channels.
void ForEachRecordSection(DecodingSession &session,
                          const std::function<void(int kind, int system, SectionRecords &section)> &visit);

// Calls `write` for every record table the dump gets, kind by kind (hourly first)
// and heat system by heat system: the kind's section (its records that lie in the
// file; their count), and the heat system's flow channels ("G1=", "G2=" of the
// configuration table, else the head slots its configuration block names).
void ForEachRecordTable(DecodingSession &session,
                        const std::function<void(int kind, int system, SectionRecords &section,
                                                 std::pair<int, int> flowChannels)> &write);

// The lines of this decoding's configuration table (none when it cannot be read).
QStringList ConfigurationTableLines(DecodingSession &session);

// The path of the table of `kind` and heat system s, its folder created and its
// base name entered.
QString NameRecordTable(DecodingSession &session, int kind, int system);

// The header block and column line of a record table of heat system s.
QString RecordTableHeader(DecodingSession &session, int system);

// Creates the table of `kind` and heat system s and writes its header block and
// column line.
void OpenRecordTable(DecodingSession &session, ArchiveTableWriter &writer, int kind, int system);

} // namespace archives
