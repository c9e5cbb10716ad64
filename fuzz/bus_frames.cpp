// The message bus's frame reader on a connection's byte stream: the first input byte
// cuts the rest into deliveries of 1 to 256 bytes, as a socket may hand them over.
// Every frame read must read back the same after encoding.
#include "fuzzsupport.h"
#include "platform/busframe.h"

using namespace winmsg::wire;

namespace {

bool same(const Frame &a, const Frame &b)
{
    return a.kind == b.kind && a.id == b.id && a.msg == b.msg && a.wParam == b.wParam
        && a.lParam == b.lParam && a.pid == b.pid && a.data == b.data;
}

// False when the stream turned out malformed (the connection is dropped).
bool readAll(FrameReader &reader)
{
    for (;;) {
        Frame frame;
        QString why;
        switch (reader.next(&frame, &why)) {
        case FrameReader::Status::NeedMore:
            return true;
        case FrameReader::Status::Malformed:
            fuzz::require(!why.isEmpty() && reader.pendingBytes() == 0);
            return false;
        case FrameReader::Status::Ready: {
            FrameReader again;
            again.append(encodeFrame(frame));
            Frame reread;
            fuzz::require(again.next(&reread, &why) == FrameReader::Status::Ready && same(frame, reread));
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0]) + 1;
    FrameReader reader;
    for (size_t at = 1; at < size; at += chunk) {
        reader.append(fuzz::bytesOf(data + at, std::min(chunk, size - at)));
        if (!readAll(reader))
            return 0;
    }
    return 0;
}
