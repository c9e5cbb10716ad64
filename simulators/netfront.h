#pragma once
// Devices behind a network adapter: a UDP front (one request per datagram, the answer
// goes back to the sender) and a TCP front (requests cut out of each connection's
// byte stream). Both listen on loopback addresses only.
#include "simulators/front.h"

#include <QMap>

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
    quint16 replyPort_ = 0;
    int replySocket_ = -1;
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
