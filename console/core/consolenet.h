#pragma once
// The console's UDP and TCP link to a network adapter. The sockets live on the window
// thread (Qt sockets are not used across threads): the reader thread asks that thread
// to set them up and to send, and takes each reply as one copy from a locked mailbox.
// Every request gets a number; what arrives for an earlier one is dropped.
#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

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
    // of 16, 32 or 72 bytes with its check bytes); returns at once.
    quint64 post(const QByteArray &bytes, int replyLength);
    // The reply to request `id` once it is complete; false while none is.
    bool takeReply(quint64 id, QByteArray &reply) const;
    // Forgets a reply that came for `id`, so a further one may be awaited.
    void dropReply(quint64 id);

    bool tcpConnected() const { return tcpConnected_.load(std::memory_order_acquire); }
    Protocol protocol() const { return protocol_.load(); }

Q_SIGNALS:
    // The TCP connect event.
    void connected();

private:
    void sendNow(quint64 id, const QByteArray &bytes);
    void onUdpReadable();
    void onTcpReadable();
    // Takes in bytes for the request in hand (under the lock).
    void accept(const QByteArray &bytes, bool wholeDatagram);
    void setUpHere(Protocol protocol, const QString &host, int port);
    template <typename F> void runHere(F &&f);

    QUdpSocket *udp_ = nullptr;
    QTcpSocket *tcp_ = nullptr;
    QHostAddress host_;
    quint16 port_ = 0;
    std::atomic<Protocol> protocol_{Tcp};
    std::atomic<bool> tcpConnected_{false};

    mutable QMutex mutex_;     // guards the mailbox below
    quint64 lastId_ = 0;       // the request in hand
    int expected_ = ReplyCapacity;
    QByteArray reply_;
    bool complete_ = false;
};

} // namespace console
