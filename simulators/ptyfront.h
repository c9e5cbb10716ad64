#pragma once
// Devices behind a pseudo-terminal: the program opens slavePath() as its serial port.
// The devices answer only while the line runs at their speed (the speed the program
// set on the slave side); at any other speed they hear nothing useful and keep silent.
#include "simulators/front.h"

#include <atomic>

namespace sim {

class PtyFront : public Front {
public:
    // speed 0 = answer at any speed.
    explicit PtyFront(int speed = 9600);
    ~PtyFront() override;

    // RS-CAN adapter: every request is repeated on the line ahead of its answer.
    void setEcho(bool on);
    int speed() const;

    QString slavePath() const;
    // The speed the line is set to now, as the slave side reports it (0 = unknown).
    int lineSpeed() const;
    // Requests heard while the line ran at another speed.
    int ignoredRequests() const;

    QString transport() const override;
    QString where() const override;

protected:
    bool openEndpoint(QString *error) override;
    void closeEndpoint() override;
    void serve() override;

private:
    bool writeMaster(const QByteArray &bytes);
    void handle(const QByteArray &request);

    const int speed_;
    bool echo_ = false;
    int master_ = -1;
    int slave_ = -1;   // kept open: it keeps the line alive and shows its settings
    QString slavePath_;
    std::atomic<int> ignored_{0};
};

} // namespace sim
