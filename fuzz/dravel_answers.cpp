// A Dravel meter's answers, as the link leaves them in its buffer: the search a COM
// port's reader makes among the bytes received (behind an RS-CAN echo or not, for one
// meter or any) for each answer length, every current-data decoder,
// and the archive reading's answer rules (section ring, date range, record and event
// stamps, event blocks).
#include "exchange/common/archiveorder.h"
#include "exchange/dravel/archiverules.h"
#include "exchange/dravel/dravelanswers.h"
#include "exchange/dravel/dravelcommands.h"
#include "exchange/dravel/dravelframing.h"
#include "fuzzsupport.h"
#include "protocol/requestframe.h"

using namespace exchange;
using namespace exchange::dravel;

namespace {

void decodeCurrentData(const uint8_t *a)
{
    DravelPollData d;
    for (int kind : {DecodeVersion, DecodeInstant, DecodeT4Limits, DecodeStateFlags, DecodeFormula,
                     DecodeSources, DecodeRvlList})
        decodeCurrentAnswer(kind, a, d);
    for (int group = 0; group < 3; ++group)
        decodeCurrentAnswer(DecodeLimits + group, a, d);
    for (int i = 0; i < 10; ++i) {
        decodeCurrentAnswer(DecodeAddress + i, a, d);
        decodeCurrentAnswer(DecodeIbFlags, a, d, i);
        sourceTakesPart(i, d);
    }
    for (int place = 0; place < int(IntegratorSelectors.size()); ++place)
        decodeCurrentAnswer(DecodeIntegrator + place, a, d);
    pressureLimit(a[5], decodeFlashDate(a));
    flowTypeText(a[6] >> 4);
}

void decodeArchiveAnswers(const uint8_t *a)
{
    const uint16_t newest = uint16_t(a[6] | a[7] << 8);
    const uint16_t last = uint16_t(a[8] | a[9] << 8);
    const SectionRing ring = ringFromHeader(a[5], newest, last);
    if (ring.count > 0) {
        for (uint32_t k : {0u, ring.count / 2, ring.count - 1})
            ring.indexOf(k);
    }
    dateRangeCount(int(newest), int(last), int(uint16_t(a[10] | a[11] << 8)));
    IsNewerRecord(a + 5, a + 13);
    isValidEvent(a + 5);
    isOlderEvent(a + 5, a + 13);
    uint8_t block[64];
    std::memcpy(block, a + 8, sizeof block);
    ReverseEventBlock(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Answer answer(data, size);
    const uint8_t *a = answer.answer();
    const int available = int(std::min(size, fuzz::Answer::BufferSize - fuzz::Answer::Start));
    // The received bytes as a COM port brings them: the input from the buffer's start.
    const uint8_t *received = answer.buffer() + fuzz::Answer::Start;
    const uint32_t number = size > 0 && data[0] % 2 ? protocol::UniversalMeterNumber : 12345678;
    uint8_t request[protocol::RequestFrameSize];
    protocol::makeRequest(number, size > 4 ? data[4] : 0, 0, 0, 0, 0, 0, request);
    for (int length : {protocol::DravelShortAnswer, protocol::DravelMediumAnswer, protocol::DravelLongAnswer}) {
        for (bool echoFirst : {true, false}) {
            const SerialAnswer found = findSerialAnswer(received, available, request, protocol::RequestFrameSize,
                                                        length, echoFirst,
                                                        number == protocol::UniversalMeterNumber);
            if (found.answerAt < 0)
                continue;
            fuzz::require(found.answerAt + length <= available);
            // Never our own request, never ahead of this request's echo behind an adapter.
            fuzz::require(std::memcmp(received + found.answerAt, request, protocol::RequestFrameSize) != 0
                          || length < protocol::RequestFrameSize);
            if (echoFirst) {
                fuzz::require(found.echoAt >= 0 && found.echoAt + protocol::RequestFrameSize <= found.answerAt);
                fuzz::require(std::memcmp(received + found.echoAt, request, protocol::RequestFrameSize) == 0);
            }
            if (number != protocol::UniversalMeterNumber)
                fuzz::require(std::memcmp(received + found.answerAt, request, 4) == 0);
        }
    }
    decodeCurrentData(a);
    decodeArchiveAnswers(a);
    return 0;
}
