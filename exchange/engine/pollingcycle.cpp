// The polling cycle on the poll timer and the frame of the regional export tick on
// the export timer.
#include "exchange/engine/exchangeengine.h"

#include "exchange/link/modem.h"

namespace exchange {

namespace {
constexpr int HeldBackInterval = 6000000; // the poll timer during an export tick

// The meters of a priority cycle: even passes poll the priority meter, odd passes the
// next meter of the object list, where the priority meter is skipped once; the cycle
// ends when the list is through.
class PriorityPasses {
public:
    explicit PriorityPasses(QVector<qint32> meters) : meters_(std::move(meters)) {}
    // False when the list is through.
    bool meterOfPass(int pass, qint32 priorityMeter, qint32 *meter)
    {
        if (pass % 2 == 0) {
            *meter = priorityMeter;
            return true;
        }
        if (!skippedPriority_ && next_ < meters_.size() && meters_.at(next_) == priorityMeter) {
            skippedPriority_ = true;
            ++next_;
        }
        if (next_ >= meters_.size())
            return false;
        *meter = meters_.at(next_++);
        return true;
    }

private:
    QVector<qint32> meters_;
    int next_ = 0;
    bool skippedPriority_ = false;
};
} // namespace

void ExchangeEngine::runPollingCycle()
{
    // A stop or close given meanwhile follows as a queued call: no cycle before it.
    if (flags_.StopRequested || closing())
        return;
    const LinkWorkScope linkWork(linkWork_, LinkWork::PollingCycle);
    // The cycle's own stop: a read the workstation asks for ends it early, polling goes on.
    const RunStop::Scope run(flags_.StopRequested);
    cycleRun_.store(run.run());
    pollTimer_.setInterval(settings_.Period * 1000);
    writes_.startCycle();
    requeryTables();
    forgetWritesOfObjectsGone();
    checkObjectCache();
    pollingPasses();
    cycleEnd();
    cycleRun_.store(0);
}

void ExchangeEngine::forgetWritesOfObjectsGone()
{
    QSet<int> listed;
    for (const ObjectRow &row : table_.rows())
        listed.insert(row.code);
    writes_.forgetHeatSystemsNotIn(listed);
}

void ExchangeEngine::pollingPasses()
{
    const bool prioritySnapshot = flags_.PriorityMode;
    PriorityPasses priorityPasses(cache_.meterList());
    for (int pass = 0;; ++pass) {
        QVector<ObjectRow> rows;
        if (prioritySnapshot) {
            qint32 meter = 0;
            if (!priorityPasses.meterOfPass(pass, flags_.PriorityMeter, &meter))
                break;
            rows = table_.rowsOfMeter(meter);
        } else {
            rows = table_.rows();
        }
        pollingPass(rows);
        if (!(prioritySnapshot && flags_.PriorityMode && pollingEnabled()))
            break;
    }
}

void ExchangeEngine::pollingPass(const QVector<ObjectRow> &rows)
{
    try {
        for (const ObjectRow &row : rows) {
            if (!pollingEnabled())
                break;
            if (inputs_)
                inputs_->controlImpulseInputs();
            if (row.SwitchedOff)
                continue;
            const LinkSetup setup = setUpRowLink(row);
            if (setup == LinkSetup::PortFailed) {
                if (!pollingEnabled())
                    break;   // the stop ended the modem's initialisation: the meter was not asked
                markNoAnswer(row);
                continue;
            }
            if (setup == LinkSetup::DialFailed)
                break;
            const int result = pollRow(row);
            if (result < 0)
                continue;
            if (result == PollStopped)
                break;
            showPollResult(row, result);
        }
    } catch (...) {
        // The rest of the pass is dropped; the cycle end still runs.
    }
}

// A row whose line cannot be opened has no link: the workstation shows it as it shows
// a meter that keeps silent.
void ExchangeEngine::markNoAnswer(const ObjectRow &row)
{
    const int code = row.code;
    QString error;
    const DatabaseWrite write = [code](QSqlDatabase &db, QString *e) { return writeNoAnswerMark(db, code, e); };
    writeToDatabase(heatSystemWriteKey(code), write, &error);   // a failure is logged by the writes
    showPollResult(row, PollNoAnswer);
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
    if (!flags_.FirstCycleDone) {
        flags_.FirstCycleDone = true;
        postToWorkstation(protocol::WM_LINK_STATE, 0, protocol::LinkFirstCycleDone);
    }
}

void ExchangeEngine::runExportTick()
{
    if (!export_ || closing())
        return;
    const LinkWorkScope linkWork(linkWork_, LinkWork::Other);
    const RunStop::Scope run(flags_.StopRequested);
    flags_.ExportRunning = true;
    refreshStartEnabled();
    requeryTables();
    forgetWritesOfObjectsGone();
    checkObjectCache();
    const HeldPollTimer held = holdPollTimerBack();
    const QString status = statusText(2);
    try {
        export_->exportRows();
    } catch (...) {
        // The rows after the failing one are examined at the next tick.
    }
    hangUpIfCalling();
    givePollTimerBack(held);
    setStatusText(2, status);
    flags_.ExportRunning = false;
    refreshStartEnabled();
}

ExchangeEngine::HeldPollTimer ExchangeEngine::holdPollTimerBack()
{
    HeldPollTimer held{pollTimer_.interval(), pollTimer_.isActive(),
                       pollTimer_.isActive() ? pollTimer_.remainingTime() : -1, {}};
    held.heldFor.start();
    pollTimer_.setInterval(HeldBackInterval);
    pollTimer_.start();
    return held;
}

void ExchangeEngine::givePollTimerBack(const HeldPollTimer &held)
{
    pollTimer_.setInterval(held.interval);
    if (!held.wasEnabled) {
        pollTimer_.stop();
        return;
    }
    // The tick must not push the next cycle back: restarted with its whole interval
    // after every tick, a timer whose period equals the tick's would never run a cycle.
    // It goes on with the time it had left (a cycle due meanwhile runs at once); the
    // cycle sets the period again.
    if (held.wasEnabled && held.remaining >= 0)
        pollTimer_.start(int(qBound(qint64(1), qint64(held.remaining) - held.heldFor.elapsed(), qint64(held.interval))));
    else
        pollTimer_.start();
}

} // namespace exchange
