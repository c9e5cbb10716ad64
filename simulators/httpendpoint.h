#pragma once
// A stand-in for the regional information system's web server: an HTTP endpoint on a
// loopback address that records every request's bytes exactly as they arrived and
// answers as it is told: with a status and a text, never (it reads the request and
// keeps silent), or by closing the connection at once. It serves on a thread of its
// own, so a program under test may block while it answers.
#include "simulators/servethread.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

namespace sim {

struct HttpRequest {
    QByteArray raw;          // everything received for this request, head and body
    QByteArray method;       // "POST"
    QByteArray target;       // "/api/..."
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
    QByteArray body;

    // First header of that name (case-insensitive); empty when there is none.
    QByteArray header(const QByteArray &name) const;
};

class HttpEndpoint {
public:
    enum class Behaviour {
        Answer,   // the status and text below, then the connection stays open
        Silent,   // read the request, never answer
        Close,    // close the connection as soon as a request is complete
        Fail,     // answer "500 Internal Server Error"
    };

    // address: inside 127.0.0.0/8; port 0 = any free port (see port() after start()).
    explicit HttpEndpoint(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~HttpEndpoint();
    HttpEndpoint(const HttpEndpoint &) = delete;
    HttpEndpoint &operator=(const HttpEndpoint &) = delete;

    bool start(QString *error = nullptr);
    void stop();

    QString address() const;
    quint16 port() const;
    QString hostAndPort() const;   // "127.0.0.1:40123"

    void setBehaviour(Behaviour b);
    // Status of the answers and the text of their body ("OK" by default).
    void setStatus(int status, const QByteArray &body = "OK");
    // Behaviour for the n-th complete request from now on (1 = the next one); after it
    // the general behaviour applies again.
    void setBehaviourFor(int nth, Behaviour b);

    QList<HttpRequest> requests() const;
    int requestCount() const;
    int connectionsAccepted() const;
    void clear();

private:
    void serve();
    void acceptClient();
    // false when the connection has ended.
    bool serveClient(int fd, QByteArray &pending);
    void answer(int fd, bool serverError);
    Behaviour behaviourForNext();

    QString address_;
    quint16 port_;
    int socket_ = -1;
    ServeThread thread_;

    mutable QMutex mutex_;
    Behaviour behaviour_ = Behaviour::Answer;
    int status_ = 200;
    QByteArray answerBody_ = "OK";
    int specialAt_ = 0;         // 0 = none
    Behaviour special_ = Behaviour::Answer;
    QList<HttpRequest> requests_;
    int accepted_ = 0;
    QList<QPair<int, QByteArray>> clients_;  // socket and its unfinished bytes
};

// Parses one complete request at the start of `bytes`: its length, or 0 when more
// bytes are needed, -1 when the head is not HTTP.
int parseHttpRequest(const QByteArray &bytes, HttpRequest *out);

} // namespace sim
