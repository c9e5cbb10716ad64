/*
 * Rebuilds a dump as a new file: the source is read whole, its section table is checked against
 * the real size, and the surviving records are packed behind a rewritten header. RepairArchiveDump
 * drives this; clampSections trims the table, then copyGoodRecords appends one section at a time.
 * The header array is shared by these steps and goes into the copy last, once its offsets and
 * counts are final. Nothing is written to disk until the whole copy stands in memory.
 */
#include "workstation/archives/dumprepair.h"

#include "platform/replacingfile.h"
#include "protocol/dumpbytes.h"
#include "protocol/dumprecords.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/decodecontext.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordfields.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace archives {

using protocol::DecideSectionDamage;
using protocol::LatestRecordTime;
using protocol::SectionDamage;
using protocol::SectionDamageRules;
using protocol::SectionInterval;

namespace {

constexpr int kHeaderSize = 256;
constexpr qint64 kNoRecordsUpTo = 992;
constexpr int kSections = protocol::DumpSectionCount;
constexpr int kSectionTableAt = 32;

int recordSize(int section)
{
    return section == protocol::EventSection ? 8 : RecordSize;
}

int configurationLength(const HeaderBytes &h)
{
    return protocol::configurationLengthAfterHeader(protocol::le::getI16(h.data() + 22));
}

struct Section {
    qint64 offset = 0;
    qint64 count = 0;
};

// Sections cut to the file: events first, then yearly down to hourly. An empty
// section is no fault, wherever its offset points.
int clampSections(std::array<Section, kSections> &sections, qint64 size)
{
    int fixes = 0;
    for (int k = kSections - 1; k >= 0; --k) {
        Section &s = sections[size_t(k)];
        if (s.count == 0)
            continue;
        if (s.count < 0 || s.offset < 0 || s.offset >= size) {
            s = {0, 0};
            ++fixes;
        } else if (s.offset + s.count * recordSize(k) > size) {
            // Whole records only: ten 8-byte records at offset 1000 in a file of 1050 bytes leave
            // 50 / 8 = 6.
            s.count = (size - s.offset) / recordSize(k);
            ++fixes;
        }
    }
    return fixes;
}

// The size the header says the dump has: header, configuration and every section
// with records.
qint64 sizeByHeader(const HeaderBytes &h)
{
    qint64 end = kHeaderSize + configurationLength(h);
    for (int k = 0; k < kSections; ++k) {
        const qint64 offset = protocol::le::getU32(h.data() + kSectionTableAt + 8 * k);
        const qint64 count = protocol::le::getU32(h.data() + kSectionTableAt + 8 * k + 4);
        // Empty sections are passed over, or a stray offset of theirs would make a whole dump look
        // cut.
        if (count > 0)
            end = std::max(end, offset + count * recordSize(k));
    }
    return end;
}

// Section k's records onto `copy`, every one but those whose dates are damaged, in the
// stored order: runs of kept records go over in one piece. Gives how many were kept.
qint64 copyGoodRecords(const QByteArray &bytes, const HeaderBytes &h, int k, const Section &s, QByteArray &copy,
                       WorkProgress *progress)
{
    const int rs = recordSize(k);
    qint64 kept = 0;
    if (progress)
        progress->start(int(s.count));
    const char *section = bytes.constData() + s.offset;
    std::vector<uint8_t> keep(size_t(s.count), 1);
    // Events get no date check: all that clampSections left of them is copied.
    if (k != protocol::EventSection) {
        SectionDamageRules rules;
        rules.oldestFirstOtherwise = StoresOldestFirst(h);
        rules.latestTime = LatestRecordTime(h.data());
        rules.interval = SectionInterval(k);
        const SectionDamage damage = DecideSectionDamage(reinterpret_cast<const uint8_t *>(section), s.count, rs, rules);
        for (qint64 r = 0; r < s.count; ++r)
            keep[size_t(r)] = !damage.dateDamaged(r);
    }
    qint64 runFrom = 0;
    // With record 2 of 5 damaged, copyRun(2) appends records 0 and 1, runFrom becomes 3, and the
    // closing copyRun(5) appends 3 and 4. Two damaged records in a row make an empty run, which
    // adds nothing.
    auto copyRun = [&](qint64 end) {
        copy.append(section + runFrom * rs, int((end - runFrom) * rs));
        kept += end - runFrom;
    };
    for (qint64 r = 0; r < s.count; ++r) {
        if (progress)
            progress->step();
        if (!keep[size_t(r)]) {
            copyRun(r);
            runFrom = r + 1;
        }
    }
    copyRun(s.count);
    if (progress)
        progress->finish();
    return kept;
}

} // namespace

// Backslashes become slashes first, since QFileInfo does not take them as separators on every
// platform: "C:\d\a.dvz" with number 123 gives "C:/d/123_recover.dvz".
QString RepairedDumpPath(const QString &path, const QString &meterNumber)
{
    const QString folder = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).path();
    return folder + QLatin1Char('/') + meterNumber + QStringLiteral("_recover.dvz");
}

// Only a failed open sets result to 1. The other refusals leave it 0 with a message, so success
// shows in written alone.
RepairOutcome RepairArchiveDump(const QString &pathArg, WorkProgress *progress, const QString &outputArg)
{
    RepairOutcome out;
    const QString path = QString(pathArg).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        out.result = 1;
        out.message = QStringLiteral("Ошибка открытия файла ") + pathArg;
        return out;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    const qint64 size = bytes.size();
    if (size < kHeaderSize) {
        out.message = ShortDumpText(pathArg);
        return out;
    }
    HeaderBytes h{};
    std::memcpy(h.data(), bytes.constData(), kHeaderSize);
    // Needed even when outputArg names the copy: a serial number that cannot be read stops the
    // repair either way.
    const std::optional<QString> serial = SerialText(h);
    if (!serial) {
        out.message = QStringLiteral("Номер счетчика в архиве ") + pathArg + QStringLiteral(" не распознан");
        return out;
    }
    out.outputPath = outputArg.isEmpty() ? RepairedDumpPath(path, *serial) : outputArg;
    if (platform::isSameFile(path, out.outputPath)) {
        out.message = QStringLiteral("Архив ") + pathArg + QStringLiteral(" нельзя сохранить в самого себя");
        return out;
    }

    // Taken while h still holds the stored table, which the copying loop below overwrites.
    const qint64 expected = sizeByHeader(h);
    if (size < expected) {
        out.truncation = QStringLiteral("архив обрезан: в файле %1 байт, по заголовку не меньше %2")
                             .arg(size)
                             .arg(expected);
    }

    std::array<Section, kSections> sections{};
    if (size > kNoRecordsUpTo) {
        // The casts turn values from 2^31 up negative: a count of 0xFFFFFFFF arrives as -1, and
        // clampSections then empties that section.
        for (int k = 0; k < kSections; ++k)
            sections[size_t(k)] = {int32_t(protocol::le::getU32(h.data() + kSectionTableAt + 8 * k)),
                                   int32_t(protocol::le::getU32(h.data() + kSectionTableAt + 8 * k + 4))};
    }
    out.fixes = clampSections(sections, size);
    // A dump cut before its first records has nothing to clamp, but is no whole dump.
    if (!out.truncation.isEmpty() && out.fixes == 0)
        out.fixes = 1;

    // A configuration cut by the file's end is filled with zeros.
    QByteArray copy(kHeaderSize, '\0');
    copy.reserve(int(std::min<qint64>(size, INT_MAX)));
    QByteArray config = bytes.mid(kHeaderSize, configurationLength(h));
    // mid() gives fewer bytes when the file ends early. With a configuration of 100 bytes in a
    // file of 300, 44 are read and 56 zeros added, so the first section still starts at 356.
    config.append(QByteArray(configurationLength(h) - config.size(), '\0'));
    copy += config;
    for (int k = 0; k < kSections; ++k) {
        const Section &s = sections[size_t(k)];
        // Taken before the append: sections end up back to back by index, whatever order or gaps
        // the source had, and an empty one gets the current end of the copy.
        const qint64 startsAt = copy.size();
        const qint64 kept = copyGoodRecords(bytes, h, k, s, copy, progress);
        // The total mixes two kinds of fix: one for each section cut or emptied, and one for each
        // record left out here.
        out.fixes += int(s.count - kept);
        protocol::le::putU32(h.data() + kSectionTableAt + 8 * k, uint32_t(startsAt));
        protocol::le::putU32(h.data() + kSectionTableAt + 8 * k + 4, uint32_t(kept));
    }
    std::memcpy(copy.data(), h.data(), kHeaderSize);

    QString reason;
    if (!platform::writeFileReplacing(QString(out.outputPath).replace(QLatin1Char('\\'), QLatin1Char('/')), copy,
                                      &reason)) {
        out.message = platform::fileWriteFailedText(out.outputPath, reason);
        return out;
    }
    out.written = true;
    // With no fixes the copy has been written all the same; only the text differs.
    out.message = out.fixes > 0
        ? QStringLiteral("Архив ") + pathArg + QStringLiteral(" восстановлен\nСохранен в файл ") + out.outputPath
            + QStringLiteral("\nИсправлено ошибок: ") + QString::number(out.fixes)
        : QStringLiteral("В архиве ") + pathArg + QStringLiteral(" ошибок не обнаружено");
    return out;
}

} // namespace archives
