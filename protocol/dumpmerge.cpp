#include "protocol/dumpmerge.h"

#include "protocol/recordtimes.h"

#include <QFile>
#include <QSaveFile>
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

// Configuration bytes after the header, by the header-plus-configuration length.
int configurationLength(const Header &h)
{
    const qint16 length = qint16(quint16(uchar(h[22])) | quint16(uchar(h[23])) << 8);
    return length > 896 ? 736 : length > 256 ? 640 : 0;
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
    // The records are handed out newest first: a section stored oldest first (by its
    // records' times; `otherwise` when they do not tell) is turned round.
    SectionBytes(QFile &f, const Header &h, int section, int size, bool otherwise)
    {
        const qint64 offset = u32(h, 32 + 8 * section);
        const qint64 room = offset <= f.size() ? (f.size() - offset) / size : 0;
        const qint64 n = std::min<qint64>(u32(h, 36 + 8 * section), room);
        oldestFirst_ = otherwise;
        if (n <= 0)
            return;
        if (uchar *mapped = f.map(offset, n * size)) {
            file_ = &f;
            mapped_ = mapped;
            data_ = reinterpret_cast<const char *>(mapped);
            size_ = n * size;
        } else if (f.seek(offset)) {
            read_ = f.read(n * size);
            data_ = read_.constData();
            size_ = read_.size() / size * size;
        }
        oldestFirst_ = SectionStoredOldestFirst(reinterpret_cast<const uint8_t *>(data_), size_ / size,
                                                          size, otherwise);
        if (oldestFirst_) {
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

// One section of the merged dump, written at `at`: the base's records, then those of
// the other files older than the last one taken, all taken newest first. Records go
// over in runs, straight from where they lie, not one by one; for a dump stored oldest
// first they are gathered and written in that order at the end.
class MergedSection {
public:
    MergedSection(QSaveFile &out, qint64 at, int size, bool oldestFirst)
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
    // Writes the records gathered for a dump stored oldest first.
    void finish()
    {
        if (!oldestFirst_)
            return;
        out_.seek(start_);
        out_.write(reversedRecords(gathered_, size_));
    }
    qint64 end() const { return end_; }
    quint32 count() const { return quint32((end_ - start_) / size_); }

private:
    void write(const char *bytes, qint64 length)
    {
        if (oldestFirst_) {
            gathered_.append(bytes, int(length));
        } else {
            out_.seek(end_);
            out_.write(bytes, length);
        }
        end_ += length;
    }
    void dropLast()
    {
        end_ -= size_;
        if (oldestFirst_)
            gathered_.chop(size_);
    }

    QSaveFile &out_;
    const qint64 start_;
    qint64 end_;
    const int size_;
    const bool oldestFirst_;
    QByteArray gathered_;   // newest first, for a dump stored oldest first
    QByteArray last_;       // the last record taken
};

} // namespace

bool storesOldestFirst(const QByteArray &h)
{
    return h.size() >= 8 && h.startsWith("DRAVL") && h[6] == 'A' && h[7] == 0;
}

void writeMergedDump(QSaveFile &out, const std::vector<MergeSource> &sources)
{
    if (sources.empty())
        return;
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
    out.write(header);
    out.write(config);

    qint64 position = kHeaderSize + configLength;
    // The order a section is taken in when its records do not tell: the model's.
    const bool oldestFirst = storesOldestFirst(base);
    for (int section = 0; section < kSections; ++section) {
        const int size = section < 4 ? kRecordSize : kEventSize;
        std::vector<std::unique_ptr<SectionBytes>> parts;
        for (size_t i = 0; i < sources.size(); ++i)
            parts.push_back(std::make_unique<SectionBytes>(*opened[i], sources[i].header, section, size, oldestFirst));
        // The merged section keeps the base's stored order.
        MergedSection records(out, position, size, parts.front()->storedOldestFirst());
        for (size_t i = 0; i < parts.size(); ++i)
            records.add(*parts[i], i == 0);
        records.finish();
        putU32(header, 32 + 8 * section, quint32(position));
        putU32(header, 36 + 8 * section, records.count());
        position = records.end();
    }
    out.seek(0);
    out.write(header);
}

} // namespace protocol
