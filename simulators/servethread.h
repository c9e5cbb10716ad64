#pragma once
// The serving thread of a simulated peer, with the pipe that wakes it for a stop: the
// body runs until stopping() holds, and any wait in it also watches wakeFd().
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace sim {

class ServeThread {
public:
    ServeThread() = default;
    ~ServeThread();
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

private:
    void closePipe();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakePipe_[2] = {-1, -1};
    bool running_ = false;
};

} // namespace sim
