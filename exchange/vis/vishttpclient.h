#pragma once
// The regional export's HTTP client: one POST of a body with the headers the regional
// system's server expects, waited for with event pumping (window messages keep being
// handled) but never for ever: the connection must stand within the connect time-out
// and the answer must be complete within the transfer time-out after the request went
// out. Both are counted on the clock seam. No proxy, no redirects, no credentials;
// cookies are kept. After every post the connection is dropped.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

class Clock;

namespace exchange::vis {

class VisHttpClient {
public:
    struct Timeouts {
        int connectMs = 15000;
        int transferMs = 30000;
    };
    struct Result {
        bool ok = false;
        int status = 0;      // HTTP status, 0 when none came
        QString error;       // why it failed
    };

    VisHttpClient();
    void setTimeouts(const Timeouts &t) { timeouts_ = t; }
    const Timeouts &timeouts() const { return timeouts_; }
    // The clock the waits are counted on; without one, the current clock. A test that
    // judges the moments written after a post waits on real time for its loopback
    // server, whose answer no manual clock can wait for.
    void setWaitClock(Clock *clock) { waitClock_ = clock; }

    // Succeeds when an answer with a 2xx status came; its content is not judged.
    Result post(const QUrl &url, const QByteArray &body);

private:
    QNetworkAccessManager manager_;
    Timeouts timeouts_;
    Clock *waitClock_ = nullptr;
};

} // namespace exchange::vis
