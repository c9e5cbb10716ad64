#pragma once
// A front puts simulated devices on a transport (pseudo-terminal, UDP, TCP) and serves
// them on a thread of its own, so a program under test may block in a read while the
// front answers.
#include "simulators/servethread.h"
#include "simulators/simulateddevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace sim {

// The devices sharing one line: cuts requests out of the received bytes and lets the
// first device that answers do so.
class DeviceBus {
public:
    void add(std::shared_ptr<SimulatedDevice> device);
    const QList<std::shared_ptr<SimulatedDevice>> &devices() const;
    // Takes the complete requests off the front of `pending`, dropping bytes that
    // start none; an unfinished request stays in `pending`.
    QList<QByteArray> takeRequests(QByteArray &pending) const;
    // `answeredBy`, when given, gets the index of the device whose answer goes out.
    std::optional<Reply> dispatch(const QByteArray &request, int *answeredBy = nullptr) const;

private:
    QList<std::shared_ptr<SimulatedDevice>> devices_;
};

// Derived classes call stop() in their destructors.
class Front {
public:
    Front();
    virtual ~Front();
    Front(const Front &) = delete;
    Front &operator=(const Front &) = delete;

    // Devices are added before start().
    void addDevice(std::shared_ptr<SimulatedDevice> device);
    const QList<std::shared_ptr<SimulatedDevice>> &devices() const;

    // Opens the endpoint and starts serving; false with *error set when it cannot.
    bool start(QString *error);
    // Ends serving and closes the endpoint; also done by the destructor.
    void stop();
    bool isRunning() const;

    virtual QString transport() const = 0;  // "pty", "udp", "tcp"
    virtual QString where() const = 0;      // "/dev/pts/7", "127.0.0.2:4001"

protected:
    virtual bool openEndpoint(QString *error) = 0;
    virtual void closeEndpoint() = 0;
    virtual void serve() = 0;               // the thread's body; returns once stopping()

    bool stopping() const;
    int wakeFd() const;                     // readable once a stop is asked
    // Pauses ms (of a manual clock's time in tests); false (early) when a stop is asked.
    bool pause(int ms);
    // Sends a reply through `send` with its delay and pauses; stops at the first
    // failed send or a stop request.
    void deliver(const Reply &reply, const std::function<bool(const QByteArray &)> &send);
    // Waits for fd to become readable (or the stop): 1 readable, 0 time-out, -1 stop/error.
    int waitReadable(int fd, int ms);
    // The same for several fds: poll()'s count (revents set), 0 time-out, -1 stop/error.
    int waitForInput(std::vector<pollfd> &fds, int ms);
    // Waits for fd to become readable until the clock in use reaches dueTick (-1: no
    // limit), a tick of the clock of `era` (see readClock()): 1 readable, 0 the tick
    // came or another clock was set, -1 stop/error.
    int waitReadableUntil(int fd, qint64 dueTick, quint64 era);

    DeviceBus bus_;

private:
    ServeThread thread_;
};

// Parses "127.0.0.x"; only loopback addresses are accepted.
bool parseLoopbackAddress(const QString &text, uint32_t &hostOrder, QString *error);

} // namespace sim
