/*
 * Finds a meter collector by trying ports and speeds, lists the archives held in its flash
 * sectors, reads or erases the marked ones, and edits the network addresses in its EEPROM.
 * ConnectCollector() is the centre: it fills eeprom_ and table_, the later operations work from
 * these copies, and the erase and address runs end by reading the device again. Requests are built
 * and exchanged one at a time through link_, while results and button states go to view_.
 * Operations block, and those that open a RunStop::Scope can be asked to stop through runStop_.
 */
#include "collector_reader/core/collectorsession.h"

#include "collector_reader/core/collectorview.h"
#include "collector_reader/core/netaddress.h"
#include "protocol/dumptemps.h"
#include "protocol/messages.h"

namespace collector {

namespace {

const char NoLinkText[] =
    "Связь с УС не установлена. Проверьте параметры связи\nи нажмите кнопку <Установить связь>";
const char NoRowMarkedText[] = "Не выбран ни один счетчик.";

} // namespace

// link_ is handed runStop_, so runStop_ must be constructed first. Members are built in the order
// the class declares them, not in the order of this list, so keep runStop_ above link_ in the
// header.
CollectorSession::CollectorSession(CollectorView &view, WorkProgress &progress, const ComPortMap &ports,
                                   const QString &workFolder, bool workFolderUsable)
    : view_(view), progress_(progress), link_(view, progress, runStop_), workFolder_(workFolder),
      workFolderUsable_(workFolderUsable)
{
    link_.setPortMap(ports);
}

CollectorSession::~CollectorSession() = default;

// Returns a copy taken under firstMutex_, so the caller holds no lock while using it.
ArchiveRef CollectorSession::firstReadMeter() const
{
    QMutexLocker lock(&firstMutex_);
    return firstRead_;
}

void CollectorSession::stopRunning()
{
    runStop_.stopRunning();
}

void CollectorSession::stopForClose()
{
    runStop_.stopForClose();
}

Prompter::Answer CollectorSession::message(const QString &text, Prompter::Icon icon,
                                           Prompter::Buttons buttons)
{
    return view_.ask(QString::fromUtf8(CollectorLink::MessageCaption), text, icon, buttons);
}

QString CollectorSession::sectorErrorText(int sector) const
{
    return QStringLiteral("Ошибка при очистке сектора № %1").arg(sector);
}

// --- boxes ---------------------------------------------------------------------------

void CollectorSession::selectPort(int index)
{
    // The index check, the index and the link's port name stay under one lock, so a new port list
    // cannot come between them. An index outside the list changes nothing.
    QMutexLocker lock(&boxMutex_);
    if (index < 0 || index >= ports_.size())
        return;
    portIndex_ = index;
    link_.setPortName(ports_[index]);
}

void CollectorSession::setSpeedIndex(int index)
{
    // Only the stored index changes here. Callers inside this class that need the box to follow
    // also call view_.setSpeedIndex().
    speedIndex_ = clampSpeedIndex(index);
}

QStringList CollectorSession::ports() const
{
    QMutexLocker lock(&boxMutex_);
    return ports_;
}

int CollectorSession::SetCollectorBaud(int index)
{
    const int result = link_.SetCollectorBaud(index);
    // 255 means that no new speed was taken, so the index and the box stay as they were. Any other
    // result is the index now in force, which may be adopted even if it differs from the one asked
    // for.
    if (result != 255) {
        speedIndex_ = result;
        view_.setSpeedIndex(result);
    }
    return result;
}

// --- actions -------------------------------------------------------------------------

void CollectorSession::publishActions()
{
    // Every change of the buttons passes through here, so an unusable work folder keeps Read off
    // whatever the caller has set.
    if (!workFolderUsable_)
        actions_.read = false;
    view_.setActions(actions_);
}

void CollectorSession::ResetMeterGrid()
{
    table_.reset();
    hasRows_ = false;
    view_.setCaption(QString::fromUtf8(CollectorLink::MessageCaption));
    view_.tableChanged();
    actions_.read = actions_.stop = actions_.erase = actions_.netAddress = false;
    publishActions();
}

void CollectorSession::publishTableState()
{
    // Read, erase and select depend on listed rows, the address button only on the connection: an
    // empty collector can still have its addresses edited. Set hasRows_ and connected_ before
    // calling this.
    actions_.read = actions_.erase = actions_.select = hasRows_;
    actions_.stop = false;
    actions_.netAddress = connected_.load();
    publishActions();
}

// --- connection ----------------------------------------------------------------------

void CollectorSession::startUp()
{
    // What readings that never ended (the program killed, a power cut) left behind.
    if (workFolderUsable_)
        protocol::removeAllStaleDumpTemps(workFolder_);
    const QStringList found = link_.ScanComPorts();
    {
        // The lock is held for this block only. boxMutex_ is not recursive, so selectPort() would
        // deadlock if called in here, and the port name is set directly instead.
        QMutexLocker lock(&boxMutex_);
        ports_ = found;
        portIndex_ = found.isEmpty() ? -1 : 0;
        if (portIndex_ == 0)
            link_.setPortName(found.first());
    }
    view_.setPorts(found, found.isEmpty() ? -1 : 0);
    setSpeedIndex(0);
    view_.setSpeedIndex(0);
    const RunStop::Scope run(runStop_);
    if (!collectorSearch())
        message(QString::fromUtf8(NoLinkText), Prompter::Warning);
}

void CollectorSession::connectCollector()
{
    const RunStop::Scope run(runStop_);
    if (connected_) {
        const auto answer = message(
            QStringLiteral("Связь с УС уже установлена. Продолжить установление связи?"),
            Prompter::Question, Prompter::YesNo);
        if (answer != Prompter::Yes)
            return;
        // The old link is dropped only after a Yes. Any other answer leaves the port, the table
        // and connected_ untouched.
        link_.closePort();
        connected_ = false;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (collectorSearch())
            return;
    }
    message(QString::fromUtf8(NoLinkText), Prompter::Warning);
    ResetMeterGrid();
}

// Tries each port at up to five speeds, starting from the present one and wrapping after index 4:
// from index 2 the order is 2, 3, 4, 0, 1. Five misses bring the index back to where it began, so
// the next port starts at the same speed.
bool CollectorSession::collectorSearch()
{
    const QStringList list = ports();
    for (int p = 0; p < list.size(); ++p) {
        selectPort(p);
        view_.setPorts(list, p);
        for (int attempt = 0; attempt < SearchAttemptsPerPort; ++attempt) {
            link_.closePort();
            const int result = ConnectCollector();
            link_.reportNoise();
            if (result == 0) {
                // The collector answered at the speed just tried; from here on the link is asked
                // to work at index 3. A refusal does not undo the connection.
                SetCollectorBaud(3);
                return true;
            }
            link_.closePort();
            // 5 means the port itself did not open, so other speeds on it are pointless and the
            // search goes on to the next port.
            if (result == 5)
                break;
            const int next = speedIndex_ == 4 ? 0 : speedIndex_ + 1;
            setSpeedIndex(next);
            view_.setSpeedIndex(next);
        }
    }
    return false;
}

// Opens the port, then reads the version, the flash page size, the EEPROM and one header per used
// sector. Returns 0 when connected, 5 when the port did not open, 3 when stopped, 2 when a request
// got no valid reply, or the error of a sector header read. connected_ is cleared first and set
// only at the end, so every early return leaves the session unconnected. Callers report the link's
// noise themselves.
int CollectorSession::ConnectCollector()
{
    connected_ = false;
    view_.setFreeLabel(QStringLiteral("Свободно"));
    if (link_.OpenComPort(baudOfSpeedIndex(speedIndex_)) != 0)
        return 5;
    // A stop also makes an exchange fail, so the flag is checked after a failure to tell a stopped
    // run (3) from a silent collector (2).
    auto stoppedOr = [this](int otherwise) { return runStop_.requested() ? 3 : otherwise; };

    link_.collectorVersion = 0;
    link_.BuildCollectorRequest(protocol::CMD_US_VERSION);
    if (runStop_.requested())
        return 3;
    view_.log(QStringLiteral("Запрос версии:"));
    if (!link_.exchangeTries(4, protocol::CollectorShortReply, true))
        return stoppedOr(2);
    const uint8_t *r = link_.reply();
    // The first four reply bytes become the address for the requests that follow. The caption
    // shows them last byte first: 12 34 56 78 gives № 78563412.
    std::copy(r, r + 4, link_.address.begin());
    QString number;
    for (int i = 3; i >= 0; --i)
        number += QStringLiteral("%1").arg(r[i], 2, 16, QLatin1Char('0')).toUpper();
    view_.setCaption(QString::fromUtf8(CollectorLink::MessageCaption) + QStringLiteral(" №") + number);
    // Bytes 5 to 9 hold the version as text: "01.07" gives 107, the first version whose reply also
    // carries the density code in byte 13. Anything lower, such as "01.06", needs the separate
    // flash status request below.
    link_.collectorVersion = collectorVersionNumber(QByteArray(reinterpret_cast<const char *>(r + 5), 5));
    if (link_.collectorVersion >= FirstFlashDensityVersion) {
        link_.flashPageSize = pageSizeFromDensity(r[13]);
    } else {
        link_.BuildCollectorRequest(protocol::CMD_US_FLASH_STATUS);
        if (runStop_.requested())
            return 3;
        view_.log(QStringLiteral("Запрос версии:"));
        if (!link_.exchangeTries(4, protocol::CollectorShortReply, true))
            return stoppedOr(2);
        link_.flashPageSize = pageSizeFromFlashStatus(link_.reply()[5]);
    }
    // The EEPROM comes in four equal parts. Part q is requested at offset q times the part size
    // and stored at the same offset in eeprom_. All four must be in before the sector loop, which
    // takes its use bytes from there.
    for (int q = 0; q < 4; ++q) {
        link_.BuildCollectorRequest(protocol::CMD_US_READ_EEPROM, protocol::CollectorEepromQuarter,
                                    uint8_t(protocol::CollectorEepromQuarter * q));
        view_.log(QStringLiteral("Чтение EEPROM."));
        if (!link_.exchangeTries(3, protocol::CollectorEepromReply, true))
            return stoppedOr(2);
        std::copy(link_.reply() + 5, link_.reply() + 5 + protocol::CollectorEepromQuarter,
                  eeprom_.begin() + protocol::CollectorEepromQuarter * q);
    }

    // The meter table from the used sectors.
    table_.reset();
    hasRows_ = false;
    int used = 0;
    for (int n = 0; n < SectorCount; ++n) {
        if (!sectorUsed(eeprom_, n))
            continue;
        ++used;
        // The last row is always the blank one waiting to be filled. A row that repeats an earlier
        // meter adds no new blank row, so the next used sector is written over it. With sectors 3,
        // 4 and 7 used and 4 repeating 3, row 1 keeps sector 3 and row 2 ends up with sector 7.
        const int row = table_.rowCount() - 1;
        table_.setCell(Cell{row, ColSector}, QString::number(n));
        const int result = ReadSectorHeaderRow(row);
        if (result == SectorNotNormal) {
            // Its archive cannot be read, but the sector can still be erased.
            table_.setCell(Cell{row, ColState}, QStringLiteral("Статус НЕНОРМА"));
            table_.addRow();
            continue;
        }
        // Any other error ends the connection attempt. The rows gathered so far are shown, but
        // hasRows_ and connected_ stay false.
        if (result != 0) {
            view_.tableChanged();
            return result;
        }
        if (!table_.isDuplicateMeterRow(row))
            table_.addRow();
    }
    // More than two rows means the headings, at least one meter and a leftover last row, which is
    // removed. With exactly two, no sector was in use, and the blank row is hidden, not deleted.
    if (table_.rowCount() > 2) {
        table_.removeLastRow();
        hasRows_ = true;
    } else {
        table_.setFirstRowHidden(true);
    }
    view_.tableChanged();
    // Must come before publishTableState(), which copies it into the address button's state.
    connected_ = true;
    publishTableState();
    // used counts repeated and unreadable sectors too, since they also occupy flash: 5 used
    // sectors leave 27 free.
    view_.setFreeLabel(QStringLiteral("Свободно %1 сект.").arg(SectorCount - used));
    return 0;
}

// The row's sector cell must be filled beforehand, as the sector number is taken from it. The
// other cells are written only after both the selection and the read succeed. New rows start out
// marked, so a run started straight after connecting takes them all.
int CollectorSession::ReadSectorHeaderRow(int row)
{
    const int sector = table_.cell(Cell{row, ColSector}).toInt();
    int result = link_.SelectSector(sector, 0);
    if (result != 0)
        return result;
    result = link_.ReadSectorData(HeaderHeadBytes, 0);
    if (result != 0)
        return result;
    const uint8_t *head = link_.sectorData();
    table_.setCell(Cell{row, ColMark}, QStringLiteral("R"));
    table_.setCell(Cell{row, ColNumber}, meterNumberText(head));
    table_.setCell(Cell{row, ColType}, QString::fromUtf8(isDravelHead(head) ? DravelTypeText : Km5TypeText));
    table_.setCell(Cell{row, ColDate}, headerDateText(head));
    return 0;
}

bool CollectorSession::ReadEepromTable()
{
    // The destructor reports the link's noise on every way out, the failed read included.
    struct NoiseReport {
        CollectorLink &link;
        ~NoiseReport() { link.reportNoise(); }
    } report{link_};
    for (int q = 0; q < 4; ++q) {
        link_.BuildCollectorRequest(protocol::CMD_US_READ_EEPROM, protocol::CollectorEepromQuarter,
                                    uint8_t(protocol::CollectorEepromQuarter * q));
        if (!link_.exchangeTries(3, protocol::CollectorEepromReply)) {
            message(QStringLiteral("Ошибка чтения EEPROM"), Prompter::Warning);
            return false;
        }
        // Parts are stored as they arrive, so after a failure eeprom_ holds new data up to the
        // failed part and the earlier data from there on.
        std::copy(link_.reply() + 5, link_.reply() + 5 + protocol::CollectorEepromQuarter,
                  eeprom_.begin() + protocol::CollectorEepromQuarter * q);
    }
    return true;
}

void CollectorSession::closePort()
{
    link_.closePort();
    connected_ = false;
}

// --- reading run ---------------------------------------------------------------------

void CollectorSession::readMarkedArchives()
{
    const RunStop::Scope run(runStop_);
    SetCollectorBaud(speedIndex_);
    writeFailureSaid_ = false;
    {
        // The run names its own first archive, never one of an earlier run.
        QMutexLocker lock(&firstMutex_);
        firstRead_ = ArchiveRef();
    }
    // nextMarkedRow() gives back its argument when no later row is marked, so 0 here means nothing
    // is marked.
    currentRow_ = table_.nextMarkedRow(0);
    if (currentRow_ == 0) {
        message(QString::fromUtf8(NoRowMarkedText));
        return;
    }
    actions_.read = actions_.erase = actions_.netAddress = false;
    actions_.stop = true;
    publishActions();
    for (;;) {
        ReadMarkedMeter();
        // Checked before moving on, so a stop during one meter never starts the next. The meter's
        // own result has already been shown by endMeter().
        if (runStop_.requested()) {
            {
                // A stopped run names no first archive.
                QMutexLocker lock(&firstMutex_);
                firstRead_ = ArchiveRef();
            }
            currentRow_ = previousRow_ = 0;
            publishTableState();
            return;
        }
        previousRow_ = currentRow_;
        currentRow_ = table_.nextMarkedRow(currentRow_);
        // No higher row means the last marked one is done. With rows 2 and 5 marked, the search
        // gives 2, then 5, then 5 again, and the run finishes.
        if (currentRow_ <= previousRow_) {
            FinishReadRun();
            return;
        }
    }
}

void CollectorSession::ReadMarkedMeter()
{
    // previousRow_ is 0 for the first meter of a run, when there is no ">" to take away from an
    // earlier row.
    if (previousRow_ != 0) {
        table_.setCell(Cell{previousRow_, ColCurrent}, QString());
        view_.cellChanged(Cell{previousRow_, ColCurrent}, QString());
    }
    table_.setCell(Cell{currentRow_, ColCurrent}, QStringLiteral(">"));
    view_.cellChanged(Cell{currentRow_, ColCurrent}, QStringLiteral(">"));
    view_.setGaugeVisible(true);
    progress_.start(0);
    const QString type = table_.cell(Cell{currentRow_, ColType});
    // A row whose type is neither text, such as one listed with an abnormal sector, keeps this
    // status and is reported without any attempt to read it.
    int status = SectorNotNormal;
    if (type == QString::fromUtf8(DravelTypeText))
        status = ReadDravelArchive();
    else if (type == QString::fromUtf8(Km5TypeText))
        status = ReadKm5Archive();
    endMeter(status);
}

void CollectorSession::endMeter(int status)
{
    const QString text = status == SectorNotNormal ? QStringLiteral("Статус НЕНОРМА")
                                                   : protocol::archiveReadResultText(status);
    table_.setCell(Cell{currentRow_, ColState}, text);
    view_.cellChanged(Cell{currentRow_, ColState}, text);
    view_.setGaugeVisible(false);
    progress_.start(0);
    link_.reportNoise();
}

void CollectorSession::FinishReadRun()
{
    message(QStringLiteral("Процесс чтения архива с УС завершен."), Prompter::Information);
    // The run loop has just copied the last row read into previousRow_, so this clears the last
    // ">". Both rows then return to 0, which the next run relies on.
    table_.setCell(Cell{previousRow_, ColCurrent}, QString());
    view_.cellChanged(Cell{previousRow_, ColCurrent}, QString());
    currentRow_ = previousRow_ = 0;
    publishTableState();
    const ArchiveRef first = firstReadMeter();
    view_.readRunFinished(first.kind, first.number);
}

// --- erasing -------------------------------------------------------------------------

bool CollectorSession::EraseSector(int sector)
{
    // Only use bytes 4-35 are ever written: a sector outside 0-31 is not erased.
    if (sector < 0 || sector >= SectorCount)
        return true;
    // Two steps: erase the sector, then record the outcome in its use byte, at UseByteAt plus the
    // sector number. The byte is written even when the erase failed, with a value of its own for
    // that case. eeprom_ is not updated here; the reconnection after the run reads it afresh.
    link_.BuildCollectorRequest(protocol::CMD_US_ERASE_SECTOR, uint8_t(sector));
    view_.log(QStringLiteral("Стереть сектор: %1").arg(sector));
    const bool erased = link_.exchangeTries(10, protocol::CollectorShortReply, false, 200);
    link_.WaitTicks(500);
    const uint8_t useByte = erased ? ErasedUseByte : EraseFailedUseByte;
    link_.BuildCollectorRequest(protocol::CMD_US_WRITE_EEPROM, 1, uint8_t(UseByteAt + sector), 0,
                                useByte);
    view_.log(QStringLiteral("Записать EEPROM: %1").arg(useByte));
    const bool written = link_.exchangeTries(10, protocol::CollectorShortReply, false, 100);
    link_.WaitTicks(50);
    // True means failure, of either step.
    return !erased || !written;
}

void CollectorSession::eraseMarkedRow(int row)
{
    const int sector = table_.cell(Cell{row, ColSector}).toInt();
    // A Dravel archive may span several sectors, so its whole chain is erased; other rows, those
    // without a type included, own just the sector they name.
    if (table_.cell(Cell{row, ColType}) != QString::fromUtf8(DravelTypeText)) {
        if (EraseSector(sector))
            message(sectorErrorText(sector), Prompter::Warning);
        return;
    }
    QVector<int> chain;
    // The chain has to be complete before the first erase. If it cannot be read, no sector of this
    // archive is touched.
    if (dravelChain(sector, chain) != 0) {
        message(sectorErrorText(sector), Prompter::Warning);
        return;
    }
    for (int s : std::as_const(chain)) {
        if (EraseSector(s))
            message(sectorErrorText(s), Prompter::Warning);
    }
}

void CollectorSession::reconnectAfterErase()
{
    // ConnectCollector() rereads the EEPROM and rebuilds the table, so rows of erased archives
    // disappear. It uses the present speed index only and does not search.
    link_.closePort();
    const int result = ConnectCollector();
    link_.reportNoise();
    if (result != 0) {
        message(QStringLiteral("Связь с УС не установлена"), Prompter::Warning);
        connected_ = false;
        actions_.erase = false;
    }
}

void CollectorSession::eraseMarkedArchives()
{
    const RunStop::Scope run(runStop_);
    int row = table_.nextMarkedRow(0);
    if (row == 0) {
        message(QString::fromUtf8(NoRowMarkedText));
        return;
    }
    if (message(QStringLiteral("Удалить выделенные архивы ?"), Prompter::Question, Prompter::YesNo)
        != Prompter::Yes)
        return;
    SetCollectorBaud(speedIndex_);
    actions_.read = actions_.netAddress = false;
    actions_.stop = true;
    publishActions();
    int last = row;
    for (;;) {
        currentRow_ = row;
        eraseMarkedRow(row);
        last = row;
        row = table_.nextMarkedRow(row);
        // Same end test as in the reading run: the search returned the row it started from.
        if (row <= last)
            break;
    }
    reconnectAfterErase();
    message(QStringLiteral("Процесс удаления архива из УС завершен."), Prompter::Information);
    // The table may have been rebuilt shorter by now, so last can lie beyond its end; setCell()
    // ignores such a cell.
    table_.setCell(Cell{last, ColCurrent}, QString());
    view_.tableChanged();
    currentRow_ = previousRow_ = 0;
    if (!connected_)
        actions_.read = actions_.stop = actions_.netAddress = false;
    else
        actions_.netAddress = true;
    publishActions();
}

void CollectorSession::clearCollector()
{
    const RunStop::Scope run(runStop_);
    // Goes through all 32 sectors whether or not they are in use, and a failure does not end the
    // loop. Failures go to the log, not to a box, so the operator is not held up at each one. No
    // confirmation is asked here.
    for (int n = 0; n < SectorCount; ++n) {
        if (EraseSector(n))
            view_.log(sectorErrorText(n));
    }
    reconnectAfterErase();
    message(QStringLiteral("Процесс очистки УС завершен."), Prompter::Information);
    currentRow_ = previousRow_ = 0;
    if (!connected_)
        actions_.read = actions_.stop = actions_.netAddress = false;
    else
        actions_.netAddress = true;
    publishActions();
}

// --- network addresses ---------------------------------------------------------------

QString CollectorSession::netAddressText(int row) const
{
    // Reads the copy in eeprom_, so a written address appears only after ReadEepromTable() or a
    // new connection.
    return netAddressOfEeprom(eeprom_, row);
}

bool CollectorSession::WriteNetAddress(int row, const QString &eightDigits)
{
    const std::array<uint8_t, 4> bcd = netAddressBytes(eightDigits);
    // The parameters are the byte count, the EEPROM offset, a zero and then the data: four address
    // bytes and a closing 0. As with EraseSector(), true means failure.
    link_.BuildCollectorRequest(protocol::CMD_US_WRITE_EEPROM, 5, uint8_t(netAddressOffset(row)), 0,
                                bcd[0], bcd[1], bcd[2], bcd[3], 0);
    return !link_.exchangeTries(4, protocol::CollectorShortReply);
}

bool CollectorSession::EraseNetAddress(int row)
{
    // Fills the same five bytes that WriteNetAddress() writes with 0xFF.
    link_.BuildCollectorRequest(protocol::CMD_US_WRITE_EEPROM, 5, uint8_t(netAddressOffset(row)), 0,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF);
    return !link_.exchangeTries(4, protocol::CollectorShortReply);
}

void CollectorSession::writeNetAddresses(const QVector<bool> &marked, const QStringList &texts)
{
    int row = NextMarkedSector(marked, texts, 0, true);
    if (row == 0) {
        message(QStringLiteral("Перед записью необходимо задать сетевой адрес и выбрать "
                               "соответствующий сектор."));
        return;
    }
    if (message(QStringLiteral("Записать сетевые адреса ?"), Prompter::Question, Prompter::YesNo)
        != Prompter::Yes)
        return;
    // Rows count from 1 and texts from 0, hence row - 1. The loop ends once the search gives no
    // higher row, and a failed row is reported without holding back the rest.
    for (int last = 0; row > last; last = row, row = NextMarkedSector(marked, texts, row, true)) {
        if (WriteNetAddress(row, texts.value(row - 1)))
            message(QStringLiteral("Ошибка при записи сетевого адреса в EEPROM."), Prompter::Warning);
    }
    // Brings eeprom_ in line with what the collector now holds, including rows whose write failed.
    // If this read fails it shows its own warning, and the closing message still follows.
    ReadEepromTable();
    message(QStringLiteral("Процесс записи сетевых адресов завершен."), Prompter::Information);
}

void CollectorSession::eraseNetAddresses(const QVector<bool> &marked, const QStringList &texts)
{
    int row = NextMarkedSector(marked, texts, 0, false);
    if (row == 0) {
        message(QStringLiteral("Не выбран ни один сектор."));
        return;
    }
    if (message(QStringLiteral("Удалить сетевые адреса ?"), Prompter::Question, Prompter::YesNo)
        != Prompter::Yes)
        return;
    // Works like the write loop, but the search is called with false and the address texts are not
    // used for the erase itself.
    for (int last = 0; row > last; last = row, row = NextMarkedSector(marked, texts, row, false)) {
        if (EraseNetAddress(row))
            message(QStringLiteral("Ошибка при удалении сетевого адреса из EEPROM."), Prompter::Warning);
    }
    ReadEepromTable();
    message(QStringLiteral("Процесс удаления сетевых адресов завершен."), Prompter::Information);
}

} // namespace collector
