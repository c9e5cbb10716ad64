// Repairing a damaged dump (workstation/archives, the dump tool's "repair"): any bytes
// as the dump. The chosen file stays as it was, the folder holds nothing else
// afterwards than it and the repaired copy, and every section of the copy lies inside
// the copy.
#include "fuzzsupport.h"
#include "protocol/dumpbytes.h"
#include "workstation/archives/dumprepair.h"

#include <QDir>

namespace {

constexpr int kSectionTableAt = 32;
constexpr int kSections = 5;
constexpr int kHeaderSize = 256;

void requireSectionsInside(const QByteArray &copy)
{
    fuzz::require(copy.size() >= kHeaderSize);
    const auto *h = reinterpret_cast<const uint8_t *>(copy.constData());
    for (int k = 0; k < kSections; ++k) {
        const qint64 offset = protocol::le::getU32(h + kSectionTableAt + 8 * k);
        const qint64 count = protocol::le::getU32(h + kSectionTableAt + 8 * k + 4);
        const int size = k == 4 ? 8 : 512;
        fuzz::require(count == 0 || (offset >= kHeaderSize && offset + count * size <= copy.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::writeInput(QStringLiteral("12345678.dvz"), data, size);
    const archives::RepairOutcome outcome = archives::RepairArchiveDump(input);

    QDir dir(fuzz::folder().path());
    QStringList left = dir.entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("12345678.dvz"));
    if (outcome.written) {
        QFile copy(outcome.outputPath);
        fuzz::require(copy.open(QIODevice::ReadOnly));
        requireSectionsInside(copy.readAll());
        left.removeAll(QFileInfo(outcome.outputPath).fileName());
        QFile::remove(outcome.outputPath);
    }
    fuzz::require(left.isEmpty());
    QFile in(input);
    fuzz::require(in.open(QIODevice::ReadOnly) && in.readAll() == fuzz::bytesOf(data, size));
    return 0;
}
