#pragma once
// Monitoring (the pass thread and timers) as the start-up, the close and the other
// parts of the workstation see it. The default stands for monitoring that is off.
namespace ws {

class MonitoringSeam {
public:
    virtual ~MonitoringSeam() = default;
    // Timer1 is enabled.
    virtual bool isRunning() const { return false; }
    // PauseMonitoring: timers off, no pass and no refresh running on return.
    virtual void PauseMonitoring() {}
    // A pass has been started and its result not yet taken over. A caller that finds
    // it still set after PauseMonitoring (the wait reached its bound) gives up its
    // exclusive database work.
    virtual bool passRunning() const { return false; }
    // Timers back on after a refused close.
    virtual void resumeTimers() {}
    // The resume protocol after PauseMonitoring, for callers whose monitoring was on:
    // a pass at once, waited for (bounded), then a refresh at once, then the map
    // repainted when `repaintMap`. `refilter`: the refresh refills the filter lists.
    // False when the pass did not end within the bound (monitoring is on again either way).
    virtual bool resumeMonitoring(bool repaintMap = true, bool refilter = true)
    {
        (void)repaintMap;
        (void)refilter;
        return true;
    }
    // WaitForMonitorPass: waits (bounded, pumping events) until no pass is running.
    // False when the bound was reached.
    virtual bool WaitForMonitorPass() { return true; }
    // Timer1 and Timer2 intervals from [Timer] Period and Config (settings dialog).
    virtual void applyTimerSettings() {}
    // The next Timer2 tick at once (interval 1 ms).
    virtual void refreshSoon() {}
};

} // namespace ws
