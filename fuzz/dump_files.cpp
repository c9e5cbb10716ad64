// Dump files (.dvz, .km5) of any content: the header, record and event layouts, which
// must write back the bytes they were read from, and the dump reader that an appending
// reading uses on the earlier dump, walked through every section it claims.
#include "fuzzsupport.h"
#include "protocol/dumpfile.h"
#include "protocol/dumprecords.h"

using namespace protocol;

namespace {

void layoutsWriteBackTheirBytes(const QByteArray &bytes)
{
    if (const std::optional<DumpHeader> header = DumpHeader::fromBytes(bytes))
        fuzz::require(header->toBytes() == bytes.left(DumpHeader::Size));
    if (const std::optional<DumpRecord> record = DumpRecord::fromBytes(bytes))
        fuzz::require(record->toBytes() == bytes.left(DumpRecord::Size));
    if (const std::optional<EventRecord> event = EventRecord::fromBytes(bytes))
        fuzz::require(event->toBytes() == bytes.left(EventRecord::Size));
}

void walkSections(const QString &path)
{
    DumpReader reader;
    if (!reader.open(path))
        return;
    reader.header().hasDravelMagic();
    reader.header().meterNumber();
    for (int section = 0; section < DumpSectionCount; ++section) {
        // Each entry read needs its bytes in the file, so the walk ends with the file.
        for (uint32_t i = 0;; ++i) {
            const bool found = section == EventSection ? reader.event(i).has_value()
                                                       : reader.record(section, i).has_value();
            if (!found)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    layoutsWriteBackTheirBytes(fuzz::bytesOf(data, size));
    walkSections(fuzz::writeInput(QStringLiteral("17.dvz"), data, size));
    return 0;
}
