// A KM-5 meter's answers, as the link leaves them at the start of its buffer: the
// answer check the reads make for each answer length, every decoding of the current-data poll, and
// every decoding of the archive reading (version, clock, section rings, totals, date
// search, records and events) with the dump header and records built from them.
#include "exchange/km5/km5archivereader.h"
#include "exchange/km5/km5commands.h"
#include "exchange/km5/km5dump.h"
#include "exchange/km5/km5framing.h"
#include "exchange/km5/km5poller.h"
#include "exchange/testsupport/recordingcontext.h"
#include "fuzzsupport.h"
#include "protocol/dumprecords.h"
#include "protocol/km5frame.h"
#include "protocol/requestframe.h"

using namespace exchange;
using namespace exchange::km5;

namespace {

void decodePoll(Km5Poller &poller, const uint8_t *a)
{
    for (int kind = DecodeVersion; kind < DecodeTotal + 4; ++kind)
        poller.decodeCurrentAnswer(kind, a);
}

void decodeArchive(Km5ArchiveReader &reader, const uint8_t *a)
{
    reader.decodeArchiveAnswer(ArchiveDecodeVersion, a);
    reader.decodeArchiveAnswer(ArchiveDecodeClock, a);
    for (int section = 0; section < protocol::DumpSectionCount; ++section)
        reader.decodeArchiveAnswer(ArchiveDecodeSectionHeader + section, a);
    for (int kind = ArchiveDecodeTotals; kind < ArchiveDecodeTotals + 6; ++kind)
        reader.decodeArchiveAnswer(kind, a);
    for (int kind : {ArchiveDecodeSearch, ArchiveDecodeRecord, ArchiveDecodeEvent, ArchiveDecodeSearchRecord})
        reader.decodeArchiveAnswer(kind, a);

    protocol::DumpHeader header;
    setHeaderFromVersion(header, a);
    setHeaderFromClock(header, a);
    for (int item : {1, 2, 3, 4, 5, 7})
        setHeaderTotals(header, item, a);
    fuzz::require(protocol::DumpHeader::fromBytes(header.toBytes()).has_value());
    const QByteArray record = dumpRecordFromAnswer(a);
    hourOfDumpRecord(record);
    dumpEventFromAnswer(a);
    const SectionRing ring = SectionRing::fromHeaderAnswer(a);
    const int count = ring.count();
    if (count > 0) {
        for (int i : {0, count / 2, count - 1})
            ring.indexOf(i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static testsupport::RecordingContext ctx;
    static Km5Poller poller(ctx);
    static Km5ArchiveReader reader(ctx);

    fuzz::Answer answer(data, size, 0);
    const uint8_t *a = answer.answer();
    // The live check of each answer length, for the request's command and another.
    for (int length : {protocol::km5::ShortAnswerLength, protocol::km5::LongAnswerLength}) {
        for (uint8_t command : {a[4], uint8_t(a[4] + 1)}) {
            const int result = answerResult(a, length, command);
            fuzz::require(result == protocol::ExchangeOk || result == protocol::ExchangeOtherCommand
                          || result == protocol::ExchangeBadCheck);
            fuzz::require((result == protocol::ExchangeOtherCommand) == (command != a[4]));
        }
    }
    // The KM-5 reader takes our own request coming back ahead of the answer out.
    {
        std::vector<uint8_t> received(answer.bytes().begin(), answer.bytes().begin() + std::min<size_t>(size, 512));
        const QByteArray request = protocol::makeRequest(12345678, size > 4 ? data[4] : 0);
        const int t = int(received.size());
        const int dropped = dropOwnRequest(received.data(), t, reinterpret_cast<const uint8_t *>(request.constData()),
                                           int(request.size()));
        fuzz::require(dropped % protocol::RequestFrameSize == 0 && dropped <= t);
        fuzz::require(t - dropped < protocol::RequestFrameSize
                      || std::memcmp(received.data(), request.constData(), size_t(request.size())) != 0);
    }
    answerLength(a[4]);
    decodePoll(poller, a);
    decodeArchive(reader, a);
    return 0;
}
