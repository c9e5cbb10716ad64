/*
 * Turns WorkProgress reports, or direct calls, into gauge updates. The count moves at every step,
 * but the gauge and the message pump run only once PumpIntervalMs has passed.
 */
#include "workstation/archives/progressgauge.h"

#include "platform/clock.h"

namespace archives {

PumpingProgress::PumpingProgress(Gauge gauge, Clock &clock, std::function<void()> pump)
    : gauge_(std::move(gauge)), clock_(clock), pump_(std::move(pump))
{
    if (!pump_)
        pump_ = [] { pumpPendingEvents(); };
    // Positions are absolute, so later reports add their difference from value_. The first only
    // shows the gauge at 0; the next one catches up.
    work_.setListener([this](int position, int maximum) {
        if (!shown_)
            show(maximum);
        else
            advanceBy(position - value_);
    });
    work_.setFinishListener([this] { hide(); });
}

void PumpingProgress::show(qint64 maximum)
{
    shown_ = true;
    value_ = 0;
    lastPumpMs_ = clock_.tickMs();
    if (gauge_.show)
        gauge_.show(maximum);
}

void PumpingProgress::advance()
{
    advanceBy(1);
}

void PumpingProgress::advanceBy(qint64 steps)
{
    value_ += steps;
    const qint64 now = clock_.tickMs();
    if (now - lastPumpMs_ < PumpIntervalMs)
        return;
    lastPumpMs_ = now;
    if (gauge_.setValue)
        gauge_.setValue(value_);
    pump_();
}

void PumpingProgress::hide()
{
    shown_ = false;
    if (gauge_.hide)
        gauge_.hide();
}

} // namespace archives
