#include "simulators/servethread.h"

#include <fcntl.h>
#include <unistd.h>

namespace sim {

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
    thread_ = std::thread(std::move(body));
}

void ServeThread::stop()
{
    if (running_) {
        stop_ = true;
        const char wake = 1;
        [[maybe_unused]] ssize_t w = ::write(wakePipe_[1], &wake, 1);
        if (thread_.joinable())
            thread_.join();
        running_ = false;
    }
    closePipe();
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
