/*
 * Joins several dumps of one meter into a single file. The last file of the list is the base:
 * MergeArchiveDumps() compares the serial and model of the others with it, leaves out those that
 * differ or cannot be read, with a message for each, and passes the rest to the protocol writer,
 * base first. The order of the list therefore matters, and sortedForMerge() gives one by file
 * name.
 */
#include "workstation/archives/dumpmerge.h"

#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "protocol/dumpmerge.h"
#include "workstation/archives/convertarchivedump.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordfields.h"
#include "workstation/core/workstationstate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ws {

namespace {

using Header = QByteArray;
constexpr int kHeaderSize = 256;

// Bytes 11 down to 8 as decimal digit pairs; nothing when a nibble is no digit.
std::optional<QString> serialOf(const Header &h)
{
    quint64 value = 0;
    for (int at = 11; at >= 8; --at) {
        // The cast to uchar matters where char is signed: 95 hex would otherwise shift to a
        // negative number and pass the check against 9.
        const uchar b = uchar(h[at]);
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return std::nullopt;
        value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    // No meter has number 0: a header of zeros is no dump.
    if (value == 0)
        return std::nullopt;
    return QString::number(value);
}

// The file's header; empty with the message that says why there is none.
std::optional<QString> readHeader(const QString &path, Header &h)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Невозможно открыть файл ") + path;
    h = f.read(kHeaderSize);
    // Demanding the full size also lets serialOf() and sameModel() index the header without checks
    // of their own.
    if (h.size() != kHeaderSize)
        return archives::ShortDumpText(path);
    return std::nullopt;
}

// The meter family and model a dump is of: its magic and model letter, as text.
QString modelText(const Header &h)
{
    QByteArray text = h.left(7);
    // Zero bytes become blanks so that the text can stand in a message: DRAVL, a zero and B read
    // as "DRAVL B".
    text.replace('\0', ' ');
    return QString::fromLatin1(text.trimmed());
}

bool sameModel(const Header &a, const Header &b)
{
    // Byte 5 and the sub-type in byte 7 are not compared, so B dumps of sub-types 1 and 4 count as
    // the same model.
    return a.left(5) == b.left(5) && a[6] == b[6];
}

} // namespace

QStringList sortedForMerge(QStringList files)
{
    // Folders and letter case are ignored. A stable sort keeps files with equal names in the order
    // given, which decides the base when they come last.
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });
    return files;
}

MergeOutcome MergeArchiveDumps(const QStringList &files, bool report, const std::function<void(const QString &)> &say,
                               const QString &outPath, bool everyFile)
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
    // Runs before anything is read or created. With an empty outPath there is no test, since the
    // default result may itself be one of the inputs.
    for (const QString &file : files) {
        if (!outPath.isEmpty() && platform::isSameFile(file, outPath)) {
            tell(QStringLiteral("Архивы не объединены: файл ") + outPath
                 + QStringLiteral(" указан и как исходный, и как результат."));
            return out;
        }
    }
    // The base settles which serial and model the others must have and, without outPath, the
    // folder and name of the result. Unlike a refusal of another file, a refusal of the base ends
    // the merge.
    const QString basePath = files.last();
    Header base;
    if (const std::optional<QString> refused = readHeader(basePath, base)) {
        tell(*refused);
        return out;
    }
    const std::optional<QString> baseSerial = serialOf(base);
    if (!baseSerial) {
        tell(QStringLiteral("Невозможно объединить файлы.\nФайл ") + basePath
             + QStringLiteral("\nне содержит номера счетчика."));
        return out;
    }

    // Which files take part, with their messages; only those are counted.
    std::vector<protocol::MergeSource> sources{{basePath, base}};
    // Runs backwards from the file before the base, so the sources stand in reverse list order.
    // For a single file i starts at -1, the loop is skipped and the base is written alone.
    for (int i = int(files.size()) - 2; i >= 0; --i) {
        Header h;
        if (const std::optional<QString> refused = readHeader(files[i], h)) {
            tell(*refused);
            continue;
        }
        const std::optional<QString> serial = serialOf(h);
        if (!serial) {
            tell(QStringLiteral("Невозможно объединить файлы.\nФайл ") + files[i]
                     + QStringLiteral("\nне содержит номера счетчика."));
        } else if (*serial != *baseSerial) {
            tell(QStringLiteral("Невозможно объединить файлы с разных счетчиков.\nФайл ") + files[i]
                     + QStringLiteral(" (счетчик № ") + *serial + QStringLiteral(")")
                     + QStringLiteral("\nне соответствует архиву счетчика № ") + *baseSerial);
        } else if (!sameModel(h, base)) {
            tell(QStringLiteral("Невозможно объединить архивы разных приборов.\nФайл ") + files[i]
                     + QStringLiteral(" (") + modelText(h) + QStringLiteral(")")
                     + QStringLiteral("\nне соответствует архиву ") + modelText(base));
        } else {
            sources.push_back({files[i], h});
        }
    }
    out.mergedCount = int(sources.size());
    // With everyFile one refused file stops the merge before an output is created; mergedCount
    // still tells how many files were accepted.
    if (everyFile && out.mergedCount != files.size()) {
        tell(QStringLiteral("Архивы не объединены: пропущено файлов: ")
             + QString::number(files.size() - out.mergedCount) + QLatin1Char('.'));
        return out;
    }

    // For a base /data/b.dvz of meter 123456 the default is /data/~123456.dvz.
    const QString mergedPath = !outPath.isEmpty() ? outPath
                                                  : QFileInfo(basePath).absolutePath() + QStringLiteral("/~")
                                                        + *baseSerial + QStringLiteral(".dvz");
    // Written under a temporary name and put in place when complete: an input named
    // like the merged file (an earlier merge) is read whole before it is replaced.
    platform::ReplacingFile merged(mergedPath);
    // The chain stops at the first failure, so commit() is not reached after a failed write, and
    // out.written stays unset.
    if (!merged.open() || !protocol::writeMergedDump(merged, sources) || !merged.commit()) {
        tell(QStringLiteral("Невозможно создать файл ") + mergedPath + QStringLiteral(": ") + merged.errorText());
        return out;
    }
    out.written = true;
    out.mergedPath = mergedPath;
    // The flag silences the success message alone; refusals and failures are told either way.
    if (report)
        tell(QStringLiteral("Файлы (") + QString::number(out.mergedCount) + QStringLiteral(") объединены в архив ")
             + (outPath.isEmpty() ? QStringLiteral("~") + *baseSerial + QStringLiteral(".dvz") : outPath));
    return out;
}

} // namespace ws
