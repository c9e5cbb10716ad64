// A TEM-106 meter's answers: the link takes one whole (a read of n bytes answers with
// 7 + n) and checks only that its bytes add up to 0; no field of it is decoded. The
// frames the poll builds, for any number, command and data, must pass the same check.
#include "exchange/tem106/temframe.h"
#include "fuzzsupport.h"
#include "protocol/requestframe.h"

#include <array>

using namespace exchange::tem106;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Answer answer(data, size, 0);
    const uint8_t *a = answer.answer();
    for (int count : {4, 6, int(a[5])})
        protocol::byteSumIsZero(a, temReadAnswerLength(count));

    if (size < 10)
        return 0;
    const quint32 number = quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16 | quint32(data[3]) << 24;
    const std::array<quint8, 5> bytes = {data[5], data[6], data[7], data[8], data[9]};
    const QByteArray frame = makeTemFrame(number, data[4], bytes);
    fuzz::require(frame.size() == TemHeadSize + temDataLength(data[4]) + 1);
    fuzz::require(protocol::byteSumIsZero(reinterpret_cast<const uint8_t *>(frame.constData()), int(frame.size())));
    return 0;
}
