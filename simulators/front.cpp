/*
 * Cuts received bytes into requests, offers each to the devices sharing a line and sends the
 * chosen reply with its timing. A derived front supplies the endpoint and the serving loop; the
 * base class fixes the order in which thread and endpoint start and stop. Waits and pauses go
 * through the serving thread's object, so a stop request can end them early.
 */
#include "simulators/front.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sim {

void DeviceBus::add(std::shared_ptr<SimulatedDevice> device)
{
    devices_.append(std::move(device));
}

const QList<std::shared_ptr<SimulatedDevice>> &DeviceBus::devices() const
{
    return devices_;
}

QList<QByteArray> DeviceBus::takeRequests(QByteArray &pending) const
{
    QList<QByteArray> requests;
    while (!pending.isEmpty()) {
        bool needMore = false;
        int length = -1;
        // A positive length is a complete request, 0 a possible beginning, and a negative one no
        // match. The first device with a complete request decides the cut, even if an earlier one
        // wanted more bytes.
        for (const auto &device : devices_) {
            const int n = device->requestLength(pending);
            if (n > 0) {
                length = n;
                break;
            }
            if (n == 0)
                needMore = true;
        }
        if (length > 0) {
            requests.append(pending.left(length));
            pending.remove(0, length);
        } else if (needMore) {
            // One device still waiting is enough to keep the bytes for the next call.
            break;
        } else {
            // Dropping a single byte finds the next request after noise: with one stray byte
            // before a 10-byte request, the first pass drops 1 and the second takes 10.
            pending.remove(0, 1);
        }
    }
    return requests;
}

std::optional<Reply> DeviceBus::dispatch(const QByteArray &request, int *answeredBy) const
{
    std::optional<Reply> first;
    // Every device hears the request (and logs it); the first answer goes out.
    for (int i = 0; i < devices_.size(); ++i) {
        // The loop does not stop at the first answer. Among several, the device added earliest
        // wins; with none, *answeredBy is left unchanged, so the caller must preset it.
        std::optional<Reply> reply = devices_.at(i)->respond(request);
        if (reply && !first) {
            first = std::move(reply);
            if (answeredBy)
                *answeredBy = i;
        }
    }
    return first;
}

Front::Front() = default;

Front::~Front()
{
    // serve() and closeEndpoint() belong to the derived class, so it has stopped us.
    Q_ASSERT(!thread_.isRunning());
}

void Front::addDevice(std::shared_ptr<SimulatedDevice> device)
{
    bus_.add(std::move(device));
}

const QList<std::shared_ptr<SimulatedDevice>> &Front::devices() const
{
    return bus_.devices();
}

bool Front::start(QString *error)
{
    if (thread_.isRunning())
        return true;
    if (!thread_.prepare(error))
        return false;
    // The endpoint opens before serve() runs, so a failure reaches the caller through *error, and
    // the prepared thread is stopped again.
    if (!openEndpoint(error)) {
        thread_.stop();
        return false;
    }
    thread_.run([this] { serve(); });
    return true;
}

void Front::stop()
{
    // A second call does nothing, so an explicit stop() may be followed by the one in the derived
    // destructor.
    if (!thread_.isRunning())
        return;
    thread_.stop();
    closeEndpoint();
}

bool Front::isRunning() const
{
    return thread_.isRunning();
}

bool Front::stopping() const
{
    return thread_.stopping();
}

int Front::wakeFd() const
{
    return thread_.wakeFd();
}

bool Front::pause(int ms)
{
    return thread_.pause(ms);
}

int Front::waitReadable(int fd, int ms)
{
    std::vector<pollfd> fds{{fd, POLLIN, 0}};
    const int r = thread_.waitForInput(fds, ms);
    if (r <= 0)
        return r;
    // A hang-up or error counts as readable, so the caller's next read meets it instead of waiting
    // on.
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int Front::waitForInput(std::vector<pollfd> &fds, int ms)
{
    return thread_.waitForInput(fds, ms);
}

int Front::waitReadableUntil(int fd, qint64 dueTick, quint64 era)
{
    std::vector<pollfd> fds{{fd, POLLIN, 0}};
    const int r = thread_.waitForInputUntil(fds, dueTick, era);
    if (r <= 0)
        return r;
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

void Front::deliver(const Reply &reply, const std::function<bool(const QByteArray &)> &send)
{
    if (!pause(reply.delayMs))
        return;
    // A negative againAfterMs sends the reply once; 0 or more repeats it whole. With delay 100,
    // pause 50, repeat 300 and chunks A and B: wait 100, A, 50, B, 300, A, 50, B.
    for (int round = 0; round < (reply.againAfterMs >= 0 ? 2 : 1); ++round) {
        if (round > 0 && !pause(reply.againAfterMs))
            return;
        for (int i = 0; i < reply.chunks.size(); ++i) {
            if (i > 0 && !pause(reply.pauseMs))
                return;
            if (!send(reply.chunks.at(i)))
                return;
        }
    }
}

bool parseLoopbackAddress(const QString &text, uint32_t &hostOrder, QString *error)
{
    in_addr addr{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &addr) != 1) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an IPv4 address").arg(text);
        return false;
    }
    hostOrder = ntohl(addr.s_addr);
    if ((hostOrder >> 24) != 127) {
        if (error)
            *error = QStringLiteral("%1 is outside 127.0.0.0/8; simulators listen on loopback only").arg(text);
        return false;
    }
    return true;
}

} // namespace sim
