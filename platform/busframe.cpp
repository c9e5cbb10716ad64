/*
 * Turns frames into bytes and a received byte stream back into frames. The sender calls
 * encodeFrame once per message; the receiver feeds append() with pieces of any size and calls
 * next() until it stops returning Ready, since one piece may hold several frames. Both functions
 * use the same fixed little-endian offsets, so a change to one needs the other.
 */
#include "platform/busframe.h"

#include <QtEndian>

#include <cstring>

namespace winmsg::wire {

QByteArray encodeFrame(const Frame &f)
{
    QByteArray out(HeaderSize, '\0');
    auto *p = reinterpret_cast<uchar *>(out.data());
    std::memcpy(p, FrameMagic, 4);
    p[4] = WireVersion;
    p[5] = quint8(f.kind);
    qToLittleEndian<quint16>(0, p + 6);
    qToLittleEndian<quint32>(f.id, p + 8);
    qToLittleEndian<quint32>(f.msg, p + 12);
    qToLittleEndian<qint64>(f.wParam, p + 16);
    qToLittleEndian<qint64>(f.lParam, p + 24);
    qToLittleEndian<qint64>(f.pid, p + 32);
    // Nothing is checked here: next() accepts data only in a CopyData frame and up to
    // MaxCopyDataSize bytes.
    qToLittleEndian<quint32>(quint32(f.data.size()), p + 40);
    out.append(f.data);
    return out;
}

FrameReader::Status FrameReader::next(Frame *frame, QString *why)
{
    if (buffer_.size() < HeaderSize)
        return Status::NeedMore;
    const auto *p = reinterpret_cast<const uchar *>(buffer_.constData());
    if (std::memcmp(p, FrameMagic, 4) != 0)
        return malformed(why, QStringLiteral("bad magic"));
    if (p[4] != WireVersion)
        return malformed(why, QStringLiteral("unknown version %1").arg(p[4]));
    const quint8 kind = p[5];
    if (kind < quint8(Kind::Post) || kind > quint8(Kind::Reply))
        return malformed(why, QStringLiteral("unknown kind %1").arg(kind));
    const quint32 dataLength = qFromLittleEndian<quint32>(p + 40);
    // Judged from the header alone, before waiting for the data; otherwise a huge length would
    // keep the buffer growing under NeedMore.
    if (dataLength > quint32(MaxCopyDataSize))
        return malformed(why, QStringLiteral("data of %1 bytes exceeds the limit").arg(dataLength));
    if (dataLength > 0 && Kind(kind) != Kind::CopyData)
        return malformed(why, QStringLiteral("data in a frame of kind %1").arg(kind));
    const quint32 msg = qFromLittleEndian<quint32>(p + 12);
    if (Kind(kind) == Kind::CopyData && msg != WM_COPYDATA)
        return malformed(why, QStringLiteral("copy-data frame with message %1").arg(msg));
    // With 10 data bytes the frame needs 54; at 50 nothing is consumed, and the next call checks
    // the header again.
    if (buffer_.size() < HeaderSize + qsizetype(dataLength))
        return Status::NeedMore;

    frame->kind = Kind(kind);
    frame->id = qFromLittleEndian<quint32>(p + 8);
    frame->msg = msg;
    frame->wParam = qFromLittleEndian<qint64>(p + 16);
    frame->lParam = qFromLittleEndian<qint64>(p + 24);
    frame->pid = qFromLittleEndian<qint64>(p + 32);
    frame->data = buffer_.mid(HeaderSize, dataLength);
    buffer_.remove(0, HeaderSize + dataLength);
    if (buffer_.isEmpty())
        buffer_.clear();   // gives back the room of a large frame at once
    return Status::Ready;
}

FrameReader::Status FrameReader::malformed(QString *why, const QString &text)
{
    *why = text;
    // The error is reported once: a further call finds no bytes and returns NeedMore.
    buffer_.clear();
    return Status::Malformed;
}

} // namespace winmsg::wire
