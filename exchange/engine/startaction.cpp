// The Start action: polling on and off, and one archive read in archive mode.
#include "exchange/engine/exchangeengine.h"

#include "exchange/link/modem.h"
#include "platform/clock.h"

#include <utility>

namespace exchange {

void ExchangeEngine::startOrStop()
{
    if (flags_.ExchangeRunning)
        stopRunning();
    else if (shutDown_ || closing())
        return; // closing: nothing starts again
    else if (!flags_.ArchiveMode)
        startPolling();
    else
        runArchiveRead();
}

void ExchangeEngine::startByOperator(quint64 run)
{
    if (run == runNumber_.load())
        startOrStop();
}

void ExchangeEngine::stopRunning()
{
    if (flags_.ArchiveMode) {
        flags_.StopRequested.stopRunning(); // the running read ends by itself
    } else {
        pollTimer_.stop();
        loadObjects();
        logLine(QStringLiteral("Стоп!"));
        setRunning(false);
        postToWorkstation(protocol::WM_LINK_STATE, 0, protocol::LinkPollingStopped);
        pollingStopAnnounced_ = true;
        closePortsAfterPolling(QStringLiteral("Obmen: Close COM-ports"));
    }
    setStatusText(2, QStringLiteral("Обмен отключен"));
    setTrayState(TrayStopped);
    // A read that is asked to stop still waits for the answer in flight and ends with
    // its closing requests: its peer stays.
    if (link_.settings.comPort == 0 && !flags_.ArchiveMode)
        link_.releaseNetworkPeer(flags_.LinkReported);
    Q_EMIT runningChanged(flags_.ExchangeRunning);
}

void ExchangeEngine::closePortsAfterPolling(const QString &logText)
{
    link_.closeAllPortsChecked();
    logLine(logText);
}

void ExchangeEngine::startPolling()
{
    QString text = periodText_;
    if (text.isEmpty())
        text = QStringLiteral("1");
    bool ok = false;
    int period = text.toInt(&ok);
    if (!ok)
        period = settings_.Period; // the box holds no whole number: keep the last period
    if (period <= 0)
        period = 1;
    settings_.Period = period;
    if (periodText_ != QString::number(period))
        setPeriodText(QString::number(period));

    setStatusText(2, QStringLiteral("Обмен включен"));
    logLine(QString());
    logLine(QStringLiteral("============= РЕЖИМ <ОБМЕН> ============="));
    logLine(QStringLiteral("Старт!"));
    setTrayState(TrayRunning);
    setRunning(true);
    pollTimer_.setInterval(1);
    pollTimer_.start();
    // The first start is announced by LinkStarted; a restart ends an announced stop.
    if (std::exchange(pollingStopAnnounced_, false))
        postToWorkstation(protocol::WM_LINK_STATE, 0, protocol::LinkPollingStarted);
}

void ExchangeEngine::runArchiveRead()
{
    if (inputs_)
        inputs_->controlImpulseInputs();
    selectArchiveMeter(selectedNode_);
    if (archiveMeterText_ == QStringLiteral(" ")) {
        showMessage(QStringLiteral("Не выбран ни один счетчик."));
        return;
    }
    if (flags_.ArchiveRequest == 3) {
        showMessage(QStringLiteral("Неизвестный тип счетчика."));
        return;
    }
    flags_.ArchiveMeter = archiveMeterText_.trimmed().toInt();
    // A search's preset is the link of the meter it found, and of no other.
    if (!flags_.LinkPreset || (presetMeter_ != 0 && presetMeter_ != flags_.ArchiveMeter)) {
        requeryTables();   // the link as the object list holds it now, polling on or off
        if (!useLinkOfMeter(flags_.ArchiveMeter, flags_.ArchiveRequest)) {
            // The link left from the last poll is another meter's line: the read's
            // requests must not go out on it.
            logLine(QStringLiteral("Счетчик %1 не найден в списке объектов: архив не читается")
                        .arg(flags_.ArchiveMeter));
            flags_.ArchiveResult = protocol::ArchiveNoLink;
            return;
        }
    }
    if (link_.settings.comPort == 0)
        link_.setUpNetworkPeer(link_.settings, flags_.LinkReported);
    else if (link_.openComPort(9600) != 0)
        return;

    setTrayState(TrayArchive);
    logLine(QString());
    logLine(QStringLiteral("============= РЕЖИМ <АРХИВ> ============="));
    logLine(QStringLiteral("Старт!"));
    setRunning(true);
    currentClock().sleepMs(0);

    readMeterArchive(flags_.ArchiveMeter, flags_.ArchiveRequest);

    if (link_.settings.comPort != 0) {
        link_.closeAllPorts();
        logLine(QStringLiteral("Arhiv: Close COM-ports"));
    }
    setTrayState(TrayStopped);
    logLine(QStringLiteral("Стоп!"));
    setRunning(false);
}

void ExchangeEngine::readMeterArchive(qint32 number, int request)
{
    const bool overModem = link_.settings.modemType != 0 && link_.settings.comPort != 0;
    if (overModem) {
        const bool connected = link_.modem().dial(phoneOf(number, request));
        link_.modem().callState = connected ? 1 : 0;
    }
    FamilyPoller *reader = (request & 3) < 2 ? pollerFor(request & 3) : nullptr;
    if (reader && reader->readsArchives())
        reader->readArchive(number, request);
    if (overModem)
        link_.modem().hangUp();
}

bool ExchangeEngine::useLinkOfMeter(qint32 number, int family)
{
    const ObjectRow *row = table_.findMeter(number, family);
    if (!row)
        return false;
    link_.settings = row->link;
    return true;
}

QString ExchangeEngine::phoneOf(qint32 number, int family) const
{
    return table_.findPhone(number, family);
}

void ExchangeEngine::setMode(int index)
{
    flags_.ArchiveMode = index == ModeArchive;
    Q_EMIT modeChanged(index);
}

void ExchangeEngine::selectArchiveMeter(int selectedNode)
{
    if (flags_.ArchivePending)
        return;
    selectedNode_ = selectedNode;
    const TreeSelection s = selectionOf(cache_.tree(), selectedNode);
    setArchiveMeterText(s.meterText);
    if (s.selected)
        flags_.ArchiveRequest = s.family;
}

} // namespace exchange
