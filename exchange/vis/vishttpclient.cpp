#include "exchange/vis/vishttpclient.h"

#include "platform/clock.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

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
    r.setRawHeader("Accept-Encoding", "gzip, deflate, br");
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return r;
}

} // namespace

VisHttpClient::VisHttpClient()
{
    manager_.setProxy(QNetworkProxy::NoProxy);
}

VisHttpClient::Result VisHttpClient::post(const QUrl &url, const QByteArray &body)
{
    Result result;
    Clock &clock = waitClock_ ? *waitClock_ : currentClock();
    QPointer<QNetworkReply> reply = manager_.post(makeRequest(url), body);
    bool finished = false;
    bool sent = false;
    qint64 sentAt = 0;
    // The connections end with this function (a reply outlives it until deleted).
    QObject scope;
    QObject::connect(reply, &QNetworkReply::finished, &scope, [&finished] { finished = true; });
    QObject::connect(reply, &QNetworkReply::requestSent, &scope, [&] {
        sent = true;
        sentAt = clock.tickMs();
    });

    const qint64 start = clock.tickMs();
    while (!finished) {
        const qint64 now = clock.tickMs();
        const qint64 left = sent ? sentAt + timeouts_.transferMs - now : start + timeouts_.connectMs - now;
        if (left <= 0) {
            result.error = sent ? QStringLiteral("transfer time-out") : QStringLiteral("connect time-out");
            break;
        }
        const bool wasSent = sent;
        clock.sleepMs(int(left), [&] {
            if (!finished && sent == wasSent)
                QThread::msleep(NetworkSliceMs);
            return finished || sent != wasSent;
        });
    }

    if (reply && !finished) {
        reply->abort();
    } else if (reply) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->readAll();   // the answer's text is not judged
        if (reply->error() != QNetworkReply::NoError)
            result.error = reply->errorString();
        else if (result.status < 200 || result.status > 299)
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
        else
            result.ok = true;
    }
    if (reply)
        reply->deleteLater();
    manager_.clearConnectionCache();
    return result;
}

} // namespace exchange::vis
