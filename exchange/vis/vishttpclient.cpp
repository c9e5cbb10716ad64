/*
 * Sends one HTTP POST and blocks the caller until it is answered, cancelled or out of time. The
 * request runs on a network thread with its own event loop, and the caller reaches it only through
 * queued calls. Both sides share a small flight record whose atomic flags the caller polls, first
 * against the connect limit, then against the transfer limit. Success means no network error and a
 * status from 200 to 299.
 */
#include "exchange/vis/vishttpclient.h"

#include "platform/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace exchange::vis {

namespace {

// Real time each step of the wait leaves the network thread, so that a wait counted
// on a manual clock still lets a reply on loopback arrive.
constexpr int NetworkSliceMs = 1;

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest r(url);
    r.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 6.1; rv:57.0) Gecko/20100101 Firefox/57.0");
    r.setRawHeader("Accept", "application/json, text/javascript, */*; q=0.01");
    r.setRawHeader("Accept-Language", "ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3");
    r.setRawHeader("Content-Type", "application/json");
    // Setting this header by hand turns off Qt's own decompression, which does no harm here
    // because the reply text is discarded.
    r.setRawHeader("Accept-Encoding", "gzip, deflate, br");
    // A redirect comes back as its own 3xx status, which post() then reports as a failure.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return r;
}

} // namespace

// The manager and its replies, on their own thread with its own event loop.
class VisHttpClient::Network {
public:
    Network()
    {
        thread.setObjectName(QStringLiteral("regional http"));
        manager.setProxy(QNetworkProxy::NoProxy);
        // Must come after the direct setup above: from here on the manager belongs to the other
        // thread and may only be used there.
        manager.moveToThread(&thread);
        thread.start();
    }
    ~Network()
    {
        // The thread must have ended before the members go, as destroying a running QThread is
        // fatal.
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QNetworkAccessManager manager;
};

namespace {

// One post as the network thread sees it; the caller looks at the flags.
struct Flight {
    std::atomic<bool> sent{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> abandoned{false};
    // Written on the network thread before `finished`.
    int status = 0;
    QString error;
    // Becomes null once the reply is deleted, so a late abort finds nothing to act on.
    QPointer<QNetworkReply> reply;
};

} // namespace

VisHttpClient::VisHttpClient() : network_(std::make_unique<Network>()) {}

VisHttpClient::VisHttpClient(const Timeouts &timeouts, Clock *waitClock)
    : network_(std::make_unique<Network>()), timeouts_(timeouts), waitClock_(waitClock)
{
}

VisHttpClient::~VisHttpClient() = default;

VisHttpClient::Result VisHttpClient::post(const QUrl &url, const QByteArray &body,
                                          const std::function<bool()> &cancelled)
{
    auto isCancelled = [&] { return cancelled && cancelled(); };
    Result result;
    Clock &clock = waitClock_ ? *waitClock_ : currentClock();
    // Shared ownership, because the queued lambdas can outlive this call after a time-out or
    // cancel.
    auto flight = std::make_shared<Flight>();
    QNetworkAccessManager *manager = &network_->manager;
    QMetaObject::invokeMethod(manager, [manager, flight, url, body] {
        QNetworkReply *reply = manager->post(makeRequest(url), body);
        flight->reply = reply;
        QObject::connect(reply, &QNetworkReply::requestSent, reply, [flight] { flight->sent = true; });
        QObject::connect(reply, &QNetworkReply::finished, reply, [manager, flight, reply] {
            // Aborting also emits finished, so an abandoned reply still passes through here to be
            // freed, but its outcome is not recorded.
            if (!flight->abandoned) {
                flight->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                reply->readAll(); // the answer's text is not judged
                if (reply->error() != QNetworkReply::NoError)
                    flight->error = reply->errorString();
            }
            reply->deleteLater();
            // Drops kept-alive connections, so the next post opens a new one.
            manager->clearConnectionCache();
            // Stored last: the caller reads status and error as soon as it sees this flag.
            flight->finished = true;
        });
    }, Qt::QueuedConnection);

    bool sent = false;
    qint64 sentAt = 0;
    const qint64 start = clock.tickMs();
    while (!flight->finished) {
        if (isCancelled()) {
            result.cancelled = true;
            result.error = QStringLiteral("cancelled");
            break;
        }
        if (!sent && flight->sent) {
            sent = true;
            sentAt = clock.tickMs();
        }
        const qint64 now = clock.tickMs();
        // The transfer limit starts anew when sending is noticed. With limits 600000 and 2000,
        // sent at 40 and now 1040, 40 + 2000 - 1040 leaves 1000 ms.
        const qint64 left = sent ? sentAt + timeouts_.transferMs - now : start + timeouts_.connectMs - now;
        if (left <= 0) {
            result.error = sent ? QStringLiteral("transfer time-out") : QStringLiteral("connect time-out");
            break;
        }
        // Remembered so that the sleep ends when the request goes out; otherwise it would run on
        // under the connect limit.
        const bool wasSent = sent;
        clock.sleepMs(int(left), [&] {
            if (!flight->finished && flight->sent == wasSent)
                QThread::msleep(NetworkSliceMs);
            return flight->finished || flight->sent != wasSent || isCancelled();
        });
    }

    if (!flight->finished) {
        // Set before the abort is queued, so the finished handler already sees it.
        flight->abandoned = true;
        QMetaObject::invokeMethod(manager, [flight] {
            if (flight->reply)
                flight->reply->abort();
        }, Qt::QueuedConnection);
        return result;
    }
    result.status = flight->status;
    // A network error's text takes precedence over the status. A 302 raises no such error and is
    // caught by the range check instead.
    if (!flight->error.isEmpty())
        result.error = flight->error;
    else if (result.status < 200 || result.status > 299)
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    else
        result.ok = true;
    return result;
}

} // namespace exchange::vis
