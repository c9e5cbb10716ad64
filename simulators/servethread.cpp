#include "simulators/servethread.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {

// A settle that takes longer means the peer is stuck; the test goes on and fails on
// what it then sees rather than hanging.
constexpr auto SettleLimit = std::chrono::seconds(10);
constexpr auto GateRecheck = std::chrono::milliseconds(2);

bool anyReadable(std::vector<pollfd> fds)
{
    if (fds.empty())
        return false;
    // A zero poll also moves bytes still on their way through a pseudo-terminal into
    // its read queue, which FIONREAD alone would not see.
    int r;
    do {
        r = ::poll(fds.data(), nfds_t(fds.size()), 0);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

ServeThread::~ServeThread()
{
    stop();
}

bool ServeThread::prepare(QString *error)
{
    if (wakePipe_[0] >= 0)
        return true;
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
        if (error)
            *error = QStringLiteral("cannot create a pipe");
        return false;
    }
    return true;
}

void ServeThread::run(std::function<void()> body)
{
    stop_ = false;
    running_ = true;
    {
        std::lock_guard<std::mutex> lock(gate_);
        waiting_ = false;
        dueTick_ = -1;
    }
    thread_ = std::thread(std::move(body));
    addPeer(this);
}

void ServeThread::stop()
{
    if (running_) {
        removePeer(this);
        stop_ = true;
        const char wake = 1;
        [[maybe_unused]] ssize_t w = ::write(wakePipe_[1], &wake, 1);
        gateChanged_.notify_all();
        if (thread_.joinable())
            thread_.join();
        running_ = false;
    }
    closePipe();
}

int ServeThread::waitForInput(std::vector<pollfd> &fds, int ms)
{
    {
        std::lock_guard<std::mutex> lock(gate_);
        waiting_ = true;
        watched_ = fds;
    }
    gateChanged_.notify_all();
    fds.push_back({wakeFd(), POLLIN, 0});
    int r;
    do {
        r = ::poll(fds.data(), nfds_t(fds.size()), ms);
    } while (r < 0 && errno == EINTR);
    const bool woken = fds.back().revents != 0;
    fds.pop_back();
    {
        std::lock_guard<std::mutex> lock(gate_);
        waiting_ = false;
    }
    if (r < 0 || stopping())
        return -1;
    return woken ? r - 1 : r;
}

int ServeThread::waitForInputUntil(std::vector<pollfd> &fds, qint64 dueTick, quint64 era)
{
    if (dueTick < 0)
        return waitForInput(fds, -1);
    const ClockReading start = readClock();
    if (start.era != era)
        return 0;
    if (!start.manual)
        return waitForInput(fds, int(std::max<qint64>(dueTick - start.tickMs, 0)));
    {
        std::lock_guard<std::mutex> lock(gate_);
        waiting_ = true;
        watched_ = fds;
        dueTick_ = dueTick;
        dueEra_ = era;
    }
    gateChanged_.notify_all();
    fds.push_back({wakeFd(), POLLIN, 0});
    // The clock moves (or is replaced) on the test's thread: looked at between short
    // real-time polls, never kept, so a clock set meanwhile is the one looked at.
    int r = 0;
    while (beforeDue()) {
        r = ::poll(fds.data(), nfds_t(fds.size()), int(GateRecheck.count()));
        if (r > 0 || (r < 0 && errno != EINTR))
            break;
        r = 0;
    }
    const bool woken = fds.back().revents != 0;
    fds.pop_back();
    {
        std::lock_guard<std::mutex> lock(gate_);
        waiting_ = false;
        dueTick_ = -1;
    }
    if (r < 0 || stopping())
        return -1;
    return woken ? r - 1 : r;
}

bool ServeThread::pause(int ms)
{
    if (stopping())
        return false;
    if (ms <= 0)
        return true;
    const ClockReading start = readClock();
    if (!start.manual) {
        pollfd p{wakeFd(), POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, ms);
        } while (r < 0 && errno == EINTR);
        return !stopping();
    }
    std::unique_lock<std::mutex> lock(gate_);
    dueTick_ = start.tickMs + ms;
    dueEra_ = start.era;
    gateChanged_.notify_all();
    // The clock moves on the test's thread; a settle that sees the tick reached wakes us.
    while (!stopping() && beforeDue())
        gateChanged_.wait_for(lock, GateRecheck);
    dueTick_ = -1;
    return !stopping();
}

bool ServeThread::beforeDue() const
{
    if (dueTick_ < 0)
        return false;
    const ClockReading now = readClock();
    return now.era == dueEra_ && now.manual && now.tickMs < dueTick_;
}

bool ServeThread::settled() const
{
    // Waiting for input until a tick: done until that tick comes (or another clock) or input does.
    if (waiting_ && dueTick_ >= 0)
        return beforeDue() && !anyReadable(watched_);
    if (dueTick_ >= 0)
        return beforeDue();
    return waiting_ && !anyReadable(watched_);
}

void ServeThread::settle()
{
    const auto limit = std::chrono::steady_clock::now() + SettleLimit;
    std::unique_lock<std::mutex> lock(gate_);
    while (running_ && !stopping() && !settled()) {
        gateChanged_.notify_all();   // a pause whose time has come
        if (gateChanged_.wait_for(lock, GateRecheck) == std::cv_status::timeout
            && std::chrono::steady_clock::now() >= limit)
            return;
    }
}

void ServeThread::closePipe()
{
    for (int &fd : wakePipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace sim
