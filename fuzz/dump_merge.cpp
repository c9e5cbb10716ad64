// Merging dump files of one meter (workstation/archives): two dumps of any content,
// split where the first input byte says (times 8), the second the base. The sources
// must stay as they were, and the folder must hold nothing else afterwards than the
// sources and, when one was written, the merged dump.
#include "fuzzsupport.h"
#include "workstation/archives/dumpmerge.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t firstSize = std::min(size_t(data[0]) * 8, size - 1);
    const QByteArray first = fuzz::bytesOf(data + 1, firstSize);
    const QByteArray base = fuzz::bytesOf(data + 1 + firstSize, size - 1 - firstSize);
    const QStringList files = {fuzz::writeInput(QStringLiteral("12345678_1.dvz"), data + 1, firstSize),
                               fuzz::writeInput(QStringLiteral("12345678_2.dvz"), data + 1 + firstSize,
                                                size - 1 - firstSize)};
    const ws::MergeOutcome outcome = ws::MergeArchiveDumps(files, true, [](const QString &) {});

    QDir dir(fuzz::folder().path());
    QStringList left = dir.entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("12345678_1.dvz"));
    left.removeAll(QStringLiteral("12345678_2.dvz"));
    if (outcome.written) {
        left.removeAll(QFileInfo(outcome.mergedPath).fileName());
        QFile::remove(outcome.mergedPath);
    }
    fuzz::require(left.isEmpty());
    QFile a(files[0]), b(files[1]);
    fuzz::require(a.open(QIODevice::ReadOnly) && a.readAll() == first);
    fuzz::require(b.open(QIODevice::ReadOnly) && b.readAll() == base);
    return 0;
}
