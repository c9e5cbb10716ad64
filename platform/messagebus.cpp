#include "platform/messagebus.h"
#include "platform/busframe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcBus, "veltrano.bus")

namespace winmsg {
namespace {

using namespace wire;

constexpr int ConnectTimeoutMs = 1000;  // a live endpoint accepts at once
// An endpoint checks this often that it still listens under its name. Having found
// that it does not, it listens again at once, and while that keeps failing, tries
// again after pauses that double from the first to the longest.
constexpr int ListenCheckMs = 1000;
constexpr int FirstRetryMs = 50;
constexpr int LongestRetryMs = 2000;
constexpr int PostWriteTimeoutMs = 1000;
constexpr int ListenBacklog = 256;      // posts queue here while the receiver is busy
// Peer faults after the first are only counted; the count is logged this often.
constexpr int PeerFaultSummaryMs = 60000;
// What an endpoint keeps for senders that have not finished a frame (connected and
// silent, or stopped in the middle of one): beyond either figure the connection that
// has sent nothing for the longest is dropped. A sender writes its frame whole at
// once, so only a stalled or hostile one is ever in the way; eight of the largest
// frames fit.
constexpr int MaxUnfinishedConnections = ListenBacklog;
constexpr qint64 MaxUnfinishedBytes = 8 * (qint64(MaxCopyDataSize) + HeaderSize);

quint32 nextFrameId()
{
    static std::atomic<quint32> counter{0};
    return ++counter;
}

// ---------------------------------------------------------------------------
// Bus folder

// Logs each distinct refusal once, so a program posting every second does not
// flood its log with the same line.
void warnOnce(const QString &text)
{
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker lock(&mutex);
    if (said.contains(text))
        return;
    said.insert(text);
    qCWarning(lcBus).noquote() << text;
}

// Qt names system errors it has no text of its own for "Unknown error <errno>": the
// system's own text says what happened ("Too many open files").
QString withSystemText(const QString &qtText)
{
    static const QRegularExpression UnknownError(QStringLiteral("Unknown error (\\d+)"));
    const QRegularExpressionMatch m = UnknownError.match(qtText);
    if (!m.hasMatch())
        return qtText;
    QString text = qtText;
    return text.replace(m.capturedStart(), m.capturedLength(),
                        QString::fromLocal8Bit(std::strerror(m.captured(1).toInt())));
}

QString defaultBusDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/veltrano-bus");
    return QStringLiteral("/tmp/veltrano-bus-%1").arg(::getuid());
}

// The folder must be a real folder of ours that nobody else can enter: anyone who
// can create files there could pose as another program's window.
bool ensurePrivateDirectory(const QString &dir, QString *why)
{
    const QFileInfo info(dir);
    QDir().mkpath(info.absolutePath());
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("cannot create %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        *why = QStringLiteral("Не удается проверить папку %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("%1 не является папкой").arg(dir);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("Папка %1 принадлежит другому пользователю").arg(dir);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        *why = QStringLiteral("Папка %1 открыта другим пользователям (права %2)")
                   .arg(dir).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

QString endpointPath(const QString &windowClass, const QString &caption)
{
    const QString dir = busDirectory();
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + endpointName(windowClass, caption);
}

// ---------------------------------------------------------------------------
// Sending side

enum class Connect { Connected, NotFound, TimedOut };

// A missing socket file and a stale one (no server behind it) both mean that
// the window does not exist.
Connect connectTo(QLocalSocket &socket, const QString &path, int timeoutMs)
{
    if (path.isEmpty())
        return Connect::NotFound;
    socket.connectToServer(path);
    if (socket.waitForConnected(timeoutMs))
        return Connect::Connected;
    return socket.error() == QLocalSocket::SocketTimeoutError ? Connect::TimedOut
                                                                : Connect::NotFound;
}

Delivery notConnected(Connect c)
{
    return c == Connect::TimedOut ? Delivery::TimedOut : Delivery::WindowNotFound;
}

bool writeAll(QLocalSocket &socket, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

Frame requestFrame(Kind kind, quint32 msg, qint64 wParam, qint64 lParam,
                   const QByteArray &data = {})
{
    Frame f;
    f.kind = kind;
    f.id = nextFrameId();
    f.msg = msg;
    f.wParam = wParam;
    f.lParam = lParam;
    f.pid = QCoreApplication::applicationPid();
    f.data = data;
    return f;
}

// An endpoint of this process answers a send from its own thread at once, by its
// handler, as a window procedure is called directly: the thread that would have to
// read the frame is the one waiting for the reply.
qint64 callOnOwnThread(const QString &path, const Message &message, bool *called);

// Writes a send or copy-data frame and waits for its reply on the socket alone: no
// event of the calling thread runs meanwhile, so nothing else the caller handles can
// start inside the wait.
Delivery transact(const QString &path, const Frame &request, qint64 *result, int timeoutMs)
{
    Message direct;
    direct.msg = request.msg;
    direct.wParam = request.wParam;
    direct.lParam = request.lParam;
    direct.data = request.data;
    direct.senderPid = request.pid;
    bool called = false;
    const qint64 answer = callOnOwnThread(path, direct, &called);
    if (called) {
        if (result)
            *result = answer;
        return Delivery::Delivered;
    }

    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    const Connect c = connectTo(socket, path, qMin(ConnectTimeoutMs, qMax(1, timeoutMs)));
    if (c != Connect::Connected)
        return notConnected(c);

    auto gone = [&socket] { return socket.state() != QLocalSocket::ConnectedState; };
    socket.write(encodeFrame(request));
    if (!writeAll(socket, int(deadline.remainingTime()))) {
        const Delivery d = gone() ? Delivery::WindowGone : Delivery::TimedOut;
        socket.abort();
        return d;
    }
    FrameReader reader;
    std::optional<Delivery> outcome;
    while (!outcome) {
        if (socket.bytesAvailable() > 0)
            reader.append(socket.readAll());
        Frame reply;
        QString why;
        switch (reader.next(&reply, &why)) {
        case FrameReader::Status::NeedMore:
            break;
        case FrameReader::Status::Ready:
            if (reply.kind == Kind::Reply && reply.id == request.id) {
                if (result)
                    *result = reply.wParam;
                outcome = Delivery::Delivered;
            } else {
                qCWarning(lcBus) << "unexpected frame instead of a reply, kind" << int(reply.kind);
                outcome = Delivery::WindowGone;
            }
            continue;
        case FrameReader::Status::Malformed:
            qCWarning(lcBus).noquote() << "malformed reply:" << why;
            outcome = Delivery::WindowGone;
            continue;
        }
        if (gone() && socket.bytesAvailable() == 0)
            outcome = Delivery::WindowGone;
        else if (deadline.hasExpired())
            outcome = Delivery::TimedOut;
        else
            socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    socket.abort();
    return *outcome;
}

} // namespace

// ---------------------------------------------------------------------------
// Public functions

QString busDirectory(QString *why)
{
    QString dir = qEnvironmentVariable("VELTRANO_BUS_DIR");
    if (dir.isEmpty())
        dir = defaultBusDirectory();
    dir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    QString problem;
    if (!ensurePrivateDirectory(dir, &problem)) {
        warnOnce(QStringLiteral("message bus folder refused: ") + problem);
        if (why)
            *why = problem;
        return {};
    }
    return dir;
}

// A readable prefix from the class and a hash of "class\ncaption": captions are
// Cyrillic and long, and a local socket path must stay under 108 bytes.
QString endpointName(const QString &windowClass, const QString &caption)
{
    QString prefix;
    for (QChar ch : windowClass.left(24)) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')
                           || (ch >= u'0' && ch <= u'9') || ch == u'_';
        prefix += plain ? ch : QChar(u'_');
    }
    if (prefix.isEmpty())
        prefix = QStringLiteral("window");
    const QByteArray key = windowClass.toUtf8() + '\n' + caption.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(16);
    return prefix + QLatin1Char('-') + QString::fromLatin1(hash.toHex());
}

bool findWindow(const QString &windowClass, const QString &caption)
{
    QLocalSocket socket;
    const bool found = connectTo(socket, endpointPath(windowClass, caption), ConnectTimeoutMs)
                       == Connect::Connected;
    socket.abort();
    return found;
}

Delivery postMessage(const QString &windowClass, const QString &caption, quint32 msg,
                     qint64 wParam, qint64 lParam)
{
    QLocalSocket socket;
    const Connect c = connectTo(socket, endpointPath(windowClass, caption), ConnectTimeoutMs);
    if (c != Connect::Connected)
        return notConnected(c);
    socket.write(encodeFrame(requestFrame(Kind::Post, msg, wParam, lParam)));
    if (!writeAll(socket, PostWriteTimeoutMs)) {
        const bool alive = socket.state() == QLocalSocket::ConnectedState;
        socket.abort();
        return alive ? Delivery::TimedOut : Delivery::WindowGone;
    }
    socket.disconnectFromServer();
    return Delivery::Delivered;
}

Delivery sendMessage(const QString &windowClass, const QString &caption, quint32 msg,
                     qint64 wParam, qint64 lParam, qint64 *result, int timeoutMs)
{
    return transact(endpointPath(windowClass, caption),
                    requestFrame(Kind::Send, msg, wParam, lParam), result, timeoutMs);
}

Delivery copyData(const QString &windowClass, const QString &caption, qint64 dwData,
                  const QByteArray &bytes, qint64 *result, int timeoutMs)
{
    if (bytes.size() > MaxCopyDataSize) {
        qCWarning(lcBus) << "copy data of" << bytes.size() << "bytes exceeds the limit";
        return Delivery::WindowGone;
    }
    return transact(endpointPath(windowClass, caption),
                    requestFrame(Kind::CopyData, WM_COPYDATA, dwData, 0, bytes), result, timeoutMs);
}

const char *deliveryText(Delivery d)
{
    switch (d) {
    case Delivery::Delivered: return "delivered";
    case Delivery::WindowNotFound: return "window not found";
    case Delivery::WindowGone: return "window gone";
    case Delivery::TimedOut: return "timed out";
    }
    return "unknown";
}

// ---------------------------------------------------------------------------
// Receiving side

namespace {

// Open endpoints of this process by socket path, for a send from an endpoint's own thread.
struct OwnEndpoint {
    const Endpoint *endpoint = nullptr;
    std::function<qint64(const Message &)> call;
};
QMutex ownEndpointsMutex;
QHash<QString, OwnEndpoint> ownEndpoints;

qint64 callOnOwnThread(const QString &path, const Message &message, bool *called)
{
    std::function<qint64(const Message &)> call;
    {
        QMutexLocker lock(&ownEndpointsMutex);
        const auto it = ownEndpoints.constFind(path);
        if (it != ownEndpoints.constEnd() && it->endpoint->thread() == QThread::currentThread())
            call = it->call;
    }
    *called = bool(call);
    // Only this thread can close or destroy the endpoint, so it outlives the call.
    return call ? call(message) : 0;
}

struct QueuedMessage {
    Message message;
    bool wantsReply = false;
    quint32 id = 0;
    QPointer<QLocalSocket> replyTo;
};

// True when a server answers at `path` (or is too busy to answer at once, which
// also means it is alive).
bool liveServerAt(const QString &path)
{
    QLocalSocket probe;
    const Connect c = connectTo(probe, path, ConnectTimeoutMs);
    probe.abort();
    return c != Connect::NotFound;
}

} // namespace

// Connection handling and the message queue of one endpoint.
struct Endpoint::Impl {
    Endpoint *q = nullptr;
    QString windowClass;
    QString caption;
    QString error;
    Handler handler;
    QLocalServer *server = nullptr;
    std::vector<QPointer<QLocalSocket>> connections;  // in the order they were accepted
    // What one connection has sent: the frame it is in, whether it has finished one,
    // and when it last sent anything (in the endpoint's count of arrivals).
    struct Incoming {
        FrameReader reader;
        bool framed = false;
        quint64 lastArrival = 0;
        bool unfinished() const { return !framed || reader.pendingBytes() > 0; }
    };
    QHash<QLocalSocket *, Incoming> readers;
    quint64 arrivals = 0;
    std::deque<QueuedMessage> queue;
    bool dispatching = false;
    bool dispatchScheduled = false;
    QPointer<QLocalSocket> awaitingReply;  // sender of the send being handled now
    // Keeping the name: the socket file made by the last listen, and the watch.
    QTimer *watch = nullptr;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    bool opened = false;      // between open() and close(), listening or not
    bool outage = false;      // stopped listening; logged, not yet listening again
    int retryMs = 0;
    // Faults of peers: the first is logged in full, later ones only counted until a
    // minute without faults, the count logged every minute, so a client that keeps
    // failing (or many of them) cannot flood the log.
    QTimer *faultMinute = nullptr;
    int faultsUnlogged = 0;

    QString registeredPath;   // under which this endpoint is known to its own thread's sends

    QString path() const { return endpointPath(windowClass, caption); }

    // A send from this endpoint's own thread: what was sent to it before (posts this
    // thread wrote a moment ago included) is handled first, in order, then the send's
    // handler runs. Inside a handler the send runs at once, as a nested call.
    qint64 callDirect(const Message &message)
    {
        QPointer<Endpoint> alive(q);
        if (!dispatching) {
            takeWaitingFrames();
            while (alive && !dispatching && !queue.empty())
                dispatchOne();
            if (!alive)
                return 0;
        }
        const bool wasDispatching = dispatching;
        dispatching = true;
        const Endpoint::Handler current = handler;
        Q_EMIT q->messageReceived(message);
        qint64 result = 0;
        if (alive && current)
            result = current(message);
        if (!alive)
            return result;
        dispatching = wasDispatching;
        scheduleDispatch();
        return result;
    }

    // Accepts the connections waiting to be accepted and reads what every connection
    // holds, without the event loop.
    void takeWaitingFrames()
    {
        for (int i = 0; i <= ListenBacklog && server && server->isListening(); ++i) {
            bool none = false;
            server->waitForNewConnection(0, &none);
            acceptConnections();
            if (none)
                break;
        }
        drainEarlierConnections();
    }

    void registerOwn()
    {
        unregisterOwn();
        registeredPath = path();
        Impl *impl = this;
        QMutexLocker lock(&ownEndpointsMutex);
        ownEndpoints.insert(registeredPath, OwnEndpoint{q, [impl](const Message &m) { return impl->callDirect(m); }});
    }

    void unregisterOwn()
    {
        if (registeredPath.isEmpty())
            return;
        QMutexLocker lock(&ownEndpointsMutex);
        const auto it = ownEndpoints.find(registeredPath);
        if (it != ownEndpoints.end() && it->endpoint == q)
            ownEndpoints.erase(it);
        registeredPath.clear();
    }

    // Listens under the endpoint's name, clearing a stale socket file first.
    bool listen()
    {
        error.clear();
        const QString socketPath = path();
        if (socketPath.isEmpty()) {
            error = QStringLiteral("the message bus folder cannot be used");
            return false;
        }
        // Two programs opening the same name at once must not both clear a stale file:
        // the second would delete the socket of the first.
        QLockFile guard(socketPath + QStringLiteral(".lock"));
        guard.setStaleLockTime(0);
        if (!guard.tryLock(2 * ConnectTimeoutMs)) {
            error = QStringLiteral("cannot lock %1.lock").arg(socketPath);
            return false;
        }
        auto fresh = std::make_unique<QLocalServer>(q);
        fresh->setListenBacklogSize(ListenBacklog);
        if (!fresh->listen(socketPath)) {
            if (fresh->serverError() != QAbstractSocket::AddressInUseError) {
                error = withSystemText(fresh->errorString());
                return false;
            }
            if (liveServerAt(socketPath)) {
                error = QStringLiteral("a window \"%1\" of class %2 is already open").arg(caption, windowClass);
                return false;
            }
            QLocalServer::removeServer(socketPath);  // stale socket of a program that ended abruptly
            if (!fresh->listen(socketPath)) {
                error = withSystemText(fresh->errorString());
                return false;
            }
        }
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(socketPath);
        if (::stat(encoded.constData(), &st) == 0) {
            socketDevice = st.st_dev;
            socketInode = st.st_ino;
        }
        server = fresh.release();
        Impl *impl = this;
        QObject::connect(server, &QLocalServer::newConnection, q, [impl] { impl->acceptConnections(); });
        return true;
    }

    // Why the endpoint no longer listens under its name; empty while it does. A
    // failed accept (no file descriptor left) makes the server close itself and
    // remove its socket file; anyone may remove the file too.
    QString listeningProblem() const
    {
        if (!server)
            return error.isEmpty() ? QStringLiteral("not listening") : error;
        if (!server->isListening())
            return server->errorString().isEmpty() ? QStringLiteral("the server closed")
                                                   : withSystemText(server->errorString());
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(path());
        if (::stat(encoded.constData(), &st) != 0)
            return QStringLiteral("its socket file was removed");
        if (st.st_dev != socketDevice || st.st_ino != socketInode)
            return QStringLiteral("its socket file was replaced");
        return {};
    }

    void dropServer()
    {
        if (!server)
            return;
        QObject::disconnect(server, nullptr, q, nullptr);
        server->close();
        server->deleteLater();
        server = nullptr;
    }

    // The watch: a server that stopped listening is logged once, then replaced, with
    // growing pauses while listening fails; the connections it took stay served.
    void checkListening()
    {
        const QString problem = listeningProblem();
        if (problem.isEmpty()) {
            if (outage)
                qCWarning(lcBus).noquote() << "endpoint" << caption << ": listening again under its name";
            outage = false;
            retryMs = 0;
            watch->start(ListenCheckMs);
            return;
        }
        if (!outage)
            qCWarning(lcBus).noquote() << "endpoint" << caption << ": stopped listening (" + problem
                                              + "); trying again";
        outage = true;
        dropServer();
        listen();
        retryMs = retryMs == 0 ? FirstRetryMs : qMin(2 * retryMs, LongestRetryMs);
        watch->start(retryMs);
    }

    void peerFault(const QString &text)
    {
        if (faultMinute && faultMinute->isActive()) {
            ++faultsUnlogged;
            return;
        }
        qCWarning(lcBus).noquote() << "endpoint" << caption << ":" << text;
        if (!faultMinute) {
            faultMinute = new QTimer(q);
            faultMinute->setSingleShot(true);
            Impl *impl = this;
            QObject::connect(faultMinute, &QTimer::timeout, q, [impl] { impl->logUnloggedFaults(); });
        }
        faultMinute->start(PeerFaultSummaryMs);
    }

    // The count of the faults not logged one by one; the minute goes on while they come.
    void logUnloggedFaults()
    {
        if (faultsUnlogged == 0)
            return;
        qCWarning(lcBus).noquote() << "endpoint" << caption << ":" << faultsUnlogged
                                   << "more faults of senders (dropped connections) since the last line";
        faultsUnlogged = 0;
        if (faultMinute && opened)
            faultMinute->start(PeerFaultSummaryMs);
    }

    void startWatch()
    {
        if (!watch) {
            watch = new QTimer(q);
            watch->setSingleShot(true);
            Impl *impl = this;
            QObject::connect(watch, &QTimer::timeout, q, [impl] { impl->checkListening(); });
        }
        outage = false;
        retryMs = 0;
        watch->start(ListenCheckMs);
    }

    void acceptConnections()
    {
        while (server && server->hasPendingConnections()) {
            QLocalSocket *socket = server->nextPendingConnection();
            // A sender writes its previous message in full before it connects again,
            // so reading what the earlier connections hold first keeps its order.
            drainEarlierConnections();
            adopt(socket);
        }
    }

    void drainEarlierConnections()
    {
        const auto earlier = connections;
        for (const QPointer<QLocalSocket> &socket : earlier) {
            if (socket && socket->state() == QLocalSocket::ConnectedState)
                socket->waitForReadyRead(0);
        }
    }

    void adopt(QLocalSocket *socket)
    {
        socket->setParent(q);
        connections.push_back(socket);
        readers.insert(socket, Incoming{FrameReader(), false, ++arrivals});
        Impl *impl = this;
        QObject::connect(socket, &QLocalSocket::readyRead, q,
                         [impl, socket] { impl->readFrom(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, q, [impl, socket] {
            impl->readFrom(socket);  // frames that came in with the end of the stream
            impl->forget(socket);
        });
        socket->waitForReadyRead(0);
        if (readers.contains(socket))
            capUnfinished();
    }

    void readFrom(QLocalSocket *socket)
    {
        auto it = readers.find(socket);
        if (it == readers.end())
            return;
        if (socket->bytesAvailable() > 0) {
            it->reader.append(socket->readAll());
            it->lastArrival = ++arrivals;
        }
        Frame frame;
        QString why;
        for (;;) {
            const FrameReader::Status status = it->reader.next(&frame, &why);
            if (status == FrameReader::Status::NeedMore)
                break;
            if (status == FrameReader::Status::Malformed) {
                peerFault(QStringLiteral("connection dropped, malformed frame: ") + why);
                forget(socket);
                socket->abort();
                return;
            }
            if (frame.kind == Kind::Reply) {
                peerFault(QStringLiteral("connection dropped, reply frame from a sender"));
                forget(socket);
                socket->abort();
                return;
            }
            it->framed = true;
            enqueue(frame, socket);
        }
        scheduleDispatch();
        capUnfinished();
    }

    // Drops the connections that have sent nothing for the longest while those that
    // have not finished a frame are too many or hold too much.
    void capUnfinished()
    {
        for (;;) {
            int count = 0;
            qint64 bytes = 0;
            QLocalSocket *stalled = nullptr;
            quint64 stalledSince = 0;
            for (auto it = readers.cbegin(); it != readers.cend(); ++it) {
                if (!it->unfinished())
                    continue;
                ++count;
                bytes += it->reader.pendingBytes();
                if (!stalled || it->lastArrival < stalledSince) {
                    stalled = it.key();
                    stalledSince = it->lastArrival;
                }
            }
            if (count <= MaxUnfinishedConnections && bytes <= MaxUnfinishedBytes)
                return;
            peerFault(QStringLiteral("connection dropped: %1 senders hold %2 bytes of unfinished frames")
                          .arg(count)
                          .arg(bytes));
            forget(stalled, false);
            stalled->abort();
        }
    }

    void enqueue(const Frame &frame, QLocalSocket *socket)
    {
        QueuedMessage m;
        m.message.msg = frame.msg;
        m.message.wParam = frame.wParam;
        m.message.lParam = frame.lParam;
        m.message.data = frame.data;
        m.message.senderPid = frame.pid;
        m.wantsReply = frame.kind != Kind::Post;
        m.id = frame.id;
        if (m.wantsReply)
            m.replyTo = socket;
        queue.push_back(std::move(m));
    }

    // Drops a connection: on a peer's disconnect, a malformed frame, too much held
    // for unfinished frames (said by the caller) or close().
    void forget(QLocalSocket *socket, bool sayCutOff = true)
    {
        auto it = readers.find(socket);
        if (it == readers.end())
            return;
        const qint64 cutOff = it->reader.pendingBytes() + socket->bytesAvailable();
        if (cutOff > 0 && opened && sayCutOff)
            peerFault(QStringLiteral("sender vanished mid-frame, %1 bytes dropped").arg(cutOff));
        readers.erase(it);
        auto &list = connections;
        list.erase(std::remove(list.begin(), list.end(), socket), list.end());
        QObject::disconnect(socket, nullptr, q, nullptr);
        socket->deleteLater();
    }

    void scheduleDispatch()
    {
        if (dispatchScheduled || dispatching || queue.empty())
            return;
        dispatchScheduled = true;
        Impl *impl = this;
        QMetaObject::invokeMethod(q, [impl] {
            impl->dispatchScheduled = false;
            impl->dispatchOne();
        }, Qt::QueuedConnection);
    }

    // One message per pass of the event loop, like a window's message queue. A
    // handler that runs the event loop itself is not entered again: messages that
    // arrive meanwhile wait until it has returned.
    void dispatchOne()
    {
        if (dispatching || queue.empty())
            return;
        QueuedMessage m = std::move(queue.front());
        queue.pop_front();
        dispatching = true;
        awaitingReply = m.replyTo;

        QPointer<Endpoint> alive(q);
        const Endpoint::Handler current = handler;  // the handler may replace itself
        Q_EMIT q->messageReceived(m.message);
        qint64 result = 0;
        if (alive && current)
            result = current(m.message);
        if (!alive)
            return;
        dispatching = false;
        awaitingReply = nullptr;
        if (m.wantsReply)
            reply(m, result);
        scheduleDispatch();
    }

    void reply(const QueuedMessage &m, qint64 result)
    {
        QLocalSocket *socket = m.replyTo;
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            return;  // the sender gave up waiting
        Frame r;
        r.kind = Kind::Reply;
        r.id = m.id;
        r.msg = m.message.msg;
        r.wParam = result;
        r.pid = QCoreApplication::applicationPid();
        socket->write(encodeFrame(r));
        socket->flush();
        if (!opened)  // closed meanwhile: this was the last thing owed to the sender
            socket->disconnectFromServer();
    }
};

Endpoint::Endpoint(const QString &windowClass, const QString &caption, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
    d->windowClass = windowClass;
    d->caption = caption;
}

Endpoint::~Endpoint()
{
    close();
}

bool Endpoint::open()
{
    if (isOpen())
        return true;
    d->dropServer();
    if (!d->listen())
        return false;
    d->opened = true;
    d->registerOwn();
    d->startWatch();
    return true;
}

// Ends the window: senders waiting on queued sends learn the window is gone. A send
// whose handler is running (the handler may be what closes the window) still gets
// its reply.
void Endpoint::close()
{
    if (!d->opened)
        return;
    d->opened = false;
    d->unregisterOwn();
    d->outage = false;
    if (d->watch)
        d->watch->stop();
    if (d->faultMinute)
        d->faultMinute->stop();
    d->logUnloggedFaults();
    d->dropServer();
    d->queue.clear();
    const auto connections = d->connections;
    for (const QPointer<QLocalSocket> &socket : connections) {
        if (!socket)
            continue;
        d->forget(socket);
        if (socket != d->awaitingReply)
            socket->abort();
    }
}

bool Endpoint::isOpen() const
{
    return d->server && d->server->isListening();
}

void Endpoint::setHandler(Handler h)
{
    d->handler = std::move(h);
}

const QString &Endpoint::windowClass() const
{
    return d->windowClass;
}

const QString &Endpoint::caption() const
{
    return d->caption;
}

QString Endpoint::errorString() const
{
    return d->error;
}

} // namespace winmsg
