// The polling cycle on Timer1 and the frame of the regional export tick on Timer3.
#include "exchange/engine/exchangeengine.h"

#include "exchange/link/modem.h"

namespace exchange {

namespace {
constexpr int HeldBackInterval = 6000000; // Timer1 during an export tick
}

void ExchangeEngine::Timer1Timer()
{
    // A tick inside the wait of a read, an export tick or a service command must not
    // start a cycle on the link they use.
    if (flags_.ExportRunning || flags_.ServiceRunning || flags_.archiveReadRunning())
        return;
    if (flags_.CycleGuard != 0) {
        flags_.CycleGuard = 2;
        return;
    }
    flags_.CycleGuard = 1;
    timer1_.setInterval(settings_.Period * 1000);
    Requery_Tables();
    checkObjectCache();

    const bool prioritySnapshot = flags_.PriorityMode;
    const QVector<qint32> meters = cache_.meterList();
    int round = 0;
    int listIndex = 0;
    bool skippedPriority = false;
    for (;;) {
        QVector<ObjectRow> rows;
        if (prioritySnapshot) {
            qint32 meter = flags_.PriorityMeter;
            if (round % 2 == 1) {
                if (!skippedPriority && listIndex < meters.size()
                    && meters.at(listIndex) == flags_.PriorityMeter) {
                    skippedPriority = true;
                    ++listIndex;
                }
                if (listIndex >= meters.size())
                    break;
                meter = meters.at(listIndex++);
            }
            rows = table_.rowsOfMeter(meter);
        } else {
            rows = table_.rows();
        }
        pollingPass(rows, prioritySnapshot);
        ++round;
        if (!(prioritySnapshot && flags_.PriorityMode && pollingEnabled()))
            break;
    }
    cycleEnd();
}

void ExchangeEngine::pollingPass(const QVector<ObjectRow> &rows, bool prioritySnapshot)
{
    try {
        for (const ObjectRow &row : rows) {
            if (!pollingEnabled() || flags_.PriorityMode != prioritySnapshot)
                break;
            if (inputs_)
                inputs_->Control_Inputs();
            if (row.SwitchedOff)
                continue;
            const LinkSetup setup = setUpRowLink(row);
            if (setup == LinkSetup::PortFailed)
                continue;
            if (setup == LinkSetup::DialFailed)
                break;
            const int result = pollRow(row);
            if (result < 0)
                continue;
            if (result == PollStopped)
                break;
            Show_PollResult(row, result);
        }
    } catch (...) {
        // The rest of the pass is dropped; the cycle end still runs.
    }
}

ExchangeEngine::LinkSetup ExchangeEngine::setUpRowLink(const ObjectRow &row)
{
    link_.settings = row.link;
    if (row.link.comPort == 0) {
        hangUpIfCalling();
        link_.setUpNetworkPeer(row.link, flags_.LinkReported);
        return LinkSetup::Ready;
    }
    if (link_.openComPort(9600) != 0)
        return LinkSetup::PortFailed;
    if (row.link.modemType == 0) {
        hangUpIfCalling();
        return LinkSetup::Ready;
    }
    return link_.modem().keepCallTo(row.Telephon, row.link.modemType) ? LinkSetup::Ready : LinkSetup::DialFailed;
}

void ExchangeEngine::hangUpIfCalling()
{
    link_.modem().hangUpIfCalling();
}

int ExchangeEngine::pollRow(const ObjectRow &row)
{
    for (FamilyPoller *p : pollers_) {
        if (p)
            p->resetPollState();
    }
    link_.meterNumber = static_cast<quint32>(row.Number);
    FamilyPoller *poller = pollerFor(familyOfTypeName(row.TypeName));
    if (!poller)
        return -1;
    return poller->poll(row);
}

void ExchangeEngine::cycleEnd()
{
    hangUpIfCalling();
    if (flags_.CycleGuard == 2)
        timer1_.setInterval(1);
    flags_.CycleGuard = 0;
    refreshStartEnabled();
    if (!flags_.FirstCycleDone) {
        flags_.FirstCycleDone = true;
        postToWorkstation(protocol::WM_LINK_STATE, 0, protocol::LinkFirstCycleDone);
    }
    if (flags_.ClosePortsPending) {
        closePortsAfterPolling(QStringLiteral("Timer: Close COM-ports"));
        flags_.ClosePortsPending = false;
        refreshStartEnabled();
    }
    if (flags_.ArchivePending)
        runPendingArchiveRequest();
}

void ExchangeEngine::Timer3Timer()
{
    // The tick must not use the link while another exchange does: skipped then.
    if (!export_ || flags_.ExportRunning || flags_.CycleGuard != 0
        || flags_.archiveReadRunning() || flags_.ServiceRunning)
        return;
    flags_.ExportRunning = true;
    refreshStartEnabled();
    Requery_Tables();
    checkObjectCache();
    const int interval = timer1_.interval();
    const bool wasEnabled = timer1_.isActive();
    const bool wasRunning = flags_.ExchangeRunning;
    timer1_.setInterval(HeldBackInterval);
    timer1_.start();
    const QString status = statusText_[2];
    try {
        export_->exportRows();
    } catch (...) {
        // The rows after the failing one are examined at the next tick.
    }
    hangUpIfCalling();
    if (flags_.ClosePortsPending) {
        closePortsAfterPolling(QStringLiteral("Timer: Close COM-ports"));
        flags_.ClosePortsPending = false;
        refreshStartEnabled();
    }
    timer1_.setInterval(interval);
    // Polling switched on or off during the tick keeps that state.
    const bool enable = wasRunning == flags_.ExchangeRunning
        ? wasEnabled
        : flags_.ExchangeRunning && !flags_.ArchiveMode;
    if (enable)
        timer1_.start();
    else
        timer1_.stop();
    setStatusText(2, status);
    flags_.ExportRunning = false;
    refreshStartEnabled();
    if (flags_.ArchivePending)
        runPendingArchiveRequest();
}

} // namespace exchange
