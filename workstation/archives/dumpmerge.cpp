#include "workstation/archives/dumpmerge.h"

#include "platform/prompter.h"
#include "workstation/core/workstationstate.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <optional>

namespace ws {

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

// Bytes 11 down to 8 as decimal digit pairs; nothing when a nibble is no digit.
std::optional<QString> serialOf(const Header &h)
{
    quint64 value = 0;
    for (int at = 11; at >= 8; --at) {
        const uchar b = uchar(h[at]);
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return std::nullopt;
        value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return QString::number(value);
}

// Configuration bytes after the header, by the header-plus-configuration length.
int configurationLength(const Header &h)
{
    const qint16 length = qint16(quint16(uchar(h[22])) | quint16(uchar(h[23])) << 8);
    return length > 896 ? 736 : length > 256 ? 640 : 0;
}

bool readHeader(const QString &path, Header &h)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    h = f.read(kHeaderSize);
    return h.size() == kHeaderSize;
}

// Year, month, day, hour, minute, second of a record's first six bytes.
int compareTimes(const QByteArray &a, const QByteArray &b)
{
    for (int at : {2, 1, 0, 3, 4, 5}) {
        const int d = int(uchar(a[at])) - int(uchar(b[at]));
        if (d != 0)
            return d;
    }
    return 0;
}

bool emptyRecord(const QByteArray &r)
{
    return uchar(r[0]) == 0 || uchar(r[0]) == 255;
}

struct Source {
    QString path;
    bool usable = false;
};

} // namespace

QStringList sortedForMerge(QStringList files)
{
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });
    return files;
}

MergeOutcome MergeArchiveDumps(const QStringList &files, bool report, const std::function<void(const QString &)> &say,
                               const QString &outPath)
{
    const auto tell = [&](const QString &text) {
        if (say)
            say(text);
        else
            prompter().message(kApplicationTitle, text);
    };
    MergeOutcome out;
    if (files.isEmpty())
        return out;
    const QString basePath = files.last();
    Header base;
    if (!readHeader(basePath, base)) {
        tell(QStringLiteral("Невозможно открыть файл ") + basePath);
        return out;
    }
    const std::optional<QString> baseSerial = serialOf(base);
    if (!baseSerial) {
        tell(QStringLiteral("Невозможно объединить файлы.\nФайл ") + basePath
             + QStringLiteral("\nне содержит номера счетчика."));
        return out;
    }

    // Which files take part, with their messages (the hourly pass of the merge).
    std::vector<Source> sources;
    out.mergedCount = int(files.size());
    for (int i = int(files.size()) - 1; i >= 0; --i) {
        Source s{files[i], false};
        Header h;
        if (i == int(files.size()) - 1) {
            s.usable = true;
        } else if (readHeader(files[i], h)) {
            const std::optional<QString> serial = serialOf(h);
            if (!serial) {
                tell(QStringLiteral("Невозможно объединить файлы.\nФайл ") + files[i]
                     + QStringLiteral("\nне содержит номера счетчика."));
                --out.mergedCount;
            } else if (*serial != *baseSerial) {
                tell(QStringLiteral("Невозможно объединить файлы с разных счетчиков.\nФайл ") + files[i]
                     + QStringLiteral(" (счетчик № ") + *serial + QStringLiteral(")")
                     + QStringLiteral("\nне соответствует архиву счетчика № ") + *baseSerial);
                --out.mergedCount;
            } else {
                s.usable = true;
            }
        }
        sources.push_back(s);
    }

    const QString mergedPath = !outPath.isEmpty() ? outPath
                                                  : QFileInfo(basePath).absolutePath() + QStringLiteral("/~")
                                                        + *baseSerial + QStringLiteral(".dvz");
    // Written under a temporary name and put in place when complete: an input named
    // like the merged file (an earlier merge) is read whole before it is replaced.
    QSaveFile merged(mergedPath);
    if (!merged.open(QIODevice::WriteOnly)) {
        tell(QStringLiteral("Невозможно создать файл ") + mergedPath);
        return out;
    }
    Header header = base;
    const int configLength = configurationLength(base);
    {
        QFile f(basePath);
        f.open(QIODevice::ReadOnly);
        f.seek(kHeaderSize);
        QByteArray config = f.read(configLength);
        config.append(QByteArray(configLength - config.size(), '\0'));
        merged.write(header);
        merged.write(config);
    }

    qint64 position = kHeaderSize + configLength;
    for (int section = 0; section < kSections; ++section) {
        const int size = section < 4 ? kRecordSize : kEventSize;
        const qint64 start = position;
        quint32 count = 0;
        QByteArray last;
        for (const Source &s : sources) {
            if (!s.usable)
                continue;
            QFile f(s.path);
            Header h;
            if (!f.open(QIODevice::ReadOnly) || (h = f.read(kHeaderSize)).size() != kHeaderSize)
                continue;
            const qint64 offset = u32(h, 32 + 8 * section);
            quint32 n = u32(h, 36 + 8 * section);
            // Records past the end of the file are not there to read.
            const qint64 room = offset <= f.size() ? (f.size() - offset) / size : 0;
            n = quint32(std::min<qint64>(n, room));
            bool free = &s == &sources.front() || count == 0;   // the base file, or nothing merged yet
            f.seek(offset);
            for (quint32 i = 0; i < n; ++i) {
                const QByteArray record = f.read(size);
                if (record.size() != size)
                    break;
                if (emptyRecord(record))
                    continue;
                if (!free) {
                    const int order = compareTimes(record, last);
                    if (order > 0)
                        continue;
                    if (order == 0) {
                        // The equal record replaces L; the rest follow it unchecked.
                        merged.seek(position - size);
                        merged.write(record);
                        last = record;
                        free = true;
                        continue;
                    }
                }
                merged.seek(position);
                merged.write(record);
                position += size;
                ++count;
                last = record;
            }
        }
        putU32(header, 32 + 8 * section, quint32(start));
        putU32(header, 36 + 8 * section, count);
    }
    merged.seek(0);
    merged.write(header);
    if (!merged.commit()) {
        tell(QStringLiteral("Невозможно создать файл ") + mergedPath);
        return out;
    }
    out.written = true;
    out.mergedPath = mergedPath;
    if (report)
        tell(QStringLiteral("Файлы (") + QString::number(out.mergedCount) + QStringLiteral(") объединены в архив ~")
             + *baseSerial + QStringLiteral(".dvz"));
    return out;
}

} // namespace ws
