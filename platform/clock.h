#pragma once
// Seam for wall-clock time, tick counts and pauses, so tests never wait on real time.
#include <QDateTime>
#include <atomic>
#include <functional>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;            // naive local time
    virtual qint64 tickMs() const = 0;            // monotonic milliseconds
    // Pauses `ms` on any thread without running its events (a cancel reaches the work
    // through the work's own WorkProgress). Ends early once `until` (if given) returns
    // true. Returns whether `until` fired.
    virtual bool sleepMs(int ms, const std::function<bool()> &until = {}) = 0;
    // True for a test clock whose time moves only when told (see ManualClock).
    virtual bool isManual() const { return false; }
};

// A peer served on another thread of this process (a simulated device in a test). A
// manual clock settles every registered peer before its time moves and before a wait
// looks for the peer's answer, so an outcome never depends on how fast the scheduler
// runs the peer's thread.
class PeerActivity {
public:
    virtual ~PeerActivity() = default;
    // Returns once the peer has handled everything sent to it so far and waits for
    // new input or for a later time of the clock (bounded in real time).
    virtual void settle() = 0;
};
void addPeer(PeerActivity *peer);
void removePeer(PeerActivity *peer);
void settlePeers();

// On the application's thread: runs the pending events once, user input excluded,
// for the workstation's short decoding that runs there (never inside a wait on a line);
// false when it could not: nested too deep. On any other thread: runs nothing; false.
bool pumpPendingEvents();

Clock &systemClock();
// The clock in use: the system clock unless a test set one. (Not named clock():
// that name belongs to the C library's clock() from <time.h>.)
Clock &currentClock();
void setClock(Clock *c);   // nullptr restores the system clock

// The clock in use read at one instant for a thread that keeps times across setClock():
// `era` counts the clocks set so far, so a tick stamped on one clock is never compared
// with another's (a test's next clock may even sit at the same address). Read under
// the lock setClock() takes, so a clock replaced (and destroyed) is never read.
struct ClockReading {
    qint64 tickMs = 0;
    bool manual = false;
    quint64 era = 0;
};
ClockReading readClock();

// Manual clock for tests: time only moves when told, or when sleepMs is called
// (a sleep advances the clock by its length at once, or until `until` fires
// after a step of `stepMs`). Registered peers are settled before each step and
// before each look at `until`; like the system clock's, its pauses run no event.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
    QDateTime now() const override;
    qint64 tickMs() const override;
    bool sleepMs(int ms, const std::function<bool()> &until = {}) override;
    bool isManual() const override { return true; }
    void advance(qint64 ms);
    void setNow(const QDateTime &t);
    int stepMs = 10;
    qint64 sleptMs = 0;  // sum of all requested pauses, for assertions
private:
    QDateTime start_;
    std::atomic<qint64> elapsed_{0};  // read by peers' threads
};
