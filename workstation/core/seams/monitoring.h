#pragma once
// Monitoring (the pass thread and timers) as the start-up and the close see it.
// Until monitoring is built the default reports it off.
namespace ws {

class MonitoringSeam {
public:
    virtual ~MonitoringSeam() = default;
    // Timer1 is enabled.
    virtual bool isRunning() const { return false; }
    // PauseMonitoring: timers off, no pass and no refresh running on return.
    virtual void PauseMonitoring() {}
    // Timers back on after a refused close.
    virtual void resumeTimers() {}
};

} // namespace ws
