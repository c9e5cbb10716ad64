#include "protocol/dumpmerge.h"

#include "protocol/dumprecords.h"
#include "platform/replacingfile.h"
#include "protocol/recordtimes.h"
#include "protocol/sectiondamage.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <memory>

namespace protocol {

namespace {

constexpr int kHeaderSize = 256;
constexpr int kSections = 5;          // hourly, daily, monthly, yearly, events
constexpr int kRecordSize = 512;
constexpr int kEventSize = 8;

using Header = QByteArray;

quint32 u32(const Header &h, int at)
{
    return quint32(uchar(h[at])) | quint32(uchar(h[at + 1])) << 8 | quint32(uchar(h[at + 2])) << 16
         | quint32(uchar(h[at + 3])) << 24;
}

void putU32(Header &h, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        h[at + i] = char(v >> (8 * i));
}

int configurationLength(const Header &h)
{
    return configurationLengthAfterHeader(qint16(quint16(uchar(h[22])) | quint16(uchar(h[23])) << 8));
}

bool emptyRecord(const char *r)
{
    return uchar(r[0]) == 0 || uchar(r[0]) == 255;
}

// Year, month, day, hour, minute, second of a record's first six bytes.
int compareTimes(const char *a, const char *b)
{
    for (int at : {2, 1, 0, 3, 4, 5}) {
        const int d = int(uchar(a[at])) - int(uchar(b[at]));
        if (d != 0)
            return d;
    }
    return 0;
}

// The records of `bytes` (whole records of `size` bytes) in the opposite order.
QByteArray reversedRecords(const QByteArray &bytes, int size)
{
    const qint64 n = bytes.size() / size;
    QByteArray out(int(n * size), Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        std::memcpy(out.data() + (n - 1 - i) * size, bytes.constData() + i * size, size_t(size));
    return out;
}

// A section's records as they lie in the file (mapped, else read): the count, lowered
// to the whole records the file holds.
class SectionBytes {
public:
    // The records are handed out newest first once takeOrder() has turned a section
    // stored oldest first round.
    SectionBytes(QFile &f, const Header &h, int section, int size)
    {
        const qint64 offset = u32(h, 32 + 8 * section);
        const qint64 room = offset <= f.size() ? (f.size() - offset) / size : 0;
        const qint64 n = std::min<qint64>(u32(h, 36 + 8 * section), room);
        if (n <= 0)
            return;
        // A small section is read: mapping and unmapping it costs more than the copy.
        constexpr qint64 kReadUpTo = 4 << 20;
        if (uchar *mapped = n * size > kReadUpTo ? f.map(offset, n * size) : nullptr) {
            file_ = &f;
            mapped_ = mapped;
            data_ = reinterpret_cast<const char *>(mapped);
            size_ = n * size;
        } else if (f.seek(offset)) {
            read_ = f.read(n * size);
            data_ = read_.constData();
            size_ = read_.size() / size * size;
        }
    }
    // Adds the records' votes on their stored order.
    void vote(StoredOrderVotes &votes, int size, qint64 latest) const
    {
        votes.add(reinterpret_cast<const uint8_t *>(data_), size_ / size, size, latest);
    }
    // The records turned round when the section is stored oldest first.
    void takeOrder(bool oldestFirst, int size)
    {
        oldestFirst_ = oldestFirst;
        if (oldestFirst_ && size_ > 0) {
            read_ = reversedRecords(QByteArray::fromRawData(data_, int(size_)), size);
            data_ = read_.constData();
        }
    }
    ~SectionBytes()
    {
        if (mapped_)
            file_->unmap(mapped_);
    }
    SectionBytes(const SectionBytes &) = delete;
    SectionBytes &operator=(const SectionBytes &) = delete;
    const char *data() const { return data_; }
    qint64 size() const { return size_; }
    bool storedOldestFirst() const { return oldestFirst_; }

private:
    QFile *file_ = nullptr;
    uchar *mapped_ = nullptr;
    QByteArray read_;
    const char *data_ = nullptr;
    qint64 size_ = 0;
    bool oldestFirst_ = false;
};

// The merged dump being written: the first failed write is kept, later ones are skipped.
struct MergedOutput {
    platform::ReplacingFile &file;
    bool ok = true;
    void put(qint64 at, const QByteArray &bytes) { ok = ok && file.writeAt(at, bytes); }
};

// One section of the merged dump, written at `at`, taken newest first. Events: the
// base's, then those of the other files older than the last one taken; they go over in
// runs, straight from where they lie. For a dump stored oldest first the records are
// gathered and written in that order at the end.
class MergedSection {
public:
    MergedSection(MergedOutput &out, qint64 at, int size, bool oldestFirst)
        : out_(out), start_(at), end_(at), size_(size), oldestFirst_(oldestFirst)
    {
    }

    void add(const SectionBytes &records, bool base)
    {
        bool free = base || count() == 0;
        const char *data = records.data();
        const qint64 n = records.size() / size_;
        qint64 runFrom = 0;
        auto endRun = [&](qint64 end) {
            if (end <= runFrom)
                return;
            write(data + runFrom * size_, (end - runFrom) * size_);
            last_ = QByteArray(data + (end - 1) * size_, size_);
        };
        for (qint64 i = 0; i < n; ++i) {
            const char *r = data + i * size_;
            const char *last = i > runFrom ? r - size_ : last_.constData();
            const int order = emptyRecord(r) || free ? -1 : compareTimes(r, last);
            if (emptyRecord(r) || order > 0) {
                endRun(i);
                runFrom = i + 1;
            } else if (order == 0) {
                // The equal record replaces the last one taken; the rest follow it unchecked.
                endRun(i);
                runFrom = i + 1;
                dropLast();
                write(r, size_);
                last_ = QByteArray(r, size_);
                free = true;
            }
        }
        endRun(n);
    }
    // Takes one record after those taken (newest first). Records that lie one after
    // another where they are read go out in one write; a section stored oldest first is
    // gathered and written turned round by finish().
    void put(const char *record)
    {
        if (oldestFirst_) {
            gathered_.append(record, size_);
            end_ += size_;
            return;
        }
        if (run_ && run_ + runLength_ == record) {
            runLength_ += size_;
            return;
        }
        flushRun();
        run_ = record;
        runLength_ = size_;
    }
    // Writes what is left of the records taken, in the dump's stored order.
    void finish()
    {
        flushRun();
        if (gathered_.isEmpty())
            return;
        out_.put(start_, oldestFirst_ ? reversedRecords(gathered_, size_) : gathered_);
    }
    qint64 end() const { return end_; }
    quint32 count() const { return quint32((end_ - start_) / size_); }

private:
    void flushRun()
    {
        if (run_)
            write(run_, runLength_);
        run_ = nullptr;
        runLength_ = 0;
    }
    void write(const char *bytes, qint64 length)
    {
        if (oldestFirst_) {
            gathered_.append(bytes, int(length));
        } else {
            out_.put(end_, QByteArray::fromRawData(bytes, int(length)));
        }
        end_ += length;
    }
    void dropLast()
    {
        end_ -= size_;
        if (oldestFirst_)
            gathered_.chop(size_);
    }

    MergedOutput &out_;
    const qint64 start_;
    qint64 end_;
    const int size_;
    const bool oldestFirst_;
    QByteArray gathered_;   // newest first: records put, events of a dump stored oldest first
    QByteArray last_;       // the last record taken
    const char *run_ = nullptr;   // records put that lie one after another, not written yet
    qint64 runLength_ = 0;
};

// A record one read holds, for the union of the reads.
struct HeldRecord {
    qint64 time;
    int rank;   // of the reads holding one time, the lowest is taken
    const char *bytes;
};

// The records of a decided section that repeat the date of another record of its chain
// (only a chain of several times places a repeat among them); `record(i)`: record i's
// bytes. `readOf`: which read each record came from (none: one read); a repeat counts
// only beside a record of its own read, as two reads may each hold their own record of
// one time. A record byte for byte the chain's record of its time is that record
// stored twice, no repeat.
template <typename Record>
void addRepeats(const SectionDamage &d, Record record, int size, QSet<QByteArray> &repeats,
                const std::vector<int> &readOf = {})
{
    struct Member {
        qint64 time;
        int read;
        qint64 record;
        bool operator<(const Member &o) const { return time != o.time ? time < o.time : read < o.read; }
    };
    std::vector<Member> chain;
    for (qint64 i : d.chronological())
        chain.push_back({d.time(i), readOf.empty() ? 0 : readOf[size_t(i)], i});
    std::sort(chain.begin(), chain.end());
    for (qint64 i = 0; chain.size() > 1 && i < d.count(); ++i) {
        if (!d.dateDamaged(i) || d.time(i) < 0)
            continue;
        const Member key{d.time(i), readOf.empty() ? 0 : readOf[size_t(i)], i};
        const auto at = std::lower_bound(chain.begin(), chain.end(), key);
        if (at != chain.end() && at->time == key.time && at->read == key.read
            && std::memcmp(record(at->record), record(i), size_t(size)) != 0)
            repeats.insert(QByteArray::fromRawData(record(i), size));
    }
}

// The reads' records as one section, for the decision of their dates: each read's
// records oldest first, after those of the reads that end earlier; a record that an
// earlier read holds byte for byte (where the reads overlap) once. The decision reads
// only each record's date: it takes the first bytes of each (`stamps`).
struct JoinedReads {
    static constexpr int kStamp = 8;
    std::vector<uint8_t> stamps;
    std::vector<const char *> records;
    std::vector<int> readOf;
};

JoinedReads joinReads(const std::vector<std::unique_ptr<SectionBytes>> &parts, const std::vector<SectionDamage> &decided,
                      int size)
{
    const int reads = int(parts.size());
    std::vector<int> byEnd(static_cast<size_t>(reads), 0);
    for (int p = 0; p < reads; ++p)
        byEnd[size_t(p)] = p;
    const auto end = [&](int p) {
        const std::vector<qint64> &c = decided[size_t(p)].chronological();
        return c.empty() ? qint64(-1) : decided[size_t(p)].time(c.back());
    };
    std::stable_sort(byEnd.begin(), byEnd.end(), [&](int a, int b) { return end(a) < end(b); });
    struct Entry {
        qint64 time;
        size_t hash;   // of the bytes, for records without a time
        size_t at;     // the place in the joined order
        const char *bytes;
        int read;
    };
    std::vector<Entry> entries;
    for (int p : byEnd) {
        const SectionDamage &d = decided[size_t(p)];
        for (qint64 i = parts[size_t(p)]->size() / size; i-- > 0;) {
            const char *bytes = parts[size_t(p)]->data() + i * size;
            const qint64 time = d.time(i);
            entries.push_back({time, time < 0 ? size_t(qHash(QByteArrayView(bytes, size))) : 0, entries.size(), bytes, p});
        }
    }
    // Records of one time (or of one hash) are few: each is compared with those before it.
    std::vector<size_t> sorted(entries.size());
    for (size_t k = 0; k < sorted.size(); ++k)
        sorted[k] = k;
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        const Entry &x = entries[a], &y = entries[b];
        return x.time != y.time ? x.time < y.time : x.hash != y.hash ? x.hash < y.hash : x.at < y.at;
    });
    std::vector<uint8_t> again(entries.size(), 0);
    for (size_t g = 0; g < sorted.size();) {
        size_t h = g + 1;
        while (h < sorted.size() && entries[sorted[h]].time == entries[sorted[g]].time
               && entries[sorted[h]].hash == entries[sorted[g]].hash)
            ++h;
        for (size_t k = g + 1; k < h; ++k)
            for (size_t j = g; j < k && !again[sorted[k]]; ++j)
                again[sorted[k]] = !again[sorted[j]]
                    && std::memcmp(entries[sorted[j]].bytes, entries[sorted[k]].bytes, size_t(size)) == 0;
        g = h;
    }
    JoinedReads joined;
    for (const Entry &e : entries) {
        if (again[e.at])
            continue;
        joined.stamps.insert(joined.stamps.end(), e.bytes, e.bytes + JoinedReads::kStamp);
        joined.records.push_back(e.bytes);
        joined.readOf.push_back(e.read);
    }
    return joined;
}

// The union of the reads' records by time, each time once, damaged records out,
// newest first. Of records of one time the base's is taken, then the first other
// read's; a read's oldest record gives way to another's, as the meter may have been
// writing over it while it was read.
std::vector<HeldRecord> unionOfReads(const std::vector<std::unique_ptr<SectionBytes>> &parts,
                                     const std::vector<MergeSource> &sources, int section, int size)
{
    // A record that repeats the date of another record is damaged in every read that
    // holds it: a read that lacks the record it repeats cannot tell. The reads are
    // also decided as one section, which places a repeat that no single read can.
    QSet<QByteArray> damaged;
    std::vector<SectionDamage> decided;
    const int reads = int(parts.size());
    qint64 latest = -1;
    for (int p = 0; p < reads; ++p) {
        const SectionBytes &part = *parts[size_t(p)];
        SectionDamageRules rules;
        rules.interval = SectionInterval(section);
        rules.latestTime = LatestRecordTime(reinterpret_cast<const uint8_t *>(sources[size_t(p)].header.constData()));
        rules.orderKnown = true;   // handed out newest first
        latest = std::max(latest, rules.latestTime);
        decided.push_back(DecideSectionDamage(reinterpret_cast<const uint8_t *>(part.data()),
                                              part.size() / size, size, rules));
        addRepeats(decided.back(), [&part, size](qint64 i) { return part.data() + i * size; }, size, damaged);
    }
    if (reads > 1) {
        const JoinedReads joined = joinReads(parts, decided, size);
        SectionDamageRules rules;
        rules.interval = SectionInterval(section);
        rules.latestTime = latest;
        rules.orderKnown = true;
        rules.oldestFirstOtherwise = true;
        const SectionDamage together
            = DecideSectionDamage(joined.stamps.data(), qint64(joined.records.size()), JoinedReads::kStamp, rules);
        addRepeats(together, [&joined](qint64 i) { return joined.records[size_t(i)]; }, size, damaged, joined.readOf);
    }
    std::vector<HeldRecord> held;
    for (int p = 0; p < reads; ++p) {
        const char *data = parts[size_t(p)]->data();
        const std::vector<qint64> &kept = decided[size_t(p)].chronological();
        for (size_t k = 0; k < kept.size(); ++k) {
            const char *bytes = data + kept[k] * size;
            if (damaged.isEmpty() || !damaged.contains(QByteArray::fromRawData(bytes, size)))
                held.push_back({decided[size_t(p)].time(kept[k]), k == 0 ? reads + p : p, bytes});
        }
    }
    std::sort(held.begin(), held.end(), [](const HeldRecord &a, const HeldRecord &b) {
        return a.time != b.time ? a.time > b.time : a.rank < b.rank;
    });
    held.erase(std::unique(held.begin(), held.end(), [](const HeldRecord &a, const HeldRecord &b) { return a.time == b.time; }),
               held.end());
    return held;
}

} // namespace

bool storesOldestFirst(const QByteArray &h)
{
    return h.size() >= 8 && h.startsWith("DRAVL") && h[6] == 'A' && h[7] == 0;
}

bool writeMergedDump(platform::ReplacingFile &file, const std::vector<MergeSource> &sources)
{
    if (sources.empty())
        return true;
    MergedOutput out{file};
    const Header &base = sources.front().header;
    std::vector<std::unique_ptr<QFile>> opened;
    for (const MergeSource &s : sources) {
        opened.push_back(std::make_unique<QFile>(s.path));
        opened.back()->open(QIODevice::ReadOnly);   // one that fails gives no records
    }
    Header header = base;
    const int configLength = configurationLength(base);
    opened.front()->seek(kHeaderSize);
    QByteArray config = opened.front()->read(configLength);
    config.append(QByteArray(configLength - config.size(), '\0'));
    out.put(0, header);
    out.put(kHeaderSize, config);

    qint64 position = kHeaderSize + configLength;
    // The order a section is taken in when its records do not tell: the model's.
    const bool oldestFirst = storesOldestFirst(base);
    for (int section = 0; section < kSections; ++section) {
        const int size = section < 4 ? kRecordSize : kEventSize;
        std::vector<std::unique_ptr<SectionBytes>> parts;
        // All reads of one meter keep one order: their records' times vote together.
        StoredOrderVotes votes;
        for (size_t i = 0; i < sources.size(); ++i) {
            parts.push_back(std::make_unique<SectionBytes>(*opened[i], sources[i].header, section, size));
            parts.back()->vote(votes, size,
                               LatestRecordTime(reinterpret_cast<const uint8_t *>(sources[i].header.constData())));
        }
        for (auto &part : parts)
            part->takeOrder(votes.oldestFirst(oldestFirst), size);
        // The merged section keeps the base's stored order.
        MergedSection records(out, position, size, parts.front()->storedOldestFirst());
        if (size == kEventSize) {
            for (size_t i = 0; i < parts.size(); ++i)
                records.add(*parts[i], i == 0);
        } else {
            for (const HeldRecord &r : unionOfReads(parts, sources, section, size))
                records.put(r.bytes);
        }
        records.finish();
        putU32(header, 32 + 8 * section, quint32(position));
        putU32(header, 36 + 8 * section, records.count());
        position = records.end();
    }
    out.put(0, header);
    return out.ok;
}

} // namespace protocol
