#pragma once
// Monitoring (the pass thread and timers) as the start-up, the close and the other
// parts of the workstation see it; NoMonitoring stands for monitoring that is off.
namespace ws {

class MonitoringSeam {
public:
    virtual ~MonitoringSeam() = default;
    // Timer1 is enabled.
    virtual bool isRunning() const = 0;
    // PauseMonitoring: timers off, no pass and no refresh running on return.
    virtual void PauseMonitoring() = 0;
    // A pass has been started and its result not yet taken over. A caller that finds
    // it still set after PauseMonitoring (the wait reached its bound) gives up its
    // exclusive database work.
    virtual bool passRunning() const = 0;
    // Timers back on after a refused close.
    virtual void resumeTimers() = 0;
    // The resume protocol after PauseMonitoring, for callers whose monitoring was on:
    // a pass at once, waited for (bounded), then a refresh at once, then the map
    // repainted when `repaintMap`. `refilter`: the refresh refills the filter lists.
    // False when the pass did not end within the bound (monitoring is on again either way).
    virtual bool resumeMonitoring(bool repaintMap = true, bool refilter = true) = 0;
    // WaitForMonitorPass: waits (bounded, running no event) until no pass is running,
    // its result taken over.
    // False when the bound was reached.
    virtual bool WaitForMonitorPass() = 0;
    // Timer1 and Timer2 intervals from [Timer] Period and Config (settings dialog).
    virtual void applyTimerSettings() = 0;
    // The next Timer2 tick at once (interval 1 ms).
    virtual void refreshSoon() = 0;
};

// Monitoring that is off and never runs (a headless host, or a test without a
// pass): pauses and waits end at once.
class NoMonitoring : public MonitoringSeam {
public:
    bool isRunning() const override { return false; }
    void PauseMonitoring() override {}
    bool passRunning() const override { return false; }
    void resumeTimers() override {}
    bool resumeMonitoring(bool repaintMap = true, bool refilter = true) override { (void)repaintMap; (void)refilter; return true; }
    bool WaitForMonitorPass() override { return true; }
    void applyTimerSettings() override {}
    void refreshSoon() override {}
};

} // namespace ws
