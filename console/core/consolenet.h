#pragma once
// The console's UDP and TCP link to a network adapter. The sockets live on the window
// thread (Qt sockets are not used across threads): the reader thread asks that thread
// to set them up and to send, and takes each reply as one copy from a locked mailbox.
// A reply belongs to the request that waits: it arrives after that request went out and
// before the reader's wait for it ended, and repeats the request's address (bytes 0-3,
// any for the universal number) and command (byte 4). Whatever else arrives is dropped
// and noted for the reader's trace.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QUdpSocket;
class QTcpSocket;

namespace console {

class ConsoleNet : public QObject {
    Q_OBJECT
public:
    enum Protocol { Udp = 0, Tcp = 1 };
    static constexpr int ReplyCapacity = 72;   // bytes past these are dropped

    explicit ConsoleNet(QObject *parent = nullptr);
    ~ConsoleNet() override;

    // From any thread (runs on this object's thread and waits for it, unless the
    // calling thread is asked to stop):
    // UDP: aims at host:port and binds local port `port` on the address facing the
    // host. TCP: connects to host:port unless a connection is up or under way.
    void setUp(Protocol protocol, const QString &host, int port);
    // Closes the TCP connection (the window's "Выход" and close).
    void closeTcp();

    // From the reader: hands `bytes` to this object's thread for sending as request
    // number `id` (the reply is complete at `replyLength` bytes, or as a whole frame
    // of 16, 32 or 72 bytes with its check bytes); returns at once. The request's wait
    // opens when it goes out.
    quint64 post(const QByteArray &bytes, int replyLength);
    // The reply to request `id` once it is complete; false while none is.
    bool takeReply(quint64 id, QByteArray &reply) const;
    // The device answered request `id` in its wait with another command (its "busy"):
    // no reply to take, the request may be sent again.
    bool answeredWithAnotherCommand(quint64 id) const;
    // Waits up to ms for request `id` to be answered (its reply complete, or another
    // command's word); true once it is.
    bool awaitReply(quint64 id, int ms) const;
    // The reader's wait for `id` is over, taken or given up: what comes from now on
    // until the next request goes out is late.
    void endWait(quint64 id);

    // Replies dropped so far (late, from another device, or before their request went
    // out), and their trace lines since the last take.
    int droppedReplies() const;
    QStringList takeDropNotes();
    // Waits up to ms for a reply to be dropped after the first `seen`; the count then.
    int awaitDropped(int seen, int ms) const;

    bool tcpConnected() const { return tcpConnected_.load(std::memory_order_acquire); }
    Protocol protocol() const { return protocol_.load(); }

    // From any thread: nothing handed to this object's thread waits to run there, no
    // socket holds input it has not taken, and no TCP connect is under way. A test's
    // clock waits for this before it moves, as this object's thread serves no clock.
    bool idle() const;

Q_SIGNALS:
    // The TCP connect event.
    void connected();

private:
    void sendNow(quint64 id, const QByteArray &bytes);
    void onUdpReadable();
    void onTcpReadable();
    // Takes in bytes for the request in hand.
    void accept(const QByteArray &bytes, bool wholeDatagram);
    // The complete reply in hand answers the request that waits (under the lock).
    bool answersRequest() const;
    // Drops `bytes` with a trace line saying why (under the lock).
    void dropLocked(const QByteArray &bytes, const char *why);
    void setUpHere(Protocol protocol, const QString &host, int port);
    template <typename F> void runHere(F &&f);
    // Runs `f` on this object's thread later, counted in queued_ until it has run.
    template <typename F> void queue(F &&f);
    // The sockets' descriptors and connect state as idle() reads them (this thread).
    void noteTcpState();

    QUdpSocket *udp_ = nullptr;
    QTcpSocket *tcp_ = nullptr;
    QHostAddress host_;
    quint16 port_ = 0;
    std::atomic<Protocol> protocol_{Tcp};
    std::atomic<bool> tcpConnected_{false};
    std::atomic<int> queued_{0};
    std::atomic<int> udpFd_{-1};
    std::atomic<int> tcpFd_{-1};
    std::atomic<bool> tcpConnecting_{false};

    // The standard library's lock and conditions, not Qt's: a QWaitCondition releases
    // its mutex inside Qt's own code, out of the thread sanitizer's sight, which then
    // takes the next lock by another thread for a double lock.
    mutable std::mutex mutex_;     // guards the mailbox below
    mutable std::condition_variable dropped_;   // a reply was dropped
    mutable std::condition_variable answered_;  // the request in hand was answered
    quint64 lastId_ = 0;       // the request in hand
    QByteArray request_;       // its bytes (address and command)
    bool waitOpen_ = false;    // it went out and its wait has not ended
    int expected_ = ReplyCapacity;
    QByteArray reply_;
    bool complete_ = false;
    bool otherCommand_ = false;
    int droppedCount_ = 0;
    QStringList dropNotes_;
};

} // namespace console
