#pragma once
// The regional export's HTTP client: one POST of a body with the headers the regional
// system's server expects. The network manager runs on a thread of its own, so the
// post works from a thread without an event loop (the exchange program's line thread);
// the caller waits on the clock seam, never for ever: the connection must stand within
// the connect time-out and the answer must be complete within the transfer time-out
// after the request went out, and a cancel (the close) ends the wait at its next step. No proxy, no redirects, no credentials; cookies are
// kept. After every post the connection is dropped.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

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
        bool cancelled = false; // the wait ended by the cancel; the outcome is unknown
    };

    // The default time-outs, the waits counted on the current clock.
    VisHttpClient();
    // `waitClock`: the clock the waits are counted on; nullptr: the current clock. A test
    // that judges the moments written after a post waits on real time for its loopback
    // server, whose answer no manual clock can wait for.
    VisHttpClient(const Timeouts &timeouts, Clock *waitClock);
    ~VisHttpClient();
    VisHttpClient(const VisHttpClient &) = delete;
    VisHttpClient &operator=(const VisHttpClient &) = delete;

    // Succeeds when an answer with a 2xx status came; its content is not judged.
    // `cancelled` is looked at in every step of the wait.
    Result post(const QUrl &url, const QByteArray &body, const std::function<bool()> &cancelled = {});

private:
    class Network;
    std::unique_ptr<Network> network_;
    Timeouts timeouts_;
    Clock *waitClock_ = nullptr;
};

} // namespace exchange::vis
