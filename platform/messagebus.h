#pragma once
// Window messages between the programs. Every main window registers an endpoint
// named by its window class and caption; other programs post (queued, no wait) or
// send (wait, bounded, for the handler's result) numbered messages to it, or copy a
// block of data to it (WM_COPYDATA). A missing endpoint is "window not found".
// Endpoints live as local sockets in a per-user runtime folder of mode 0700; the
// wire format is written down in docs/message-bus.md.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace winmsg {

constexpr quint32 WM_CLOSE = 0x0010;
constexpr quint32 WM_COPYDATA = 0x004A;
constexpr quint32 WM_USER = 0x0400;

struct Message {
    quint32 msg = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    QByteArray data;      // WM_COPYDATA payload (lpData), empty otherwise
    qint64 senderPid = 0; // process id of the sender, 0 when unknown
};

enum class Delivery { Delivered, WindowNotFound, WindowGone, TimedOut };

// Largest WM_COPYDATA payload the bus carries; larger frames are refused.
constexpr int MaxCopyDataSize = 1024 * 1024;

// Folder holding the endpoints: $XDG_RUNTIME_DIR/veltrano-bus, or
// /tmp/veltrano-bus-<uid>; created with mode 0700, refused when another user owns it.
// VELTRANO_BUS_DIR overrides it (tests use a private folder).
// Empty when the folder cannot be used: the reason is logged once and put in *why.
QString busDirectory(QString *why = nullptr);

// Endpoint name for a window: stable, file-system safe, derived from class and caption.
QString endpointName(const QString &windowClass, const QString &caption);

bool findWindow(const QString &windowClass, const QString &caption);

// Queued: returns once the message is handed to the receiver's queue, without
// waiting for its handler. Messages from one sender arrive in the order posted.
Delivery postMessage(const QString &windowClass, const QString &caption, quint32 msg,
                     qint64 wParam, qint64 lParam);

// Waits at most timeoutMs for the handler's result, on the connection alone: no event
// of the calling thread runs meanwhile. An endpoint of the calling thread itself is
// answered at once by its handler, as a window procedure would be.
Delivery sendMessage(const QString &windowClass, const QString &caption, quint32 msg,
                     qint64 wParam, qint64 lParam, qint64 *result = nullptr,
                     int timeoutMs = 5000);

// WM_COPYDATA: dwData goes in wParam of the delivered message, the bytes in data.
Delivery copyData(const QString &windowClass, const QString &caption, qint64 dwData,
                  const QByteArray &bytes, qint64 *result = nullptr, int timeoutMs = 5000);

// One window's endpoint. Handlers run on the thread that owns the endpoint, from its
// event loop, one message at a time.
class Endpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(const Message &)>;
    Endpoint(const QString &windowClass, const QString &caption, QObject *parent = nullptr);
    ~Endpoint() override;

    // Starts listening; false when another live endpoint already has this name
    // (or the bus folder cannot be used; errorString() tells which).
    bool open();
    void close();
    bool isOpen() const;

    void setHandler(Handler h);   // result of the handler answers a send
    const QString &windowClass() const;
    const QString &caption() const;
    QString errorString() const;

Q_SIGNALS:
    void messageReceived(const winmsg::Message &m);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

const char *deliveryText(Delivery d);

} // namespace winmsg

Q_DECLARE_METATYPE(winmsg::Message)
