// A simulated peer keeps times on the clock in use; a test may set another clock while
// the peer serves (its next case, its next step). A time kept on the old clock must not
// decide anything on the new one, whose ticks say nothing of the old one's.
#include "simulators/dravel.h"
#include "simulators/netfront.h"
#include "simulators/servethread.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t MeterNumber = 12345678;
const QByteArray VersionRequest = QByteArray::fromHex("78563412 00 0000000000 00000000 08 14");

// The program's end of a UDP line: sends a request, counts the datagrams waiting.
class UdpEnd {
public:
    explicit UdpEnd(quint16 frontPort)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        front_.sin_family = AF_INET;
        front_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        front_.sin_port = htons(frontPort);
    }
    ~UdpEnd() { ::close(fd_); }
    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::sendto(fd_, bytes.constData(), size_t(bytes.size()), 0,
                           reinterpret_cast<const sockaddr *>(&front_), sizeof front_),
                  bytes.size());
    }
    // Datagrams received so far (taken off the socket).
    int takeArrived()
    {
        int count = 0;
        char buf[2048];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0)
            ++count;
        return count;
    }

private:
    int fd_ = -1;
    sockaddr_in front_{};
};

// An answer held back on one clock (the meter's delay) is not sent on the next one, and
// the meter's busy time on the old clock does not hold back its answers on the new one,
// whether the new clock's ticks are ahead of the old one's or behind them.
TEST(ClockChange, UdpFrontDropsAnswersAndBusyTimesHeldOnTheOldClock)
{
    struct Case { const char *name; qint64 oldTick; qint64 newTick; };
    const Case cases[] = {
        {"the new clock behind", 100000, 0},
        {"the new clock ahead", 0, 100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock oldClock;
        ManualClock newClock;
        oldClock.advance(c.oldTick);
        newClock.advance(c.newTick);
        setClock(&oldClock);
        auto meter = std::make_shared<sim::DravelMeter>(MeterNumber);
        sim::UdpFront front;
        front.addDevice(meter);
        QString error;
        ASSERT_TRUE(front.start(&error)) << qPrintable(error);
        UdpEnd program(front.port());

        sim::Faults late;
        ASSERT_TRUE(sim::parseFaults(QStringLiteral("delay:3000"), late, nullptr));
        meter->queueFaults(late);
        program.send(VersionRequest);
        settlePeers();
        EXPECT_EQ(program.takeArrived(), 0) << "the answer is held for its delay";

        setClock(&newClock);
        program.send(VersionRequest);
        settlePeers();
        EXPECT_EQ(program.takeArrived(), 1) << "the second request is answered at once, and only it";
        newClock.advance(200000);
        settlePeers();
        EXPECT_EQ(program.takeArrived(), 0) << "the answer held on the old clock never comes";
        EXPECT_EQ(meter->requests().size(), 2);

        front.stop();
        setClock(nullptr);
    }
}

// A pause or a wait for input until a tick ends once another clock is set: it neither
// waits for the old clock (which the test may have destroyed) nor reads the old tick on
// the new clock.
TEST(ClockChange, ServeThreadWaitsEndWhenTheClockIsReplaced)
{
    enum class Wait { ForInput, Pause };
    struct Case { const char *name; Wait wait; };
    const Case cases[] = {
        {"waiting for input until a tick", Wait::ForInput},
        {"pausing", Wait::Pause},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int quiet[2];
        ASSERT_EQ(::pipe2(quiet, O_CLOEXEC), 0);
        auto oldClock = std::make_unique<ManualClock>();
        ManualClock newClock;
        setClock(oldClock.get());

        sim::ServeThread thread;
        ASSERT_TRUE(thread.prepare(nullptr));
        std::atomic<int> result{-2};
        thread.run([&] {
            std::vector<pollfd> fds{{quiet[0], POLLIN, 0}};
            if (c.wait == Wait::ForInput)
                result = thread.waitForInputUntil(fds, 3000, readClock().era);
            else
                result = thread.pause(3000) ? 0 : -1;
            while (thread.waitForInput(fds, -1) >= 0) {
            }
        });
        settlePeers();
        EXPECT_EQ(result.load(), -2) << "still waiting on the old clock";

        setClock(&newClock);
        oldClock.reset();
        settlePeers();
        EXPECT_EQ(result.load(), 0) << "the wait ended as if its time had come";

        thread.stop();
        setClock(nullptr);
        ::close(quiet[0]);
        ::close(quiet[1]);
    }
}

} // namespace
