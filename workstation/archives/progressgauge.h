#pragma once
// The decoding's progress on the workstation's status-bar gauge. The window hands in
// what to do with the gauge; this class listens to the decoding's WorkProgress, counts
// the records and lets window messages (never user input) run at most every 50 ms, so
// a long decoding neither freezes the window nor spends its time repainting.
#include "platform/workprogress.h"

#include <QtGlobal>

#include <functional>

class Clock;

namespace archives {

class PumpingProgress {
public:
    struct Gauge {
        std::function<void(qint64 maximum)> show;   // range 0..maximum, progress 0, visible
        std::function<void(qint64 value)> setValue;
        std::function<void()> hide;                 // hidden, panel back to text
    };
    static constexpr int PumpIntervalMs = 50;

    // `pump` runs pending window messages; by default the platform's pump.
    PumpingProgress(Gauge gauge, Clock &clock, std::function<void()> pump = {});

    PumpingProgress(const PumpingProgress &) = delete;
    PumpingProgress &operator=(const PumpingProgress &) = delete;

    // What the decoding reports to: its start, steps and finish move this gauge.
    WorkProgress &work() { return work_; }

    void show(qint64 maximum);
    void advance();
    // `steps` records at once.
    void advanceBy(qint64 steps);
    void hide();

    qint64 value() const { return value_; }

private:
    Gauge gauge_;
    Clock &clock_;
    std::function<void()> pump_;
    qint64 value_ = 0;
    qint64 lastPumpMs_ = 0;
    bool shown_ = false;
    WorkProgress work_;
};

} // namespace archives
