/*
 * Runs a small HTTP/1.1 server on one thread for tests to talk to. serve() polls the listening
 * socket and the clients; serveClient() gathers a client's bytes, lets parseHttpRequest() cut off
 * whole requests, records each one and then answers, keeps silent or hangs up. The controlling
 * thread sets the behaviour and reads the record through mutex_. clients_ has no lock: it belongs
 * to the serve thread until stop() has ended that thread.
 */
#include "simulators/httpendpoint.h"

#include "simulators/front.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

constexpr int MaxRequestBytes = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // One send may take just a part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer
        // that has closed into an error return instead of a SIGPIPE, which would end the process
        // by default.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

int parseHttpRequest(const QByteArray &bytes, HttpRequest *out)
{
    const int headEnd = int(bytes.indexOf("\r\n\r\n"));
    // Without the blank line the head is unfinished. The caller is told to wait for more, up to 1
    // MiB, so that its buffer does not grow without end.
    if (headEnd < 0)
        return bytes.size() > MaxRequestBytes ? -1 : 0;
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/"))
        return -1;
    HttpRequest r;
    r.method = requestLine.at(0);
    r.target = requestLine.at(1);
    qint64 contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i);
        const int colon = int(line.indexOf(':'));
        if (colon <= 0)
            return -1;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0 || contentLength > MaxRequestBytes)
                return -1;
        }
    }
    // With the blank line at 40 and a Content-Length of 5 the request takes 40 + 4 + 5 = 49 bytes;
    // what lies beyond belongs to the next request. Without that header the body is empty.
    const qint64 total = headEnd + 4 + contentLength;
    if (bytes.size() < total)
        return 0;
    r.body = bytes.mid(headEnd + 4, int(contentLength));
    r.raw = bytes.left(int(total));
    if (out)
        *out = r;
    return int(total);
}

HttpEndpoint::HttpEndpoint(const QString &address, quint16 port) : address_(address), port_(port) {}

HttpEndpoint::~HttpEndpoint()
{
    stop();
}

bool HttpEndpoint::start(QString *error)
{
    if (thread_.isRunning())
        return true;
    uint32_t host = 0;
    if (!parseLoopbackAddress(address_, host, error))
        return false;
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        if (error)
            *error = QStringLiteral("cannot create a socket");
        return false;
    }
    const int yes = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port_);
    if (::bind(socket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(socket_, 8) != 0
        || !thread_.prepare(nullptr)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2").arg(address_).arg(port_);
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    // Reads back the port the system chose when 0 was given. port_ keeps it, so a stop() followed
    // by a start() asks for the same port again.
    socklen_t len = sizeof a;
    ::getsockname(socket_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_.run([this] { serve(); });
    return true;
}

void HttpEndpoint::stop()
{
    if (!thread_.isRunning())
        return;
    // The thread has to end first: closing the sockets or clearing clients_ under a running
    // serve() would race with it.
    thread_.stop();
    for (const auto &c : clients_)
        ::close(c.first);
    clients_.clear();
    ::close(socket_);
    socket_ = -1;
}

QString HttpEndpoint::address() const
{
    return address_;
}

quint16 HttpEndpoint::port() const
{
    return port_;
}

QString HttpEndpoint::hostAndPort() const
{
    return address_ + QLatin1Char(':') + QString::number(port_);
}

void HttpEndpoint::setBehaviour(Behaviour b)
{
    QMutexLocker lock(&mutex_);
    behaviour_ = b;
}

void HttpEndpoint::setStatus(int status, const QByteArray &body)
{
    QMutexLocker lock(&mutex_);
    status_ = status;
    answerBody_ = body;
}

void HttpEndpoint::setBehaviourFor(int nth, Behaviour b)
{
    QMutexLocker lock(&mutex_);
    // The position counts recorded requests: with 3 recorded, nth 1 gives 4, which matches once
    // the next request has been appended. It is tied to the list, so clear() resets both together.
    specialAt_ = requests_.size() + nth;
    special_ = b;
}

QList<HttpRequest> HttpEndpoint::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

int HttpEndpoint::requestCount() const
{
    QMutexLocker lock(&mutex_);
    return requests_.size();
}

int HttpEndpoint::connectionsAccepted() const
{
    QMutexLocker lock(&mutex_);
    return accepted_;
}

void HttpEndpoint::clear()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
    specialAt_ = 0;
}

void HttpEndpoint::serve()
{
    while (!thread_.stopping()) {
        // Built anew each round, since clients come and go. A client accepted below is not in this
        // list yet and gets its first read in a later round.
        std::vector<pollfd> fds;
        fds.push_back({socket_, POLLIN, 0});
        for (const auto &c : clients_)
            fds.push_back({c.first, POLLIN, 0});
        const int r = thread_.waitForInput(fds, 1000);
        if (r < 0)
            return;
        if (r == 0)
            continue;
        if (fds[0].revents & POLLIN)
            acceptClient();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int fd = fds[i].fd;
            // The client is looked up by its socket, because a removal shifts the places in
            // clients_ and they no longer match those in fds.
            for (int k = 0; k < clients_.size(); ++k) {
                if (clients_[k].first != fd)
                    continue;
                if (!serveClient(fd, clients_[k].second)) {
                    ::close(fd);
                    clients_.removeAt(k);
                }
                break;
            }
        }
    }
}

void HttpEndpoint::acceptClient()
{
    const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    clients_.append({fd, QByteArray()});
    QMutexLocker lock(&mutex_);
    ++accepted_;
}

HttpEndpoint::Behaviour HttpEndpoint::behaviourForNext()
{
    QMutexLocker lock(&mutex_);
    if (specialAt_ != 0 && requests_.size() == specialAt_)
        return special_;
    return behaviour_;
}

bool HttpEndpoint::serveClient(int fd, QByteArray &pending)
{
    char buffer[4096];
    // One read per readiness report: the sockets are blocking, and a second recv() with nothing
    // waiting would stall the other clients.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    pending.append(buffer, int(n));
    // One read may complete several requests or none; an unfinished rest stays in pending for the
    // next call.
    for (;;) {
        HttpRequest request;
        const int length = parseHttpRequest(pending, &request);
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        pending.remove(0, length);
        {
            QMutexLocker lock(&mutex_);
            requests_.append(request);
        }
        // Has to follow the append, as behaviourForNext() compares the number of recorded requests
        // with this one included.
        const Behaviour b = behaviourForNext();
        if (b == Behaviour::Close)
            return false;
        if (b == Behaviour::Answer || b == Behaviour::Fail)
            answer(fd, b == Behaviour::Fail);
    }
}

void HttpEndpoint::answer(int fd, bool serverError)
{
    QByteArray status;
    QByteArray body;
    {
        // Status and text are copied under one lock, so an answer does not mix two setStatus()
        // calls. Sending comes after the lock is released, because it may block on a slow reader.
        QMutexLocker lock(&mutex_);
        const int code = serverError ? 500 : status_;
        status = QByteArray::number(code) + ' ' + reasonPhrase(code);
        body = serverError ? QByteArray("error") : answerBody_;
    }
    const QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    sendAll(fd, reply);
}

} // namespace sim
