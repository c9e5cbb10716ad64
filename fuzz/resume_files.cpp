// Resume files of an interrupted reading: <name>.dat of any content (only 17 bytes are
// a state, which must write back as read), and the take-up of <name>.part and
// <name>.dat by the next reading, which must leave nothing behind when it is given up,
// and sets another reading's files aside.
// The first input byte says where the .dat ends and the .part begins.
#include "fuzzsupport.h"
#include "protocol/dumpfile.h"
#include "protocol/dumprecords.h"

#include <QDir>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t datSize = std::min(size_t(data[0]), size - 1);
    const QByteArray dat = fuzz::bytesOf(data + 1, datSize);
    if (const std::optional<ResumeState> state = ResumeState::fromBytes(dat))
        fuzz::require(state->toBytes() == dat && ResumeState::fromBytes(state->toBytes()) == state);

    fuzz::writeInput(QStringLiteral("17.dvz.dat"), data + 1, datSize);
    fuzz::writeInput(QStringLiteral("17.dvz.part"), data + 1 + datSize, size - 1 - datSize);
    const QDir dir(fuzz::folder().path());
    {
        DumpWriter writer(dir.path(), QStringLiteral("17.dvz"));
        ResumeState state;
        if (writer.resume(&state) == DumpWriter::ResumeOutcome::Resumed) {
            writer.readHeader();
            writer.readAt(0, writer.size());
        }
        writer.abort();
    }
    // Taken up only by the reading it belongs to: any other sets both files aside.
    fuzz::writeInput(QStringLiteral("17.dvz.dat"), data + 1, datSize);
    fuzz::writeInput(QStringLiteral("17.dvz.part"), data + 1 + datSize, size - 1 - datSize);
    {
        DumpWriter writer(dir.path(), QStringLiteral("17.dvz"));
        ResumeState state;
        ResumeOrigin own;
        own.number = 17;
        own.sections = 0x1F;
        QString aside;
        const DumpWriter::ResumeOutcome outcome = writer.resume(&state, own, &aside);
        if (outcome == DumpWriter::ResumeOutcome::NotOurs) {
            fuzz::require(!QFile::exists(dir.filePath(QStringLiteral("17.dvz.part"))));
            fuzz::require(QFile::exists(dir.filePath(aside)));
        }
        writer.abort();
    }
    for (const QString &left : dir.entryList({QStringLiteral("17.dvz.*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(left));
    fuzz::require(dir.entryList(QDir::Files | QDir::Hidden).isEmpty());
    return 0;
}
