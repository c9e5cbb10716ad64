// The port search and the meter search (findComPorts, findMeterOnPorts).
#include "exchange/service/servicecommandset.h"

#include "exchange/dravel/dravelsession.h"
#include "exchange/service/familyprobes.h"
#include "platform/clock.h"
#include "platform/serialline.h"
#include "protocol/messages.h"
#include "protocol/requestframe.h"

namespace exchange::service {

namespace {

// Only recorded in the shared session; the number of tries here comes from the loops in
// searchPort.
constexpr int SearchRetryLimit = 3;
constexpr int Km5Tries = 4;
constexpr int Tem106Tries = 4;
constexpr int DravelSearchSpeeds = 3;   // 9600, 19200, 38400
constexpr int NothingFound = -1;
constexpr int PortFailed = -2;

} // namespace

ServiceCommandSet::ServiceCommandSet(ExchangeContext &ctx) : ctx_(ctx) {}

// Positions count from 1: with two units, 1 and 2 give addresses, while 0 and 3 give -1.
qint64 ServiceCommandSet::unitAddress(int k) const
{
    return k >= 1 && k <= units_.size() ? units_.at(k - 1) : -1;
}

void ServiceCommandSet::setRetryCount(int tries)
{
    if (session_)
        session_->RetryCount = tries;
}

// Drops the three letters of "COM": "COM12" gives 12. A text without a number after them gives 0.
int ServiceCommandSet::portNumberOf(const QString &item)
{
    return item.mid(3).toInt();
}

// Also undoes the serialProtocol = 0 that searchPort may have left after finding a meter behind an
// echoing adapter.
bool ServiceCommandSet::openPortAt(int n, int speed)
{
    MeterLink &link = ctx_.link();
    link.settings.comPort = n;
    link.settings.serialProtocol = 1;
    link.settings.modemType = 0;
    link.closePort(n);
    return link.openComPort(speed) == 0;
}

void ServiceCommandSet::closeCurrentPort()
{
    MeterLink &link = ctx_.link();
    link.closePort(link.settings.comPort);
}

bool ServiceCommandSet::stopped() const
{
    return ctx_.flags().StopRequested;
}

// Reports a stop as nothing found; the loop in findMeterOnPorts then sees the stop flag itself and
// tries no further port.
int ServiceCommandSet::stoppedOn()
{
    closeCurrentPort();
    return NothingFound;
}

void ServiceCommandSet::announceConnecting(const QString &item, int speed)
{
    ctx_.log().logLine(QStringLiteral("Проверка связи: ") + item + QLatin1Char(' ') + QString::number(speed));
    ctx_.postToWorkstation(protocol::WM_LINK_STATE, portNumberOf(item), protocol::LinkConnecting);
}

// A port the exchange program itself still holds open counts as openable: it is
// ours, and the service commands reopen it at their own speed.
bool ServiceCommandSet::findComPorts()
{
    portList_.clear();
    MeterLink &link = ctx_.link();
    for (int n : link.comPortMap().existingPorts()) {
        // Port numbers outside 1 ... PortCount - 1 are passed over before the link is asked about
        // them.
        if (n < 1 || n >= MeterLink::PortCount)
            continue;
        bool openable = link.isPortOpen(n);
        if (!openable) {
            SerialLine probe;
            openable = probe.open(link.comPortMap().devicePath(n));
        }
        if (openable)
            portList_.append(QStringLiteral("COM") + QString::number(n));
    }
    return !portList_.isEmpty();
}

// Needs the port list from findComPorts. Exactly one WM_METER_SEARCH message is posted, whether a
// meter is found, the ports run out or a stop comes. After a failure foundMeter_ keeps its earlier
// value.
bool ServiceCommandSet::findMeterOnPorts()
{
    setRetryCount(SearchRetryLimit);
    for (int i = 0; i < portList_.size() && !stopped(); ++i) {
        quint32 number = 0;
        const int kind = searchPort(portList_.at(i), &number);
        // Family codes start at 0; both negative results, nothing found and port not opened, just
        // move on to the next port.
        if (kind >= 0) {
            foundMeter_ = number;
            ctx_.postToWorkstation(protocol::WM_METER_SEARCH, kind, qint64(number));
            return true;
        }
    }
    ctx_.postToWorkstation(protocol::WM_METER_SEARCH, protocol::SearchFailed, protocol::SearchNothingFound);
    return false;
}

// Tries the families in turn: Dravel once at each of three speeds, then KM-5 and TEM-106 four
// times each at the first speed. The first answer decides the family, and the port is closed on
// leaving.
int ServiceCommandSet::searchPort(const QString &item, quint32 *number)
{
    MeterLink &link = ctx_.link();
    const int n = portNumberOf(item);
    if (!openPortAt(n, SpeedTable[0]))
        return PortFailed;
    announceConnecting(item, SpeedTable[0]);

    ProbeAnswer answer;
    // A stop ends the wait of the try in hand too.
    const MeterLink::CancellableWaits cancellable(link);
    link.meterNumber = protocol::UniversalMeterNumber;
    for (int s = 0; s < DravelSearchSpeeds; ++s) {
        // The first speed is already open from the check at the top, so only later rounds reopen
        // the port.
        if (s > 0 && !openPortAt(n, SpeedTable[size_t(s)]))
            return PortFailed;
        currentClock().sleepMs(0);
        if (stopped())
            return stoppedOn();
        if (askDravelVersion(link, &answer)) {
            // The found number stays in the link after the port is closed, ready for a read that
            // follows.
            link.meterNumber = answer.number;
            // The archive read that may follow uses this link: behind an RS-CAN adapter
            // it must expect the echo ahead of every answer, as polling does.
            if (link.echoSkipped())
                link.settings.serialProtocol = 0;
            *number = answer.number;
            closeCurrentPort();
            return FamilyDravel;
        }
        // A cancelled wait looks like an unanswered probe, so it is told apart here, before
        // another speed is opened.
        if (link.waitCancelled())
            return stoppedOn();
    }

    link.meterNumber = protocol::UniversalMeterNumber;
    // The Dravel rounds leave the port at their last speed, 38400; KM-5 is asked at 9600.
    if (!openPortAt(n, SpeedTable[0]))
        return PortFailed;
    // Each probe sends its request once, so the repeats are made here, with the stop flag checked
    // before each.
    for (int t = 0; t < Km5Tries; ++t) {
        currentClock().sleepMs(0);
        if (stopped())
            return stoppedOn();
        if (askKm5Version(link, &answer)) {
            link.meterNumber = answer.number;
            *number = answer.number;
            closeCurrentPort();
            return FamilyKm5;
        }
        if (link.waitCancelled())
            return stoppedOn();
    }

    // The TEM-106 answer names no meter: the reply carries 0 as its number.
    link.meterNumber = protocol::UniversalMeterNumber;
    if (!openPortAt(n, SpeedTable[0]))
        return PortFailed;
    for (int t = 0; t < Tem106Tries; ++t) {
        currentClock().sleepMs(0);
        if (stopped())
            return stoppedOn();
        // No number can be checked here, so any valid answer of the expected kind counts as a
        // meter.
        if (askTem106Version(link)) {
            *number = 0;
            closeCurrentPort();
            return FamilyTem106;
        }
        if (link.waitCancelled())
            return stoppedOn();
    }
    closeCurrentPort();
    return NothingFound;
}

} // namespace exchange::service
