// A data collector's answers, as the link leaves them in its buffer: the search a COM
// port's reader makes for a collector's answer to the universal number on a plain line,
// the directory entries of its file listing and the unit addresses of its unit list
// (the count asked for goes from 1 to more than an answer holds).
#include "exchange/dravel/dravelframing.h"
#include "exchange/service/collectorrequest.h"
#include "fuzzsupport.h"
#include "protocol/requestframe.h"

using namespace exchange::service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Answer answer(data, size);
    const uint8_t *a = answer.answer();
    const int available = int(std::min(size, fuzz::Answer::BufferSize - fuzz::Answer::Start));
    uint8_t request[protocol::RequestFrameSize];
    protocol::makeRequest(protocol::UniversalMeterNumber, a[4], 0, 0, 0, 0, 0, request);
    for (int length : {protocol::DravelShortAnswer, protocol::DravelMediumAnswer}) {
        const exchange::dravel::SerialAnswer found = exchange::dravel::findSerialAnswer(
            a, available, request, protocol::RequestFrameSize, length, false, true);
        if (found.answerAt >= 0) {
            fuzz::require(found.answerAt + length <= available);
            fuzz::require(std::memcmp(a + found.answerAt, request, protocol::RequestFrameSize) != 0);
        }
    }

    const DirectoryEntry entry = decodeDirectoryEntry(a);
    fuzz::require(!entry.name.endsWith(QLatin1Char(' ')));
    for (int count : {1, UnitsPerAnswer, int(a[3]) + 1}) {
        const QVector<qint64> units = decodeUnitAddresses(a, count);
        fuzz::require(units.size() <= std::min(count, UnitsPerAnswer));
    }
    return 0;
}
