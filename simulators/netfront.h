#pragma once
// Devices behind a network adapter: a UDP front (one request per datagram, the answer
// goes back to the sender) and a TCP front (requests cut out of each connection's
// byte stream). Both listen on loopback addresses only.
#include "simulators/front.h"

#include <QMap>

#include <netinet/in.h>
#include <vector>

namespace sim {

class NetFront : public Front {
public:
    // port 0 = any free port (see port() after start()).
    NetFront(const QString &address, quint16 port);
    quint16 port() const;
    QString address() const;
    QString where() const override;

protected:
    // Creates, binds (and for TCP listens on) the socket of the given type.
    bool bindSocket(int type, QString *error);
    void closeEndpoint() override;

    int socket_ = -1;

private:
    QString address_;
    quint16 port_;
};

// A device's answer that is due later (its delay) goes out in its time while the
// front serves the other devices: the adapter in front of a meter that is slow to
// answer still answers its own requests at once. One device's answers keep their order.
class UdpFront : public NetFront {
public:
    explicit UdpFront(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~UdpFront() override;
    QString transport() const override;
    // Answers go out from this other port of the same address (a stray sender the
    // program must not take for its device); 0 = from the listening port. Set before
    // start().
    void setReplyPort(quint16 port);

protected:
    bool openEndpoint(QString *error) override;
    void closeEndpoint() override;
    void serve() override;

private:
    struct DueReply {
        qint64 dueTick = 0;
        Reply reply;
        sockaddr_in to{};
    };
    // Sends the reply to `to` from the reply socket (or the listening one).
    void send(const Reply &reply, const sockaddr_in &to);
    // Puts the reply of device `device`, asked now, in its place among those due later.
    void schedule(Reply reply, int device, const sockaddr_in &to);
    // Sends the replies whose time has come.
    void sendDueReplies();
    // Drops the held replies and busy times once another clock is in use than the one
    // they count on: its ticks would send them at the wrong time, into a later exchange.
    void forgetOtherClocksTimes(const ClockReading &now);

    quint16 replyPort_ = 0;
    int replySocket_ = -1;
    std::vector<DueReply> dueReplies_;       // by due tick
    std::vector<qint64> deviceBusyUntil_;    // per device: when its last reply goes out
    quint64 clockEra_ = 0;                   // the clock both count on (see readClock())
};

class TcpFront : public NetFront {
public:
    explicit TcpFront(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~TcpFront() override;
    QString transport() const override;

protected:
    bool openEndpoint(QString *error) override;
    void closeEndpoint() override;
    void serve() override;

private:
    void acceptClient();
    // false when the connection has ended.
    bool serveClient(int fd, QByteArray &pending);

    QMap<int, QByteArray> clients_;   // socket -> bytes of an unfinished request
};

} // namespace sim
