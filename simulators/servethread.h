#pragma once
// The serving thread of a simulated peer, with the pipe that wakes it for a stop: the
// body runs until stopping() holds, and any wait in it also watches wakeFd().
//
// Under a manual clock the thread is a peer the clock settles: it counts as done while
// it waits in waitForInput() with nothing readable, or pauses for a time the clock has
// not reached yet. Its pauses then run on the manual clock's time.
#include "platform/clock.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace sim {

class ServeThread : public PeerActivity {
public:
    ServeThread() = default;
    ~ServeThread() override;
    ServeThread(const ServeThread &) = delete;
    ServeThread &operator=(const ServeThread &) = delete;

    // Makes the wake pipe; false (with *error) when it cannot.
    bool prepare(QString *error);
    // Starts `body` on the thread (after prepare()).
    void run(std::function<void()> body);
    // Asks the body to end, waits for it and closes the pipe. Also undoes a prepare()
    // whose run() never came.
    void stop();

    bool isRunning() const { return running_; }
    bool stopping() const { return stop_; }
    int wakeFd() const { return wakePipe_[0]; }

    // Body side. Waits up to `ms` (-1: no limit) for one of `fds` to become readable;
    // the wake pipe is watched too. Returns poll()'s count for `fds` (their revents
    // set), 0 on time-out, -1 on a stop or an error.
    int waitForInput(std::vector<pollfd> &fds, int ms);
    // The same until the clock in use reaches `dueTick` (-1: no limit), a tick of the
    // clock of `era` (see readClock()): 0 once it has, or once another clock is set,
    // whose ticks say nothing of that one's.
    int waitForInputUntil(std::vector<pollfd> &fds, qint64 dueTick, quint64 era);
    // Pauses `ms` of the clock in use; false (early) when a stop is asked. A pause on a
    // test's clock ends when another clock is set.
    bool pause(int ms);

    void settle() override;

private:
    void closePipe();
    bool settled() const;   // under gate_
    // Still short of the due tick on the same manual clock (dueTick_ set by this thread).
    bool beforeDue() const;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakePipe_[2] = {-1, -1};
    bool running_ = false;

    std::mutex gate_;
    std::condition_variable gateChanged_;
    bool waiting_ = false;            // inside waitForInput()
    std::vector<pollfd> watched_;     // what it waits on there
    qint64 dueTick_ = -1;             // pausing (or waiting for input) until this tick of a manual clock
    quint64 dueEra_ = 0;              // ... the clock of this era
};

} // namespace sim
