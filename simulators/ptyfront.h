#pragma once
// Devices behind a pseudo-terminal: the program opens slavePath() as its serial port.
// The devices answer only while the line runs at their speed (the speed the program
// set on the slave side); at any other speed they hear nothing useful and keep silent.
#include "simulators/ptyline.h"

#include <atomic>

namespace sim {

class PtyFront : public PtyLineFront {
public:
    // speed 0 = answer at any speed.
    explicit PtyFront(int speed = 9600);
    ~PtyFront() override;

    // RS-CAN adapter: every request is repeated on the line ahead of its answer.
    void setEcho(bool on);
    int speed() const;
    // The speed the devices answer at from now on (a collector told to switch).
    void setSpeed(int speed);

    // Requests heard while the line ran at another speed.
    int ignoredRequests() const;

    QString transport() const override;

protected:
    void takeBytes(const QByteArray &bytes) override;
    bool hasPartial() const override;
    void forgetPartial() override;

private:
    void handle(const QByteArray &request);

    std::atomic<int> speed_;
    bool echo_ = false;
    QByteArray pending_;   // serve thread only
    std::atomic<int> ignored_{0};
};

} // namespace sim
