#pragma once
// The message bus's wire format: one frame per message, a 44-byte header and, for
// WM_COPYDATA, the data. docs/message-bus.md is the reference for every number here.
#include "platform/messagebus.h"

#include <QByteArray>
#include <QString>

namespace winmsg::wire {

constexpr char FrameMagic[4] = {'V', 'B', 'U', 'S'};
constexpr quint8 WireVersion = 1;
constexpr int HeaderSize = 44;

enum class Kind : quint8 { Post = 1, Send = 2, CopyData = 3, Reply = 4 };

struct Frame {
    Kind kind = Kind::Post;
    quint32 id = 0;
    quint32 msg = 0;
    qint64 wParam = 0;  // the handler's result in a reply
    qint64 lParam = 0;
    qint64 pid = 0;
    QByteArray data;
};

QByteArray encodeFrame(const Frame &f);

// Splits one connection's byte stream into frames. A malformed header makes the
// rest of the stream unreadable, so the caller drops the connection.
class FrameReader {
public:
    enum class Status { NeedMore, Ready, Malformed };

    void append(const QByteArray &bytes) { buffer_.append(bytes); }
    qsizetype pendingBytes() const { return buffer_.size(); }

    Status next(Frame *frame, QString *why);

private:
    Status malformed(QString *why, const QString &text);

    QByteArray buffer_;
};

} // namespace winmsg::wire
